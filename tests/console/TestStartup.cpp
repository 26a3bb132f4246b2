/*
 * Drives Startup::start against a real test database while the windows, message boxes, sounds,
 * network drives and account name are fakes held by the test object. A test fills FAXCF and, where
 * the user matters, FAXUSR and FAXEE, writes the start-up file into a temporary program directory,
 * and then calls start(), which returns a session or null. The fakes record what start-up did and
 * supply its answers, so they must be primed before that call and read after it. init() makes a
 * fresh database and replaces the recording fakes, while the program directory stays the same for
 * the whole run.
 */
#include "FakePlatform.h"
#include "InitFile.h"
#include "SchemaCreator.h"
#include "Startup.h"
#include "Table.h"
#include "TestDb.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Start-up's windows, recorded and answered.
class FakeStartupUi : public StartupUi
{
public:
    int dialogs = 0;
    // Stands for the user's part in the dialog. The default returns false, which cancels; a test
    // that wants the file repaired replaces it with a function that writes the file and returns
    // true.
    std::function<bool()> onDialog = [] { return false; };
    QStringList statuses;
    int statusClosed = 0;
    int configurations = 0;

    bool editInitFile() override
    {
        ++dialogs;
        return onDialog();
    }
    void showStatus(const QString& text) override { statuses << text; }
    void closeStatus() override { ++statusClosed; }
    // Reports success without touching FAXCF, so a configuration that was incomplete before the
    // call is still incomplete after it.
    bool runConfiguration(ConsoleSession&) override
    {
        ++configurations;
        return true;
    }
};

} // namespace

// The start-up sequence from the start-up file to an open session, once per engine.
class TestStartup : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDb> m_t;
    // Shared by the tests of one run: the start-up file, FAXES and DATA are all made below it, and
    // init() removes just the start-up file.
    QTemporaryDir m_programDir;
    FakeStartupUi m_ui;
    FakeMessageBoxes m_boxes;
    FakeSound m_sound;
    FakeNetworkDrives m_drives;
    // Lower case here while the stored logins are upper case, so finding JSMITH shows that
    // start-up converts the account name.
    FakeUserName m_user{u"jsmith"_s};

    // The data path line naming the test database (a path on the server for PostgreSQL).
    QString dataPathLine() const
    {
        // On the server the line is a slash and the database name, for instance /name; on the
        // desktop it is the directory holding the test database.
        return TestDb::usePostgres() ? u"/"_s + m_t->db().serverDatabaseName() : m_t->dataPath();
    }
    void writeInit(const QString& path, const QString& server)
    {
        // A failed QVERIFY in a helper returns from the helper, not from the test; the test is
        // marked failed but runs on to its own checks.
        QVERIFY(InitFile::write(m_programDir.path(), path, server, nullptr));
    }
    void writeInitForTestDb() { writeInit(dataPathLine(), m_t->serverId()); }

    // Appends the system's configuration record. With complete false the fax server unit and login
    // stay empty, which is enough to make start-up ask its question.
    void addConfig(bool complete = true)
    {
        Table cf(m_t->db(), u"FAXCF"_s);
        cf.open();
        cf.append();
        if (complete) {
            cf.field(u"FAXUNIT"_s).setString(u"UNIT1"_s);
            cf.field(u"FAXLOGIN"_s).setString(u"LOGIN1"_s);
        }
        cf.field(u"FAXPATH"_s).setString(m_programDir.path() + u"/FAXES"_s);
        cf.field(u"NFCOLOR"_s).setInteger(111);
        // Differs from the 777 that addUser stores in the same field of FAXEE, so the tests can
        // tell which of the two records a colour came from.
        cf.field(u"DFFONT"_s).setInteger(16777215);
        cf.field(u"REFRESH"_s).setInteger(45);
        QVERIFY(cf.post());
    }
    // Writes the two records start-up joins by login: FAXUSR gives the full name and FAXEE the
    // personal options. An nfcolor of 0 leaves the system's colours in force, while the sound
    // settings of the same record still apply.
    void addUser(const QString& login, const QString& fullName, qint64 nfcolor, const QString& wav)
    {
        Table u(m_t->db(), u"FAXUSR"_s);
        u.open();
        u.append();
        u.field(u"USER"_s).setString(login);
        u.field(u"FULLNAME"_s).setString(fullName);
        QVERIFY(u.post());
        Table ee(m_t->db(), u"FAXEE"_s);
        ee.open();
        ee.append();
        ee.field(u"SHORTN"_s).setString(login);
        ee.field(u"USEWAV"_s).setBoolean(true);
        ee.field(u"WAVFILE"_s).setString(wav);
        ee.field(u"NFCOLOR"_s).setInteger(nfcolor);
        ee.field(u"DFFONT"_s).setInteger(777);
        QVERIFY(ee.post());
    }
    // Runs one whole start-up. The Startup object is gone when this returns, so the session that
    // the tests go on to read has to stand on its own; null means that start-up ended without one.
    std::unique_ptr<ConsoleSession> start(const QStringList& args = {})
    {
        Startup s(m_ui, m_boxes, m_sound, m_drives, m_user);
        return s.start(m_programDir.path(), args);
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        // A new object clears the counters and also drops an onDialog function left by an earlier
        // test.
        m_ui = FakeStartupUi();
        m_boxes = FakeMessageBoxes();
        m_sound = FakeSound();
        m_drives = FakeNetworkDrives();
        // The program directory outlives a single test, so a file left from the test before would
        // let the "nofile" case find one and start.
        QFile::remove(InitFile::filePath(m_programDir.path()));
    }
    void cleanup() { m_t.reset(); }

    void opensASession()
    {
        addConfig();
        // The 0 is NFCOLOR, which separates the two halves of the options: the colours checked
        // below come from FAXCF, the wave file from this user's FAXEE record.
        addUser(u"JSMITH"_s, u"Jane Smith"_s, 0, u"/sounds/new.wav"_s);
        writeInitForTestDb();
        auto session = start();
        QVERIFY(session);
        QCOMPARE(m_boxes.calls.size(), 0);
        QCOMPARE(m_ui.statuses, QStringList{u"Initializing database engine..."_s});
        QVERIFY(m_ui.statusClosed == 0); // the window closes it once it has shown the list
        QCOMPARE(session->login, u"JSMITH"_s);
        QCOMPARE(session->fullName, u"Jane Smith"_s);
        QCOMPARE(session->clientServer, TestDb::usePostgres());
        QCOMPARE(session->settings.faxUnit, u"UNIT1"_s);
        QCOMPARE(session->settings.refreshMs, 30000); // 45 seconds are taken as 30
        // The record holds the path without a trailing slash, ending in /FAXES; start-up adds the
        // separator, so code using the setting can append a file name directly.
        QVERIFY(session->settings.faxPath.endsWith(u"/FAXES/"_s));
        if (!TestDb::usePostgres())
            QVERIFY(QDir(session->settings.faxPath).exists()); // created on the desktop
        // NFCOLOR 0: the system colours stay, the sound settings are his.
        QCOMPARE(session->colours.newBack, 111);
        QVERIFY(session->options.useWav);
        QCOMPARE(session->options.wavFile, u"/sounds/new.wav"_s);
        QVERIFY(!session->hiddenStart);
        QCOMPARE(session->count->tagName(), u"RTDISP"_s);
        QCOMPARE(session->pages->tagName(), u"FAXNAME"_s);
    }

    // Covers how the first argument is read: none means the account name, M in either case means a
    // hidden start under the account name, and other text is taken as a login, upper-cased and cut
    // to 25 characters.
    void dispatcher_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<qint64>("deletedText"); // from the user's own colours, or the system's
        QTest::newRow("the account name") << QStringList{} << u"JSMITH"_s << u"Jane Smith"_s << false << qint64(777);
        QTest::newRow("m is M: hidden, the account name")
            << QStringList{u"m"_s} << u"JSMITH"_s << u"Jane Smith"_s << true << qint64(777);
        QTest::newRow("a login parameter, upper-cased")
            << QStringList{u"bobby"_s} << u"BOBBY"_s << u"Bobby Fox"_s << false << qint64(777);
        QTest::newRow("name only begins another login: unknown, no options")
            << QStringList{u"bob"_s} << u"BOB"_s << u"Unknown"_s << false << qint64(16777215);
        QTest::newRow("cut to 25 characters") << QStringList{QString(30, u'x')} << QString(25, u'X') << u"Unknown"_s
                                              << false << qint64(16777215);
    }
    // Both users get NFCOLOR 5, which is not 0, so a login that is found takes its own colours.
    // BOBBY then shows 777 as deletedText, whereas BOB has no record and falls back to the
    // 16777215 of FAXCF.
    void dispatcher()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, login);
        QFETCH(QString, fullName);
        QFETCH(bool, hidden);
        QFETCH(qint64, deletedText);
        addConfig();
        addUser(u"JSMITH"_s, u"Jane Smith"_s, 5, QString());
        addUser(u"BOBBY"_s, u"Bobby Fox"_s, 5, QString());
        writeInitForTestDb();
        auto session = start(args);
        QVERIFY(session);
        QCOMPARE(session->login, login);
        QCOMPARE(session->fullName, fullName);
        QCOMPARE(session->hiddenStart, hidden);
        QCOMPARE(session->colours.deletedText, deletedText);
        // addUser sets USEWAV for each user it writes, so useWav is true exactly in the rows where
        // a FAXEE record was found, the same rows that expect 777.
        QCOMPARE(session->options.useWav, deletedText == 777);
    }

    // No FAXUSR record is written, so the login is passed through as given and the full name
    // becomes Unknown; an unknown user does not stop the start.
    void userNameUnknownIsBad()
    {
        addConfig();
        writeInitForTestDb();
        m_user.name = u"BAD"_s;
        auto session = start();
        QVERIFY(session);
        QCOMPARE(session->login, u"BAD"_s);
        QCOMPARE(session->fullName, u"Unknown"_s);
    }

    // Each row names a scenario for failures() to set up, the error texts expected in order, and
    // how often the start-up file dialog opens. The dialog belongs to the two rows where the file
    // is missing or has no path; the later failures end the start without offering it.
    void failures_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<int>("dialogs");
        QTest::newRow("no start-up file, dialog cancelled")
            << u"nofile"_s << QStringList{u"Error.  Invalid or missing VESTRAMO.INI file in Program Directory."_s} << 1;
        QTest::newRow("empty first line, dialog cancelled")
            << u"emptypath"_s << QStringList{u"Error.  Invalid path to data files in VESTRAMO.INI file."_s} << 1;
        QTest::newRow("engine cannot reach its server")
            << u"noserver"_s << QStringList{u"Error initializing database engine."_s} << 0;
        QTest::newRow("a relative path does not resolve")
            << u"relative"_s << QStringList{u"Error opening Dorvex data files."_s} << 0;
        QTest::newRow("sample in another case is a path") << u"lowersample"_s
                                                          << QStringList{u"Error opening Dorvex data files."_s} << 0;
        QTest::newRow("network path, all drives in use")
            << u"drivesfull"_s << QStringList{u"Error opening Dorvex data files."_s} << 0;
        QTest::newRow("network path, connection refused")
            << u"refused"_s << QStringList{u"Error opening Dorvex data files."_s} << 0;
        QTest::newRow("a directory without a database")
            << u"nodatabase"_s << QStringList{u"Error opening Dorvex data files."_s} << 0;
    }
    // The scenario is built in two steps, first the start-up file and then the state of the
    // drives, before a single start that must return null. "nofile" matches none of the branches,
    // so no file is written for it.
    void failures()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, errors);
        QFETCH(int, dialogs);
        // A complete configuration rules out the question about configuration as a reason for the
        // null session.
        addConfig();
        QTemporaryDir empty;
        if (scenario == u"emptypath"_s)
            writeInit(QString(), QString());
        else if (scenario == u"noserver"_s)
            writeInit(u"/dorvex"_s, u"127.0.0.1:1"_s);
        else if (scenario == u"relative"_s)
            writeInit(u"data/files"_s, m_t->serverId());
        else if (scenario == u"lowersample"_s)
            writeInit(u"sample"_s, m_t->serverId());
        else if (scenario == u"drivesfull"_s || scenario == u"refused"_s)
            writeInit(u"\\\\SERVER\\SHARE\\DATA"_s, m_t->serverId());
        else if (scenario == u"nodatabase"_s)
            writeInit(TestDb::usePostgres() ? u"/no_such_database_here"_s : empty.path(), m_t->serverId());
        if (scenario == u"drivesfull"_s) {
            // Marks the twenty letters from g to z as taken, so that no free letter is left for
            // the network path.
            for (char16_t c = u'g'; c <= u'z'; ++c)
                m_drives.inUse.insert(QChar(c));
        }
        if (scenario == u"refused"_s)
            m_drives.refuseAll = true;
        // The server's engine connects to the database as it starts.
        if (scenario == u"nodatabase"_s && TestDb::usePostgres())
            errors = QStringList{u"Error initializing database engine."_s};
        // The dialog keeps its default answer here, so the first two rows stop after one cancelled
        // dialog instead of reading the file again.
        QVERIFY(!start());
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error), errors);
        // Each message is an error box, which sounds its own beep; start-up
        // adds none beside it.
        QCOMPARE(m_boxes.calls.size(), errors.size());
        QCOMPARE(m_sound.defaultBeeps, 0);
        QCOMPARE(m_sound.speakerBeeps, 0);
        QCOMPARE(m_ui.dialogs, dialogs);
        if (scenario == u"refused"_s)
            QCOMPARE(m_drives.connects.size(), 1); // only the first free drive is tried
        if (scenario == u"nodatabase"_s && !TestDb::usePostgres())
            QVERIFY(QDir(empty.path()).isEmpty()); // nothing was created there
    }

    // The key the master password is scrambled with is the site's setting:
    // a malformed one ends the start instead of being guessed at.
    void malformedScrambleKeyStopsTheStart()
    {
        addConfig();
        writeInitForTestDb();
        // Two numbers are refused and three are accepted further down. The variable belongs to the
        // whole process, so it is removed right after start() and before the checks: a failing
        // check returns at once and would leave the bad key to the tests that follow.
        qputenv("DORVEX_SCRAMBLE_KEY", "1 2");
        auto session = start();
        qunsetenv("DORVEX_SCRAMBLE_KEY");
        QVERIFY(!session);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error), QStringList{u"Error opening Dorvex data files."_s});
        qputenv("DORVEX_SCRAMBLE_KEY", "1 2 3");
        // The same database and start-up file now open, so the key alone caused the refusal above.
        session = start();
        qunsetenv("DORVEX_SCRAMBLE_KEY");
        QVERIFY(session);
    }

    // With no file at first, start-up shows its error, opens the dialog, and on a true answer
    // reads the file again. One error and one dialog show that the second reading was accepted.
    void dialogRepairsTheStartupFile()
    {
        addConfig();
        m_ui.onDialog = [this] {
            writeInitForTestDb();
            return true;
        };
        auto session = start();
        QVERIFY(session);
        QCOMPARE(m_ui.dialogs, 1);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error).size(), 1);
    }

    // The word SAMPLE in upper case stands for the DATA directory beside the program. The
    // "lowersample" row of failures_data() is the counterpart: in lower case the word is treated
    // as a relative path and fails.
    void sampleWordIsTheDataDirectory()
    {
        if (TestDb::usePostgres())
            QSKIP("the sample is the desktop installation's");
        // The sample database in DATA beside the program.
        TestDb sample;
        QDir(m_programDir.path()).mkpath(u"DATA"_s);
        Engine engine;
        Database db(engine);
        db.setDataPath(m_programDir.path() + u"/DATA"_s);
        db.openOrCreate();
        SchemaCreator::create(db);
        {
            // The record needs a unit, a login and a fax path, or start-up would ask its
            // configuration question instead of opening the session. The block ends the table's
            // life before the database under it is closed.
            Table cf(db, u"FAXCF"_s);
            cf.open();
            cf.append();
            cf.field(u"FAXUNIT"_s).setString(u"U"_s);
            cf.field(u"FAXLOGIN"_s).setString(u"L"_s);
            cf.field(u"FAXPATH"_s).setString(m_programDir.path() + u"/FAXES"_s);
            QVERIFY(cf.post());
        }
        // Closed first, so that start-up opens the sample through a connection of its own.
        db.close();
        writeInit(u"SAMPLE"_s, QString());
        auto session = start();
        QVERIFY(session);
        QCOMPARE(session->dataPath, m_programDir.path() + u"/DATA"_s);
    }

    // A path that begins with two backslashes is connected to a drive letter before the data files
    // are opened. With g and h in use the search settles on i, and the session keeps that letter.
    void networkPathTakesTheFirstFreeDrive()
    {
        if (TestDb::usePostgres())
            QSKIP("a network data path is the desktop installation's");
        addConfig();
        m_drives.inUse = {u'g', u'h'};
        // Lets drive i lead to the real test database; without it the connection would succeed but
        // there would be no data files to open.
        m_drives.localPaths.insert(u'i', m_t->dataPath());
        writeInit(u"\\\\SERVER\\SHARE\\DATA"_s, QString());
        auto session = start();
        QVERIFY(session);
        // One connection attempt means that the letters in use were passed over without being
        // tried.
        QCOMPARE(m_drives.connects.size(), 1);
        QCOMPARE(m_drives.connects[0].letter, u'i');
        QCOMPARE(m_drives.connects[0].networkPath, u"\\\\SERVER\\SHARE\\DATA"_s);
        QVERIFY(session->driveConnected);
        QCOMPARE(session->drive, u'i');
    }

    // FAXCF is left empty, so start-up has to write the first record itself. The question is asked
    // even though the unit, login and path end up with default texts, and cancelling it leaves the
    // new record in the table.
    void emptyConfigurationGetsDefaultsAndTheQuestion()
    {
        writeInitForTestDb();
        m_boxes.answers = {MessageBoxes::Answer::Cancel};
        QVERIFY(!start());
        QCOMPARE(m_sound.defaultBeeps, 2);
        QCOMPARE(m_boxes.calls.size(), 1);
        QCOMPARE(m_boxes.calls[0].kind, MessageBoxes::Kind::Information);
        QCOMPARE(m_boxes.calls[0].buttons, MessageBoxes::Buttons::OkCancel);
        QCOMPARE(m_boxes.calls[0].text,
                 u"Invalid or Incomplete Configuration.\n\rDorvex Configuration MUST be run. Select\n"
                 "OK to run Configuration, select Cancel to Exit."_s);
        // Read back through the test's own connection, which shows that the defaults were stored
        // and not just held in memory by start-up.
        Table cf(m_t->db(), u"FAXCF"_s);
        cf.open();
        QVERIFY(cf.first());
        QCOMPARE(cf.text(u"FAXUNIT"_s), u"FAX SERVER UNIT NAME"_s);
        QCOMPARE(cf.text(u"FAXLOGIN"_s), u"FAX SERVER LOGIN NAME"_s);
        QCOMPARE(cf.field(u"REFRESH"_s).asInteger(), 30);
        QCOMPARE(cf.field(u"NFCOLOR"_s).asInteger(), 4259584);
        QCOMPARE(cf.field(u"DFFONT"_s).asInteger(), 16777215);
        QVERIFY(cf.field(u"DCSINFO"_s).asBoolean());
        QVERIFY(!cf.field(u"UCSINFO"_s).asBoolean());
        QVERIFY(cf.text(u"FAXPATH"_s).endsWith(u"FAXES"_s));
        QVERIFY(cf.text(u"BACKPATH"_s).endsWith(u"BACKUP"_s));
        QVERIFY(!cf.next()); // one record
    }

    // Blanks one required field at a time and then all three; one missing value is enough for the
    // question.
    void completenessQuestion_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("faxPath"); // under the program directory
        QTest::addColumn<bool>("asked");
        QTest::newRow("complete") << u"UNIT1"_s << u"LOGIN1"_s << u"FAXES"_s << false;
        QTest::newRow("no fax server unit") << QString() << u"LOGIN1"_s << u"FAXES"_s << true;
        QTest::newRow("no fax server login") << u"UNIT1"_s << QString() << u"FAXES"_s << true;
        QTest::newRow("no fax path") << u"UNIT1"_s << u"LOGIN1"_s << QString() << true;
        QTest::newRow("nothing") << QString() << QString() << QString() << true;
    }
    void completenessQuestion()
    {
        QFETCH(QString, unit);
        QFETCH(QString, login);
        QFETCH(QString, faxPath);
        QFETCH(bool, asked);
        {
            Table cf(m_t->db(), u"FAXCF"_s);
            cf.open();
            cf.append();
            cf.field(u"FAXUNIT"_s).setString(unit);
            cf.field(u"FAXLOGIN"_s).setString(login);
            // An empty name must leave FAXPATH unset: filePath() would turn it into the program
            // directory itself, and the record would count as complete.
            if (!faxPath.isEmpty())
                cf.field(u"FAXPATH"_s).setString(m_programDir.filePath(faxPath));
            QVERIFY(cf.post());
        }
        writeInitForTestDb();
        // Prepared for the complete row as well, where no box appears and the answer stays unused.
        m_boxes.answers = {MessageBoxes::Answer::Cancel};
        auto session = start();
        QCOMPARE(bool(session), !asked);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Information),
                 asked ? QStringList{Startup::incompleteText()} : QStringList{});
        QCOMPARE(m_boxes.calls.size(), asked ? 1 : 0);
        // The information box is silent: start-up beeps twice before it.
        QCOMPARE(m_sound.defaultBeeps, asked ? 2 : 0);
        // Cancel ends the start without running the configuration.
        QCOMPARE(m_ui.configurations, 0);
    }

    // The question is repeated after each configuration run until the record is complete or the
    // user cancels. The fake run changes nothing, so OK, OK, Cancel gives three boxes, two runs
    // and no session.
    void okRunsTheConfigurationAndAsksAgain()
    {
        addConfig(false);
        writeInitForTestDb();
        m_boxes.answers = {MessageBoxes::Answer::Ok, MessageBoxes::Answer::Ok, MessageBoxes::Answer::Cancel};
        QVERIFY(!start());
        QCOMPARE(m_ui.configurations, 2);
        QCOMPARE(m_boxes.calls.size(), 3);
    }
};

// A core application without a GUI is enough, because the windows are replaced by fakes.
QTEST_GUILESS_MAIN(TestStartup)
#include "TestStartup.moc"
