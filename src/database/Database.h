#pragma once

#include "Engine.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <functional>

// The database object: the connection to the fax database named by the data
// path. With the embedded engine that is the file DORVEX.DB in the data
// directory; with the client/server engine the data path's last component
// names the database on the server. Table objects run all their SQL through
// it: prepared statements are kept for reuse, and every write goes through
// lockedWrite(), one short transaction that first takes the lock.
class Database
{
public:
    static constexpr int LockAttempts = 5;
    static constexpr int LockWaitMs = 200; // per attempt
    static QString databaseFileName() { return QStringLiteral("DORVEX.DB"); }
    static QString lockFailedMessage() { return QStringLiteral("Record lock was unsuccessful, save aborted."); }

    explicit Database(Engine& engine, QString objectName = QStringLiteral("CBDataBase1"));
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Engine& engine() { return m_engine; }
    QString objectName() const { return m_objectName; }

    // The data path, with a trailing separator added when missing.
    void setDataPath(const QString& path);
    QString dataPath() const { return m_dataPath; }

    bool isPostgres() const { return m_engine.isClientServer(); }
    QString databaseFile() const;       // embedded engine
    QString serverDatabaseName() const; // client/server engine

    // Connects. The embedded engine opens only an existing database file.
    // Throws DbError: "Could not connect to server: <id>" for the server.
    void open();
    // For the admin tool: creates the database file or server database when
    // missing, then connects.
    void openOrCreate();
    void close();
    bool isOpen() const;
    QSqlDatabase connection(); // opens when needed

    QString quote(const QString& identifier) const;

    // A prepared statement for this SQL, prepared once and kept.
    QSqlQuery& prepared(const QString& sql);
    // Runs SQL without results; throws DbError on failure.
    void exec(const QString& sql);
    // Binds values in order and runs a prepared statement; throws DbError.
    QSqlQuery& run(const QString& sql, const QVariantList& values);
    // Throws the query's error as a DbError (and records it on the engine).
    [[noreturn]] void fail(const QSqlQuery& q, const QString& what);

    // Runs body inside one transaction holding the write lock: the row
    // (recno > 0, client/server) or the database (embedded). After
    // LockAttempts refused attempts it throws the lock failure and writes
    // nothing; a body that throws rolls everything back.
    void lockedWrite(const QString& table, qint64 recno, const std::function<void()>& body);

    // Runs body as one transaction; lockedWrite() calls inside it join it
    // (taking their row locks), so that several records are written all or
    // nothing. The embedded engine takes its database lock at the start.
    void transaction(const std::function<void()>& body);

    // Test seam: the next n lock attempts are refused as if held elsewhere.
    void refuseNextLocks(int n) { m_refuseLocks = n; }

    bool tableExists(const QString& table);

    // Counts the writes made through this database; read-ahead buffers of
    // table objects are dropped when it moves.
    quint64 writeGeneration() const { return m_writeGeneration; }

    // Counts the statements sent to the engine (each one round trip on the
    // server), so that a test can tell what a move costs.
    quint64 statementsRun() const { return m_statementsRun; }

private:
    void connect(bool create);
    bool tryLock(const QString& table, qint64 recno);
    bool tryRowLock(const QString& table, qint64 recno);
    void lockOrFail(const QString& table, qint64 recno);
    void runLocked(const QString& table, qint64 recno, const std::function<void()>& body);

    Engine& m_engine;
    QString m_objectName;
    QString m_dataPath;
    QString m_connectionName;
    QSqlDatabase m_connection;
    QHash<QString, QSqlQuery> m_statements;
    int m_refuseLocks = 0;
    int m_txDepth = 0;
    quint64 m_writeGeneration = 0;
    quint64 m_statementsRun = 0;
};
