/*
 * Drives the intake, its log and the page file reader as plain objects, and judges them by the log
 * text collected in a QString, by where files end up under the spool and by the rows in the
 * database. Qt Test calls init() before each test function and each data row, and cleanup() after
 * it, so no row sees another's database or files. A test that runs an intake builds the string,
 * stream, log and tool first, so that they outlive the intake using them. Waiting is done with the
 * QTRY macros, which keep the event loop running. One test reads only the text of the systemd
 * unit.
 */
#include "AdminTool.h"
#include "Intake.h"
#include "IntakeLog.h"
#include "Table.h"
#include "TestDb.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A category other than Qt's default one, so that qtMessages() can check that the category's name
// gets into the line.
Q_LOGGING_CATEGORY(testCategory, "dorvex.test")

} // namespace

// The intake's parts in the test's own process: its log and the route of
// Qt's messages into it, and what needs a seam the service process has not
// (a file the system will not let it read, while the tests run as root; a
// database opened read-only). Run once per engine.
class TestIntakeCore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDb> m_t;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_spool;

    // The short times keep the tests quick. retryMs also shows in the log: its 1000 ms are the
    // "tried again in 1 s" that unreadableFileWaitsInTheSpool() expects, so the two must change
    // together.
    static Intake::Options quickOptions(const QString& spool)
    {
        Intake::Options options;
        options.spoolDir = spool;
        options.settleMs = 200;
        options.scanMs = 100;
        options.retryMs = 1000;
        return options;
    }

    // Returns false if the file cannot be opened or takes fewer bytes than given. QFile closes
    // when it goes out of scope, which writes out its buffer before the caller looks at the file
    // or starts an intake.
    bool putInSpool(const QString& name, const QByteArray& data)
    {
        QFile f(m_spool + u'/' + name);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }

    // Counts over a connection of its own instead of the tool's. The result stays -1 if the query
    // fails, so a failure cannot pass for an empty table, which gives 0.
    qint64 faxCount()
    {
        // The inner block destroys the query and the connection object before removeDatabase(). Qt
        // warns that the connection is still in use if either is alive then, and the name is
        // needed again at the next call.
        qint64 n = -1;
        {
            QSqlDatabase raw = m_t->rawConnection(u"count"_s);
            QSqlQuery q(raw);
            if (q.exec(u"SELECT COUNT(*) FROM \"FAXMN\""_s) && q.next())
                n = q.value(0).toLongLong();
        }
        QSqlDatabase::removeDatabase(u"count"_s);
        return n;
    }

    static QByteArray pngPage()
    {
        QImage image(120, 80, QImage::Format_Mono);
        // A new QImage has uninitialized pixels; filling it makes the page's bytes well defined.
        image.fill(0);
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return data;
    }

private slots:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_dir = std::make_unique<QTemporaryDir>();
        m_spool = m_dir->filePath(u"spool"_s);
        QVERIFY(QDir().mkpath(m_spool));
    }

    // Runs after a failed test too. The pointers may be null if init() ended early, and reset()
    // accepts that. The database object goes before the directory.
    void cleanup()
    {
        m_t.reset();
        m_dir.reset();
    }

    // The number in angle brackets is the syslog priority that journald takes from the start of a
    // line: 2 for critical, 3 error, 4 warning, 6 information, 7 debug. On a terminal it is left
    // out. In the last row "\n" and "\r\n" each become one "; ", since a real line break would
    // start a second journal entry without a priority.
    void logLine_data()
    {
        QTest::addColumn<bool>("journald");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        using L = IntakeLog::Level;
        QTest::newRow("error under the journal")
            << true << int(L::Error) << u"no"_s << u"<3>dorvexdb intake: no\n"_s;
        QTest::newRow("warning under the journal")
            << true << int(L::Warning) << u"hm"_s << u"<4>dorvexdb intake: hm\n"_s;
        QTest::newRow("information under the journal")
            << true << int(L::Info) << u"ok"_s << u"<6>dorvexdb intake: ok\n"_s;
        QTest::newRow("debug under the journal")
            << true << int(L::Debug) << u"d"_s << u"<7>dorvexdb intake: d\n"_s;
        QTest::newRow("critical under the journal")
            << true << int(L::Critical) << u"c"_s << u"<2>dorvexdb intake: c\n"_s;
        QTest::newRow("error on a terminal")
            << false << int(L::Error) << u"no"_s << u"dorvexdb intake: no\n"_s;
        QTest::newRow("line breaks stay on one line")
            << true << int(L::Error) << u"Could not connect\nrefused\r\nagain"_s
            << u"<3>dorvexdb intake: Could not connect; refused; again\n"_s;
    }

    void logLine()
    {
        QFETCH(bool, journald);
        QFETCH(int, level);
        QFETCH(QString, text);
        QFETCH(QString, written);
        QString out;
        // A QTextStream on a string appends to it directly, so the tests can read the string
        // without a flush.
        QTextStream stream(&out);
        IntakeLog log(stream, journald);
        log.line(IntakeLog::Level(level), text);
        QCOMPARE(out, written);
    }

    // Qt's critical messages are expected with priority 3, that of the log's own Error level, and
    // not with the 2 of its Critical level. The category is named in brackets only when it is not
    // the default one.
    void qtMessages_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("ownCategory");
        QTest::addColumn<QString>("written");
        QTest::newRow("warning") << int(QtWarningMsg) << false << u"<4>dorvexdb intake: Qt: a message 7\n"_s;
        QTest::newRow("critical") << int(QtCriticalMsg) << false
                                  << u"<3>dorvexdb intake: Qt: a message 7\n"_s;
        QTest::newRow("information") << int(QtInfoMsg) << false << u"<6>dorvexdb intake: Qt: a message 7\n"_s;
        QTest::newRow("debug") << int(QtDebugMsg) << false << u"<7>dorvexdb intake: Qt: a message 7\n"_s;
        QTest::newRow("warning of a category")
            << int(QtWarningMsg) << true << u"<4>dorvexdb intake: Qt (dorvex.test): a message 7\n"_s;
    }

    void qtMessages()
    {
        QFETCH(int, type);
        QFETCH(bool, ownCategory);
        QFETCH(QString, written);
        QString out;
        QTextStream stream(&out);
        IntakeLog log(stream, true);
        // Each message type has its own macro, so the type from the data row is turned into a call
        // here. The 7 is passed as an argument to show that the log gets the formatted text.
        const auto send = [&] {
            switch (QtMsgType(type)) {
            case QtWarningMsg:
                if (ownCategory)
                    qCWarning(testCategory, "a message %d", 7);
                else
                    qWarning("a message %d", 7);
                break;
            case QtCriticalMsg:
                qCritical("a message %d", 7);
                break;
            case QtInfoMsg:
                qInfo("a message %d", 7);
                break;
            default:
                qDebug("a message %d", 7);
            }
        };
        {
            // The route lasts as long as this object: messages go to the log until the block ends.
            const QtMessagesToLog route(log);
            send();
        }
        QCOMPARE(out, written);
        // Gone with the route: the handler before it has them again.
        QTest::ignoreMessage(QtWarningMsg, "after the route");
        // Only the test library's own handler knows of the ignored message. Were the route still
        // in place, the expected message would never be seen there and the test would fail; the
        // comparison below also shows that nothing more reached the log.
        qWarning("after the route");
        QCOMPARE(out, written);
    }

    // The system's error travels with a file that cannot be opened, so the
    // intake can tell a file it may not read from one that is no page.
    void pageFileErrors()
    {
        try {
            AdminTool::readPageFileAt(QFile::encodeName(m_spool + u"/absent.tif"_s), u"absent.tif"_s);
            QFAIL("an absent file was read");
        } catch (const PageFileError& e) {
            QCOMPARE(e.systemError(), ENOENT);
            QVERIFY2(e.message().startsWith(u"absent.tif: "_s), qPrintable(e.message()));
        }
        try {
            // The spool directory itself serves as the path that exists but is not a file.
            AdminTool::readPageFileAt(QFile::encodeName(m_spool), u"spool"_s);
            QFAIL("a directory was read");
        } catch (const PageFileError& e) {
            // PageFileError is caught ahead of DbError, so a directory reported with a system
            // error number fails here and cannot pass on its text alone.
            QFAIL(qPrintable(u"a directory is no system error: "_s + e.message()));
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(u"is a directory"_s), qPrintable(e.message()));
        }
    }

    // A file the intake may not read stays in the spool with one line in
    // the log, however often it is tried, and is stored once it can be read.
    void unreadableFileWaitsInTheSpool()
    {
        QVERIFY(putInSpool(u"locked.png"_s, pngPage()));
        bool denied = true;
        int attempts = 0;
        Intake::Options options = quickOptions(m_spool);
        // Stands in for the file system's refusal: while denied is true, locked.png gets the
        // EACCES error a real denial would bring, and any other path goes to the real reader. The
        // lambda holds references to denied and attempts, so both are declared before the intake.
        options.readFile = [&](const QByteArray& path, const QString& shown) {
            if (path.endsWith("/locked.png")) {
                ++attempts;
                if (denied)
                    throw PageFileError(shown + u": "_s + qt_error_string(EACCES), EACCES);
            }
            return AdminTool::readPageFileAt(path, shown);
        };
        AdminTool tool(m_t->dataPath(), m_t->serverId());
        QString out;
        QTextStream stream(&out);
        IntakeLog log(stream, false);
        Intake intake(tool, options, log);
        intake.start();
        // Three attempts mean that at least two retries followed the first failure, so the single
        // log line checked below shows that repeats are kept quiet.
        QTRY_VERIFY2_WITH_TIMEOUT(attempts >= 3, qPrintable(out), 20000);
        QVERIFY(QFileInfo::exists(m_spool + u"/locked.png"_s));
        QVERIFY(!QFileInfo::exists(m_spool + u"/failed/locked.png"_s));
        QCOMPARE(faxCount(), 0);
        const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts).filter(u"locked.png"_s);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(
            lines[0],
            u"dorvexdb intake: locked.png: cannot be read: %1; left in the spool, tried again in 1 s"_s.arg(
                qt_error_string(EACCES)));

        // Nothing restarts the intake or touches the file; one of its own retries has to find that
        // it can now be read.
        denied = false;
        QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(m_spool + u"/done/locked.png"_s), qPrintable(out), 20000);
        intake.stop();
        QCOMPARE(faxCount(), 1);
        QCOMPARE(out.split(u'\n', Qt::SkipEmptyParts).filter(u"locked.png: stored as fax 1, 1 page"_s).size(),
                 1);
    }

    // A file whose fax was stored by an intake killed before it moved the
    // file: its journal row is there, so it is only moved to done/, with
    // the "already stored" line, and no second fax is made.
    void storedButNotMovedIsOnlyMoved()
    {
        const QByteArray page = pngPage();
        QVERIFY(putInSpool(u"stored.png"_s, page));
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(m_spool + u"/stored.png"_s).constData(), &st), 0);
        // Seconds and nanoseconds joined into one count: 5 s and 20 ns give 5000000020. The cast
        // comes first so that the multiplication is done in 64 bits. The time is read back from
        // the file because it is part of the key.
        const qint64 mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        AdminTool tool(m_t->dataPath(), m_t->serverId());
        QString out;
        QTextStream stream(&out);
        IntakeLog log(stream, false);
        {
            // The intake's first start adds its journal to the database.
            QVERIFY(QDir().mkpath(m_dir->filePath(u"empty"_s)));
            // This start uses an empty directory, because with the real spool it could store
            // stored.png before the journal row below exists.
            Intake first(tool, quickOptions(m_dir->filePath(u"empty"_s)), log);
            first.start();
            first.stop();
        }
        {
            // What the killed intake committed: the fax and its journal row.
            Table fax(m_t->db(), u"FAXMN"_s);
            fax.open();
            fax.append();
            // Both rows carry 41, and the log line expected below names it, which shows that the
            // number was taken from the journal.
            fax.field(u"FAXID"_s).setInteger(41);
            fax.field(u"STATUS"_s).setString(u"A"_s);
            QVERIFY(fax.post());
            Table journal(m_t->db(), u"FAXIN"_s);
            journal.open();
            journal.append();
            // The key is made from the name, size, modification time and content. All four must be
            // those of the file in the spool, or the intake would take it for a new one and store
            // a second fax.
            journal.field(u"FILEKEY"_s).setString(Intake::fileKey("stored.png", page.size(), mtimeNs, page));
            journal.field(u"FILENAME"_s).setString(u"stored.png"_s);
            journal.field(u"FAXID"_s).setInteger(41);
            QVERIFY(journal.post());
        }
        Intake intake(tool, quickOptions(m_spool), log);
        intake.start();
        QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(m_spool + u"/done/stored.png"_s), qPrintable(out), 20000);
        intake.stop();
        QVERIFY(!QFileInfo::exists(m_spool + u"/stored.png"_s));
        QVERIFY2(out.contains(
                     u"dorvexdb intake: stored.png: already stored as fax 41; moved to done/stored.png"_s),
                 qPrintable(out));
        QCOMPARE(faxCount(), 1);
    }

    void readOnlyDatabaseIsRefused()
    {
        if (TestDb::usePostgres())
            QSKIP("the embedded engine's database file");
        AdminTool tool(m_t->dataPath(), QString());
        tool.db().setReadOnly(true);
        QString out;
        QTextStream stream(&out);
        IntakeLog log(stream, false);
        // Constructed outside the try block, so the refusal has to come from start().
        Intake intake(tool, quickOptions(m_spool), log);
        try {
            intake.start();
            QFAIL("a read-only database was taken");
        } catch (const IntakeRefused& e) {
            QVERIFY2(e.message().contains(u"is read-only for this user"_s), qPrintable(e.message()));
        }
    }

    // The unit starts the service again after a failure, but not after a
    // refusal (nor a wrong command line): those it cannot mend.
    void unitDoesNotRestartARefusal()
    {
        QFile unit(QStringLiteral(DORVEX_SOURCE_DIR) + u"/tools/systemd/dorvexdb-intake@.service"_s);
        QVERIFY(unit.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(unit.readAll());
        // Gives the value of the first line that begins with the key and "=", or a null string if
        // there is none. The multiline option lets ^ and $ match at every line, and the "=" keeps
        // Restart from matching RestartPreventExitStatus. The key goes into the pattern unescaped,
        // so it must hold no special characters.
        const auto setting = [&](const QString& key) {
            const QRegularExpressionMatch m =
                QRegularExpression(u"^"_s + key + u"=(.*)$"_s, QRegularExpression::MultilineOption)
                    .match(text);
            return m.hasMatch() ? m.captured(1).trimmed() : QString();
        };
        QCOMPARE(setting(u"Restart"_s), u"on-failure"_s);
        // Split into whole entries, so that looking for "1" is not satisfied by a code such as 10.
        const QStringList prevented = setting(u"RestartPreventExitStatus"_s).split(u' ', Qt::SkipEmptyParts);
        QVERIFY2(prevented.contains(QString::number(Intake::kExitRefused)), qPrintable(prevented.join(u' ')));
        QVERIFY2(prevented.contains(u"2"_s), qPrintable(prevented.join(u' ')));
        // Exit status 1 must stay out of the list, or systemd would not start the service again
        // after it.
        QVERIFY2(!prevented.contains(u"1"_s), qPrintable(prevented.join(u' ')));
    }
};

// A QCoreApplication is enough for the event loop and for QImage, so the tests need no display.
// The moc output is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestIntakeCore)
#include "TestIntakeCore.moc"
