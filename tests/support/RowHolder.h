#pragma once

#include "TestDb.h"

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

// Another workstation in the middle of its write: holds the write lock of
// one record (its row on the server, the whole database on the embedded
// engine) from a connection of its own, on a thread of its own, for a set
// time, then lets it go. The code under test meanwhile runs on the test's
// thread and meets the lock for real.
class RowHolder
{
public:
    RowHolder(const TestDb& t, QString table, qint64 recno, int holdMs);
    ~RowHolder();
    RowHolder(const RowHolder&) = delete;
    RowHolder& operator=(const RowHolder&) = delete;

    // Starts holding; returns once the lock is held, false (with a warning)
    // when it could not be taken.
    bool start();
    // Waits until the lock has been let go.
    void join();

private:
    void run();

    const TestDb& m_t;
    QString m_table;
    qint64 m_recno;
    int m_holdMs;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_answered = false;
    bool m_held = false;
};
