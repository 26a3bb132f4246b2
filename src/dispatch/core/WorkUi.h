#pragma once

#include <QString>

// The person running the program, fixed at start: login name (upper case, at
// most 25 characters) and full name. Every record this subsystem writes
// names him.
struct Dispatcher
{
    QString login;
    QString fullName;
};

// What a long command asks of the window it runs in: its progress text
// (the routing slip's status panel, the list window's status-bar pane or the
// viewer's status line), the hourglass cursor, and a chance for pending
// window messages to run so that the text appears. Tests record these and
// may act between steps, as another workstation would.
class WorkUi
{
public:
    virtual ~WorkUi() = default;

    virtual void setStatusText(const QString& text) = 0;
    virtual void setBusyCursor(bool busy) = 0;
    virtual void processMessages() = 0;
};
