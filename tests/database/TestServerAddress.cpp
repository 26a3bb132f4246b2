#include "Database.h"
#include "TestDb.h"

#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

// The database server address as an administrator writes it: host[:port],
// a libpq connection string or a postgresql:// URI. Messages name the
// server by host and port only, and the data path alone names the database.
class TestServerAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The id a desktop installation hands on (to the print program) must not
    // read back as a server, not even one on this machine.
    void serverIdTellsDesktopFromServer_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("clientServer");
        QTest::addColumn<QString>("serverId");
        const QString desktop = Engine::defaultServerId();
        QTest::newRow("empty line") << QString() << false << desktop;
        QTest::newRow("blanks only") << u"   "_s << false << desktop;
        QTest::newRow("the desktop id handed back") << desktop << false << desktop;
        QTest::newRow("the desktop id with blanks") << u" "_s + desktop + u" "_s << false << desktop;
        QTest::newRow("server on this machine") << u"localhost"_s << true << u"localhost"_s;
        QTest::newRow("loopback address") << u"127.0.0.1:5432"_s << true << u"127.0.0.1:5432"_s;
        QTest::newRow("connection string without host") << u"port=5432"_s << true << u"port=5432"_s;
    }
    void serverIdTellsDesktopFromServer()
    {
        QFETCH(QString, line);
        QFETCH(bool, clientServer);
        QFETCH(QString, serverId);
        Engine engine;
        engine.setServerId(line);
        QCOMPARE(engine.isClientServer(), clientServer);
        QCOMPARE(engine.serverId(), serverId);
        // Handed on and read back, the id gives the same engine.
        Engine again;
        again.setServerId(engine.serverId());
        QCOMPARE(again.isClientServer(), clientServer);
    }

    // Nothing listens on port 1: every address fails, and the message shows.
    void messagesNameOnlyHostAndPort_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QString>("reason");
        const QString unreachable = u"Could not connect to server: 127.0.0.1:1"_s;
        const QString namesDatabase = u"names a database"_s;
        const QString invalid = u"not a valid"_s;
        QTest::newRow("host and port") << u"127.0.0.1:1"_s << unreachable << QString();
        QTest::newRow("connection string with a password")
            << u"host=127.0.0.1 port=1 user=fax password=s3cret"_s << unreachable << QString();
        QTest::newRow("quoted password with blanks and quotes")
            << u"host=127.0.0.1 port=1 password='my s3cret \\' pass'"_s << unreachable << QString();
        QTest::newRow("password first, blanks around the equals signs")
            << u"password = s3cret host = 127.0.0.1 port = 1"_s << unreachable << QString();
        QTest::newRow("password holding a semicolon")
            << u"host=127.0.0.1 port=1 password=s3cret;x"_s << unreachable << QString();
        QTest::newRow("numeric host address only")
            << u"hostaddr=127.0.0.1 port=1 password=s3cret"_s << unreachable << QString();
        QTest::newRow("URI with user and password")
            << u"postgresql://fax:s3cret@127.0.0.1:1"_s << unreachable << QString();
        QTest::newRow("URI with options")
            << u"postgres://127.0.0.1:1?sslmode=disable&password=s3cret"_s << unreachable << QString();
        QTest::newRow("dbname in the connection string")
            << u"host=127.0.0.1 port=1 dbname=other password=s3cret"_s << unreachable << namesDatabase;
        QTest::newRow("dbname in upper case")
            << u"host=127.0.0.1 port=1 DBNAME=other"_s << unreachable << namesDatabase;
        QTest::newRow("database in the URI")
            << u"postgresql://fax:s3cret@127.0.0.1:1/other"_s << unreachable << namesDatabase;
        QTest::newRow("unterminated quote") << u"host=127.0.0.1 port=1 password='s3cret"_s
                                            << u"Could not connect to server: localhost"_s << invalid;
        QTest::newRow("a word without a value")
            << u"host=127.0.0.1 port=1 s3cret"_s << u"Could not connect to server: localhost"_s << invalid;
    }
    void messagesNameOnlyHostAndPort()
    {
        QFETCH(QString, address);
        QFETCH(QString, firstLine);
        QFETCH(QString, reason);
        // Opening and creating (the tool's init) reach the server differently.
        for (const bool create : {false, true}) {
            Engine engine;
            engine.setServerId(address);
            Database db(engine);
            db.setDataPath(u"/srv/fax/dorvex"_s);
            try {
                if (create)
                    db.openOrCreate();
                else
                    db.open();
                QFAIL("connected to a closed port");
            } catch (const DbError& e) {
                const QString message = e.message();
                QCOMPARE(message.section(u'\n', 0, 0), firstLine);
                QCOMPARE(e.code(), DbError::Connect);
                QVERIFY2(!message.contains(u"s3cret"_s), qPrintable(message));
                QVERIFY2(!message.contains(u"password"_s, Qt::CaseInsensitive), qPrintable(message));
                if (!reason.isEmpty())
                    QVERIFY2(message.contains(reason), qPrintable(message));
            }
        }
    }

    // Options and a password in a connection string reach the server; the
    // database is the one the data path names.
    void connectionStringReachesTheServer_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("keywords") << u"host=%1 port=%2 sslmode=disable password='a; b'"_s;
        QTest::newRow("URI") << u"postgresql://postgres:a%3B%20b@%1:%2?sslmode=disable"_s;
    }
    void connectionStringReachesTheServer()
    {
        QFETCH(QString, form);
        DORVEX_REQUIRE_ENGINE();
        if (!TestDb::usePostgres())
            QSKIP("a server address is for the client/server engine");
        TestDb t;
        t.create(false);
        const QString server = TestDb::pgServer();
        const qsizetype colon = server.lastIndexOf(u':');
        Engine engine;
        engine.setServerId(form.arg(server.left(colon), server.mid(colon + 1)));
        QCOMPARE(engine.serverLabel(), server);
        Database db(engine);
        db.setDataPath(t.dataPath());
        db.open();
        QSqlQuery q(db.connection());
        QVERIFY(q.exec(u"SELECT current_database()"_s) && q.next());
        QCOMPARE(q.value(0).toString(), t.db().serverDatabaseName());
    }
};

QTEST_GUILESS_MAIN(TestServerAddress)
#include "TestServerAddress.moc"
