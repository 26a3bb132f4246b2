/*
 * Turns the shared command-line options into a Run and builds a database from it that lasts as
 * long as the RunDatabase object. Options are added to the parser, read after parsing, and the
 * resulting Run chooses between a temporary directory and a server database. The constructor
 * opens, creates the tables and fills them; the destructor closes and, on the server, drops.
 */
#include "BenchHarness.h"

#include "BenchData.h"
#include "SchemaCreator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace BenchHarness {

Options::Options(const QString& runsDefault)
    : m_engine(u"engine"_s, u"sqlite or pg"_s, u"name"_s, u"sqlite"_s),
      m_server(u"server"_s, u"PostgreSQL server"_s, u"HOST:PORT"_s,
               qEnvironmentVariable("DORVEX_TEST_PGSERVER")),
      m_runs(u"runs"_s, u"Runs per figure."_s, u"n"_s, runsDefault)
{
}

void Options::addTo(QCommandLineParser& parser) const
{
    parser.addOptions({m_engine, m_server, m_runs});
}

std::optional<Run> Options::read(const QCommandLineParser& parser) const
{
    Run run;
    run.pg = parser.value(m_engine) == u"pg"_s;
    run.server = parser.value(m_server);
    // Text that is not a number reads as 0 and becomes 1.
    run.runs = qMax(1, parser.value(m_runs).toInt());
    if (run.pg && run.server.isEmpty()) {
        QTextStream(stdout) << "pg: no server given (--server or DORVEX_TEST_PGSERVER)\n";
        return std::nullopt;
    }
    return run;
}

RunDatabase::RunDatabase(const Run& run, const QString& name, const std::function<void(Database&)>& build)
    : m_run(run), m_db(m_engine)
{
    m_engine.setServerId(run.pg ? run.server : QString());
    m_db.setDataPath(run.pg ? u"%1_%2"_s.arg(name).arg(QCoreApplication::applicationPid()) : m_dir.path());
    QElapsedTimer timer;
    timer.start();
    m_db.openOrCreate();
    SchemaCreator::create(m_db);
    build(m_db);
    m_buildSeconds = timer.elapsed() / 1000.0;
}

RunDatabase::~RunDatabase()
{
    // PostgreSQL won't drop a database in use, hence the close and the second connection.
    m_db.close();
    if (!m_run.pg)
        return;
    Database admin(m_engine);
    admin.setDataPath(u"postgres"_s);
    admin.open();
    BenchData::exec(admin, u"DROP DATABASE IF EXISTS \"%1\""_s.arg(m_db.serverDatabaseName()));
}

} // namespace BenchHarness
