#pragma once

#include <QFile>
#include <QString>

// The refresh tick's decisions and the list window's run-wide flags. The
// stop-signal file in the fax path closes the program on any tick, also
// while a dialog has the list busy; otherwise a tick refreshes unless the
// list is busy or a refresh (or the purge) already runs.
class ListRefresh
{
public:
    enum class Action { Close, Skip, Refresh };

    static QString stopFileName() { return QStringLiteral("DORVEX.OUT"); }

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

    bool listBusy = false;
    bool timerGuard = false;
    bool closeWithoutAsking = false;
};
