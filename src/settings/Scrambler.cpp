#include "Scrambler.h"

#include "DbError.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype MaxTextLength = 255;

// The two directions differ only in which byte advances the key.
enum class Direction
{
    Scramble,
    Unscramble
};

QByteArray run(QByteArrayView text, quint16 startKey, quint16 multiplier, quint16 addend, Direction direction)
{
    const qsizetype n = qMin(text.size(), MaxTextLength);
    QByteArray out(n, Qt::Uninitialized);
    quint32 k = startKey;
    for (qsizetype i = 0; i < n; ++i) {
        const quint8 in = quint8(text[i]);
        const quint8 result = in ^ quint8((k >> 8) & 0xFF);
        out[i] = char(result);
        const quint32 scrambled = direction == Direction::Scramble ? result : in;
        k = (k + scrambled) * quint32(multiplier) + quint32(addend);
    }
    return out;
}

} // namespace

QByteArray ScrambleText(QByteArrayView text, quint16 startKey, quint16 multiplier, quint16 addend)
{
    return run(text, startKey, multiplier, addend, Direction::Scramble);
}

QByteArray UnscrambleText(QByteArrayView text, quint16 startKey, quint16 multiplier, quint16 addend)
{
    return run(text, startKey, multiplier, addend, Direction::Unscramble);
}

std::optional<ScrambleKey> ScrambleKey::parse(QStringView text)
{
    static const QRegularExpression separators(u"[\\s,]+"_s);
    const QStringList parts = text.trimmed().toString().split(separators, Qt::SkipEmptyParts);
    if (parts.size() != 3)
        return std::nullopt;
    quint16 values[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // Base 0 would take a leading 0 as octal; only 0x changes the base.
        const QString& p = parts[i];
        const bool hex = p.startsWith(u"0x"_s, Qt::CaseInsensitive);
        const uint v = hex ? p.mid(2).toUInt(&ok, 16) : p.toUInt(&ok, 10);
        if (!ok || v > 0xFFFF || (hex && p.size() == 2))
            return std::nullopt;
        values[i] = quint16(v);
    }
    return ScrambleKey{values[0], values[1], values[2]};
}

ScrambleKey ScrambleKey::configured()
{
    const QString setting = qEnvironmentVariable(SettingName);
    if (setting.trimmed().isEmpty())
        return ScrambleKey();
    if (const auto key = parse(setting))
        return *key;
    // The value itself is not repeated: it is the site's key.
    throw DbError(u"%1 must be three numbers from 0 to 65535 (start key, multiplier, addend)."_s.arg(
        QLatin1StringView(SettingName)));
}
