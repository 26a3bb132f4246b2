/*
 * Checks the files the embedded engine leaves on disk: the kind of journal, what a read-only open
 * changes, and the permissions and group of new files. Every test works in its own temporary
 * directory and hands the Database a probe that reports a chosen file system type, so behaviour on
 * a network share can be tested on a local disk. The probe must be set before the database is
 * opened, since the journal is chosen then. Results are read from the files themselves as well as
 * through the connection, because the two can differ.
 */
#include "Table.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The embedded engine's files in the data directory: the journal each file
// system gets, opening read-only, and the modes and group of new files.
class TestDataFiles : public QObject
{
    Q_OBJECT

private:
    // The two types used outside the big table, one for each outcome: Ext4 leads to the
    // write-ahead log and Nfs to the rollback journal.
    static constexpr qint64 Ext4 = 0xEF53;
    static constexpr qint64 Nfs = 0x6969;

    // Ignores the directory it is asked about and returns the given type; nullopt stands for a
    // directory whose type could not be read.
    static Database::FileSystemProbe probe(std::optional<qint64> type)
    {
        return [type](const QString&) { return type; };
    }

    // The journal the file itself records (its header's format bytes), read
    // without an engine that might create journal files of its own.
    static QString storedJournal(const QString& file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return u"unreadable"_s;
        // Twenty bytes reach just past the two format bytes at offsets 18 and 19 of an SQLite
        // header. A shorter file has no header yet, and the size check also keeps at(18) within
        // range.
        const QByteArray head = f.read(20);
        if (head.size() < 20)
            return u"empty"_s;
        return head.at(18) == 2 ? u"wal"_s : head.at(18) == 1 ? u"delete"_s : u"unknown"_s;
    }

    // The journal mode the database object's connection works in.
    static QString connectionJournal(Database& db)
    {
        QSqlQuery q(db.connection());
        return q.exec(u"PRAGMA journal_mode"_s) && q.next() ? q.value(0).toString().toLower() : u"failed"_s;
    }

    // A database with one fax, made on a file system of this type.
    static void createWithFax(const QString& dir, qint64 type)
    {
        // Both objects are locals, so the database is closed on return and the caller finds a
        // finished file. The database is declared second and therefore destroyed before the engine
        // it was built on.
        Engine engine;
        Database db(engine);
        db.setDataPath(dir);
        db.setFileSystemProbe(probe(type));
        db.openOrCreate();
        db.exec(u"CREATE TABLE \"FAXMN\" (\"RECNO_\" INTEGER PRIMARY KEY, \"DELMARK_\" INTEGER NOT NULL "
                u"DEFAULT 0, "
                "\"FAXID\" INTEGER NOT NULL DEFAULT 0)"_s);
        db.exec(u"INSERT INTO \"FAXMN\" (\"FAXID\") VALUES (7)"_s);
    }

    // Every file of the directory with a digest of its bytes.
    static QMap<QString, QByteArray> snapshot(const QString& dir)
    {
        // Keyed by file name, so comparing two snapshots notices added and missing files as well
        // as changed bytes.
        QMap<QString, QByteArray> files;
        for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
            QFile f(info.filePath());
            f.open(QIODevice::ReadOnly);
            files.insert(info.fileName(), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
        }
        return files;
    }

    static mode_t modeOf(const QString& file)
    {
        // Keeps the permission bits and drops the file type. A missing file gives 0, which matches
        // neither 0660 nor 0600, so the absence of an expected file fails the test.
        struct stat st = {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    static gid_t groupOf(const QString& file)
    {
        // A file that cannot be read gives -1, which cannot match: the test using this skips when
        // it has no real group to compare with.
        struct stat st = {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_gid : gid_t(-1);
    }

private Q_SLOTS:
    void journalFollowsTheFileSystem_data()
    {
        QTest::addColumn<std::optional<qint64>>("type");
        QTest::addColumn<QString>("journal");
        // The write-ahead log relies on memory shared between the processes using the database,
        // which does not work between machines. Types that are remote, and a type that cannot be
        // read, therefore get the rollback journal.
        const QList<std::tuple<const char*, std::optional<qint64>, const char*>> rows{
            {"ext4", Ext4, "wal"},
            {"xfs", 0x58465342, "wal"},
            {"btrfs", 0x9123683E, "wal"},
            {"tmpfs", 0x01021994, "wal"},
            {"overlay", 0x794C7630, "wal"},
            {"NFS", Nfs, "delete"},
            {"SMB/CIFS", 0xFF534D42, "delete"},
            {"SMB2", 0xFE534D42, "delete"},
            {"old smbfs", 0x517B, "delete"},
            {"sshfs and other FUSE", 0x65735546, "delete"},
            {"9P", 0x01021997, "delete"},
            {"CephFS", 0x00C36400, "delete"},
            {"AFS", 0x5346414F, "delete"},
            {"a directory statfs cannot read", std::nullopt, "delete"},
        };
        for (const auto& [name, type, journal] : rows)
            QTest::newRow(name) << type << QString::fromLatin1(journal);
    }
    void journalFollowsTheFileSystem()
    {
        QFETCH(std::optional<qint64>, type);
        QFETCH(QString, journal);
        QTemporaryDir dir;
        Engine engine;
        Database db(engine);
        db.setDataPath(dir.path());
        db.setFileSystemProbe(probe(type));
        db.openOrCreate();
        // With a rollback journal SQLite leaves a new file empty until the first write, so without
        // this table storedJournal() would find no header to read.
        db.exec(u"CREATE TABLE t (a)"_s);
        QCOMPARE(db.journal(), journal == u"wal"_s ? Database::Journal::Wal : Database::Journal::Rollback);
        QCOMPARE(storedJournal(db.databaseFile()), journal);
        QCOMPARE(connectionJournal(db), journal);
        // Writers on a share wait for each other's locks, as on a disk.
        QSqlQuery q(db.connection());
        QVERIFY(q.exec(u"PRAGMA busy_timeout"_s) && q.next());
        QCOMPARE(q.value(0).toInt(), Database::LockWaitMs);
    }

    // The mode is set when the database is opened for writing; an open
    // that may not write changes nothing in the directory.
    void journalChangesOnlyWhenOpenedForWriting_data()
    {
        QTest::addColumn<qint64>("createdOn");
        QTest::addColumn<qint64>("openedOn");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("journal");
        QTest::newRow("a local database moved to a share") << Ext4 << Nfs << false << u"delete"_s;
        QTest::newRow("a shared database moved to a local disk") << Nfs << Ext4 << false << u"wal"_s;
        QTest::newRow("read-only on a share keeps the log") << Ext4 << Nfs << true << u"wal"_s;
        QTest::newRow("read-only on a local disk keeps the rollback journal")
            << Nfs << Ext4 << true << u"delete"_s;
    }
    // Creates the database under one type and reopens it under another. A local database opened
    // for writing on a share goes from wal to delete, while the same open in read-only mode leaves
    // wal in the header.
    void journalChangesOnlyWhenOpenedForWriting()
    {
        QFETCH(qint64, createdOn);
        QFETCH(qint64, openedOn);
        QFETCH(bool, readOnly);
        QFETCH(QString, journal);
        QTemporaryDir dir;
        createWithFax(dir.path(), createdOn);
        const QMap<QString, QByteArray> before = snapshot(dir.path());
        // The log and its index must be gone once the creating connection has closed; the database
        // file alone is the state that the read-only case compares with at the end.
        QCOMPARE(before.keys(), QStringList{Database::databaseFileName()});

        Engine engine;
        Database db(engine);
        db.setDataPath(dir.path());
        db.setFileSystemProbe(probe(openedOn));
        db.setReadOnly(readOnly);
        db.open();
        QCOMPARE(db.isReadOnly(), readOnly);
        QSqlQuery q(db.connection());
        QVERIFY(q.exec(u"SELECT \"FAXID\" FROM \"FAXMN\""_s) && q.next());
        QCOMPARE(q.value(0).toInt(), 7);
        // Ends the select, which would otherwise keep its read lock on the database during the
        // checks that follow.
        q.finish();
        QCOMPARE(storedJournal(db.databaseFile()), journal);
        if (!readOnly)
            QCOMPARE(connectionJournal(db), journal);
        if (readOnly) {
            try {
                // The refusal has to come as a DbError with the read-only message. If the write
                // went through, QFAIL would return from the test right here.
                db.lockedWrite(u"FAXMN"_s, 1, [&] { db.exec(u"UPDATE \"FAXMN\" SET \"FAXID\" = 8"_s); });
                QFAIL("a read-only database took a write");
            } catch (const DbError& e) {
                QCOMPARE(e.message(), Database::readOnlyMessage());
            }
            // Closed before the comparison, so that files belonging to the open connection are not
            // counted as changes.
            db.close();
            QCOMPARE(snapshot(dir.path()), before);
        }
    }

    // New files have no access for others, whatever the umask; the group
    // keeps read and write unless the umask denies it reading.
    void newFilesHaveNoAccessForOthers_data()
    {
        // The rows 022 and 027 take writing from the group, yet expect 0660; an ordinary creation
        // with 0666 under 022 would give 0644. Only 077, which also denies the group reading,
        // brings the mode down to 0600.
        QTest::addColumn<int>("mask");
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QStringList>("journals");
        QTest::addColumn<int>("mode");
        const QStringList log{u"-wal"_s, u"-shm"_s};
        const QStringList rollback{u"-journal"_s};
        QTest::newRow("umask 022, log") << 022 << Ext4 << log << 0660;
        QTest::newRow("umask 002, log") << 002 << Ext4 << log << 0660;
        QTest::newRow("umask 000, log") << 000 << Ext4 << log << 0660;
        QTest::newRow("umask 027, log") << 027 << Ext4 << log << 0660;
        QTest::newRow("umask 077, log") << 077 << Ext4 << log << 0600;
        QTest::newRow("umask 022, rollback journal") << 022 << Nfs << rollback << 0660;
        QTest::newRow("umask 000, rollback journal") << 000 << Nfs << rollback << 0660;
        QTest::newRow("umask 077, rollback journal") << 077 << Nfs << rollback << 0600;
    }
    void newFilesHaveNoAccessForOthers()
    {
        QFETCH(int, mask);
        QFETCH(qint64, type);
        QFETCH(QStringList, journals);
        QFETCH(int, mode);
        QTemporaryDir dir;
        // The umask belongs to the whole process. The modes are collected first and compared after
        // it has been restored, since a failing comparison returns at once and would leave the
        // mask changed for later tests.
        const mode_t saved = ::umask(mode_t(mask));
        QMap<QString, int> seen;
        {
            Engine engine;
            Database db(engine);
            db.setDataPath(dir.path());
            db.setFileSystemProbe(probe(type));
            db.openOrCreate();
            db.exec(u"CREATE TABLE t (a)"_s);
            db.transaction([&] {
                db.exec(u"INSERT INTO t VALUES (1)"_s);
                // The rollback journal lives while a write is under way.
                for (const QString& suffix : journals)
                    seen.insert(suffix, int(modeOf(db.databaseFile() + suffix)));
            });
            // The empty suffix stands for the database file itself.
            seen.insert(QString(), int(modeOf(db.databaseFile())));
        }
        ::umask(saved);
        // Compared as octal text, so a failure reads 660 and not 432.
        QCOMPARE(QString::number(seen.value(QString()), 8), QString::number(mode, 8));
        for (const QString& suffix : journals)
            QCOMPARE(suffix + u' ' + QString::number(seen.value(suffix), 8),
                     suffix + u' ' + QString::number(mode, 8));
    }

    void groupFollowsTheDataDirectory()
    {
        // A group other than the process's own, which it may give files.
        gid_t other = gid_t(-1);
        // Root may give a file to any group, so a number different from its own is enough. Another
        // user may only choose a group he belongs to, hence the search through the list below.
        if (geteuid() == 0) {
            other = getegid() == 65534 ? 0 : 65534;
        } else {
            // The first call, with size 0, returns the number of groups and thereby sizes the list
            // that the second call fills.
            QList<gid_t> groups(getgroups(0, nullptr));
            getgroups(int(groups.size()), groups.data());
            for (gid_t g : groups) {
                if (g != getegid())
                    other = g;
            }
        }
        if (other == gid_t(-1))
            QSKIP("the user belongs to no second group to give the directory");
        QTemporaryDir dir;
        // An owner of -1 leaves the owner as it is; the group alone changes.
        QVERIFY(::chown(QFile::encodeName(dir.path()).constData(), uid_t(-1), other) == 0);
        Engine engine;
        Database db(engine);
        db.setDataPath(dir.path());
        db.setFileSystemProbe(probe(Ext4));
        db.openOrCreate();
        db.exec(u"CREATE TABLE t (a)"_s);
        // Checked while the database is still open, because the -wal and -shm files go away when
        // the last connection closes.
        for (const QString& suffix : {QString(), u"-wal"_s, u"-shm"_s})
            QCOMPARE(suffix + u' ' + QString::number(groupOf(db.databaseFile() + suffix)),
                     suffix + u' ' + QString::number(other));
    }
};

QTEST_GUILESS_MAIN(TestDataFiles)
#include "TestDataFiles.moc"
