#include "LinuxNetworkDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Stands in for gio: records every run and answers as the test set it up.
struct FakeGio
{
    // One recorded call, kept whole so that tests can look at the input and the time limit as well
    // as the command.
    struct Run
    {
        QString program;
        QStringList arguments;
        QByteArray input;
        int timeoutMs = 0;
    };

    QList<Run> runs;
    // By default a mount finishes with exit code 0 and no output. Tests of refusals replace this
    // before they connect.
    LinuxNetworkDrives::ProcessResult mountResult{true, 0, {}};
    // Made (with its parents) when a mount succeeds, as gvfsd-fuse would.
    QString directoryToCreate;

    // The returned function holds a pointer to this object, so the FakeGio must outlive the drives
    // that use it and must not move. Runs are recorded here even when the drives object is a copy
    // or was moved.
    LinuxNetworkDrives::ProcessRunner runner()
    {
        return [this](const QString& program, const QStringList& arguments, const QByteArray& input,
                      int timeoutMs) {
            runs.append({program, arguments, input, timeoutMs});
            const bool mount = arguments.value(0) == u"mount"_s && arguments.value(1) != u"-u"_s;
            if (mount && mountResult.finished && mountResult.exitCode == 0 && !directoryToCreate.isEmpty())
                QDir().mkpath(directoryToCreate);
            // Anything that is not a mount succeeds, so a test that sets a failing mountResult
            // still sees its unmounts go through.
            return mount ? mountResult : LinuxNetworkDrives::ProcessResult{true, 0, {}};
        };
    }

    QStringList commandLines() const
    {
        QStringList lines;
        for (const Run& run : runs)
            lines.append(run.program + u' ' + run.arguments.join(u' '));
        return lines;
    }
};

// Replaces the file if it exists and reports a short write as failure. The parent directory must
// be there already.
bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Resolves symbolic links, so a drive letter and the directory it leads to compare equal. The
// result is empty when the path does not exist. Both sides of a comparison go through it, as the
// temporary directory may itself lie behind a link.
QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

class TestLinuxNetworkDrives : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void parseNetworkPath_data();
    void parseNetworkPath();
    void smbUrl_data();
    void smbUrl();
    void letters_data();
    void letters();
    void kernelMount_data();
    void kernelMount();
    void gioMount();
    void gvfsMountMadeElsewhereIsNotUnmounted();
    void refusedConnection_data();
    void refusedConnection();
    void unsafePathRunsNothing_data();
    void unsafePathRunsNothing();
    void letterInUseIsNotTaken();
    void sharedMountIsUnmountedWithTheLastLetter();

private:
    // Gives the absolute path in the current temporary tree. It works only after init() has made
    // the directory, and nothing is created on disk.
    QString path(const QString& relative) const { return m_dir->filePath(relative); }
    LinuxNetworkDrives makeDrives();

    std::unique_ptr<QTemporaryDir> m_dir;
    FakeGio m_gio;
};

// Qt Test calls this before each test function and again before each data row. Replacing m_dir
// removes the tree of the row before, and m_gio is overwritten in place, which clears its runs and
// its prepared answer. The mount table starts with no network share, so a connection has to go
// through gvfs or gio unless the test writes its own table.
void TestLinuxNetworkDrives::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_gio = FakeGio();
    QVERIFY(writeFile(path(u"mounts"_s), "proc /proc proc rw 0 0\n/dev/sda1 / ext4 rw 0 0\n"));
}

// Points every place the class looks at into the temporary tree and hands it the recorder, so
// neither the real mount table nor the real gio is touched. The drives directory is not made here.
// Tests write their mount table or gvfs directories before they connect.
LinuxNetworkDrives TestLinuxNetworkDrives::makeDrives()
{
    LinuxNetworkDrives drives(path(u"drives"_s));
    drives.setMountsFile(path(u"mounts"_s));
    drives.setGvfsDirectory(path(u"run/gvfs"_s));
    drives.setProcessRunner(m_gio.runner());
    return drives;
}

void TestLinuxNetworkDrives::parseNetworkPath_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("share");
    QTest::addColumn<QStringList>("directories");

    // Each row must fill every column, so the second helper adds empty values for refused paths.
    // The test does not look at those.
    const auto good = [](const char* name, const QString& input, const QString& server, const QString& share,
                         const QStringList& directories) {
        QTest::newRow(name) << input << true << server << share << directories;
    };
    const auto bad = [](const char* name, const QString& input) {
        QTest::newRow(name) << input << false << QString() << QString() << QStringList();
    };

    // Backslashes are doubled in the source: this input is two backslashes, faxsrv, one backslash,
    // faxes.
    good("share", u"\\\\faxsrv\\faxes"_s, u"faxsrv"_s, u"faxes"_s, {});
    good("share and directories", u"\\\\faxsrv\\faxes\\in\\2024"_s, u"faxsrv"_s, u"faxes"_s,
         {u"in"_s, u"2024"_s});
    good("forward slashes", u"//faxsrv/faxes/in"_s, u"faxsrv"_s, u"faxes"_s, {u"in"_s});
    good("mixed slashes", u"\\\\faxsrv/faxes\\in"_s, u"faxsrv"_s, u"faxes"_s, {u"in"_s});
    // One separator at the end is dropped and gives no empty directory, unlike the doubled
    // separator refused further down.
    good("closing separator", u"\\\\faxsrv\\faxes\\"_s, u"faxsrv"_s, u"faxes"_s, {});
    good("address and hidden share", u"\\\\192.168.10.4\\FAX$"_s, u"192.168.10.4"_s, u"FAX$"_s, {});
    good("dotted host name", u"\\\\files.example.local\\faxes"_s, u"files.example.local"_s, u"faxes"_s, {});
    good("spaces", u"\\\\faxsrv\\Fax Store\\Incoming Faxes"_s, u"faxsrv"_s, u"Fax Store"_s,
         {u"Incoming Faxes"_s});
    good("accented names", u"\\\\faxsrv\\Télécopies\\reçus"_s, u"faxsrv"_s, u"Télécopies"_s, {u"reçus"_s});

    bad("empty", QString());
    bad("no leading separators", u"faxsrv\\faxes"_s);
    bad("drive path", u"C:\\faxes"_s);
    bad("one leading separator", u"\\faxsrv\\faxes"_s);
    bad("three leading separators", u"\\\\\\faxsrv\\faxes"_s);
    bad("server only", u"\\\\faxsrv"_s);
    bad("server and separator", u"\\\\faxsrv\\"_s);
    bad("empty share", u"\\\\faxsrv\\\\in"_s);
    bad("empty directory", u"\\\\faxsrv\\faxes\\in\\\\2024"_s);
    // Joined to a mount point, these parts would climb out of the share, so they are refused and
    // not resolved.
    bad("parent directory", u"\\\\faxsrv\\faxes\\..\\..\\etc"_s);
    bad("parent as share", u"\\\\faxsrv\\..\\etc"_s);
    bad("parent as server", u"\\\\..\\faxes"_s);
    bad("dot directory", u"\\\\faxsrv\\faxes\\.\\in"_s);
    bad("newline in share", u"\\\\faxsrv\\fax\nes"_s);
    bad("tab in directory", u"\\\\faxsrv\\faxes\\in\tbox"_s);
    bad("nul in directory", u"\\\\faxsrv\\faxes\\in"_s + QChar(0) + u"x"_s);
    bad("shell in server", u"\\\\faxsrv;rm -rf ~\\faxes"_s);
    // A server name with a leading hyphen could be taken for an option by a program that receives
    // it.
    bad("option as server", u"\\\\-oallow_other\\faxes"_s);
    bad("user in server", u"\\\\admin@faxsrv\\faxes"_s);
    bad("port in server", u"\\\\faxsrv:445\\faxes"_s);
    bad("space in server", u"\\\\fax srv\\faxes"_s);
    bad("dots in server", u"\\\\fax..srv\\faxes"_s);
    // Decoded, this share name would read fax/../etc, so the percent sign is refused before any
    // URL is built.
    bad("percent in share", u"\\\\faxsrv\\fax%2F..%2Fetc"_s);
    bad("query in share", u"\\\\faxsrv\\faxes?x=1"_s);
    bad("colon in directory", u"\\\\faxsrv\\faxes\\a:b"_s);
    bad("share with outer space", u"\\\\faxsrv\\ faxes"_s);
}

void TestLinuxNetworkDrives::parseNetworkPath()
{
    QFETCH(QString, input);
    QFETCH(bool, valid);
    const auto parsed = LinuxNetworkDrives::parseNetworkPath(input);
    QCOMPARE(parsed.has_value(), valid);
    // A refused path holds no value, so the fields below may be read only for valid rows.
    if (!valid)
        return;
    QFETCH(QString, server);
    QFETCH(QString, share);
    QFETCH(QStringList, directories);
    QCOMPARE(parsed->server, server);
    QCOMPARE(parsed->share, share);
    QCOMPARE(parsed->directories, directories);
}

void TestLinuxNetworkDrives::smbUrl_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("url");
    // The URL names the share alone: the directory "in" is dropped, because gio mounts whole
    // shares and the rest of the path is followed afterwards.
    QTest::newRow("plain") << u"\\\\faxsrv\\faxes\\in"_s << u"smb://faxsrv/faxes"_s;
    QTest::newRow("case kept") << u"\\\\FaxSrv\\Faxes"_s << u"smb://FaxSrv/Faxes"_s;
    QTest::newRow("space encoded") << u"\\\\faxsrv\\Fax Store"_s << u"smb://faxsrv/Fax%20Store"_s;
    // The dollar sign is encoded as %24, its hexadecimal character code.
    QTest::newRow("hidden share") << u"\\\\faxsrv\\FAX$"_s << u"smb://faxsrv/FAX%24"_s;
}

void TestLinuxNetworkDrives::smbUrl()
{
    QFETCH(QString, input);
    QFETCH(QString, url);
    const auto parsed = LinuxNetworkDrives::parseNetworkPath(input);
    QVERIFY(parsed);
    QCOMPARE(parsed->smbUrl(), url);
}

void TestLinuxNetworkDrives::letters_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("entry");
    QTest::newRow("g") << QChar(u'g') << true << u"g"_s;
    // Both cases of a letter share one entry, so G and g name the same link, drives/g.
    QTest::newRow("upper case G") << QChar(u'G') << true << u"g"_s;
    QTest::newRow("z") << QChar(u'z') << true << u"z"_s;
    QTest::newRow("digit") << QChar(u'1') << false << QString();
    QTest::newRow("slash") << QChar(u'/') << false << QString();
    QTest::newRow("dot") << QChar(u'.') << false << QString();
    // This is a letter to Unicode but not one of a to z, so a test with QChar::isLetter() alone
    // would let it through.
    QTest::newRow("accented") << QChar(u'é') << false << QString();
}

void TestLinuxNetworkDrives::letters()
{
    QFETCH(QChar, letter);
    QFETCH(bool, usable);
    QFETCH(QString, entry);
    QVERIFY(QDir().mkpath(path(u"store/in"_s)));
    // Lists the share as mounted on store/, so usable letters connect without gio and the outcome
    // depends on the letter alone.
    QVERIFY(writeFile(path(u"mounts"_s), "//faxsrv/faxes " + path(u"store"_s).toUtf8() + " cifs rw 0 0\n"));
    LinuxNetworkDrives drives = makeDrives();
    // An unusable character reports as in use, so code that looks for a free letter passes over
    // it. It also has no local path and refuses to connect.
    QCOMPARE(drives.isInUse(letter), !usable);
    QCOMPARE(drives.localPath(letter), usable ? path(u"drives/"_s + entry) : QString());
    QCOMPARE(drives.connectDrive(letter, u"\\\\faxsrv\\faxes\\in"_s), usable);
    if (usable) {
        QVERIFY(QFileInfo(path(u"drives/"_s + entry)).isSymLink());
        QVERIFY(drives.isInUse(letter));
        drives.cancelDrive(letter);
        QVERIFY(!drives.isInUse(letter));
    }
    // Nothing is left behind either way.
    QCOMPARE(QDir(path(u"drives"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList());
}

void TestLinuxNetworkDrives::kernelMount_data()
{
    QTest::addColumn<QByteArray>("mounts"); // %1 stands for the temporary directory
    QTest::addColumn<QString>("networkPath");
    QTest::addColumn<QString>("target"); // relative to the temporary directory

    QTest::newRow("share root") << QByteArray("//faxsrv/faxes %1/mnt/faxes cifs rw,vers=3.0 0 0\n")
                                << u"\\\\faxsrv\\faxes"_s << u"mnt/faxes"_s;
    QTest::newRow("directory in share") << QByteArray("//faxsrv/faxes %1/mnt/faxes cifs rw 0 0\n")
                                        << u"\\\\faxsrv\\faxes\\in\\2024"_s << u"mnt/faxes/in/2024"_s;
    // Server and share are compared without regard to case, while the directories after them are
    // taken as written.
    QTest::newRow("names differ in case") << QByteArray("//FAXSRV/Faxes %1/mnt/faxes cifs rw 0 0\n")
                                          << u"//faxsrv/faxes/in"_s << u"mnt/faxes/in"_s;
    QTest::newRow("smb3 type") << QByteArray("//faxsrv/faxes %1/mnt/faxes smb3 rw 0 0\n")
                               << u"\\\\faxsrv\\faxes\\in"_s << u"mnt/faxes/in"_s;
    // The mount table writes a space as a backslash and the octal code 040, so the field has to be
    // decoded before it is used as a path.
    QTest::newRow("escaped space in mount point")
        << QByteArray("//faxsrv/faxes %1/mnt/fax\\040store cifs rw 0 0\n") << u"\\\\faxsrv\\faxes\\in"_s
        << u"mnt/fax store/in"_s;
    // The mount covers //faxsrv/faxes/in, so "in" is already accounted for and only 2024 is added:
    // mnt/inbox/2024.
    QTest::newRow("mount of a directory inside the share")
        << QByteArray("//faxsrv/faxes/in %1/mnt/inbox cifs rw 0 0\n") << u"\\\\faxsrv\\faxes\\in\\2024"_s
        << u"mnt/inbox/2024"_s;
    // Both mounts match the path, and the wider one would give mnt/faxes/in/2024, which exists
    // too. The choice must therefore rest on the longer match and not on which directory is found.
    QTest::newRow("deepest mount wins")
        << QByteArray("//faxsrv/faxes %1/mnt/faxes cifs rw 0 0\n//faxsrv/faxes/in %1/mnt/inbox cifs rw 0 0\n")
        << u"\\\\faxsrv\\faxes\\in\\2024"_s << u"mnt/inbox/2024"_s;
    // Three lines must be passed over before the right one: another share, an NFS source, and a
    // matching name with a file system type that is not SMB. Each of their mount points has an
    // "in" directory, so a wrong choice would connect and be caught by the target.
    QTest::newRow("other shares and file systems skipped")
        << QByteArray("//faxsrv/scans %1/mnt/scans cifs rw 0 0\n"
                      "faxsrv:/faxes %1/mnt/nfs nfs4 rw 0 0\n"
                      "//faxsrv/faxes %1/mnt/fuse fuse.sshfs rw 0 0\n"
                      "//faxsrv/faxes %1/mnt/faxes cifs rw 0 0\n")
        << u"\\\\faxsrv\\faxes\\in"_s << u"mnt/faxes/in"_s;
}

void TestLinuxNetworkDrives::kernelMount()
{
    QFETCH(QByteArray, mounts);
    QFETCH(QString, networkPath);
    QFETCH(QString, target);
    // Replaces every %1, since a row may list several mounts.
    mounts.replace("%1", m_dir->path().toUtf8());
    QVERIFY(writeFile(path(u"mounts"_s), mounts));
    // Every mount point of the rows exists, with the directories asked for.
    for (const QString& dir : {u"mnt/faxes/in/2024"_s, u"mnt/fax store/in"_s, u"mnt/inbox/2024"_s,
                               u"mnt/scans/in"_s, u"mnt/nfs/in"_s, u"mnt/fuse/in"_s})
        QVERIFY(QDir().mkpath(path(dir)));

    LinuxNetworkDrives drives = makeDrives();
    QVERIFY(!drives.isInUse(u'g'));
    QVERIFY(drives.connectDrive(u'g', networkPath));
    QVERIFY(drives.isInUse(u'g'));
    QCOMPARE(drives.localPath(u'g'), path(u"drives/g"_s));
    // The local path is the link itself, drives/g. Resolving it shows where the link leads.
    QCOMPARE(canonical(drives.localPath(u'g')), canonical(path(target)));
    // A share mounted by the system needs no gio, neither now nor when cancelled.
    drives.cancelDrive(u'g');
    QVERIFY(!drives.isInUse(u'g'));
    QVERIFY(!QFileInfo(path(u"drives/g"_s)).isSymLink());
    // Cancelling removes the link and leaves the directory it pointed to alone.
    QVERIFY(QFileInfo(path(target)).isDir());
    QCOMPARE(m_gio.commandLines(), QStringList());
}

void TestLinuxNetworkDrives::gioMount()
{
    // The gvfs directory is in lower case while the test connects to \\FaxSrv\Faxes. The search
    // for it must ignore case, although the URL given to gio keeps the case as typed.
    const QString fuse = path(u"run/gvfs/smb-share:server=faxsrv,share=faxes"_s);
    m_gio.directoryToCreate = fuse + u"/in"_s;
    LinuxNetworkDrives drives = makeDrives();
    QVERIFY(drives.connectDrive(u'h', u"\\\\FaxSrv\\Faxes\\in"_s));

    QCOMPARE(m_gio.commandLines(), QStringList{u"gio mount smb://FaxSrv/Faxes"_s});
    const FakeGio::Run& run = m_gio.runs.first();
    // Empty answers (user, domain, password) rather than a wait for a person.
    QVERIFY(!run.input.isEmpty());
    // As many newlines as bytes means that the input is nothing but newlines, so each question
    // gets an empty line as its answer.
    QCOMPARE(run.input.count('\n'), run.input.size());
    // The time limit has to leave a slow server at least 5 seconds and still end the wait within
    // 60.
    QVERIFY(run.timeoutMs >= 5000 && run.timeoutMs <= 60000);
    QCOMPARE(canonical(drives.localPath(u'h')), canonical(fuse + u"/in"_s));

    drives.cancelDrive(u'h');
    QVERIFY(!drives.isInUse(u'h'));
    QCOMPARE(m_gio.commandLines(),
             (QStringList{u"gio mount smb://FaxSrv/Faxes"_s, u"gio mount -u smb://FaxSrv/Faxes"_s}));
    // Cancelling again does nothing more.
    drives.cancelDrive(u'h');
    QCOMPARE(m_gio.runs.size(), 2);
}

void TestLinuxNetworkDrives::gvfsMountMadeElsewhereIsNotUnmounted()
{
    // The file manager mounted the share before; with a user, and percent-encoded.
    QVERIFY(QDir().mkpath(path(u"run/gvfs/smb-share:server=faxsrv,share=fax%20store,user=anna/in"_s)));
    // A second share on the same server, also with an "in" directory, so matching the server alone
    // could pick the wrong one.
    QVERIFY(QDir().mkpath(path(u"run/gvfs/smb-share:server=faxsrv,share=scans/in"_s)));
    LinuxNetworkDrives drives = makeDrives();
    // "Fax Store" has to match fax%20store, which takes decoding and ignoring case, and the extra
    // user field must not stand in the way.
    QVERIFY(drives.connectDrive(u'k', u"\\\\faxsrv\\Fax Store\\in"_s));
    QCOMPARE(canonical(drives.localPath(u'k')),
             canonical(path(u"run/gvfs/smb-share:server=faxsrv,share=fax%20store,user=anna/in"_s)));
    drives.cancelDrive(u'k');
    QVERIFY(!drives.isInUse(u'k'));
    // The mount was there before the letter, so it is used without a run of gio and left in place
    // when the letter goes.
    QCOMPARE(m_gio.commandLines(), QStringList());
}

void TestLinuxNetworkDrives::refusedConnection_data()
{
    QTest::addColumn<bool>("finished");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("appears"); // what gvfs shows after the mount, relative to run/gvfs
    QTest::addColumn<QStringList>("commands");

    const QString mount = u"gio mount smb://faxsrv/faxes"_s;
    const QString unmount = u"gio mount -u smb://faxsrv/faxes"_s;
    // When the mount itself fails there is nothing to undo, so no unmount follows.
    QTest::newRow("access denied") << true << 2 << QString() << QStringList{mount};
    QTest::newRow("timed out") << false << -1 << QString() << QStringList{mount};
    // gio mounted, but no FUSE directory came: the mount is undone.
    QTest::newRow("no fuse directory") << true << 0 << QString() << QStringList{mount, unmount};
    // The share appears but holds "out" and not "in". The link would lead nowhere, so the
    // connection fails and the new mount is undone.
    QTest::newRow("directory missing in share")
        << true << 0 << u"smb-share:server=faxsrv,share=faxes/out"_s << QStringList{mount, unmount};
    QTest::newRow("other share appears")
        << true << 0 << u"smb-share:server=faxsrv,share=scans/in"_s << QStringList{mount, unmount};
}

void TestLinuxNetworkDrives::refusedConnection()
{
    QFETCH(bool, finished);
    QFETCH(int, exitCode);
    QFETCH(QString, appears);
    QFETCH(QStringList, commands);
    // The third value is the program's output. It is the same in each row, even where the exit
    // code is 0, so success cannot be judged by the text.
    m_gio.mountResult = {finished, exitCode, QByteArray("gio: smb://faxsrv/faxes/: Failed to mount\n")};
    if (!appears.isEmpty())
        m_gio.directoryToCreate = path(u"run/gvfs/"_s + appears);

    LinuxNetworkDrives drives = makeDrives();
    QVERIFY(!drives.connectDrive(u'm', u"\\\\faxsrv\\faxes\\in"_s));
    QVERIFY(!drives.isInUse(u'm'));
    // Asks about the link itself, since a plain check for existence follows the link and would
    // miss one left dangling.
    QVERIFY(!QFileInfo(path(u"drives/m"_s)).isSymLink());
    QCOMPARE(m_gio.commandLines(), commands);
}

void TestLinuxNetworkDrives::unsafePathRunsNothing_data()
{
    QTest::addColumn<QString>("networkPath");
    QTest::newRow("shell characters") << u"\\\\faxsrv$(reboot)\\faxes"_s;
    QTest::newRow("gio option") << u"\\\\--unmount-scheme=smb\\faxes"_s;
    QTest::newRow("climbing out") << u"\\\\faxsrv\\faxes\\..\\..\\..\\home"_s;
    QTest::newRow("newline") << u"\\\\faxsrv\\faxes\nsmb://evil/share"_s;
    QTest::newRow("not a network path") << u"/etc/passwd"_s;
}

void TestLinuxNetworkDrives::unsafePathRunsNothing()
{
    QFETCH(QString, networkPath);
    // A run of gio would succeed and make the share appear, so the failure below can come only
    // from the refusal of the path.
    m_gio.directoryToCreate = path(u"run/gvfs/smb-share:server=faxsrv,share=faxes"_s);
    LinuxNetworkDrives drives = makeDrives();
    QVERIFY(!drives.connectDrive(u'n', networkPath));
    QVERIFY(!drives.isInUse(u'n'));
    QCOMPARE(m_gio.runs.size(), 0);
}

void TestLinuxNetworkDrives::letterInUseIsNotTaken()
{
    m_gio.directoryToCreate = path(u"run/gvfs/smb-share:server=faxsrv,share=faxes"_s);
    // A directory someone made, and a link left dangling: both hold their letter.
    QVERIFY(QDir().mkpath(path(u"drives/p"_s)));
    // The target "gone" does not exist. A check that follows the link would report nothing there
    // and call the letter free.
    QVERIFY(QFile::link(path(u"gone"_s), path(u"drives/q"_s)));
    LinuxNetworkDrives drives = makeDrives();
    QVERIFY(drives.isInUse(u'p'));
    QVERIFY(drives.isInUse(u'q'));
    QVERIFY(!drives.connectDrive(u'p', u"\\\\faxsrv\\faxes"_s));
    QVERIFY(!drives.connectDrive(u'q', u"\\\\faxsrv\\faxes"_s));
    // The letter is checked before anything is mounted, so a refused connection leaves no mount to
    // undo.
    QCOMPARE(m_gio.runs.size(), 0);
    // Cancelling never removes a real directory.
    drives.cancelDrive(u'p');
    QVERIFY(QFileInfo(path(u"drives/p"_s)).isDir());
}

void TestLinuxNetworkDrives::sharedMountIsUnmountedWithTheLastLetter()
{
    const QString fuse = path(u"run/gvfs/smb-share:server=faxsrv,share=faxes"_s);
    m_gio.directoryToCreate = fuse + u"/in"_s;
    LinuxNetworkDrives drives = makeDrives();
    QVERIFY(drives.connectDrive(u'g', u"\\\\faxsrv\\faxes\\in"_s));
    // The share is already visible from the first letter, so the second one only adds a link, here
    // to the root of the share.
    QVERIFY(drives.connectDrive(u'h', u"\\\\faxsrv\\faxes"_s));
    QCOMPARE(m_gio.runs.size(), 1);
    QCOMPARE(canonical(drives.localPath(u'h')), canonical(fuse));

    drives.cancelDrive(u'g');
    // The letter h still uses the share, so the unmount has to wait although g was the letter that
    // caused the mount.
    QCOMPARE(m_gio.runs.size(), 1);
    QVERIFY(drives.isInUse(u'h'));
    drives.cancelDrive(u'h');
    // The letter h found the share in place and did not mount it, yet its cancel runs the unmount.
    // The mount belongs to the share and its last letter, not to the letter that asked for it.
    QCOMPARE(m_gio.commandLines(),
             (QStringList{u"gio mount smb://faxsrv/faxes"_s, u"gio mount -u smb://faxsrv/faxes"_s}));
}

QTEST_GUILESS_MAIN(TestLinuxNetworkDrives)
#include "TestLinuxNetworkDrives.moc"
