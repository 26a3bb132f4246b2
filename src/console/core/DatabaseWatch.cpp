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
        QSqlDriver* driver = m_db.connection().driver();
        if (!driver || !driver->subscribeToNotification(ChangeNotice::channel()))
            return false;
        m_driver = driver;
        connect(driver, &QSqlDriver::notification, this,
                [this](const QString& name, QSqlDriver::NotificationSource source, const QVariant&) {
                    notified(name, int(source));
                });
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
    if (m_driver) {
        disconnect(m_driver, &QSqlDriver::notification, this, nullptr);
        if (m_driver->isOpen())
            m_driver->unsubscribeFromNotification(ChangeNotice::channel());
    }
    m_driver = nullptr;
    m_watching = false;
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
    if (version == m_version)
        return;
    m_version = version;
    Q_EMIT changed();
}

void DatabaseWatch::check()
{
    // A dropped server connection says nothing until it is used.
    if (m_driver && m_driver->isOpen()) {
        QSqlQuery q(m_driver->createResult());
        if (q.exec(u"SELECT 1"_s) && q.next())
            return;
    }
    fail();
}

void DatabaseWatch::fail()
{
    stop();
    m_lost = true;
    Q_EMIT lost();
}
