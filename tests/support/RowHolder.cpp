/*
 * Holds a record lock on a second thread for a set time. start() launches run() and blocks until
 * it reports whether the lock was taken; run() then sleeps and rolls back, while the caller works
 * against the lock. The TestDb must outlive the holder, which keeps only a reference.
 */
#include "RowHolder.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

std::atomic<int> holderCounter{0};

} // namespace

RowHolder::RowHolder(const TestDb& t, QString table, qint64 recno, int holdMs)
    : m_t(t), m_table(std::move(table)), m_recno(recno), m_holdMs(holdMs)
{
}

// Destroying a std::thread that is still joinable would terminate the program.
RowHolder::~RowHolder()
{
    join();
}

bool RowHolder::start()
{
    m_thread = std::thread([this] { run(); });
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_answered; });
    return m_held;
}

void RowHolder::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void RowHolder::run()
{
    const QString name = u"rowholder-%1"_s.arg(holderCounter.fetch_add(1));
    {
        // A connection belongs to the thread that made it.
        QSqlDatabase raw = m_t.rawConnection(name);
        QSqlQuery q(raw);
        const bool held = TestDb::holdRecordLock(q, m_table, m_recno);
        if (!held)
            qWarning("the lock could not be taken: %s", qPrintable(q.lastError().text()));
        {
            std::lock_guard lock(m_mutex);
            m_answered = true;
            m_held = held;
        }
        m_changed.notify_all();
        if (held) {
            QThread::msleep(ulong(m_holdMs));
            QSqlQuery(raw).exec(u"ROLLBACK"_s);
        }
        raw.close();
    }
    // Done outside the block, because Qt wants no connection or query object left when the name is
    // removed.
    QSqlDatabase::removeDatabase(name);
}
