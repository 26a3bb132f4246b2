// The fax list window's commands of the end of a fax's life: marking the
// selected or highlighted faxes deleted, the viewer's Delete handed over to
// the list, and the purge of the faxes marked deleted. The work is done by
// MarkDeleted and Purge; this file gives them the window.

#include "TFaxForm.h"

#include "ConsoleIcons.h"
#include "FaxGrid.h"
#include "FaxListModel.h"
#include "ListWork.h"
#include "MarkDeleted.h"
#include "MessageBoxes.h"
#include "Purge.h"
#include "TPrgForm.h"
#include "Table.h"
#include "ViewerSession.h"

#include <QAction>

#include <algorithm>

using namespace Qt::StringLiterals;
using Button = ConsoleIcons::Button;

void TFaxForm::DeleteBtnClick()
{
    // Another window has the list (the viewer hands its fax over itself).
    if (m_flags.listBusy || !m_session->list->hasRecord())
        return;

    class ListUi : public ListWork<MarkListUi>
    {
    public:
        using ListWork::ListWork;
        void clearSelection() override
        {
            m_form.m_model->clearSelection();
            m_form.m_grid->viewport()->update();
        }
        void checkNewFaxes() override
        {
            m_form.checkNewFaxes(false);
            m_form.m_model->reload();
            m_form.m_grid->viewport()->update();
        }
    } ui(*this);

    // The grid keeps the highlighted row among the selected ones; only a
    // selection beyond it (Ctrl or Shift) is a selection to mark. Its order
    // is that of the records, as the grid's list of selected rows keeps it.
    const qint64 current = m_session->list->recNo();
    QList<qint64> selection = m_model->selectedRecords().values();
    if (selection == QList<qint64>{current})
        selection.clear();
    std::sort(selection.begin(), selection.end());

    MarkDeleted marking(*m_session->list, m_flags, Dispatcher{m_session->login, m_session->fullName},
                        m_platform.boxes, m_platform.sound, ui);
    try {
        if (marking.fromList(selection) > 0)
            m_model->showFirst();
    } catch (const std::exception& e) {
        // The general error report; marking has freed the list already.
        m_model->showFirst();
        m_platform.boxes.error(QString::fromUtf8(e.what()));
    }
}

void TFaxForm::viewerDelete(ViewerSession& viewer)
{
    Table* faxes = viewer.faxCursor();
    if (!faxes || !faxes->hasRecord())
        return;

    class ListUi : public ListWork<MarkListUi>
    {
    public:
        using ListWork::ListWork;
        void clearSelection() override { m_form.m_model->clearSelection(); }
        void checkNewFaxes() override { m_form.checkNewFaxes(false); }
    } ui(*this);

    class ViewerUi : public MarkViewerUi
    {
    public:
        explicit ViewerUi(ViewerSession& session) : m_session(session) {}
        void setStatusLine(const QString& text) override { m_session.setStatusText(text); }
        void processMessages() override { letMessagesRun(); }
        void setPageCaption(const QString& text) override { m_session.setCaption(text); }
        void clearAfterDispatch() override { ViewerSession::setAfterDispatch(false); }
        void showFirstPage() override { m_session.loadFirstPageOfFax(); }

    private:
        ViewerSession& m_session;
    } viewerUi(viewer);

    // Marking frees the list when it ends, but the viewer still has it
    // until it closes: the refresh stays away meanwhile.
    const bool wasBusy = m_flags.listBusy;
    MarkDeleted marking(*m_session->list, m_flags, Dispatcher{m_session->login, m_session->fullName},
                        m_platform.boxes, m_platform.sound, ui);
    try {
        marking.fromViewer(*faxes, viewerUi);
    } catch (const std::exception& e) {
        m_platform.boxes.error(QString::fromUtf8(e.what()));
    }
    m_flags.listBusy = wasBusy;
    m_model->showFirst();
}

void TFaxForm::PurgeBtnClick()
{
    class ListUi : public ListWork<PurgeUi>
    {
    public:
        using ListWork::ListWork;
        void setPurgeFull(bool full) override
        {
            m_form.m_actions.value(u"PurgeBtn"_s)
                ->setIcon(ConsoleIcons::themedButton(full ? Button::PurgeFull : Button::PurgeEmpty));
        }
    } ui(*this);

    // The purge's own table objects live for this run only, and go with it,
    // in a window of their own that is never shown.
    TPrgForm prgForm(this);
    Purge purge(*m_session->db, *m_session->list, *m_session->pages, m_flags, m_platform.boxes,
                m_platform.sound, ui);
    purge.setTableOwner(&prgForm);
    Purge::Result result = Purge::Result::Skipped;
    try {
        result = purge.run();
    } catch (const std::exception& e) {
        // An error inside the purge ends it; what was done stays, and the
        // next purge finishes the fax it broke off.
        m_session->engine->setErrorCode(0);
        m_model->showFirst();
        m_platform.boxes.error(QString::fromUtf8(e.what()));
        return;
    }
    if (result != Purge::Result::Skipped)
        m_model->showFirst();
}
