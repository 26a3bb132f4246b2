#include "TestDb.h"

#include "SchemaCreator.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QSqlError>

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
