// The fax list window's sorting and searching commands: the sort order's
// toggle, Find and Find Next over the list, and the jump to the new faxes.

#include "TFaxForm.h"

#include "FaxGrid.h"
#include "FaxListModel.h"
#include "MessageBoxes.h"
#include "SortOrder.h"
#include "TLocateDlg.h"
#include "Table.h"

#include <QApplication>
#include <QLabel>

using namespace Qt::StringLiterals;

void TFaxForm::SortBtnClick()
{
    setStatusText(u"Working..."_s);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_grid->setUpdatesEnabled(false);
    m_sortOrder = SortOrder::toggled(m_session->list->tagName());
    m_session->list->selectTag(m_sortOrder);
    m_model->showFirst();
    m_grid->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    setStatusText(QString());
}

void TFaxForm::FindBtnClick()
{
    TLocateDlg dialog(*m_session->list, m_platform.boxes, this);
    if (!m_lastSearchField.isEmpty())
        dialog.setSearch(m_lastSearchField, m_lastSearchValue);
    connect(&dialog, &TLocateDlg::found, this, [this, &dialog] {
        m_lastSearchField = dialog.searchField();
        m_lastSearchValue = dialog.searchValue();
        showCurrent();
    });
    dialog.exec();
    // The last search is the one made in the dialog, found or not.
    if (!dialog.searchValue().isEmpty() || !m_lastSearchField.isEmpty()) {
        m_lastSearchField = dialog.searchField();
        m_lastSearchValue = dialog.searchValue();
    }
}

void TFaxForm::FindNextBtnClick()
{
    if (m_lastSearchValue.isEmpty())
        return;
    setStatusText(u"Searching..."_s);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (m_session->list->locate(m_lastSearchField, m_lastSearchValue, true))
        showCurrent();
    else
        m_platform.boxes.information(u"No more matches found"_s);
    setStatusText(QString());
}

void TFaxForm::showCurrent()
{
    // The record found is the one highlighted: following the list selects it.
    m_model->followList();
}

void TFaxForm::NewFaxPanelDblClick()
{
    if (!m_newFaxesPane->isEnabled())
        return;
    setStatusText(u"Finding first record..."_s);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_model->showFirst();
    QApplication::restoreOverrideCursor();
    setStatusText(QString());
}
