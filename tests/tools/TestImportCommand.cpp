// dorvexdb import-dbf and dbf-dump as an administrator runs them, on both
// engines: exit statuses, the summary, the refusals, the listing.
#include "AdminTool.h"
#include "DbfSite.h"
#include "DbfWriter.h"
#include "ProgramRun.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Each test function or data row starts from its own empty database and its own directory of DBF
// tables, both made by init(). The tool runs as a separate process, so a test sees its exit status
// and its two output streams, and looks at the database itself where it needs to.
class TestImportCommand : public QObject
{
    Q_OBJECT

    using Result = ProgramRun;

    std::unique_ptr<TestDb> m_t;
    std::unique_ptr<QTemporaryDir> m_site;

    static Result runTool(const QStringList& args)
    {
        return ProgramRun::of(QStringLiteral(DORVEXDB_BINARY), args);
    }
    // The database location comes first, then --from with the DBF directory. Extra options go
    // last, so a test can add --append without rebuilding the rest.
    Result importSite(const QStringList& more = {})
    {
        return runTool(QStringList{u"import-dbf"_s} + m_t->locationArgs() + QStringList{u"--from"_s, m_site->path()} +
                       more);
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        // badTableImportsNothing() checks that FAXMN is absent after a failed run, which proves
        // something only when the database starts without that table.
        m_t->create(false);
        m_site = std::make_unique<QTemporaryDir>();
        // The explicit length 8 is needed because the bytes hold a NUL after "II*"; without it the
        // array would end there and lose "page".
        QVERIFY(DbfSite::write(m_site->path(), {QByteArray("II*\0page", 8), QByteArray("\x01\x02\x03\x04\x05"), u"X"_s}));
    }

    void importsThenRefusesASecondTime()
    {
        const Result r = importSite();
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(u"Imported the tables of "_s), qPrintable(r.out));
        QVERIFY2(r.out.contains(u"FAXRT    FAXRT.DBF      dBASE III      cp437              6         5         0         1\n"_s),
                 qPrintable(r.out));
        QVERIFY(r.out.contains(u"Faxes whose page records are missing: 1 (fax ids 5)\n"_s));
        // Not a terminal: one line per table, no carriage returns.
        QVERIFY2(r.err.contains(u"FAXMN    5 / 5 records"_s), qPrintable(r.err));
        QVERIFY(!r.err.contains(u'\r'));

        // The second run meets the 5 faxes of the first and must stop with status 1 before
        // writing.
        const Result again = importSite();
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(u"The database already holds 5 faxes; nothing was imported."_s), qPrintable(again.err));

        // Ids 1 to 5 are taken by the first import, so the same five faxes move up by 5 and become
        // 6 to 10.
        const Result appended = importSite({u"--append"_s});
        QCOMPARE(appended.exitCode, 0);
        QVERIFY2(appended.out.contains(u"Renumbered: Fax ids 1 to 5 became 6 to 10"_s), qPrintable(appended.out));
    }

    void badTableImportsNothing()
    {
        QVERIFY(QFile::remove(QDir(m_site->path()).filePath(u"FAXAR.DBT"_s)));
        const Result r = importSite();
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(u"dorvexdb: FAXAR.DBF: the table has memo fields, but its memo file FAXAR.DBT is missing\n"
                                u"Nothing was imported.\n"_s),
                 qPrintable(r.err));
        // The database has no fax table yet: the next run starts afresh.
        QVERIFY(!m_t->db().tableExists(u"FAXMN"_s));
    }

    // A database the failed run made is not left behind.
    void failedRunLeavesNoDatabase()
    {
        QVERIFY(QFile::remove(QDir(m_site->path()).filePath(u"FAXAR.DBT"_s)));
        QTemporaryDir data;
        // On PostgreSQL the location is a database name, and the process id in it keeps two test
        // runs on one server apart. The embedded engine takes a directory, here one that exists
        // and is empty.
        const QString path = TestDb::usePostgres() ? u"dvx_import_failed_%1"_s.arg(QCoreApplication::applicationPid())
                                                   : data.path();
        QStringList args{u"import-dbf"_s, path, u"--from"_s, m_site->path()};
        if (TestDb::usePostgres())
            args << u"--server"_s << TestDb::pgServer();
        QCOMPARE(runTool(args).exitCode, 1);
        // Comparing with an optional that holds false means that an empty answer from the probe
        // fails the test as well.
        AdminTool probe(path, TestDb::usePostgres() ? TestDb::pgServer() : QString());
        if (TestDb::usePostgres())
            QCOMPARE(probe.serverHasDatabase(), std::optional<bool>(false));
        else
            QCOMPARE(QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no --from") << QStringList{u"import-dbf"_s, u"/tmp"_s} << u"import-dbf takes one DATA_PATH and --from DIR"_s;
        QTest::newRow("unknown code page") << QStringList{u"import-dbf"_s, u"/tmp"_s, u"--from"_s, u"/tmp"_s, u"--codepage"_s, u"932"_s}
                                           << u"unknown code page \"932\""_s;
        QTest::newRow("dump without a file") << QStringList{u"dbf-dump"_s} << u"dbf-dump takes one FILE"_s;
    }
    void usage()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Result r = runTool(args);
        // Status 2 is for a wrong command line; a run that starts and then fails ends with 1.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    void dumpListsATable()
    {
        const Result r = runTool({u"dbf-dump"_s, QDir(m_site->path()).filePath(u"FAXUSR.DBF"_s)});
        QCOMPARE(r.exitCode, 0);
        // The record marked deleted is still listed, with an asterisk in the second column.
        QCOMPARE(r.out, u"RECNO\tDELETED\tUSER\tFULLNAME\n1\t\tUSER1\tJosé Müller\n2\t\tUSER2\tSecond User\n"
                        u"3\t\tDISPATCH\tDispatcher\n4\t*\tLEFT\tLeft The Firm\n"_s);
        // This line goes to standard error, so standard output holds nothing but the table.
        QCOMPARE(r.err, u"FAXUSR.DBF: dBASE III (version byte 0x03), 4 records of 2 fields, cp437 (language byte 0x01)\n"_s);
    }

    // A memo file named otherwise is given; a code page chosen over the header's.
    void dumpWithMemoAndCodePage()
    {
        QTemporaryDir dir;
        // The header's language byte 0x01 means cp437, but the text is written in code page 1252.
        // There ë is byte 0xEB, which cp437 reads as δ, so the last check passes only when
        // --codepage overrides the header.
        DbfWriter w(0x8B, {{"NAME", 'C', 10}, {"NOTES", 'M', 10}}, 0x01, 1252);
        w.add({u"Zoë"_s, u"memo text"_s});
        QVERIFY(w.write(dir.path(), u"T"_s));
        // The memo file is looked for under the table's own base name, T.DBT for T.DBF, so
        // renaming it makes the first dump fail.
        QVERIFY(QFile::rename(dir.filePath(u"T.DBT"_s), dir.filePath(u"OTHER.MEM"_s)));
        const QString table = dir.filePath(u"T.DBF"_s);
        const Result missing = runTool({u"dbf-dump"_s, table});
        QCOMPARE(missing.exitCode, 1);
        QVERIFY2(missing.err.contains(u"its memo file T.DBT is missing"_s), qPrintable(missing.err));
        const Result r = runTool({u"dbf-dump"_s, table, u"--memo"_s, dir.filePath(u"OTHER.MEM"_s), u"--codepage"_s, u"1252"_s});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, u"RECNO\tDELETED\tNAME\tNOTES\n1\t\tZoë\tmemo text\n"_s);
    }
};

// The tests need no display, so a plain QCoreApplication is enough. The moc file is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestImportCommand)
#include "TestImportCommand.moc"
