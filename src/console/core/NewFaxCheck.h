#pragma once

#include "Settings.h"
#include "TrayIndicator.h"

#include <QString>

class Sound;
class Table;

// What the list window shows after a new-fax check.
struct NewFaxStatus
{
    int count = 0;
    QString paneText;        // "None" or "<n> New"
    bool paneEnabled = false;
    TrayIndicator::State tray = TrayIndicator::State::Static;
    QString hint;
    bool purgeFull = false; // a marked-deleted fax exists
    bool notified = false;
};

// Counts the new faxes: the run of status "A" records from the top of the
// count table (RTDISP), read directly so other workstations' changes show at
// once; a record with the deletion mark ends the run. Notifies when asked
// and the count grew since the previous check.
class NewFaxCheck
{
public:
    NewFaxCheck(Table& countTable, Sound& sound);

    NewFaxStatus run(bool notify, const UserOptions& options);
    int previousCount() const { return m_previous; }

    static QString idleHint() { return QStringLiteral("Dorvex Dispatch Module"); }

private:
    void notifyUser(const UserOptions& options);

    Table& m_count;
    Sound& m_sound;
    int m_previous = 0;
};
