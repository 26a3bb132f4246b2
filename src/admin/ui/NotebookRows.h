#pragma once

#include <QList>
#include <QTabWidget>
#include <QWidget>

class QToolButton;
class QVBoxLayout;

// The tabs of a notebook in rows of a fixed count, each caption whole,
// standing in for the notebook's own one-row tab bar (which scrolls its
// captions out of sight when they do not fit). The row holding the current
// tab lies next to the page, as on a card index. The notebook keeps its
// pages and its current index; this only shows and chooses them.
class NotebookRows : public QWidget
{
    Q_OBJECT

public:
    NotebookRows(QTabWidget* notebook, int perRow, QWidget* parent = nullptr);

    // The tab's button; its object name is "NotebookTab<n>", from 1.
    QToolButton* tab(int index) const { return m_tabs.value(index); }
    int rowOf(int index) const { return index / m_perRow; }
    // The row shown in place r, 0 at the top.
    int rowAt(int place) const { return m_order.value(place, -1); }

private:
    void currentChanged(int index);

    QTabWidget* m_notebook;
    int m_perRow;
    QList<QToolButton*> m_tabs;
    QList<QWidget*> m_rows;
    QList<int> m_order; // the rows top to bottom
    QVBoxLayout* m_layout;
};

// A notebook whose own tab bar NotebookRows stands in for: while the bar is
// hidden the notebook asks no room for it, only for its pages.
class RowNotebook : public QTabWidget
{
    Q_OBJECT

public:
    using QTabWidget::QTabWidget;

    QSize minimumSizeHint() const override { return withoutBar(QTabWidget::minimumSizeHint(), true); }
    QSize sizeHint() const override { return withoutBar(QTabWidget::sizeHint(), false); }

private:
    QSize withoutBar(QSize size, bool least) const;
};
