#include "MasterPassword.h"

#include "Database.h"
#include "DbError.h"
#include "Table.h"

using namespace Qt::StringLiterals;

namespace MasterPassword {

namespace {

constexpr char16_t Shift = 0x100;

// The bytes that are stored shifted: every one that is white space, a
// control character or zero as a Latin-1 character.
bool isShifted(quint8 b)
{
    return b <= 0x20 || (b >= 0x7F && b <= 0xA0);
}

// Opens the table on the configuration record; false when there is none.
bool openConfiguration(Table& t)
{
    t.open();
    t.selectTag(u"FAXUNIT"_s);
    return t.first();
}

} // namespace

QString encode(QByteArrayView scrambled)
{
    QString stored(scrambled.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < scrambled.size(); ++i) {
        const quint8 b = quint8(scrambled[i]);
        stored[i] = QChar(char16_t(isShifted(b) ? Shift + b : b));
    }
    return stored;
}

std::optional<QByteArray> decode(QStringView stored)
{
    QByteArray bytes(stored.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const char16_t c = stored[i].unicode();
        if (c < Shift)
            bytes[i] = char(c);
        else if (c < Shift + 0x100 && isShifted(quint8(c - Shift)))
            bytes[i] = char(c - Shift);
        else
            return std::nullopt;
    }
    return bytes;
}

Problem check(QStringView plain)
{
    for (QChar c : plain) {
        if (c.unicode() > 0xFF)
            return Problem::NotLatin1;
    }
    if (!plain.isEmpty() && plain.size() < MinLength)
        return Problem::TooShort;
    if (plain.size() > MaxLength)
        return Problem::TooLong;
    return Problem::None;
}

QString problemText(Problem problem)
{
    switch (problem) {
    case Problem::None:
        return {};
    case Problem::TooShort:
        return u"Password must be 5 characters or longer."_s;
    case Problem::TooLong:
        return u"The master password can be at most %1 characters long."_s.arg(MaxLength);
    case Problem::NotLatin1:
        return u"The master password can hold only Latin-1 characters (one byte each)."_s;
    }
    return {};
}

QString scramble(QStringView plain, const ScrambleKey& key)
{
    if (check(plain) == Problem::NotLatin1)
        throw DbError(problemText(Problem::NotLatin1));
    return encode(ScrambleText(plain.toLatin1(), key));
}

std::optional<QString> unscramble(QStringView stored, const ScrambleKey& key)
{
    const std::optional<QByteArray> bytes = decode(stored);
    if (!bytes)
        return std::nullopt;
    return QString::fromLatin1(UnscrambleText(*bytes, key));
}

bool matches(QStringView stored, QStringView typed, const ScrambleKey& key)
{
    if (stored.isEmpty())
        return false;
    const std::optional<QString> plain = unscramble(stored, key);
    return plain && *plain == typed;
}

QString read(Database& db)
{
    Table t(db, u"FAXCF"_s, u"FaxCF"_s);
    if (!openConfiguration(t))
        throw DbError(u"FAXCF holds no configuration record."_s);
    return t.text(u"MPASS"_s);
}

void write(Database& db, const QString& stored)
{
    Table t(db, u"FAXCF"_s, u"FaxCF"_s);
    if (!openConfiguration(t))
        throw DbError(u"FAXCF holds no configuration record; the console writes one when it first starts."_s);
    t.edit();
    t.field(u"MPASS"_s).setString(stored);
    t.post();
}

} // namespace MasterPassword
