#pragma once

#include "Database.h"
#include "Engine.h"

#include <QTemporaryDir>

class QSqlQuery;

#include <memory>

// A fresh, empty fax database for one test, on the engine the test run asks
// for: DORVEX_TEST_ENGINE=sqlite (a temporary data directory) or pg (a new
// database on the server in DORVEX_TEST_PGSERVER).
class TestDb
{
public:
    static bool usePostgres();
    static QString pgServer();
    // Why this run cannot use its engine, or empty. With DORVEX_REQUIRE_PG
    // set a missing server is a failure, not a skip.
    static QString unavailableReason();

    TestDb();
    ~TestDb();

    // Creates the database and its tables. Throws DbError.
    void create(bool withTables = true);

    Engine& engine() { return *m_engine; }
    Database& db() { return *m_db; }
    QString dataPath() const { return m_dataPath; }
    QString serverId() const { return usePostgres() ? pgServer() : QString(); }

    // Another workstation on the same data: its own engine and connection.
    std::unique_ptr<Database> openAnother(Engine& engine) const;

    // The same data reached through raw Qt SQL, for checks from outside.
    QSqlDatabase rawConnection(const QString& name) const;
    // Another workstation in the middle of its post of that record, through
    // the query's connection: holds the record's write lock (the whole
    // database's on the embedded engine) until the query's ROLLBACK.
    static bool holdRecordLock(QSqlQuery& query, const QString& alias, qint64 recno);

    // Server engine: ends the session of another connection to this
    // database from this one, as pg_terminate_backend from a second
    // workstation does. False (with a warning) when it could not.
    bool endSession(Database& other);
    // Server engine: why this run may not restart the server, or empty. A
    // restart ends every session on it, other tests' too: it is done only
    // when DORVEX_TEST_RESTART_SERVER is set, on a server of the test script.
    static QString restartUnavailableReason();
    // Restarts the server (a fast shutdown, then start, waiting for both).
    static bool restartServer();
    // Server engine: whether new connections to this database are let in;
    // with none, the server is as good as away for a console that lost its
    // connection, while this one stays.
    bool allowConnections(bool allow);

    // dorvexdb-style arguments naming this database: DATA_PATH [--server ADDRESS]
    QStringList locationArgs() const;

private:
    QTemporaryDir m_dir;
    QString m_dataPath;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<Database> m_db;
};

#define DORVEX_REQUIRE_ENGINE()                                                                             \
    do {                                                                                                    \
        const QString reason = TestDb::unavailableReason();                                                 \
        if (!reason.isEmpty()) {                                                                            \
            if (qEnvironmentVariableIsSet("DORVEX_REQUIRE_PG"))                                             \
                QFAIL(qPrintable(reason));                                                                  \
            QSKIP(qPrintable(reason));                                                                      \
        }                                                                                                   \
    } while (false)
