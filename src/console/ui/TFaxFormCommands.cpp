// The fax list window's commands that open other windows over the list
// (the viewer, printing, the fax information window, the About box, the
// user options) and
// its going to and from the notification area and shutting down.

#include "TFaxForm.h"

#include "BusyCursor.h"
#include "FaxGrid.h"
#include "FaxListModel.h"
#include "Help.h"
#include "ListWork.h"
#include "MessageBoxes.h"
#include "OpenRoutingSlip.h"
#include "OpenViewer.h"
#include "Printers.h"
#include "QtTrayIcon.h"
#include "TAbtForm.h"
#include "TAutoRForm.h"
#include "TEEForm.h"
#include "TInfoForm.h"
#include "TPCfgForm.h"
#include "TPrintForm.h"
#include "TRouteForm.h"
#include "Table.h"
#include "UserConfig.h"
#include "WorkUi.h"

#include <QApplication>

using namespace Qt::StringLiterals;

// ---- the viewer ----------------------------------------------------------------

void TFaxForm::ViewBtnClick()
{
    if (!m_session->list->hasRecord() || m_flags.listBusy)
        return;
    // What the viewer borrows of this window while it is open.
    struct Host : ViewerHost
    {
        TFaxForm& f;
        explicit Host(TFaxForm& form) : f(form) {}
        Table& pages() override { return *f.m_session->pages; }
        QString currentFaxName() override { return f.m_session->list->text(u"FAXNAME"_s); }
        QString listTag() override { return f.m_session->list->tagName(); }
        qint64 listRecno() override { return f.m_session->list->recNo(); }
        void clearSelection() override { f.m_model->clearSelection(); }
        void setListBusy(bool busy) override { f.m_flags.listBusy = busy; }
        void setWaitCursor(bool on) override
        {
            on ? QApplication::setOverrideCursor(Qt::WaitCursor) : QApplication::restoreOverrideCursor();
        }
        void setStatusText(const QString& text) override { f.setStatusText(text); }
        void letMessagesRun() override
        {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        void checkNewFaxes() override { f.checkNewFaxes(false); }
        void moveListTo(qint64 recno) override
        {
            if (f.m_session->list->goTo(recno))
                f.m_model->followList();
        }
        void rereadList() override
        {
            f.m_session->list->refresh();
            f.m_model->reload();
            f.m_grid->viewport()->update();
        }
    } host(*this);

    const ListColours& c = m_session->colours;
    const StatusColours colours{
        ListColours::toColor(c.newBack),        ListColours::toColor(c.newText),
        ListColours::toColor(c.dispatchedBack), ListColours::toColor(c.dispatchedText),
        ListColours::toColor(c.deletedBack),    ListColours::toColor(c.deletedText)};
    const ViewerContext context{*m_session->db,
                                *m_session->pages,
                                m_platform.boxes,
                                m_platform.sound,
                                m_session->settings.firstPageOnly,
                                m_platform.files};
    ViewerPrinting printing;
    if (m_platform.printers && m_platform.programs) {
        // The list follows the fax on display before its print dialog opens.
        printing.print = [this](qint64 recno, int page) {
            if (m_session->list->goTo(recno))
                m_model->followList();
            printFax(page);
        };
        printing.printerSetup = [this] { PrinterSetupClick(); };
    }
    try {
        OpenViewer(host, m_platform.boxes, m_platform.sound).run([&] {
            auto viewer = std::make_unique<TRouteForm>(context, colours, m_session->login, &m_platform.help,
                                                       printing, this);
            viewer->setDispatch([this, &host, form = viewer.get()] {
                const SlipContext slip{*m_session->db,
                                       m_session->settings,
                                       Dispatcher{m_session->login, m_session->fullName},
                                       m_platform.boxes,
                                       m_platform.sound,
                                       m_session->colours,
                                       m_layoutPath,
                                       [&host] { host.rereadList(); }};
                openRoutingSlip(slip, form->session(), form);
            });
            viewer->setInformation(
                [this, form = viewer.get()] { viewerFaxInformation(form->session().faxRecno()); });
            viewer->setDelete([this, form = viewer.get()] { viewerDelete(form->session()); });
            return viewer;
        });
    } catch (const std::exception& e) {
        // The general error report.
        m_platform.boxes.error(QString::fromUtf8(e.what()));
    }
}

// ---- showing, hiding and closing ---------------------------------------------

void TFaxForm::MinimizeBtnClick()
{
    if (QtTrayIcon::available()) {
        hide();
    } else {
        // Without a notification area the window stays reachable on the task bar.
        showMinimized();
    }
}

void TFaxForm::RestoreFromTray()
{
    show();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TFaxForm::ShutDownClick()
{
    m_shuttingDown = true;
    close();
    m_shuttingDown = false;
}

void TFaxForm::AboutClick()
{
    TAbtForm about(this);
    about.exec();
}

// ---- user options -------------------------------------------------------------

void TFaxForm::UserBtnClick()
{
    if (m_flags.listBusy)
        return;
    setStatusText(u"Loading..."_s);
    m_flags.listBusy = true;
    letMessagesRun();
    try {
        // Save and Play change the colours in force and the options held
        // for the run directly; the list takes them below.
        UserConfig config(*m_session->db, m_session->login, m_session->colours, m_session->options,
                          m_platform.boxes, m_platform.sound);
        config.load();
        TPCfgForm form(config, m_platform.colours, m_platform.files, m_platform.help, this);
        setStatusText(QString());
        form.exec();
    } catch (const DbError& e) {
        m_session->engine->setErrorCode(0);
        m_platform.boxes.error(e.message());
    } catch (const std::exception& e) {
        // Any other error ends the command too; the list must not stay busy.
        m_session->engine->setErrorCode(0);
        m_platform.boxes.error(QString::fromUtf8(e.what()));
    }
    {
        BusyCursor cursor;
        cursor.set(true);
        m_flags.listBusy = false;
        setStatusText(QString());
        applyColours();
        m_grid->viewport()->update();
    }
    letMessagesRun();
}

// ---- printing ----------------------------------------------------------------

void TFaxForm::PrintBtnClick()
{
    if (!m_platform.printers || !m_platform.programs || !m_session->list->hasRecord())
        return;
    // Made on first use and kept, with the dispatcher's choices, for the run.
    if (!m_printForm) {
        m_printForm = std::make_unique<TPrintForm>(
            PrintPlatform{m_platform.boxes, m_platform.help, *m_platform.printers, *m_platform.programs},
            m_programDir, this);
    }
    const PrintTarget target{m_session->list->text(u"FAXNAME"_s), m_session->dataPath,
                             m_session->engine->serverId()};
    // The viewer, when it asks, has the list busy already.
    const bool wasBusy = m_flags.listBusy;
    m_flags.listBusy = true;
    m_printForm->execFor(target, int(m_session->list->field(u"PAGES"_s).asInteger()), m_presetPage);
    m_flags.listBusy = wasBusy;
}

// ---- fax information ---------------------------------------------------------

void TFaxForm::InfoBtnClick()
{
    openFaxInformation(false);
}

void TFaxForm::viewerFaxInformation(qint64 recno)
{
    m_session->list->goTo(recno);
    openFaxInformation(true);
}

void TFaxForm::openFaxInformation(bool fromViewer)
{
    ListWork<WorkUi> work(*this);
    // Opened from the viewer, the window stands over the viewer, so that the
    // window manager keeps the list behind both.
    QWidget* over =
        fromViewer && QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
    TInfoForm::execFor(*m_session->list, m_session->colours, fromViewer, m_flags, work, over,
                       [this] { showCurrent(); });
    // The viewer moved the list before the window opened; the grid shows
    // where the list stands now in either case.
    showCurrent();
}

void TFaxForm::printFax(int presetPage)
{
    m_presetPage = presetPage;
    PrintBtnClick();
}

void TFaxForm::PrinterSetupClick()
{
    // The choice changes the printer the next command names; an open print
    // dialog's label stays as it was.
    if (m_platform.printers)
        m_platform.printers->runSetup();
}

// ---- administration --------------------------------------------------------------

void TFaxForm::openAdministration(const std::function<std::unique_ptr<QDialog>()>& make)
{
    if (m_flags.listBusy)
        return;
    m_flags.listBusy = true;
    BusyCursor cursor;
    // Whatever happens, the list is free again, with its cursor and text pane.
    struct Done
    {
        TFaxForm& form;
        BusyCursor& cursor;
        ~Done()
        {
            form.m_flags.listBusy = false;
            cursor.set(false);
            form.setStatusText(QString());
        }
    } done{*this, cursor};
    try {
        setStatusText(u"Loading..."_s);
        cursor.set(true);
        letMessagesRun();
        std::unique_ptr<QDialog> dialog = make();
        cursor.set(false);
        setStatusText(QString());
        dialog->exec();
    } catch (const std::exception& e) {
        // The general error report.
        cursor.set(false);
        m_platform.boxes.error(QString::fromUtf8(e.what()));
    }
}

void TFaxForm::AutoRouteBtnClick()
{
    if (!m_session->settings.autoRoute)
        return;
    openAdministration([this] {
        return std::make_unique<TAutoRForm>(*m_session->db, m_platform.boxes, m_platform.sound,
                                            &m_platform.help, this);
    });
}

void TFaxForm::PersonnelBtnClick()
{
    openAdministration([this] {
        return std::make_unique<TEEForm>(*m_session->db, m_platform.boxes, &m_platform.help, this);
    });
}
