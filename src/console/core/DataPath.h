#pragma once

#include <QString>

class NetworkDrives;

// Resolves the data path of the start-up file to the directory the engine
// opens. "SAMPLE" stands for the DATA directory beside the program. A path
// that begins with two backslashes is a network path: it is connected to
// the first free drive from g to z. A drive-letter path names that drive's
// directory; an absolute path of this system is used as it is. Anything
// else fails, and so does a network path with no free drive or a refused
// connection: the path then reads "ERROR".
struct DataPath
{
    QString path;
    bool connected = false; // a network drive was connected for it
    QChar drive;            // the drive letter connected

    bool failed() const { return path == QStringLiteral("ERROR"); }

    static QString sampleWord() { return QStringLiteral("SAMPLE"); }
    // The sample directory: the program directory (at most 120 characters)
    // followed by DATA.
    static QString samplePath(const QString& programDir);
    // clientServer: the path is the server's; it is checked, not mapped.
    static DataPath resolve(const QString& text, bool clientServer, NetworkDrives& drives);
};
