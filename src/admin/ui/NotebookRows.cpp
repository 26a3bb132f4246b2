#include "NotebookRows.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

NotebookRows::NotebookRows(QTabWidget* notebook, int perRow, QWidget* parent)
    : QWidget(parent), m_notebook(notebook), m_perRow(std::max(1, perRow)), m_layout(new QVBoxLayout(this))
{
    setObjectName(u"NotebookRows"_s);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    notebook->tabBar()->hide();
    // The hidden bar takes no focus, nor the notebook whose focus it was:
    // Tab goes among the page's controls, Ctrl+Tab still turns the pages.
    notebook->tabBar()->setFocusPolicy(Qt::NoFocus);
    notebook->setFocusPolicy(Qt::NoFocus);
    // One choice among all the rows' tabs.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    const int count = notebook->count();
    for (int row = 0; row * m_perRow < count; ++row) {
        auto* line = new QWidget(this);
        auto* buttons = new QHBoxLayout(line);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(0);
        for (int i = row * m_perRow; i < std::min(count, (row + 1) * m_perRow); ++i) {
            auto* tab = new QToolButton(line);
            tab->setObjectName(u"NotebookTab%1"_s.arg(i + 1));
            tab->setText(notebook->tabText(i));
            tab->setCheckable(true);
            group->addButton(tab, i);
            // Ctrl+Tab moves between pages; Tab stays among a page's controls.
            tab->setFocusPolicy(Qt::NoFocus);
            tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            connect(tab, &QToolButton::clicked, notebook, [notebook, i] { notebook->setCurrentIndex(i); });
            buttons->addWidget(tab);
            m_tabs << tab;
        }
        // A short last row keeps the width of a full one per tab.
        for (int i = count; i < (row + 1) * m_perRow && row > 0; ++i)
            buttons->addStretch(1);
        m_rows << line;
        m_order << row;
        m_layout->addWidget(line);
    }
    // Tabs drawn as raised cards joined to the page below, the current one
    // lighter, as a notebook's.
    setStyleSheet(u"QToolButton { border: 1px solid palette(mid); border-bottom: none; "
                  "border-top-left-radius: 3px; border-top-right-radius: 3px; padding: 2px 6px; "
                  "background: palette(button); }"
                  "QToolButton:checked { background: palette(window); font-weight: bold; }"_s);
    connect(notebook, &QTabWidget::currentChanged, this, &NotebookRows::currentChanged);
    currentChanged(notebook->currentIndex());
}

void NotebookRows::currentChanged(int index)
{
    if (QToolButton* tab = m_tabs.value(index))
        tab->setChecked(true);
    const int row = index < 0 ? -1 : rowOf(index);
    if (row < 0 || m_order.isEmpty() || m_order.last() == row)
        return;
    // The current tab's row moves next to the page; the others keep their order.
    m_order.removeOne(row);
    m_order.append(row);
    for (QWidget* line : std::as_const(m_rows))
        m_layout->removeWidget(line);
    for (int r : std::as_const(m_order))
        m_layout->addWidget(m_rows[r]);
}

QSize RowNotebook::withoutBar(QSize size, bool least) const
{
    const QTabBar* bar = tabBar();
    if (!bar->isHidden() || count() == 0)
        return size;
    const QSize room = least ? bar->minimumSizeHint() : bar->sizeHint();
    if (tabPosition() == North || tabPosition() == South)
        size.rheight() -= room.height();
    else
        size.rwidth() -= room.width();
    return size;
}
