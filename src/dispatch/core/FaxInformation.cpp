/*
 * Backs a window that shows one fax of the list, its status colours and its copies, and steps
 * through the list. It works on the caller's own list table, so a step here moves the list as
 * well, and navigate() then brings the copies to the same fax before it signals the change.
 * runFaxInformation() wraps the creation and showing of such a window in busy signs and the
 * listBusy flag.
 */
#include "FaxInformation.h"

#include "ListRefresh.h"
#include "Table.h"
#include "WorkUi.h"

using namespace Qt::StringLiterals;

FaxInformation::FaxInformation(Table& list, const ListColours& colours, bool fromViewer, QObject* parent)
    : QObject(parent), m_list(list), m_colours(colours), m_fromViewer(fromViewer), m_copies(list.database())
{
    m_copies.setColours(colours);
    m_copies.showFax(hasFax() ? m_list.field(u"FAXID"_s).asInteger() : 0);
}

FaxInformation::~FaxInformation() = default;

bool FaxInformation::hasFax()
{
    // An empty list or an id of zero or less counts as no fax, and the copies are then asked for
    // fax 0.
    return m_list.hasRecord() && m_list.field(u"FAXID"_s).asInteger() > 0;
}

FaxInformation::Details FaxInformation::details()
{
    if (!m_list.hasRecord())
        return {};
    return Details{m_list.text(u"FAXID"_s),   m_list.text(u"PAGES"_s),  m_list.text(u"TYPE"_s),
                   m_list.text(u"CLIMAT"_s),  m_list.text(u"SENDER"_s), m_list.text(u"RECDATE"_s),
                   m_list.text(u"RECTIME"_s), m_list.text(u"NOTES"_s)};
}

FaxInformation::StatusLook FaxInformation::statusLook(const QString& status, const ListColours& c)
{
    if (status == u"A"_s)
        return {u"New"_s, ListColours::toColor(c.newBack), ListColours::toColor(c.newText)};
    if (status == u"B"_s)
        return {u"Dispatched"_s, ListColours::toColor(c.dispatchedBack),
                ListColours::toColor(c.dispatchedText)};
    if (status == u"C"_s)
        return {u"Deleted"_s, ListColours::toColor(c.deletedBack), ListColours::toColor(c.deletedText)};
    // A purged fax, where the list shows one, is named so in the label's
    // own colours; any other state shows nothing.
    if (status == u"D"_s)
        return {u"Purged"_s, {}, {}};
    return {};
}

FaxInformation::StatusLook FaxInformation::status()
{
    return hasFax() ? statusLook(m_list.text(u"STATUS"_s), m_colours) : StatusLook{};
}

void FaxInformation::setEnabled(Button a, Button b, bool on)
{
    // A button's value less one is its place in m_enabled.
    m_enabled[a - 1] = on;
    m_enabled[b - 1] = on;
}

void FaxInformation::navigate(int button)
{
    if (button < FirstFax || button > LastFax)
        return;
    // The list window's grid waits while the list table moves, also when a
    // move fails.
    {
        // The destructor restores the controls on a normal end and on an exception. The block
        // closes before faxChanged() is emitted, so receivers find the grid live again.
        struct Paused
        {
            Table& list;
            explicit Paused(Table& t) : list(t) { list.disableControls(); }
            ~Paused() { list.enableControls(); }
        } paused(m_list);
        switch (button) {
        case FirstFax:
            setEnabled(NextFax, LastFax, true);
            m_list.first();
            setEnabled(FirstFax, PriorFax, false);
            break;
        case PriorFax:
            setEnabled(NextFax, LastFax, true);
            // The backward buttons go off only when no earlier record is found. Stepping from the
            // second fax to the first leaves them on; one more press turns them off.
            if (!m_list.prior())
                setEnabled(FirstFax, PriorFax, false);
            break;
        case NextFax:
            setEnabled(FirstFax, PriorFax, true);
            // A step past the last fax leaves the table on no record; the
            // window (and the list after it) stays on the last fax.
            if (!m_list.next()) {
                m_list.last();
                setEnabled(NextFax, LastFax, false);
            }
            break;
        case LastFax:
            setEnabled(FirstFax, PriorFax, true);
            m_list.last();
            setEnabled(NextFax, LastFax, false);
            break;
        }
        m_copies.showFax(hasFax() ? m_list.field(u"FAXID"_s).asInteger() : 0);
    }
    Q_EMIT faxChanged();
}

void runFaxInformation(ListRefresh& flags, WorkUi& ui, const std::function<void()>& create,
                       const std::function<void()>& show)
{
    // The former value is put back rather than false, so a call made while the list was already
    // busy does not release it early.
    const bool wasBusy = flags.listBusy;
    ui.setStatusText(u"Loading..."_s);
    ui.setBusyCursor(true);
    ui.processMessages();
    flags.listBusy = true;
    const auto finish = [&] {
        flags.listBusy = wasBusy;
        ui.setStatusText(QString());
        ui.setBusyCursor(false);
    };
    try {
        create();
        // Loading is over once the window exists, so the cursor and text are cleared before
        // show(), while listBusy holds until show() returns.
        ui.setBusyCursor(false);
        ui.setStatusText(QString());
        show();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}
