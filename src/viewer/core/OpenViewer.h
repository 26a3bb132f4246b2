#pragma once

#include <QString>

#include <functional>
#include <memory>

class MessageBoxes;
class Sound;
class Table;

// What opening the viewer needs of the list window.
class ViewerHost
{
public:
    virtual ~ViewerHost() = default;

    virtual Table& pages() = 0;              // the shared page cursor
    virtual QString currentFaxName() = 0;    // FAXNAME of the list's current fax
    virtual QString listTag() = 0;           // the list's sort order
    virtual qint64 listRecno() = 0;          // the list's current record
    virtual void clearSelection() = 0;       // the list's multiple selection
    virtual void setListBusy(bool busy) = 0; // the refresh does nothing while set
    virtual void setWaitCursor(bool on) = 0;
    virtual void setStatusText(const QString& text) = 0; // the status bar's text pane
    virtual void letMessagesRun() = 0;
    virtual void checkNewFaxes() = 0;          // notify off
    virtual void moveListTo(qint64 recno) = 0; // and show it
    virtual void rereadList() = 0;             // re-read the current records and repaint
};

// The viewer window as opening sees it.
class ViewerWindow
{
public:
    virtual ~ViewerWindow() = default;

    // Maximizes, opens the fax cursor in the list's order on the list's
    // fax and shows its first page fitted. False or DbError: it failed.
    virtual bool load(const QString& listTag, qint64 listRecno) = 0;
    virtual void runModal() = 0; // until the viewer closes
    virtual qint64 faxRecno() = 0;
    virtual void closeFaxCursor() = 0;
};

// Opening the viewer from the list on its current fax: the first page is
// looked for, the list is held busy, the window is created, loaded and run
// modally, and afterwards the list follows the fax last shown. Every way out
// clears the list-busy flag, the status text and the hourglass.
class OpenViewer
{
public:
    using WindowFactory = std::function<std::unique_ptr<ViewerWindow>()>;

    enum class Outcome
    {
        Shown,
        NotAvailable, // no first page record
        LoadFailed,   // "Viewer Load Error. Restart Dorvex."
    };

    OpenViewer(ViewerHost& host, MessageBoxes& boxes, Sound& sound)
        : m_host(host), m_boxes(boxes), m_sound(sound)
    {
    }

    // A failure to create the window is shown and thrown on to the
    // program's general error report.
    Outcome run(const WindowFactory& createWindow);

private:
    ViewerHost& m_host;
    MessageBoxes& m_boxes;
    Sound& m_sound;
};
