#pragma once

#include "Scrambler.h"

#include <QString>

#include <optional>

class Database;

// The master password of the configuration as the field MPASS holds it.
//
// MPASS is a character field of 25 characters, read with its trailing blanks
// removed, while the scrambled password may hold any byte value. The stored
// form keeps one character per scrambled byte, so it is exactly as long as
// the password:
// - bytes 0x21 to 0x7E and 0xA1 to 0xFF are the Latin-1 character of the
//   same number;
// - the others, 0x00 to 0x20 (zero byte, control characters, blank) and
//   0x7F to 0xA0 (DEL, the C1 controls, no-break space), are the character
//   U+0100 plus the byte (U+0100 to U+0120, U+017F to U+01A0).
// So the stored text holds no zero character (which a PostgreSQL text cannot
// hold and SQLite's own functions stop at) and never ends in white space
// (which every read trims), and it reads back byte for byte on both engines.
// Reading also takes a byte stored as its plain Latin-1 character, as a
// program that knows nothing of the shifted bytes would write it.
//
// Scrambling is an obfuscation that the fax system's other components undo
// with the same key: it keeps the password out of plain sight, not safe.
namespace MasterPassword {

inline constexpr qsizetype MinLength = 5;
// The width of MPASS: one stored character per character of the password.
inline constexpr qsizetype MaxLength = 25;

// The stored form of scrambled bytes, and back. decode() gives nothing for a
// text that no scrambled bytes give (a character above U+00FF that is not a
// shifted byte).
QString encode(QByteArrayView scrambled);
std::optional<QByteArray> decode(QStringView stored);

enum class Problem
{
    None,
    TooShort,  // 1 to 4 characters
    TooLong,   // more than MPASS holds
    NotLatin1, // a character that is not one byte
};
// An empty password is acceptable: it removes the master password.
Problem check(QStringView plain);
QString problemText(Problem problem);

// The stored form of a password: empty for an empty one, otherwise its
// Latin-1 bytes scrambled and encoded. Throws DbError for a character that
// is not Latin-1 rather than storing a substitute.
QString scramble(QStringView plain, const ScrambleKey& key);
// The password of a stored form; nothing when the text is not a stored form.
std::optional<QString> unscramble(QStringView stored, const ScrambleKey& key);
// Whether the typed text is the password, character for character, letter
// case included. A blank stored form matches nothing.
bool matches(QStringView stored, QStringView typed, const ScrambleKey& key);

// MPASS of the configuration record (the first FAXCF record in FAXUNIT
// order), as stored. Throws DbError when the table cannot be read or holds
// no record.
QString read(Database& db);
// Writes the stored form into MPASS of the configuration record, alone, with
// the record locked for the write; an empty text removes the master
// password. A text longer than the field is cut to its width, which keeps
// the password's first 25 characters. Throws DbError (nothing written) when
// there is no record or the lock cannot be had.
void write(Database& db, const QString& stored);

} // namespace MasterPassword
