#pragma once

#include "Engine.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <optional>

// The database object: the connection to the fax database named by the data
// path. With the embedded engine that is the file DORVEX.DB in the data
// directory; with the client/server engine the data path's last component
// names the database on the server. Table objects run all their SQL through
// it: prepared statements are kept for reuse, and every write goes through
// lockedWrite(), one short transaction that first takes the lock. A lock
// that cannot be had, whichever statement waited for it, ends in
// lockFailedMessage() after LockAttempts attempts.
//
// A server connection can break (the server restarted, the backend was
// ended, the network went): the driver then marks it closed. The next use
// lets it go, with every statement prepared on it, and connects anew under
// the same name, so table objects carry on where they were; a read outside
// a transaction that found the connection broken runs once more on the new
// one. A write is never run again: whether it reached the server is not
// known.
//
// The embedded engine's file and its journals are created without access for
// others, in the group of the data directory. Its journal follows the file
// system: a write-ahead log on a local disk, where every process shares the
// host's memory; a rollback journal on a network file system, where the log
// cannot be shared. A file the user cannot write is opened read-only, and
// then nothing in the data directory is created or changed, and a write is
// refused with readOnlyMessage().
class Database
{
public:
    enum class Journal
    {
        Wal,
        Rollback
    };
    // statfs's f_type for a directory, or nothing when it cannot be read.
    using FileSystemProbe = std::function<std::optional<qint64>(const QString& directory)>;

    static constexpr int LockAttempts = 5;
    static constexpr int LockWaitMs = 200; // per attempt
    static QString databaseFileName() { return QStringLiteral("DORVEX.DB"); }
    static QString lockFailedMessage()
    {
        return QStringLiteral("Record lock was unsuccessful, save aborted.");
    }
    static QString readOnlyMessage()
    {
        return QStringLiteral("The fax database is open read-only: nothing was saved.");
    }

    // The file system types whose files several hosts share.
    static bool isNetworkFileSystem(qint64 type);
    static std::optional<qint64> fileSystemType(const QString& directory);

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
    // Throws DbError: "Could not connect to server: <host:port>" for the
    // server, with the reason (the password taken out) on the next line.
    void open();
    // For the admin tool: creates the database file or server database when
    // missing, then connects.
    void openOrCreate();
    void close();
    bool isOpen() const;
    // The embedded engine opens read-only when asked to, or when the user
    // cannot write the database file or its directory.
    void setReadOnly(bool readOnly) { m_forceReadOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    // The journal the file system called for at the last open for writing.
    Journal journal() const { return m_journal; }
    // Test seam: stands in for statfs, e.g. to play a network file system.
    void setFileSystemProbe(FileSystemProbe probe) { m_probe = std::move(probe); }
    QSqlDatabase connection(); // opens when needed, and again after a break
    // Whether the server connection was found broken and is not open again
    // (the last attempt to connect failed, or none was made yet).
    bool isConnectionLost() const;
    // Lets the server connection go as broken, e.g. when it stopped
    // answering: the next use connects anew.
    void dropConnection();

    QString quote(const QString& identifier) const;

    // A prepared statement for this SQL, prepared once and kept.
    QSqlQuery& prepared(const QString& sql);
    // Runs SQL without results; throws DbError on failure.
    void exec(const QString& sql);
    // Binds values in order and runs a prepared statement; throws DbError.
    QSqlQuery& run(const QString& sql, const QVariantList& values);
    // Throws the query's error as a DbError (and records it on the engine);
    // a lock timeout or deadlock becomes the lock failure.
    [[noreturn]] void fail(const QSqlQuery& q, const QString& what);
    // Whether the statement failed waiting for a lock held by another writer.
    bool isLockTimeout(const QSqlQuery& q) const;

    // Runs body inside one transaction holding the write lock: the row
    // (recno > 0, client/server) or the database (embedded). After
    // LockAttempts refused attempts it throws the lock failure and writes
    // nothing; a body that throws rolls everything back. A lock timeout in
    // the body, or at commit, counts as a refused attempt: the body runs
    // again, so it must be one write that can be repeated. Inside another
    // transaction it joins it: the body's write takes the row's lock itself,
    // and a lock it cannot have ends the whole transaction's attempt.
    void lockedWrite(const QString& table, qint64 recno, const std::function<void()>& body);

    // Runs body, one statement that writes one record, with the same lock
    // rules as lockedWrite() and the same failures, but without a
    // transaction of its own: the statement takes the record's lock (the
    // row, or the embedded engine's database lock) and waits for it as a
    // post waits, and is tried again while the lock is refused. Inside a
    // transaction it is lockedWrite().
    void lockedStatement(const QString& table, qint64 recno, const std::function<void()>& body);

    // Runs body as one transaction; lockedWrite() calls inside it join it
    // (taking their row locks), so that several records are written all or
    // nothing. The embedded engine takes its database lock at the start. A
    // lock timeout inside rolls it all back and the body runs again, as a
    // refused post is tried again, within LockAttempts; then the lock
    // failure is thrown. So the body must start from what it reads, leaving
    // no edit of a table object pending when it throws. A body that has its
    // own answer to a refused lock asks for no repeat (repeatable false):
    // the first refusal then ends the transaction with the lock failure.
    void transaction(const std::function<void()>& body, bool repeatable = true);

    // Inside a transaction: takes the write lock of one record (its row on
    // the server; the embedded engine's transaction holds the database) and
    // reads fields of it under that lock, as stored, so that what the caller
    // decides from them still holds when the transaction commits. Nothing
    // when the record is gone or carries the deletion mark. A refused lock
    // throws the lock failure, which a repeatable transaction takes as a
    // refused attempt.
    std::optional<QVariantList> lockRecord(const QString& table, qint64 recno, const QStringList& fields);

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
    void connectServer(bool create);
    void connectFile(bool create);
    void createFile(const QString& file);
    void setJournal(const QString& file);
    bool tryLock(const QString& table, qint64 recno);
    bool tryRowLock(const QString& table, qint64 recno);
    // Inside a transaction: the test seam's refusal of a lock, as the lock
    // failure.
    void failIfRefused();
    void runLocked(const QString& table, qint64 recno, const std::function<void()>& body, bool repeatable);
    void rollback();
    bool isBroken() const;
    // Whether the statement failed because its connection broke.
    bool noteBreak(const QSqlQuery& failed);

    Engine& m_engine;
    QString m_objectName;
    QString m_dataPath;
    QString m_connectionName;
    QSqlDatabase m_connection;
    QHash<QString, QSqlQuery> m_statements;
    // Statements of a broken connection, kept while a caller may still hold
    // one of them; let go at the next break or close.
    QHash<QString, QSqlQuery> m_retired;
    FileSystemProbe m_probe;
    bool m_forceReadOnly = false;
    bool m_readOnly = false;
    bool m_lost = false;
    bool m_broken = false; // found broken, not yet let go
    Journal m_journal = Journal::Wal;
    int m_refuseLocks = 0;
    int m_txDepth = 0;
    quint64 m_writeGeneration = 0;
    quint64 m_statementsRun = 0;
};
