/*
 * Checks how InitFile reads and writes VESTRAMO.INI, a text file whose first line is a data path
 * and whose second is a server address. The reading tests put raw bytes in place with putFile and
 * compare the parsed lines; the writing tests go the other way and compare the bytes on disk
 * through fileBytes. One reading test also bounds the memory a read takes, by repeating it in a
 * child process. The failure test makes the target directory unusable in several ways, using
 * canCreateIn and setImmutable to make sure that a read-only directory really refuses new files.
 */
#include "InitFile.h"
#include "PeakMemory.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Creates the file or replaces its content. A failed check in here marks the running test as
// failed but returns only from this helper, so the caller still goes on.
void putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Whether a new file can be made in the directory.
bool canCreateIn(const QString& dir)
{
    // Creation is tried for real because the permission bits alone don't tell: root passes them.
    QFile probe(dir + u"/probe"_s);
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.remove();
    return true;
}

// The file system's immutable flag, which binds root as well (it takes the
// right to change it, which a container may withhold). False when it could
// not be changed.
bool setImmutable(const QString& path, bool on)
{
    // O_DIRECTORY makes the open fail for anything but a directory. Read access is enough to get a
    // descriptor for the flag calls.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    // The present flags are read first, so that setting or clearing the immutable bit leaves the
    // directory's other flags as they were.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// A file that can't be opened gives the same empty result as an empty one. The callers expect at
// least two line ends, so a missing file still fails their comparison.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

// Qt Test runs a slot once for each row its _data partner adds. Each test makes its own
// QTemporaryDir, so none sees a file left by another.
class TestInitFile : public QObject
{
    Q_OBJECT

private slots:
    void fileName();
    void read_data();
    void read();
    void readIgnoresDirectoryOfThatName();
    void readOnlyAsFarAsTheLines_data();
    void readOnlyAsFarAsTheLines();
    void write_data();
    void write();
    void writeReplacesLongerFile();
    void writeFails_data();
    void writeFails();
};

void TestInitFile::fileName()
{
    QTemporaryDir dir;
    QCOMPARE(InitFile::fileName(), u"VESTRAMO.INI"_s);
    QCOMPARE(InitFile::filePath(dir.path()), dir.path() + u"/VESTRAMO.INI"_s);
}

void TestInitFile::read_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("dataPath");
    QTest::addColumn<QString>("serverAddress");

    // This row and the next expect the same empty lines; only the exists flag tells a missing file
    // from an empty one.
    QTest::newRow("missing file") << false << QByteArray() << QString() << QString();
    QTest::newRow("empty file") << true << QByteArray() << QString() << QString();
    QTest::newRow("one line, no line end") << true << QByteArray("G:\\DATA") << u"G:\\DATA"_s << QString();
    QTest::newRow("one line, CR LF") << true << QByteArray("G:\\DATA\r\n") << u"G:\\DATA"_s << QString();
    QTest::newRow("two lines, CR LF") << true << QByteArray("G:\\DORVEX\\DATA\\\r\n192.168.1.10\r\n")
                                      << u"G:\\DORVEX\\DATA\\"_s << u"192.168.1.10"_s;
    QTest::newRow("two lines, LF") << true << QByteArray("G:\\DORVEX\\DATA\\\n192.168.1.10\n")
                                   << u"G:\\DORVEX\\DATA\\"_s << u"192.168.1.10"_s;
    QTest::newRow("mixed line ends") << true << QByteArray("SAMPLE\n10.0.0.7\r\n") << u"SAMPLE"_s
                                     << u"10.0.0.7"_s;
    QTest::newRow("last line without end")
        << true << QByteArray("SAMPLE\r\n10.0.0.7") << u"SAMPLE"_s << u"10.0.0.7"_s;
    // Only the line end is cut off. Leading and trailing blanks, and the tab after the address,
    // belong to the values.
    QTest::newRow("blanks and backslashes kept")
        << true << QByteArray("  \\\\SERVER\\SHARE\\My Data\\ \r\n 10.0.0.7\t\r\n")
        << u"  \\\\SERVER\\SHARE\\My Data\\ "_s << u" 10.0.0.7\t"_s;
    // An empty line keeps its place: the address is still taken from the second line and doesn't
    // move up to become the path.
    QTest::newRow("empty first line") << true << QByteArray("\r\n10.0.0.7\r\n") << QString() << u"10.0.0.7"_s;
    QTest::newRow("empty second line")
        << true << QByteArray("G:\\DATA\r\n\r\n") << u"G:\\DATA"_s << QString();
    QTest::newRow("third line ignored")
        << true << QByteArray("A:\\ONE\r\n10.0.0.7\r\nTHIRD\r\n") << u"A:\\ONE"_s << u"10.0.0.7"_s;
    QTest::newRow("UTF-8 text") << true << QByteArray("D:\\B\xc3\xbcro\r\n") << u"D:\\B\u00fcro"_s
                                << QString();
    // The single byte FC is not valid UTF-8, yet it must give the same letter as the pair C3 BC in
    // the row above.
    QTest::newRow("ANSI text") << true << QByteArray("D:\\B\xfcro\r\n") << u"D:\\B\u00fcro"_s << QString();
    QTest::newRow("byte order mark dropped")
        << true << QByteArray("\xef\xbb\xbfG:\\DATA\r\n") << u"G:\\DATA"_s << QString();
}

void TestInitFile::read()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(QString, dataPath);
    QFETCH(QString, serverAddress);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (present)
        putFile(dir.filePath(u"VESTRAMO.INI"_s), content);

    const InitFile::Lines lines = InitFile::read(dir.path());
    QCOMPARE(lines.exists, present);
    QCOMPARE(lines.dataPath, dataPath);
    QCOMPARE(lines.serverAddress, serverAddress);
}

// The file is read only as far as its two lines: 20 MB of line ends after
// them (once read whole and split, 935 MB) cost nothing, and a line longer
// than the 64 KiB read is taken as far as the read goes.
void TestInitFile::readOnlyAsFarAsTheLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("dataPath");
    QTest::addColumn<QString>("serverAddress");
    QTest::newRow("20 MB of line ends after the lines")
        << QByteArray("G:\\DATA\r\n10.0.0.7\r\n") + QByteArray(20 * 1024 * 1024, '\n') << u"G:\\DATA"_s
        << u"10.0.0.7"_s;
    // The expected path is 64 * 1024 = 65536 letters, cut from a line of 20 MB. The address lies
    // beyond that point, so it comes back empty although the file has one.
    QTest::newRow("20 MB first line") << QByteArray(20 * 1024 * 1024, 'A') + "\r\n10.0.0.7\r\n"
                                      << QString(64 * 1024, u'A') << QString();
}

void TestInitFile::readOnlyAsFarAsTheLines()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, dataPath);
    QFETCH(QString, serverAddress);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    putFile(dir.filePath(u"VESTRAMO.INI"_s), content);
    content.clear();
    content.squeeze();

    const InitFile::Lines lines = InitFile::read(dir.path());
    QVERIFY(lines.exists);
    QCOMPARE(lines.dataPath, dataPath);
    QCOMPARE(lines.serverAddress, serverAddress);
    // The read is repeated in a child so that its memory growth can be measured by itself. The
    // limit of 8 MB is well under the 20 MB content, so loading the whole file would break it.
    const PeakMemory::Run run = PeakMemory::inChild([&] { return InitFile::read(dir.path()).exists; });
    QVERIFY(run.finished);
    QVERIFY2(run.grewMb < 8, qPrintable(u"%1 MB"_s.arg(run.grewMb)));
}

void TestInitFile::readIgnoresDirectoryOfThatName()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"VESTRAMO.INI"_s));
    // A directory of the right name counts as no file at all, not as an empty one.
    QVERIFY(!InitFile::read(dir.path()).exists);
}

void TestInitFile::write_data()
{
    QTest::addColumn<QString>("dataPath");
    QTest::addColumn<QString>("serverAddress");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("path and address") << u"G:\\DORVEX\\DATA\\"_s << u"192.168.1.10"_s
                                      << QByteArray("G:\\DORVEX\\DATA\\\r\n192.168.1.10\r\n");
    // An empty address still gets its line end, so the file has two lines in every row.
    QTest::newRow("no address") << u"SAMPLE"_s << QString() << QByteArray("SAMPLE\r\n\r\n");
    QTest::newRow("both empty") << QString() << QString() << QByteArray("\r\n\r\n");
    QTest::newRow("not checked") << u"not a path"_s << u"no address"_s
                                 << QByteArray("not a path\r\nno address\r\n");
    QTest::newRow("blanks and backslashes kept")
        << u" \\\\SERVER\\SHARE\\My Data\\ "_s << u" 10.0.0.7 "_s
        << QByteArray(" \\\\SERVER\\SHARE\\My Data\\ \r\n 10.0.0.7 \r\n");
    // A break inside a value would push what follows onto the next line: the path here would be
    // read back as "G:\DA" and the address as "TA".
    QTest::newRow("line breaks dropped")
        << u"G:\\DA\r\nTA"_s << u"10.0\n.0.7"_s << QByteArray("G:\\DATA\r\n10.0.0.7\r\n");
    QTest::newRow("UTF-8") << u"D:\\B\u00fcro"_s << QString() << QByteArray("D:\\B\xc3\xbcro\r\n\r\n");
}

void TestInitFile::write()
{
    QFETCH(QString, dataPath);
    QFETCH(QString, serverAddress);
    QFETCH(QByteArray, content);

    QTemporaryDir dir;
    QString error = u"untouched"_s;
    QVERIFY(InitFile::write(dir.path(), dataPath, serverAddress, &error));
    QCOMPARE(fileBytes(dir.filePath(u"VESTRAMO.INI"_s)), content);
    // Nothing but the file itself is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"VESTRAMO.INI"_s});
}

void TestInitFile::writeReplacesLongerFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"VESTRAMO.INI"_s);
    // The old content is longer than the 15 bytes written next and has a third line, so any
    // remainder of it would show in the byte comparison.
    putFile(
        path,
        QByteArray("\\\\OLDSERVER\\A VERY LONG SHARE NAME\\DORVEX\\DATA\\\r\n10.200.300.400\r\nextra\r\n"));

    QVERIFY(InitFile::write(dir.path(), u"G:\\D"_s, u"1.2.3.4"_s, nullptr));
    QCOMPARE(fileBytes(path), QByteArray("G:\\D\r\n1.2.3.4\r\n"));
    const InitFile::Lines lines = InitFile::read(dir.path());
    QVERIFY(lines.exists);
    QCOMPARE(lines.dataPath, u"G:\\D"_s);
    QCOMPARE(lines.serverAddress, u"1.2.3.4"_s);
}

void TestInitFile::writeFails_data()
{
    QTest::addColumn<QString>("setup");

    QTest::newRow("directory missing") << u"missing"_s;
    QTest::newRow("directory is a file") << u"file"_s;
    QTest::newRow("file name taken by a directory") << u"taken"_s;
    QTest::newRow("read-only directory") << u"readonly"_s;
    QTest::newRow("a directory of the kernel's") << u"kernel"_s;
}

void TestInitFile::writeFails()
{
    QFETCH(QString, setup);

    QTemporaryDir base;
    // Only a name so far; each setup below decides what, if anything, stands there.
    QString dir = base.filePath(u"program"_s);
    if (setup == u"missing"_s) {
        // dir is never created
    } else if (setup == u"file"_s) {
        putFile(dir, QByteArray("a file, not a directory"));
    } else if (setup == u"taken"_s) {
        QVERIFY(QDir(base.path()).mkpath(u"program/VESTRAMO.INI"_s));
    } else if (setup == u"kernel"_s) {
        // Nobody, root included, makes files in a process's directory.
        dir = u"/proc/self"_s;
    }
    // A read-only directory: the permission bits stop an ordinary user; root
    // ignores them, so for root the directory is made immutable as well.
    bool immutable = false;
    // Set up before the first check that can return early, so a failure or a skip also restores
    // the directory. The immutable flag goes first, since permissions can't be changed while it is
    // set. The guard is destroyed before base, which can then remove its tree.
    const auto restore = qScopeGuard([&] {
        if (immutable)
            setImmutable(dir, false);
        if (setup == u"readonly"_s)
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    if (setup == u"readonly"_s) {
        QVERIFY(QDir(base.path()).mkdir(u"program"_s));
        // The old file has to be made while the directory still accepts new entries.
        putFile(dir + u"/VESTRAMO.INI"_s, QByteArray("OLD\r\n\r\n"));
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));
        if (canCreateIn(dir)) {
            immutable = setImmutable(dir, true);
            // The probe is run again because the flag being accepted is not taken as proof that it
            // holds. If files can still be made, the row is skipped, as it would test nothing.
            if (!immutable || canCreateIn(dir))
                QSKIP("Neither the permission bits nor the immutable flag keep this user out here");
        }
    }

    QString error;
    const bool written = InitFile::write(dir, u"G:\\DATA"_s, u"10.0.0.7"_s, &error);
    // The same failure without a place for the message: a null pointer must be accepted and the
    // result still be false.
    const bool writtenWithoutMessage = InitFile::write(dir, u"G:\\DATA"_s, u"10.0.0.7"_s, nullptr);
    // The old file itself stays writable, so overwriting it in place could succeed even here. The
    // row demands that the write fails and leaves the old content whole.
    if (setup == u"readonly"_s)
        QCOMPARE(fileBytes(dir + u"/VESTRAMO.INI"_s), QByteArray("OLD\r\n\r\n"));
    QVERIFY(!written);
    QVERIFY(!writtenWithoutMessage);
    const QString path = dir + u"/VESTRAMO.INI"_s;
    QVERIFY2(error.contains(path), qPrintable(error));
    // After the file comes the reason.
    QString reason = error.mid(error.indexOf(path) + path.size());
    // Colons are removed so that a bare separator doesn't pass as a reason: a message ending in
    // the path and ": " leaves nothing after trimming and fails.
    reason.remove(u':');
    QVERIFY2(!reason.trimmed().isEmpty(), qPrintable(error));
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestInitFile)
#include "TestInitFile.moc"
