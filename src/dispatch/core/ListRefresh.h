#pragma once

#include <QFile>
#include <QString>

#include <functional>

// The refresh tick's decisions and the list window's run-wide flags. The
// stop-signal file in the fax path closes the program on any tick, also
// while a dialog has the list busy; otherwise a tick refreshes unless the
// list is busy or a refresh (or the purge) already runs. The window learns
// when the last of the two flags is cleared, so that a refresh held back by
// them runs then rather than being asked for again and again.
class ListRefresh
{
public:
    enum class Action { Close, Skip, Refresh };

    // One of the flags that hold a refresh back: a bool to whoever sets or
    // reads it, which tells its owner when it is let go of.
    class Flag
    {
    public:
        explicit Flag(ListRefresh* owner) : m_owner(owner) {}
        Flag(const Flag&) = delete;
        Flag& operator=(const Flag&) = delete;

        Flag& operator=(bool on)
        {
            const bool released = m_on && !on;
            m_on = on;
            if (released)
                m_owner->released();
            return *this;
        }
        operator bool() const { return m_on; }

    private:
        friend class ListRefresh;
        ListRefresh* m_owner;
        bool m_on = false;
    };

    static QString stopFileName() { return QStringLiteral("DORVEX.OUT"); }

    ListRefresh() = default;
    // Copies the flags' values; the step run when they are freed stays
    // each object's own.
    ListRefresh(const ListRefresh& other) { *this = other; }
    ListRefresh& operator=(const ListRefresh& other)
    {
        listBusy.m_on = other.listBusy.m_on;
        timerGuard.m_on = other.timerGuard.m_on;
        closeWithoutAsking = other.closeWithoutAsking;
        return *this;
    }

    // faxPath ends with a separator (or is empty).
    Action tick(const QString& faxPath)
    {
        if (!faxPath.isEmpty() && QFile::exists(faxPath + stopFileName())) {
            closeWithoutAsking = true;
            return Action::Close;
        }
        if (listBusy || timerGuard)
            return Action::Skip;
        timerGuard = true;
        return Action::Refresh;
    }
    void refreshed() { timerGuard = false; }

    bool isFree() const { return !listBusy && !timerGuard; }
    // Runs when a flag is cleared and neither is held any more. It runs
    // inside whatever cleared the flag, so it should only queue its work.
    void setOnFree(std::function<void()> step) { m_onFree = std::move(step); }

    Flag listBusy{this};
    Flag timerGuard{this};
    bool closeWithoutAsking = false;

private:
    void released()
    {
        if (isFree() && m_onFree)
            m_onFree();
    }

    std::function<void()> m_onFree;
};
