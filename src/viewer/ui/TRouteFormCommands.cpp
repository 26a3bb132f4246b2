// The viewer window's commands, as its tool bar, menu and keys run them:
// each hands its work to the viewer's session or to the window that asks for
// it (the routing slip, the fax information, the list's deletion).

#include "TRouteForm.h"

#include "MessageBoxes.h"
#include "TImgForm.h"
#include "TPMultiImage.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QToolBar>

using namespace Qt::StringLiterals;

void TRouteForm::PrintBtnClick()
{
    if (!m_printing.print || m_session.busy() || !m_session.savePendingAnnotations())
        return;
    m_session.setBusy(true);
    m_panel2->setEnabled(false);
    m_view->setEnabled(false);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The toolbar and the page come back also when printing fails.
    struct Restore
    {
        TRouteForm* form;
        ~Restore()
        {
            form->m_session.setBusy(false);
            form->m_panel2->setEnabled(true);
            form->m_view->setEnabled(true);
        }
    } restore{this};
    m_printing.print(m_session.faxRecno(), m_session.pageNumber());
}

void TRouteForm::handOver(std::function<void()>& held, std::function<void()> work, const QString& command)
{
    held = std::move(work);
    const bool on = bool(held);
    m_actions.value(command)->setEnabled(on);
    if (QAction* item = m_pop1->findChild<QAction*>(command + u"Item"_s))
        item->setEnabled(on);
}

void TRouteForm::setDispatch(std::function<void()> openSlip)
{
    handOver(m_openSlip, std::move(openSlip), u"RouteBtn"_s);
}

void TRouteForm::setInformation(std::function<void()> openInformation)
{
    handOver(m_openInformation, std::move(openInformation), u"InfoBtn"_s);
}

void TRouteForm::setDelete(std::function<void()> deleteFax)
{
    handOver(m_deleteFax, std::move(deleteFax), u"DeleteBtn"_s);
}

void TRouteForm::DeleteBtnClick()
{
    // Not while printing; the page's annotations are saved before the
    // viewer leaves the fax.
    if (!m_deleteFax || m_session.busy() || !m_session.savePendingAnnotations())
        return;
    m_deleteFax();
}

void TRouteForm::InfoBtnClick()
{
    if (!m_openInformation || m_session.busy())
        return;
    m_openInformation();
}

void TRouteForm::RouteBtnClick()
{
    // Not while printing; not when the page's annotations cannot be saved.
    if (!m_openSlip || m_session.busy() || !m_session.savePendingAnnotations())
        return;
    m_openSlip();
}

void TRouteForm::NextPageBtnClick()
{
    m_session.nextPage();
}

void TRouteForm::PrevPageBtnClick()
{
    m_session.previousPage();
}

void TRouteForm::NextFaxBtnClick()
{
    m_session.nextFax();
}

void TRouteForm::PrevFaxBtnClick()
{
    m_session.previousFax();
}

void TRouteForm::Rotate90Click()
{
    m_session.rotate(90);
}

void TRouteForm::Rotate180Click()
{
    m_session.rotate(180);
}

void TRouteForm::ZoomInClick()
{
    m_session.zoomIn();
}

void TRouteForm::ZoomOutClick()
{
    m_session.zoomOut();
}

void TRouteForm::ImageOpBtnClick()
{
    // A dialog of its own for each use, so nothing of an earlier one lingers.
    TImgForm form(ImageOperations::fromDisplay(m_session.display()), this);
    if (form.exec() != QDialog::Accepted)
        return;
    m_session.applyImageOperations(form.operations());
}

void TRouteForm::SaveBtnClick()
{
    m_session.saveImageLocally();
}

void TRouteForm::FitReleaseBtnClick()
{
    m_session.normalView();
    m_view->viewport()->repaint();
}

void TRouteForm::SizeBtnClick()
{
    m_boxes.information(m_session.dimensionsText());
}

void TRouteForm::NoteBtnClick()
{
    const bool down = m_actions.value(u"NoteBtn"_s)->isChecked();
    m_session.setEditing(down, isMaximized());
}

void TRouteForm::ShowAnnotClick()
{
    m_session.setShown(m_actions.value(u"ShowAnnot"_s)->isChecked());
}

void TRouteForm::ToolBtnClick()
{
    const bool visible = !m_pageBar->isVisibleTo(this);
    m_pageBar->setVisible(visible);
    if (QAction* item = m_pop1->findChild<QAction*>(u"ViewerToolbarItem"_s))
        item->setChecked(visible);
}

void TRouteForm::StatusLineClick()
{
    const bool visible = !m_panel3->isVisibleTo(this);
    m_panel3->setVisible(visible);
    if (QAction* item = m_pop1->findChild<QAction*>(u"StatusLineItem"_s))
        item->setChecked(visible);
}

void TRouteForm::ExitBtnClick()
{
    if (!m_session.savePendingAnnotations())
        return;
    accept();
}
