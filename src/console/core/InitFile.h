#pragma once

#include <QString>

// The start-up file VESTRAMO.INI in the program directory: two lines, the
// data path and the database server address.
//
// Guarantees:
// - read() takes the lines as they are, ending at LF or CR LF; only the line
//   end goes, so blanks and backslashes inside a line stay. A missing second
//   line reads as an empty address; lines after the second are ignored and
//   never read: only the first 64 KiB of the file are, a line cut there
//   taken as far as it goes.
//   Text that is not valid UTF-8 is read as Latin-1, so a file written in an
//   old ANSI code page still gives its paths back.
// - write() replaces the file atomically with exactly two lines, each ended
//   by CR LF, whatever the values hold: the values are not checked, but a line
//   break inside one cannot be stored and is dropped.
class InitFile
{
public:
    struct Lines
    {
        bool exists = false;
        QString dataPath;
        QString serverAddress;
    };

    static QString fileName() { return QStringLiteral("VESTRAMO.INI"); }
    static QString filePath(const QString& dir);

    static Lines read(const QString& dir);
    // False when the file could not be written, with a message for the user in *error (may be null).
    static bool write(const QString& dir, const QString& dataPath, const QString& serverAddress,
                      QString* error);
};
