#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

// The three constants of the master password's scrambling: start key,
// multiplier and addend. Every program that reads or writes MPASS must use
// the same three, so they come from one site setting, the environment
// variable DORVEX_SCRAMBLE_KEY ("START MULTIPLIER ADDEND", each 0 to 65535,
// decimal or 0x hexadecimal, separated by blanks or commas). Unset or empty,
// the built-in default applies.
struct ScrambleKey
{
    quint16 start = 0x4D2F;
    quint16 multiplier = 0x6F3B;
    quint16 addend = 0x1D87;

    static constexpr const char* SettingName = "DORVEX_SCRAMBLE_KEY";

    // Nothing when the text is not three such numbers.
    static std::optional<ScrambleKey> parse(QStringView text);
    // The key the setting gives. Throws DbError when the setting is set but
    // malformed: scrambling with a guessed key would write a password that
    // the other programs cannot read.
    static ScrambleKey configured();

    bool operator==(const ScrambleKey&) const = default;
};

// The reversible scrambling of the master password, one byte out for each
// byte in. A running key k starts at the start key; each byte is XORed with
// bits 8 to 15 of k, and k then advances with the scrambled byte:
// k = (k + scrambled) * multiplier + addend, in 32-bit arithmetic that wraps.
// Because both directions advance with the scrambled byte, each undoes the
// other, and a prefix of the scrambled form unscrambles to the same prefix
// of the text. Texts are at most 255 bytes (their length is counted in one
// byte): anything after byte 255 is dropped.
QByteArray ScrambleText(QByteArrayView text, quint16 startKey, quint16 multiplier, quint16 addend);
QByteArray UnscrambleText(QByteArrayView text, quint16 startKey, quint16 multiplier, quint16 addend);

inline QByteArray ScrambleText(QByteArrayView text, const ScrambleKey& key)
{
    return ScrambleText(text, key.start, key.multiplier, key.addend);
}
inline QByteArray UnscrambleText(QByteArrayView text, const ScrambleKey& key)
{
    return UnscrambleText(text, key.start, key.multiplier, key.addend);
}
