/*
 * Turns a configured path into a directory path by its first characters: two backslashes, a drive
 * letter with a colon, or a slash. The result starts out as "ERROR", so a branch that finds
 * nothing fails simply by returning it.
 */
#include "DataPath.h"

#include "NetworkDrives.h"

using namespace Qt::StringLiterals;

QString DataPath::samplePath(const QString& programDir)
{
    QString dir = programDir.left(120);
    if (!dir.endsWith(u'/') && !dir.endsWith(u'\\'))
        dir += u'/';
    return dir + u"DATA"_s;
}

DataPath DataPath::resolve(const QString& text, bool clientServer, NetworkDrives& drives)
{
    DataPath r;
    r.path = u"ERROR"_s;
    // The second character is looked at below, so shorter text fails here.
    if (text.size() < 2)
        return r;
    if (text.startsWith(u"\\\\"_s)) {
        for (char16_t c = u'g'; c <= u'z'; ++c) {
            const QChar letter(c);
            if (drives.isInUse(letter))
                continue;
            if (drives.connectDrive(letter, text)) {
                r.path = drives.localPath(letter);
                r.connected = true;
                r.drive = letter;
            }
            // Only the first free drive is tried.
            return r;
        }
        return r;
    }
    if (text.at(1) == u':') {
        if (clientServer) {
            r.path = text;
            return r;
        }
        // "x:\dir\sub" is the directory of drive x, then dir/sub.
        QString rest = text.mid(2);
        rest.replace(u'\\', u'/');
        QString root = drives.localPath(text.at(0).toLower());
        // "d:fax" and "d:\fax" both become the root of d followed by "/fax".
        if (!rest.isEmpty() && !rest.startsWith(u'/'))
            rest.prepend(u'/');
        r.path = root + rest;
        return r;
    }
    if (text.startsWith(u'/')) {
        r.path = text;
        return r;
    }
    return r;
}
