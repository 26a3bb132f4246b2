/*
 * Runs one viewer session from start to end, reaching the list through ViewerHost and the viewer
 * through ViewerWindow. The list is marked busy before the window is created and released as the
 * last host call on each return and on a failed creation.
 */
#include "OpenViewer.h"

#include "DbError.h"
#include "MessageBoxes.h"
#include "PageName.h"
#include "RotationRecorder.h"
#include "Sound.h"
#include "ViewerSession.h"

using namespace Qt::StringLiterals;

OpenViewer::Outcome OpenViewer::run(const WindowFactory& createWindow)
{
    // Looked up before the wait cursor and status text are set, so this exit has neither to
    // restore.
    if (!RotationRecorder::seekPage(m_host.pages(), PageName::forPage(m_host.currentFaxName(), 1))) {
        m_sound.defaultBeep();
        m_boxes.information(ViewerSession::notAvailableText());
        m_host.setListBusy(false);
        return Outcome::NotAvailable;
    }

    m_host.clearSelection();
    m_host.setListBusy(true);
    m_host.setWaitCursor(true);
    m_host.setStatusText(u"Loading..."_s);
    m_host.letMessagesRun();

    std::unique_ptr<ViewerWindow> window;
    try {
        window = createWindow();
        // A factory that returns null joins the path of one that throws, so the handler below
        // cleans up for both.
        if (!window)
            throw DbError(ViewerSession::initializeErrorText());
    } catch (...) {
        m_boxes.error(ViewerSession::initializeErrorText());
        m_host.setWaitCursor(false);
        m_host.setStatusText(QString());
        m_host.setListBusy(false);
        throw;
    }

    bool loaded = false;
    try {
        loaded = window->load(m_host.listTag(), m_host.listRecno());
    } catch (const DbError&) {
        loaded = false;
    }
    if (!loaded) {
        m_boxes.error(ViewerSession::loadErrorText());
        window.reset();
        m_host.checkNewFaxes();
        m_host.setWaitCursor(false);
        m_host.setStatusText(QString());
        m_host.setListBusy(false);
        return Outcome::LoadFailed;
    }

    window->runModal();

    // The record number must be read while the window still exists; zero or less leaves the list
    // where it is.
    const qint64 shown = window->faxRecno();
    if (shown > 0)
        m_host.moveListTo(shown);
    window->closeFaxCursor();
    window.reset();
    m_host.checkNewFaxes();
    m_host.rereadList();
    m_host.setWaitCursor(false);
    m_host.setStatusText(QString());
    m_host.setListBusy(false);
    return Outcome::Shown;
}
