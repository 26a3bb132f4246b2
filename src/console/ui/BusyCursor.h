#pragma once

#include <QCoreApplication>
#include <QGuiApplication>

// The hourglass of a long command, set and restored once whatever the
// command asks; restored when the command ends, also by an error.
class BusyCursor
{
public:
    BusyCursor() = default;
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
    ~BusyCursor() { set(false); }

    void set(bool busy)
    {
        if (busy && !m_on)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else if (!busy && m_on)
            QGuiApplication::restoreOverrideCursor();
        m_on = busy;
    }

private:
    bool m_on = false;
};

// Lets the window paint what a long command shows, without taking input.
inline void letMessagesRun()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
