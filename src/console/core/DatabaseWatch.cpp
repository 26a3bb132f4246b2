/*
 * Reports commits by other connections as changed(), from driver notifications on PostgreSQL and
 * from a polled version number otherwise. One timer serves both: it runs check() to test the
 * server connection and listen again after a break, or poll() to compare the version with the last
 * one seen. start() has to succeed before notices are passed on, and stop() ends both ways of
 * watching.
 */
#include "DatabaseWatch.h"

#include "ChangeNotice.h"
#include "Database.h"
#include "DbError.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QTimer>

using namespace Qt::StringLiterals;

DatabaseWatch::DatabaseWatch(Database& db, QObject* parent) : QObject(parent), m_db(db)
{
    m_timer = new QTimer(this);
    m_timer->setObjectName(u"DatabaseWatchTimer"_s);
    connect(m_timer, &QTimer::timeout, this, [this] { m_db.isPostgres() ? check() : poll(); });
}

DatabaseWatch::~DatabaseWatch()
{
    stop();
}

bool DatabaseWatch::start()
{
    if (m_watching)
        return true;
    m_lost = false;
    if (m_db.isPostgres()) {
        // A server database made before the change notice has no trigger:
        // listening costs nothing there, and the timer does the work.
        if (!listen())
            return false;
        m_timer->start(CheckMs);
    } else {
        if (!readVersion(m_version))
            return false;
        m_timer->start(PollMs);
    }
    m_watching = true;
    return true;
}

void DatabaseWatch::stop()
{
    m_timer->stop();
    unlisten();
    m_watching = false;
}

bool DatabaseWatch::listen()
{
    // A driver listened on before is let go first, so that one commit is not signalled twice.
    unlisten();
    try {
        QSqlDriver* driver = m_db.connection().driver();
        if (!driver || !driver->subscribeToNotification(ChangeNotice::channel()))
            return false;
        m_driver = driver;
        connect(driver, &QSqlDriver::notification, this,
                [this](const QString& name, QSqlDriver::NotificationSource source, const QVariant&) {
                    notified(name, int(source));
                });
        return true;
    } catch (const DbError&) {
        // The return value reports the failure, so the engine's error code does not keep it.
        m_db.engine().setErrorCode(0);
        return false;
    }
}

void DatabaseWatch::unlisten()
{
    // The pointer is null once the driver has been destroyed; a closed driver is disconnected but
    // not unsubscribed.
    if (m_driver) {
        disconnect(m_driver, &QSqlDriver::notification, this, nullptr);
        if (m_driver->isOpen())
            m_driver->unsubscribeFromNotification(ChangeNotice::channel());
    }
    m_driver = nullptr;
}

void DatabaseWatch::notified(const QString& name, int source)
{
    // The window's own commits are shown by the commands that made them.
    if (m_watching && name == ChangeNotice::channel() && source != int(QSqlDriver::SelfSource))
        Q_EMIT changed();
}

bool DatabaseWatch::readVersion(qint64& version)
{
    try {
        QSqlQuery& q = m_db.prepared(u"PRAGMA data_version"_s);
        if (!q.exec() || !q.next())
            return false;
        version = q.value(0).toLongLong();
        // Ends the read, so the statement does not stay active between polls.
        q.finish();
        return true;
    } catch (const DbError&) {
        m_db.engine().setErrorCode(0);
        return false;
    }
}

void DatabaseWatch::poll()
{
    qint64 version = 0;
    if (!readVersion(version)) {
        fail();
        return;
    }
    // The first value comes from start(), so only commits after it count: 7 then 7 is silent, 7
    // then 8 signals once.
    if (version == m_version)
        return;
    m_version = version;
    Q_EMIT changed();
}

void DatabaseWatch::check()
{
    if (!m_lost) {
        // A dropped server connection says nothing until it is used. The
        // driver is gone when the database has let the connection go.
        if (m_driver && m_driver->isOpen()) {
            QSqlQuery q(m_driver->createResult());
            if (q.exec(u"SELECT 1"_s) && q.next())
                return;
            // Not answering, whatever the driver thinks of it.
            if (m_driver && m_driver->isOpen())
                m_db.dropConnection();
        }
        // When listening works again at once, restored() is sent without a lost() before it, as
        // notices may have been missed all the same.
        if (listen()) {
            Q_EMIT restored();
            return;
        }
        m_lost = true;
        Q_EMIT lost();
        return;
    }
    if (listen()) {
        m_lost = false;
        Q_EMIT restored();
    }
}

void DatabaseWatch::fail()
{
    stop();
    // stop() leaves this flag alone, so isLost() stays true until the next start().
    m_lost = true;
    Q_EMIT lost();
}
