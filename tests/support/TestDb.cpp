/*
 * Gives one test a database of its own and the means to reach it from several sides. The
 * constructor picks the engine from the environment and settles the data path, create() makes the
 * database, and openAnother(), rawConnection() and locationArgs() lead a second workstation, plain
 * Qt SQL or a child process to the same data. The remaining methods disturb a PostgreSQL server on
 * purpose: they end a session, refuse connections or restart the whole server.
 */
#include "TestDb.h"

#include "SchemaCreator.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {
QAtomicInt counter;
}

bool TestDb::usePostgres()
{
    return qEnvironmentVariable("DORVEX_TEST_ENGINE") == u"pg"_s;
}

QString TestDb::pgServer()
{
    return qEnvironmentVariable("DORVEX_TEST_PGSERVER");
}

QString TestDb::unavailableReason()
{
    if (usePostgres() && pgServer().isEmpty())
        return u"no PostgreSQL server given in DORVEX_TEST_PGSERVER"_s;
    return {};
}

TestDb::TestDb()
{
    if (usePostgres()) {
        // A database name of its own for every test database of every run.
        m_dataPath = u"dvxtest_%1_%2_%3/"_s.arg(QCoreApplication::applicationPid())
                         .arg(QDateTime::currentMSecsSinceEpoch() % 100000000)
                         .arg(counter.fetchAndAddRelaxed(1));
    } else {
        m_dataPath = m_dir.path() + u"/"_s;
    }
    m_engine = std::make_unique<Engine>();
    m_engine->setServerId(serverId());
    m_db = std::make_unique<Database>(*m_engine);
    m_db->setDataPath(m_dataPath);
}

TestDb::~TestDb()
{
    // The database was built on the engine and, when embedded, has its file under m_dir, so it is
    // destroyed before either of them.
    m_db.reset();
}

void TestDb::create(bool withTables)
{
    m_db->openOrCreate();
    if (withTables)
        SchemaCreator::create(*m_db);
}

std::unique_ptr<Database> TestDb::openAnother(Engine& engine) const
{
    engine.setServerId(serverId());
    auto other = std::make_unique<Database>(engine, u"Other"_s);
    other->setDataPath(m_dataPath);
    other->open();
    return other;
}

QSqlDatabase TestDb::rawConnection(const QString& name) const
{
    QSqlDatabase raw;
    if (usePostgres()) {
        raw = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
        const QString server = pgServer();
        const int colon = server.lastIndexOf(u':');
        raw.setHostName(colon > 0 ? server.left(colon) : server);
        if (colon > 0)
            raw.setPort(server.mid(colon + 1).toInt());
        raw.setDatabaseName(m_db->serverDatabaseName());
    } else {
        raw = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        raw.setDatabaseName(m_db->databaseFile());
    }
    if (!raw.open())
        qWarning("raw connection failed: %s", qPrintable(raw.lastError().text()));
    return raw;
}

QStringList TestDb::locationArgs() const
{
    QStringList args{m_dataPath};
    if (usePostgres())
        args << u"--server"_s << pgServer();
    return args;
}

bool TestDb::endSession(Database& other)
{
    QSqlQuery pid(other.connection());
    if (!pid.exec(u"SELECT pg_backend_pid()"_s) || !pid.next()) {
        qWarning("no backend pid: %s", qPrintable(pid.lastError().text()));
        return false;
    }
    const qint64 backend = pid.value(0).toLongLong();
    pid.finish();
    QSqlQuery end(m_db->connection());
    end.prepare(u"SELECT pg_terminate_backend(?)"_s);
    end.addBindValue(backend);
    if (!end.exec() || !end.next() || !end.value(0).toBool()) {
        qWarning("backend not ended: %s", qPrintable(end.lastError().text()));
        return false;
    }
    end.finish();
    // The backend is gone once the server no longer lists it.
    QSqlQuery gone(m_db->connection());
    gone.prepare(u"SELECT 1 FROM pg_stat_activity WHERE pid = ?"_s);
    // pg_terminate_backend only sends the signal, so the process list is asked up to 200 times, 10
    // ms apart: about two seconds before giving up.
    for (int i = 0; i < 200; ++i) {
        gone.addBindValue(backend);
        if (gone.exec() && !gone.next())
            return true;
        gone.finish();
        QThread::msleep(10);
    }
    qWarning("backend %lld still listed", backend);
    return false;
}

bool TestDb::allowConnections(bool allow)
{
    // Only a connection to another database may change this one's.
    const QString name = u"testdb-maintenance"_s;
    // The connection and its query live in the inner block so that both are gone before
    // removeDatabase(), which warns about a connection still in use. The result is kept outside
    // for the return.
    bool done = false;
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
        m_engine->applyServer(admin);
        admin.setDatabaseName(u"postgres"_s);
        if (!admin.open()) {
            qWarning("no maintenance connection: %s", qPrintable(admin.lastError().text()));
        } else {
            QSqlQuery q(admin);
            done = q.exec(u"ALTER DATABASE %1 ALLOW_CONNECTIONS %2"_s.arg(
                m_db->quote(m_db->serverDatabaseName()), allow ? u"true"_s : u"false"_s));
            if (!done)
                qWarning("ALTER DATABASE failed: %s", qPrintable(q.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

QString TestDb::restartUnavailableReason()
{
    if (!usePostgres())
        return u"the embedded engine has no server"_s;
    if (!qEnvironmentVariableIsSet("DORVEX_TEST_RESTART_SERVER"))
        return u"restarting the server needs DORVEX_TEST_RESTART_SERVER (it cuts other tests' sessions)"_s;
    // restartServer() uses both values unchecked, so a caller has to ask here first.
    if (qEnvironmentVariable("DORVEX_TEST_PGDATA").isEmpty() ||
        qEnvironmentVariable("DORVEX_TEST_PGBIN").isEmpty())
        return u"no server cluster given in DORVEX_TEST_PGDATA and DORVEX_TEST_PGBIN"_s;
    return {};
}

bool TestDb::restartServer()
{
    QStringList args{qEnvironmentVariable("DORVEX_TEST_PGBIN") + u"/pg_ctl"_s,
                     u"-D"_s,
                     qEnvironmentVariable("DORVEX_TEST_PGDATA"),
                     u"-w"_s,
                     u"-t"_s,
                     u"30"_s,
                     u"-m"_s,
                     u"fast"_s,
                     u"-l"_s,
                     qEnvironmentVariable("DORVEX_TEST_PGDATA") + u"/../server.log"_s,
                     u"restart"_s};
    const QString runAs = qEnvironmentVariable("DORVEX_TEST_PGRUNAS");
    if (!runAs.isEmpty())
        args = QStringList{u"-u"_s, runAs, u"--"_s} + args;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Without another user the list's first item is the program itself. QProcess::start() takes
    // the list by reference, so it sees the arguments that takeFirst() left. With a user, runuser
    // gets "-u USER --" and then the whole pg_ctl command.
    if (runAs.isEmpty())
        p.start(args.takeFirst(), args);
    else
        p.start(u"runuser"_s, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("server restart failed: %s", p.readAll().constData());
        return false;
    }
    return true;
}

bool TestDb::holdRecordLock(QSqlQuery& query, const QString& alias, qint64 recno)
{
    // Neither branch ends the transaction it begins: the lock lasts as long as that. On the
    // embedded engine BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait
    // for the first write.
    if (usePostgres())
        return query.exec(QStringLiteral("BEGIN")) &&
               query.exec(QStringLiteral("SELECT 1 FROM \"%1\" WHERE \"RECNO_\" = %2 FOR UPDATE")
                              .arg(alias)
                              .arg(recno));
    return query.exec(QStringLiteral("BEGIN IMMEDIATE"));
}
