#include "Database.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

QAtomicInt connectionCounter;

bool isSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

// "host", "host:port", "[v6addr]:port", or a libpq connection string.
void applyServerAddress(QSqlDatabase& db, const QString& address)
{
    QString options = u"connect_timeout=5"_s;
    if (address.contains(u'=')) {
        options += u' ' + address;
    } else {
        QString host = address;
        int port = -1;
        const int colon = address.lastIndexOf(u':');
        const bool bracketed = address.startsWith(u'[');
        if (colon > 0 && (bracketed ? address.at(colon - 1) == u']' : address.count(u':') == 1)) {
            bool ok = false;
            port = address.mid(colon + 1).toInt(&ok);
            if (!ok)
                port = -1;
            host = address.left(colon);
        }
        if (bracketed && host.endsWith(u']'))
            host = host.mid(1, host.size() - 2);
        db.setHostName(host);
        if (port > 0)
            db.setPort(port);
    }
    db.setConnectOptions(options);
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
    return QSqlDatabase::contains(m_connectionName) && QSqlDatabase::database(m_connectionName, false).isOpen();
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
    if (isOpen())
        return;
    if (!m_engine.isStarted())
        m_engine.start();

    if (isPostgres()) {
        const QString name = serverDatabaseName();
        if (name.isEmpty())
            m_engine.fail(u"Could not connect to server: "_s + m_engine.serverId(), DbError::Connect);
        if (create) {
            // Connect to the server's maintenance database to create ours.
            const QString admin = m_connectionName + u"-admin"_s;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, admin);
                applyServerAddress(db, m_engine.serverId());
                db.setDatabaseName(u"postgres"_s);
                if (!db.open()) {
                    const QString text = db.lastError().text();
                    db = QSqlDatabase();
                    QSqlDatabase::removeDatabase(admin);
                    m_engine.fail(u"Could not connect to server: "_s + m_engine.serverId() + u"\n"_s + text,
                                  DbError::Connect);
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
        applyServerAddress(db, m_engine.serverId());
        db.setDatabaseName(name);
        if (!db.open()) {
            const QString text = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            m_engine.fail(u"Could not connect to server: "_s + m_engine.serverId() + u"\n"_s + text,
                          DbError::Connect);
        }
        exec(u"SET client_min_messages = warning"_s);
        // Each lock attempt waits this long; set once for the session so a
        // post costs no extra round trip.
        exec(u"SET lock_timeout = '%1ms'"_s.arg(LockWaitMs));
        // Table objects bind their row limits, and the server would plan a
        // statement with a bound limit anew for each run, which costs more
        // than the move itself. The generic plans are the index walks the
        // statements are written for.
        exec(u"SET plan_cache_mode = force_generic_plan"_s);
        return;
    }

    const QString file = databaseFile();
    if (!create && !QFileInfo(file).isFile())
        m_engine.fail(u"Cannot open database file: "_s + QDir::toNativeSeparators(file), DbError::NoTable);
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
    db.setDatabaseName(file);
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(LockWaitMs));
    if (!db.open()) {
        const QString text = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        m_engine.fail(u"Cannot open database file: "_s + QDir::toNativeSeparators(file) + u"\n"_s + text);
    }
    // WAL lets readers go on while another workstation writes; NORMAL
    // synchronisation is durable against crashes of the program.
    exec(u"PRAGMA journal_mode = WAL"_s);
    exec(u"PRAGMA synchronous = NORMAL"_s);
}

void Database::close()
{
    m_statements.clear();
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
    if (!m_connection.isOpen()) {
        if (!isOpen())
            open();
        m_connection = QSqlDatabase::database(m_connectionName, false);
    }
    return m_connection;
}

QString Database::quote(const QString& identifier) const
{
    QString q = identifier;
    q.replace(u'"', u"\"\""_s);
    return u'"' + q + u'"';
}

QSqlQuery& Database::prepared(const QString& sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it.value();
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(q, sql);
    return m_statements.insert(sql, q).value();
}

void Database::exec(const QString& sql)
{
    ++m_statementsRun;
    QSqlQuery q(connection());
    if (!q.exec(sql))
        fail(q, sql);
}

QSqlQuery& Database::run(const QString& sql, const QVariantList& values)
{
    QSqlQuery& q = prepared(sql);
    ++m_statementsRun;
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        fail(q, sql);
    return q;
}

void Database::fail(const QSqlQuery& q, const QString& what)
{
    QString text = q.lastError().text();
    if (text.trimmed().isEmpty())
        text = u"Database error"_s;
    m_engine.fail(text + u"\n"_s + what);
}

bool Database::tableExists(const QString& table)
{
    const QString sql = isPostgres()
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
        const QString native = begin.lastError().nativeErrorCode();
        if (native == u"5"_s || native == u"6"_s)
            return false;
        fail(begin, u"BEGIN IMMEDIATE"_s);
    }
    QSqlQuery q(connection());
    ++m_statementsRun;
    if (!q.exec(u"BEGIN"_s))
        fail(q, u"BEGIN"_s);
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
    const QString state = lock.lastError().nativeErrorCode();
    if (state == u"55P03"_s || state == u"40P01"_s)
        return false;
    fail(lock, u"SELECT ... FOR UPDATE"_s);
}

void Database::lockOrFail(const QString& table, qint64 recno)
{
    bool locked = false;
    for (int attempt = 0; attempt < LockAttempts && !locked; ++attempt)
        locked = tryLock(table, recno);
    if (!locked)
        m_engine.fail(lockFailedMessage(), DbError::LockFailed);
}

void Database::runLocked(const QString& table, qint64 recno, const std::function<void()>& body)
{
    ++m_writeGeneration;
    lockOrFail(table, recno);
    ++m_txDepth;
    try {
        body();
        --m_txDepth;
        if (isPostgres()) {
            exec(u"COMMIT"_s); // the server prepares no transaction statements
        } else {
            QSqlQuery& commit = prepared(u"COMMIT"_s);
            ++m_statementsRun;
            if (!commit.exec())
                fail(commit, u"COMMIT"_s);
        }
    } catch (...) {
        m_txDepth = 0;
        QSqlQuery q(connection());
        ++m_statementsRun;
        q.exec(u"ROLLBACK"_s);
        throw;
    }
}

void Database::transaction(const std::function<void()>& body)
{
    if (m_txDepth > 0)
        body();
    else
        runLocked(QString(), 0, body);
}

void Database::lockedWrite(const QString& table, qint64 recno, const std::function<void()>& body)
{
    if (m_txDepth == 0) {
        runLocked(table, recno, body);
        return;
    }
    // Inside a transaction: a refused row lock aborts the whole of it.
    if (m_refuseLocks > 0) {
        --m_refuseLocks;
        m_engine.fail(lockFailedMessage(), DbError::LockFailed);
    }
    if (!tryRowLock(table, recno))
        m_engine.fail(lockFailedMessage(), DbError::LockFailed);
    ++m_writeGeneration;
    body();
}
