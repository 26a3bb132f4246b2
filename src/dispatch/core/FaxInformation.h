#pragma once

#include "FaxRouteModel.h"
#include "Settings.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <array>
#include <functional>

class ListRefresh;
class Table;
class WorkUi;

// What the information window shows of the fax the list table stands on,
// and its stepping through the list. The fax details are read from the list
// table itself, so the window always shows the list's current fax; the
// copies come from a routing model of its own. Nothing here writes a record.
class FaxInformation : public QObject
{
    Q_OBJECT

public:
    // The navigation buttons, by the number their shared handler is told.
    enum Button
    {
        FirstFax = 1,
        PriorFax,
        NextFax,
        LastFax
    };

    // fromViewer: the viewer asked, and the window does not step through
    // the list.
    FaxInformation(Table& list, const ListColours& colours, bool fromViewer, QObject* parent = nullptr);
    ~FaxInformation() override;

    bool fromViewer() const { return m_fromViewer; }
    FaxRouteModel& copies() { return m_copies; }
    const ListColours& colours() const { return m_colours; }

    struct Details
    {
        QString faxId;
        QString pages;
        QString type;
        QString clientMatter;
        QString sender;
        QString receivedDate;
        QString receivedTime;
        QString notes;
    };
    // Empty texts when the list has no current fax.
    Details details();
    bool hasFax(); // the list's current fax has a fax id

    struct StatusLook
    {
        QString text;
        QColor back; // invalid: the label's own colours
        QColor fore;
    };
    // The status label for a fax state, in the list colours in force.
    static StatusLook statusLook(const QString& status, const ListColours& colours);
    StatusLook status();

    bool isEnabled(Button button) const { return m_enabled[button - 1]; }
    // The shared handler of the four buttons; the list table moves, the
    // copies follow it, and faxChanged() tells the list window.
    void navigate(int button);

Q_SIGNALS:
    // The list table stands on another fax; its grid should show it.
    void faxChanged();

private:
    void setEnabled(Button a, Button b, bool on);

    Table& m_list;
    ListColours m_colours;
    bool m_fromViewer;
    FaxRouteModel m_copies;
    std::array<bool, 4> m_enabled{true, true, true, true};
};

// The list window's Fax Information command around the window: the
// "Loading..." text, the hourglass and the list-busy flag while the window
// is made, and afterwards, also when making or showing it failed, the flag
// back as it was, the text pane empty and the normal cursor. The viewer
// opens the window with the list already busy, and it stays busy.
void runFaxInformation(ListRefresh& flags, WorkUi& ui, const std::function<void()>& create,
                       const std::function<void()>& show);
