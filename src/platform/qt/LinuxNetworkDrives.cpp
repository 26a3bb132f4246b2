/*
 * Stands in for drive letters with symbolic links in a root directory, each pointing at a mounted
 * SMB directory. Connecting parses the network path, looks for a kernel mount, then for a GVFS
 * mount, and runs gio only when neither is found; the link is made last. The map of letters to
 * share URLs records which mounts this object is responsible for, so cancelling a letter knows
 * whether to unmount. That record lives in memory, while the links stay on disk.
 */
#include "LinuxNetworkDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool hasUnprintable(const QString& text)
{
    for (QChar ch : text) {
        if (!ch.isPrint())
            return true;
    }
    return false;
}

bool containsAny(const QString& text, QStringView characters)
{
    for (QChar ch : characters) {
        if (text.contains(ch))
            return true;
    }
    return false;
}

bool validServer(const QString& server)
{
    // Host names, NetBIOS names and IPv4 addresses; nothing else can reach
    // gio or the mount table lookups.
    static const QRegularExpression pattern(u"^[A-Za-z0-9_]([A-Za-z0-9_.-]*[A-Za-z0-9_])?$"_s);
    return server.size() <= 255 && pattern.match(server).hasMatch() && !server.contains(u".."_s);
}

bool validShare(const QString& share)
{
    // A percent sign is refused along with the separators, and a name with blanks at either end
    // fails the comparison with its trimmed form.
    return !share.isEmpty() && share.size() <= 80 && share != u"."_s && share != u".."_s &&
           !hasUnprintable(share) && !containsAny(share, u"\\/[]:|<>+=;,?*\"%@#") && share.trimmed() == share;
}

bool validDirectory(const QString& name)
{
    // Slashes need no test because parseNetworkPath has already split on them. An empty name comes
    // from a doubled separator.
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !hasUnprintable(name) &&
           !containsAny(name, u"<>:\"|?*");
}

// /proc/mounts writes space, tab, newline and backslash as \ooo octal.
QString unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Decodes only when three characters follow the backslash. "My\040Docs" gives 040 octal,
        // which is 32, a space; i then moves 3 and the loop 1 more, past all four characters. A
        // value such as \777 (511) does not fit a byte and is copied as it stands. Bytes are
        // collected first and decoded as UTF-8 at the end, since one character may span several
        // escapes.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3 && value < 256) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString joinPath(QString base, const QStringList& directories)
{
    for (const QString& directory : directories)
        base += u'/' + directory;
    return base;
}

} // namespace

QString LinuxNetworkDrives::NetworkPath::smbUrl() const
{
    return u"smb://"_s + server + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(share));
}

std::optional<LinuxNetworkDrives::NetworkPath> LinuxNetworkDrives::parseNetworkPath(const QString& path)
{
    QString normal = path;
    normal.replace(u'\\', u'/');
    // Exactly two leading separators are needed; with a third the server name would be empty.
    if (!normal.startsWith(u"//"_s) || normal.startsWith(u"///"_s))
        return std::nullopt;
    QStringList parts = normal.mid(2).split(u'/');
    // One separator may close the path ("\\server\share\"); empty parts
    // anywhere else are malformed.
    if (parts.size() > 2 && parts.last().isEmpty())
        parts.removeLast();
    if (parts.size() < 2)
        return std::nullopt;

    // "\\srv\docs\a\b" gives server "srv", share "docs" and directories "a" and "b".
    NetworkPath result;
    result.server = parts.takeFirst();
    result.share = parts.takeFirst();
    result.directories = parts;
    if (!validServer(result.server) || !validShare(result.share))
        return std::nullopt;
    for (const QString& directory : std::as_const(result.directories)) {
        if (!validDirectory(directory))
            return std::nullopt;
    }
    return result;
}

QString LinuxNetworkDrives::defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/dorvex/drives"_s;
}

QString LinuxNetworkDrives::defaultGvfsDirectory()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = u"/run/user/"_s + QString::number(geteuid());
    return runtime + u"/gvfs"_s;
}

LinuxNetworkDrives::ProcessResult LinuxNetworkDrives::runProcess(const QString& program,
                                                                 const QStringList& arguments,
                                                                 const QByteArray& input, int timeoutMs)
{
    // Returned unchanged, with finished false, when the program does not start or runs out of
    // time, so callers must test finished before exitCode.
    ProcessResult result;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs))
        return result;
    process.write(input);
    // Ends the program's input once the bytes are written, so a further question meets end of file
    // instead of waiting for an answer.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return result;
    }
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.output = process.readAll();
    return result;
}

LinuxNetworkDrives::LinuxNetworkDrives(const QString& root) : m_root(root) {}

std::optional<QChar> LinuxNetworkDrives::driveLetter(QChar letter)
{
    const QChar lower = letter.toLower();
    if (lower < u'a' || lower > u'z')
        return std::nullopt;
    return lower;
}

QString LinuxNetworkDrives::entryPath(QChar letter) const
{
    return m_root + u'/' + letter;
}

bool LinuxNetworkDrives::isInUse(QChar letter)
{
    const auto drive = driveLetter(letter);
    // Reporting a non-letter as taken makes callers looking for a free letter pass over it.
    if (!drive)
        return true;
    // A dangling link still holds the letter.
    const QFileInfo entry(entryPath(*drive));
    return entry.isSymLink() || entry.exists();
}

QString LinuxNetworkDrives::localPath(QChar letter)
{
    const auto drive = driveLetter(letter);
    return drive ? entryPath(*drive) : QString();
}

// Picks the deepest mount that covers the path and appends the directories left over. For
// //srv/docs/a/b, with //srv/docs on /mnt/docs and //srv/docs/a on /mnt/a, the depths are 0 and 1,
// so the result is /mnt/a/b. The result is not checked to exist; connectDrive does that.
QString LinuxNetworkDrives::findKernelMount(const NetworkPath& path) const
{
    QFile mounts(m_mountsFile);
    if (!mounts.open(QIODevice::ReadOnly))
        return {};
    QString best;
    qsizetype bestDepth = -1;
    // /proc files report size 0, so atEnd() cannot be trusted; readAll() reads to the end.
    const QList<QByteArray> lines = mounts.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // The fields are source, mount point and file system type. Splitting at blanks works
        // because blanks inside a field are escaped, so unescaping must come after the split.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3 || (fields[2] != "cifs" && fields[2] != "smb3"))
            continue;
        const auto source = parseNetworkPath(unescapeMountField(fields[0]));
        if (!source || !sameName(source->server, path.server) || !sameName(source->share, path.share))
            continue;
        // A mount of a directory inside the share serves the paths below it.
        const qsizetype depth = source->directories.size();
        // Starting bestDepth at -1 lets a mount of the share itself (depth 0) qualify. Of two
        // mounts equally deep, the first listed is kept.
        if (depth > path.directories.size() || depth <= bestDepth)
            continue;
        bool within = true;
        for (qsizetype i = 0; i < depth && within; ++i)
            within = sameName(source->directories[i], path.directories[i]);
        if (!within)
            continue;
        best = joinPath(unescapeMountField(fields[1]), path.directories.mid(depth));
        bestDepth = depth;
    }
    return best;
}

QString LinuxNetworkDrives::findGvfsMount(const NetworkPath& path) const
{
    const QDir gvfs(m_gvfsDirectory);
    if (m_gvfsDirectory.isEmpty() || !gvfs.exists())
        return {};
    QString found;
    const QStringList names = gvfs.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : names) {
        static const QString prefix = u"smb-share:"_s;
        if (!name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // "smb-share:server=host,share=name[,user=...]"; values may be percent-encoded.
        QString server;
        QString share;
        int keys = 0;
        for (const QString& pair : name.mid(prefix.size()).split(u',')) {
            const qsizetype equals = pair.indexOf(u'=');
            if (equals < 0)
                continue;
            // Counts every key, known or not: "server=srv,share=docs" gives 2, and a further
            // "user=ann" gives 3. A match with other than 2 keys is kept as a fallback while the
            // search goes on.
            ++keys;
            const QString key = pair.left(equals).toLower();
            const QString value = QUrl::fromPercentEncoding(pair.mid(equals + 1).toUtf8());
            if (key == u"server"_s)
                server = value;
            else if (key == u"share"_s)
                share = value;
        }
        if (!sameName(server, path.server) || !sameName(share, path.share))
            continue;
        found = gvfs.filePath(name);
        // A mount with no user or domain is the one an empty password makes.
        if (keys == 2)
            break;
    }
    return found.isEmpty() ? QString() : joinPath(found, path.directories);
}

void LinuxNetworkDrives::unmount(const QString& smbUrl)
{
    // The outcome is ignored, so a share that is still busy simply stays mounted.
    m_runner(u"gio"_s, {u"mount"_s, u"-u"_s, smbUrl}, {}, kMountTimeoutMs);
}

bool LinuxNetworkDrives::connectDrive(QChar letter, const QString& networkPath)
{
    const auto drive = driveLetter(letter);
    if (!drive || isInUse(*drive))
        return false;
    const auto path = parseNetworkPath(networkPath);
    if (!path)
        return false;

    const QString url = path->smbUrl();
    QString target = findKernelMount(*path);
    // Another letter of ours may have mounted the share already; this letter
    // then shares that mount and must keep it alive too.
    bool ownedMount = false;
    if (target.isEmpty()) {
        target = findGvfsMount(*path);
        // Only a GVFS mount can be ours; a kernel mount is used but never recorded, so cancelling
        // its letter leaves it mounted.
        ownedMount = !target.isEmpty() && m_mountedShares.values().contains(url);
    }
    bool mountedHere = false;
    if (target.isEmpty()) {
        // Empty answers to gio's questions: user, domain and an empty password.
        const ProcessResult result =
            m_runner(u"gio"_s, {u"mount"_s, url}, QByteArray("\n\n\n\n"), kMountTimeoutMs);
        if (!result.finished || result.exitCode != 0)
            return false;
        mountedHere = true;
        // gio does not tell where the share appeared, so the directory is searched for again.
        target = findGvfsMount(*path);
    }

    // Undoes only a mount made during this call; one that was found already present may serve
    // others.
    const auto fail = [&] {
        if (mountedHere)
            unmount(url);
        return false;
    };
    // Also refuses a path whose share is mounted but whose directory below it does not exist.
    if (target.isEmpty() || !QFileInfo(target).isDir())
        return fail();
    // The link comes after every other check, so a failure leaves no entry behind. QFile::link
    // does not overwrite, so an entry that appeared since the isInUse test also ends in failure.
    if (!QDir().mkpath(m_root) || !QFile::link(target, entryPath(*drive)))
        return fail();
    if (mountedHere || ownedMount)
        m_mountedShares.insert(*drive, url);
    return true;
}

void LinuxNetworkDrives::cancelDrive(QChar letter)
{
    const auto drive = driveLetter(letter);
    if (!drive)
        return;
    const QString entry = entryPath(*drive);
    // Anything at this place that is not a link is left alone.
    if (QFileInfo(entry).isSymLink())
        QFile::remove(entry);
    // The letter is taken out before the remaining ones are searched, or it would count as a user
    // of its own share. With g and h on one share, cancelling g keeps the mount and cancelling h
    // then releases it. A letter without a record yields an empty URL and unmounts nothing.
    const QString url = m_mountedShares.take(*drive);
    if (!url.isEmpty() && !m_mountedShares.values().contains(url))
        unmount(url);
}
