#include "Database.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QAtomicInt connectionCounter;

bool isSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

// Bytes 18 and 19 of the file's header are 2 in write-ahead-log mode.
bool isWalFile(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(20);
    return head.size() == 20 && head.at(18) == 2 && head.at(19) == 2;
}

QString nativeError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A statement that changes nothing, and so may run again when the
// connection it was sent on broke. Row locks are taken only inside a
// transaction, which never moves to another connection.
bool isRead(const QString& sql)
{
    return sql.startsWith(u"SELECT "_s) && !sql.contains(u" FOR UPDATE"_s);
}

} // namespace

Database::Database(Engine& engine, QString objectName)
    : m_engine(engine), m_objectName(std::move(objectName)),
      m_connectionName(u"dorvex-%1"_s.arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

Database::~Database()
{
    close();
}

void Database::setDataPath(const QString& path)
{
    m_dataPath = path;
    if (!m_dataPath.isEmpty() && !isSeparator(m_dataPath.back()))
        m_dataPath += u'/';
}

QString Database::databaseFile() const
{
    return m_dataPath + databaseFileName();
}

QString Database::serverDatabaseName() const
{
    QString p = m_dataPath;
    while (!p.isEmpty() && isSeparator(p.back()))
        p.chop(1);
    const qsizetype cut = std::max(p.lastIndexOf(u'/'), p.lastIndexOf(u'\\'));
    return p.mid(cut + 1);
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) &&
           QSqlDatabase::database(m_connectionName, false).isOpen();
}

void Database::open()
{
    connect(false);
}

void Database::openOrCreate()
{
    connect(true);
}

void Database::connect(bool create)
{
    if (isBroken())
        dropConnection();
    if (isOpen())
        return;
    if (!m_engine.isStarted())
        m_engine.start();
    if (isPostgres())
        connectServer(create);
    else
        connectFile(create);
}

void Database::connectServer(bool create)
{
    m_readOnly = false;
    const QString server = u"Could not connect to server: "_s + m_engine.serverLabel();
    if (!m_engine.serverIdError().isEmpty())
        m_engine.fail(server + u"\n"_s + m_engine.serverIdError(), DbError::Connect);
    const QString name = serverDatabaseName();
    if (name.isEmpty())
        m_engine.fail(server, DbError::Connect);
    if (create) {
        // Connect to the server's maintenance database to create ours.
        const QString admin = m_connectionName + u"-admin"_s;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, admin);
            m_engine.applyServer(db);
            db.setDatabaseName(u"postgres"_s);
            if (!db.open()) {
                const QString text = m_engine.withoutPassword(db.lastError().text());
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(admin);
                m_engine.fail(server + u"\n"_s + text, DbError::Connect);
            }
            QSqlQuery q(db);
            q.prepare(u"SELECT 1 FROM pg_database WHERE datname = ?"_s);
            q.addBindValue(name);
            if (q.exec() && !q.next()) {
                QString quoted = name;
                quoted.replace(u'"', u"\"\""_s);
                QSqlQuery c(db);
                if (!c.exec(u"CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8'"_s.arg(quoted))) {
                    // Another process may have created it meanwhile; the connect below tells.
                }
            }
        }
        QSqlDatabase::removeDatabase(admin);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, m_connectionName);
    m_engine.applyServer(db);
    db.setDatabaseName(name);
    if (!db.open()) {
        const QString text = m_engine.withoutPassword(db.lastError().text());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        m_engine.fail(server + u"\n"_s + text, DbError::Connect);
    }
    m_lost = false;
    exec(u"SET client_min_messages = warning"_s);
    // Each lock attempt waits this long; set once for the session so a
    // post costs no extra round trip.
    exec(u"SET lock_timeout = '%1ms'"_s.arg(LockWaitMs));
    // Table objects bind their row limits, and the server would plan a
    // statement with a bound limit anew for each run, which costs more
    // than the move itself. The generic plans are the index walks the
    // statements are written for.
    exec(u"SET plan_cache_mode = force_generic_plan"_s);
}

void Database::connectFile(bool create)
{
    const QString file = databaseFile();
    const QString shown = QDir::toNativeSeparators(file);
    const bool exists = QFileInfo(file).isFile();
    if (!exists && (!create || m_forceReadOnly))
        m_engine.fail(u"Cannot open database file: "_s + shown, DbError::NoTable);
    // Writing needs the directory too, for the journal files.
    const auto writable = [](const QString& path) {
        return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
    };
    m_readOnly = m_forceReadOnly || (exists && !(writable(file) && writable(QFileInfo(file).absolutePath())));
    if (!exists)
        createFile(file);

    QString name = file;
    QStringList options{u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(LockWaitMs)};
    if (m_readOnly) {
        options << u"QSQLITE_OPEN_READONLY"_s;
        // Readers of a write-ahead log meet in the -shm file, which every
        // writer keeps while it is connected. Without one no writer is
        // about, and a reader that may not create it could not read at all:
        // the file is then read as it stands, and nothing is created.
        if (isWalFile(file) && !QFileInfo::exists(file + u"-shm"_s)) {
            options << u"QSQLITE_OPEN_URI"_s;
            name = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + u"?immutable=1"_s;
        }
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
    db.setDatabaseName(name);
    db.setConnectOptions(options.join(u';'));
    if (!db.open()) {
        const QString text = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        m_engine.fail(u"Cannot open database file: "_s + shown + u"\n"_s + text);
    }
    if (!m_readOnly)
        setJournal(file);
}

// The new file is made here, not by the engine, so that it starts with the
// mode and group it keeps: read and write for the owner and the group of
// the data directory (the workstations sharing it all write), nothing for
// others, whatever the umask; only a umask that hides files from the group
// keeps them the owner's. The engine gives its journals the file's mode.
void Database::createFile(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (fd < 0) {
        if (errno == EEXIST)
            return; // another process was first; its file is as good
        m_engine.fail(u"Cannot create database file: "_s + QDir::toNativeSeparators(file) + u"\n"_s +
                      nativeError());
    }
    // What the umask left of 0660 tells whether the group may read; the
    // umask itself cannot be read without changing it for every thread.
    struct stat created = {};
    const bool groupReads = ::fstat(fd, &created) == 0 && (created.st_mode & S_IRGRP);
    struct stat dir = {};
    if (::stat(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &dir) == 0 &&
        dir.st_gid != created.st_gid) {
        // Allowed when the user belongs to the group; otherwise the file
        // keeps the user's own group.
        [[maybe_unused]] const int changed = ::fchown(fd, uid_t(-1), dir.st_gid);
    }
    [[maybe_unused]] const int changed = ::fchmod(fd, groupReads ? 0660 : 0600);
    ::close(fd);
}

void Database::setJournal(const QString& file)
{
    const QString dir = QFileInfo(file).absolutePath();
    const std::optional<qint64> type = m_probe ? m_probe(dir) : fileSystemType(dir);
    // A file system that cannot be told is taken for a shared one: the
    // rollback journal works on both, the log only on a local disk.
    m_journal = type && !isNetworkFileSystem(*type) ? Journal::Wal : Journal::Rollback;
    const bool wal = m_journal == Journal::Wal;
    QSqlQuery q(connection());
    if (!q.exec(wal ? u"PRAGMA journal_mode = WAL"_s : u"PRAGMA journal_mode = DELETE"_s) &&
        !isLockTimeout(q)) {
        // Leaving the log needs the file to itself; while another
        // connection has it open the mode stays, and a later open changes it.
        fail(q, u"PRAGMA journal_mode"_s);
    }
    q.finish();
    // NORMAL is durable against crashes of the program with the log; the
    // rollback journal needs FULL for the same.
    exec(wal ? u"PRAGMA synchronous = NORMAL"_s : u"PRAGMA synchronous = FULL"_s);

    // The engine gives journals it creates the database file's mode, but
    // the group only when run as root: a user's own journal files follow
    // the database file's group here.
    struct stat db = {};
    if (::stat(QFile::encodeName(file).constData(), &db) != 0)
        return;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QByteArray journal = QFile::encodeName(file) + suffix;
        struct stat st = {};
        if (::stat(journal.constData(), &st) != 0 || st.st_uid != geteuid())
            continue;
        if (st.st_gid != db.st_gid) {
            [[maybe_unused]] const int changed = ::chown(journal.constData(), uid_t(-1), db.st_gid);
        }
        if (st.st_mode & S_IRWXO) {
            [[maybe_unused]] const int changed = ::chmod(journal.constData(), st.st_mode & 0770);
        }
    }
}

bool Database::isNetworkFileSystem(qint64 type)
{
    switch (type & 0xFFFFFFFF) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x564C:     // NCP (NetWare)
    case 0x73757245: // Coda
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x65735546: // FUSE: sshfs, GlusterFS, s3fs and the like
    case 0x7461636F: // OCFS2
    case 0x01161970: // GFS2
    case 0x0BD00BD0: // Lustre
    case 0x47504653: // GPFS
    case 0x786F4256: // VirtualBox shared folders
        return true;
    default:
        return false;
    }
}

std::optional<qint64> Database::fileSystemType(const QString& directory)
{
    struct statfs fs = {};
    if (::statfs(QFile::encodeName(directory).constData(), &fs) != 0)
        return std::nullopt;
    return qint64(fs.f_type) & 0xFFFFFFFF;
}

void Database::close()
{
    // The driver goes before its statements: freed after it, they send
    // nothing, where each would otherwise be freed on the server one by one,
    // with a warning apiece when the connection is already gone.
    const QHash<QString, QSqlQuery> statements = std::exchange(m_statements, {});
    const QHash<QString, QSqlQuery> retired = std::exchange(m_retired, {});
    m_lost = false;
    m_connection = QSqlDatabase();
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

QSqlDatabase Database::connection()
{
    if (!m_connection.isOpen() || m_broken) {
        if (isBroken()) {
            // What a transaction did so far went with its connection: it
            // cannot go on over another one.
            if (m_txDepth > 0)
                m_engine.fail(u"Connection to the database lost during a transaction: nothing was saved."_s,
                              DbError::Connect);
            dropConnection();
        }
        if (!isOpen())
            open();
        m_connection = QSqlDatabase::database(m_connectionName, false);
    }
    return m_connection;
}

bool Database::isBroken() const
{
    // The server's driver marks its connection closed, sooner or later,
    // once it found it gone; nothing else closes it but close().
    return isPostgres() && m_connection.isValid() && (m_broken || !m_connection.isOpen());
}

bool Database::noteBreak(const QSqlQuery& failed)
{
    if (!isPostgres() || isBroken())
        return isBroken();
    // The server ended the session (an administrator, a shutdown), or the
    // connection itself failed. An error without a code is the client's
    // own: the connection, or a mistake of ours, which a probe tells apart.
    const QString code = failed.lastError().nativeErrorCode();
    if (code.startsWith(u"08"_s) || code.startsWith(u"57P"_s)) {
        m_broken = true;
    } else if (code.isEmpty()) {
        QSqlQuery probe(m_connection);
        m_broken = !probe.exec(u"SELECT 1"_s) && probe.lastError().nativeErrorCode().isEmpty();
    }
    return isBroken();
}

bool Database::isConnectionLost() const
{
    return m_lost || isBroken();
}

void Database::dropConnection()
{
    if (!isPostgres() || m_txDepth > 0)
        return;
    // The driver goes before its statements, which then send nothing to a
    // server that is not there. A caller may still hold one of them while
    // it finds the break: they are kept, inert, until the next one.
    m_connection = QSqlDatabase();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
    m_retired = std::exchange(m_statements, {});
    m_broken = false;
    m_lost = true;
}

QString Database::quote(const QString& identifier) const
{
    QString q = identifier;
    q.replace(u'"', u"\"\""_s);
    return u'"' + q + u'"';
}

QSqlQuery& Database::prepared(const QString& sql)
{
    if (isBroken())
        connection(); // connects anew, or throws
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it.value();
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    bool reconnected = false;
    // The server may wait for a lock already while preparing.
    for (int attempt = 1; !q.prepare(sql); ++attempt) {
        // Preparing changes nothing: a connection that broke since its last
        // use is replaced, and the statement prepared on the new one.
        if (!reconnected && m_txDepth == 0 && noteBreak(q)) {
            reconnected = true;
            q = QSqlQuery(connection());
            q.setForwardOnly(true);
            continue;
        }
        if (m_txDepth > 0 || attempt >= LockAttempts || !isLockTimeout(q))
            fail(q, sql);
    }
    return m_statements.insert(sql, q).value();
}

void Database::exec(const QString& sql)
{
    QSqlQuery q(connection());
    ++m_statementsRun;
    if (!q.exec(sql))
        fail(q, sql);
}

QSqlQuery& Database::run(const QString& sql, const QVariantList& values)
{
    QSqlQuery* q = &prepared(sql);
    bool again = m_txDepth == 0;
    for (int attempt = 1;; ++attempt) {
        for (int i = 0; i < values.size(); ++i)
            q->bindValue(i, values[i]);
        ++m_statementsRun;
        if (q->exec())
            return *q;
        // A read that found its connection broken runs once on a new one.
        if (again && isRead(sql) && noteBreak(*q)) {
            again = false;
            q = &prepared(sql);
            continue;
        }
        // Outside a transaction a statement that waited too long for a lock
        // is tried again, as a post is; inside one the whole is given up.
        if (m_txDepth > 0 || attempt >= LockAttempts || !isLockTimeout(*q))
            fail(*q, sql);
    }
}

bool Database::isLockTimeout(const QSqlQuery& q) const
{
    const QString code = q.lastError().nativeErrorCode();
    if (isPostgres())
        return code == u"55P03"_s || code == u"40P01"_s; // lock_not_available, deadlock_detected
    // SQLITE_BUSY and SQLITE_LOCKED, with or without their extended codes.
    const int primary = code.toInt() & 0xFF;
    return primary == 5 || primary == 6;
}

void Database::fail(const QSqlQuery& q, const QString& what)
{
    if (isLockTimeout(q))
        m_engine.fail(lockFailedMessage(), DbError::LockFailed);
    // The engine's own words; the driver's ("Unable to fetch row") only when
    // it has none. A full disk is said as such, whatever a later step of the
    // statement made of it.
    const QSqlError error = q.lastError();
    QString text = error.databaseText().trimmed();
    if (isPostgres()) {
        // The server's first line is its message; the lines after it quote
        // the statement ("LINE 1: ...") and the error's code.
        text = text.section(u'\n', 0, 0).trimmed();
        if (text.startsWith(u"ERROR:"_s))
            text = text.mid(6).trimmed();
    }
    if (text.isEmpty())
        text = error.text().trimmed();
    if (!isPostgres() && (error.nativeErrorCode().toInt() & 0xFF) == 13) // SQLITE_FULL
        text = u"database or disk is full"_s;
    if (text.isEmpty())
        text = u"Database error"_s;
    m_engine.fail(text, noteBreak(q) ? DbError::Connect : DbError::General, what);
}

bool Database::tableExists(const QString& table)
{
    const QString sql =
        isPostgres()
            ? u"SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() AND table_name = ?"_s
            : u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"_s;
    QSqlQuery& q = run(sql, {table});
    const bool found = q.next();
    q.finish();
    return found;
}

// One attempt at the write lock: the embedded engine's database lock
// (BEGIN IMMEDIATE, waiting up to the busy timeout), or on the server a
// transaction holding the row. A refused attempt leaves no transaction open.
bool Database::tryLock(const QString& table, qint64 recno)
{
    if (m_refuseLocks > 0) {
        --m_refuseLocks;
        QThread::msleep(10);
        return false;
    }
    if (!isPostgres()) {
        QSqlQuery& begin = prepared(u"BEGIN IMMEDIATE"_s);
        ++m_statementsRun;
        if (begin.exec())
            return true;
        if (isLockTimeout(begin))
            return false;
        fail(begin, u"BEGIN IMMEDIATE"_s);
    }
    QSqlQuery q(connection());
    ++m_statementsRun;
    if (!q.exec(u"BEGIN"_s)) {
        // Nothing was begun: a connection that broke since its last use is
        // replaced once.
        if (m_txDepth > 0 || !noteBreak(q))
            fail(q, u"BEGIN"_s);
        q = QSqlQuery(connection());
        ++m_statementsRun;
        if (!q.exec(u"BEGIN"_s))
            fail(q, u"BEGIN"_s);
    }
    if (tryRowLock(table, recno))
        return true;
    ++m_statementsRun;
    q.exec(u"ROLLBACK"_s);
    return false;
}

bool Database::tryRowLock(const QString& table, qint64 recno)
{
    if (recno <= 0 || !isPostgres())
        return true;
    QSqlQuery& lock = prepared(u"SELECT 1 FROM %1 WHERE \"RECNO_\" = ? FOR UPDATE"_s.arg(quote(table)));
    lock.bindValue(0, recno);
    ++m_statementsRun;
    if (lock.exec()) {
        lock.finish();
        return true;
    }
    if (isLockTimeout(lock))
        return false;
    fail(lock, u"SELECT ... FOR UPDATE"_s);
}

void Database::rollback()
{
    m_txDepth = 0;
    // Rows read ahead inside the transaction may hold what it wrote.
    ++m_writeGeneration;
    if (isBroken())
        return; // the server ended the transaction with the connection
    QSqlQuery q(connection());
    ++m_statementsRun;
    q.exec(u"ROLLBACK"_s);
}

void Database::runLocked(const QString& table, qint64 recno, const std::function<void()>& body,
                         bool repeatable)
{
    if (m_readOnly)
        m_engine.fail(readOnlyMessage());
    ++m_writeGeneration;
    const int pendingError = m_engine.errorCode();
    for (int attempt = 1;; ++attempt) {
        if (!tryLock(table, recno)) {
            if (attempt >= LockAttempts)
                m_engine.fail(lockFailedMessage(), DbError::LockFailed);
            continue;
        }
        ++m_txDepth;
        try {
            body();
            --m_txDepth;
            if (isPostgres()) {
                exec(u"COMMIT"_s); // the server prepares no transaction statements
                return;
            }
            // With a rollback journal the commit waits for readers to finish;
            // the transaction stays whole meanwhile, so only the commit is
            // tried again, within the same attempts.
            QSqlQuery& commit = prepared(u"COMMIT"_s);
            ++m_statementsRun;
            for (; !commit.exec(); ++attempt) {
                if (attempt >= LockAttempts || !isLockTimeout(commit))
                    fail(commit, u"COMMIT"_s);
            }
            return;
        } catch (const DbError& e) {
            rollback();
            if (e.code() != DbError::LockFailed || !repeatable || attempt >= LockAttempts)
                throw;
            // A refused attempt that is made again is no pending error.
            m_engine.setErrorCode(pendingError);
        } catch (...) {
            rollback();
            throw;
        }
    }
}

void Database::lockedStatement(const QString& table, qint64 recno, const std::function<void()>& body)
{
    if (m_txDepth > 0) {
        lockedWrite(table, recno, body);
        return;
    }
    if (m_readOnly)
        m_engine.fail(readOnlyMessage());
    ++m_writeGeneration;
    for (int attempt = 1; m_refuseLocks > 0; ++attempt) {
        --m_refuseLocks;
        QThread::msleep(10);
        if (attempt >= LockAttempts)
            m_engine.fail(lockFailedMessage(), DbError::LockFailed);
    }
    // A lock timeout is tried again by run(), then reported as the refused lock.
    body();
}

void Database::failIfRefused()
{
    if (m_refuseLocks > 0) {
        --m_refuseLocks;
        m_engine.fail(lockFailedMessage(), DbError::LockFailed);
    }
}

std::optional<QVariantList> Database::lockRecord(const QString& table, qint64 recno,
                                                 const QStringList& fields)
{
    if (m_txDepth == 0)
        m_engine.fail(u"%1: a record is locked only inside a transaction"_s.arg(table));
    failIfRefused();
    QStringList columns;
    for (const QString& f : fields)
        columns << quote(f);
    // The embedded engine's transaction holds the database already; the
    // server locks the row, waiting for it as a post waits, and the read
    // after the wait sees what the other writer committed.
    const QString sql = u"SELECT %1 FROM %2 WHERE \"RECNO_\" = ? AND \"DELMARK_\" = 0%3"_s.arg(
        columns.join(u", "_s), quote(table), isPostgres() ? u" FOR UPDATE"_s : QString());
    QSqlQuery& q = run(sql, {recno});
    std::optional<QVariantList> values;
    if (q.next()) {
        values.emplace();
        for (int i = 0; i < fields.size(); ++i)
            values->append(q.value(i));
    }
    q.finish();
    return values;
}

void Database::transaction(const std::function<void()>& body, bool repeatable)
{
    if (m_txDepth > 0)
        body();
    else
        runLocked(QString(), 0, body, repeatable);
}

void Database::lockedWrite(const QString& table, qint64 recno, const std::function<void()>& body)
{
    if (m_txDepth == 0) {
        runLocked(table, recno, body, true);
        return;
    }
    // Inside a transaction: a refused row lock aborts the whole of it. The
    // body's own write takes the row's lock, waiting for it as a lock
    // attempt waits; a lock taken beforehand would only cost a round trip.
    failIfRefused();
    ++m_writeGeneration;
    body();
}
