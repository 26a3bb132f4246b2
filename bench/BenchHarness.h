#pragma once

#include "Database.h"
#include "Engine.h"

#include <QCommandLineOption>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <optional>

class QCommandLineParser;

// What the benchmarks that run on one engine share: the options --engine,
// --server and --runs, and a database of the run's own, on SQLite in a
// temporary directory or on the PostgreSQL server, built before the
// figures and dropped after them.
namespace BenchHarness {

struct Run
{
    bool pg = false;
    QString server; // host:port of the PostgreSQL server
    int runs = 1;   // at least 1
    const char* engineName() const { return pg ? "pg" : "sqlite"; }
};

// --engine (sqlite or pg), --server (default $DORVEX_TEST_PGSERVER) and
// --runs (runsDefault).
class Options
{
public:
    explicit Options(const QString& runsDefault);
    void addTo(QCommandLineParser& parser) const;
    // Nothing, with a line on standard output, when pg has no server.
    std::optional<Run> read(const QCommandLineParser& parser) const;

private:
    QCommandLineOption m_engine;
    QCommandLineOption m_server;
    QCommandLineOption m_runs;
};

// The run's database, named NAME_PID on the server. build fills it; its
// time is buildSeconds(). The server's database is dropped when this goes.
class RunDatabase
{
public:
    RunDatabase(const Run& run, const QString& name, const std::function<void(Database&)>& build);
    ~RunDatabase();

    Database& db() { return m_db; }
    double buildSeconds() const { return m_buildSeconds; }

private:
    Run m_run;
    QTemporaryDir m_dir;
    Engine m_engine;
    Database m_db;
    double m_buildSeconds = 0;
};

} // namespace BenchHarness
