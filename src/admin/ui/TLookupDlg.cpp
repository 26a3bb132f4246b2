/*
 * Shows the model's window of rows in a grid and lets the search box, keys, wheel and mouse move
 * through it. The model owns the position: input goes to m_model, whose signals lead to
 * showCurrentRow, which mirrors the row in the selection. A row picked in the grid goes back
 * through setCurrentRow, and m_following breaks that loop. fitCapacity matches the number of rows
 * the model holds to what the grid can show.
 */
#include "TLookupDlg.h"

#include "Table.h"
#include "UpperCaseValidator.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWheelRows = 3;

} // namespace

TLookupDlg::TLookupDlg(Table& cursor, LookupColumn column, const QString& caption, qint64 startRecno,
                       QWidget* parent)
    : QDialog(parent), m_model(cursor, std::move(column))
{
    setObjectName(u"LookupDlg"_s);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);

    m_search = new QLineEdit(this);
    m_search->setObjectName(u"SearchEdit"_s);
    if (m_model.column().upperCaseSearch)
        m_search->setValidator(new UpperCaseValidator(m_search));
    // The filter lets the arrow and page keys move the list while the focus stays in the search
    // box.
    m_search->installEventFilter(this);
    layout->addWidget(m_search);

    m_grid = new QTableView(this);
    m_grid->setObjectName(u"LookupGrid"_s);
    m_grid->setModel(&m_model);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The window of rows is the whole of what the view holds: the model
    // scrolls, the view never does.
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);
    const int charWidth = m_grid->fontMetrics().averageCharWidth();
    // Room for the column's width in average characters, plus the frame and 8 spare pixels: 15
    // characters of 7 pixels with a frame of 1 need 105 + 2 + 8 = 115.
    m_grid->setMinimumWidth(m_model.column().width * charWidth + 2 * m_grid->frameWidth() + 8);
    m_grid->setMinimumHeight(m_grid->verticalHeader()->defaultSectionSize() * 10 +
                             m_grid->horizontalHeader()->sizeHint().height() + 2 * m_grid->frameWidth());
    layout->addWidget(m_grid, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(u"OKBtn"_s);
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    m_cancel->setObjectName(u"CancelBtn"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.search(text); });
    connect(&m_model, &LookupModel::currentRowChanged, this, &TLookupDlg::showCurrentRow);
    connect(&m_model, &QAbstractItemModel::modelReset, this,
            [this] { showCurrentRow(m_model.currentRow()); });
    // A row the user selects becomes the model's current row; a selection set by showCurrentRow is
    // skipped, since it came from the model.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!m_following && current.isValid())
                    m_model.setCurrentRow(current.row());
            });
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        m_model.setCurrentRow(index.row());
        accept();
    });

    // Started last, when the signals are connected, so that what the model reports while starting
    // reaches the grid.
    m_model.start(startRecno);
    m_search->setFocus();
}

qint64 TLookupDlg::choose(Table& cursor, LookupColumn column, const QString& caption, qint64 startRecno,
                          QWidget* parent)
{
    TLookupDlg dlg(cursor, std::move(column), caption, startRecno, parent);
    dlg.exec();
    // After Cancel or Escape result() is not Accepted, so this gives 0.
    return dlg.chosenRecno();
}

void TLookupDlg::showCurrentRow(int row)
{
    m_following = true;
    if (row >= 0) {
        const QModelIndex index = m_model.index(row, 0);
        m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
    } else {
        m_grid->selectionModel()->clear();
    }
    m_following = false;
}

// Counts whole rows only: a viewport 310 high with rows of 30 gives 10. The minimums of 1 guard
// against a division by zero and against a capacity of 0 when the viewport is lower than one row.
void TLookupDlg::fitCapacity()
{
    const int rowHeight = qMax(1, m_grid->verticalHeader()->defaultSectionSize());
    const int rows = qMax(1, m_grid->viewport()->height() / rowHeight);
    if (rows != m_model.capacity())
        m_model.setCapacity(rows);
}

void TLookupDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    fitCapacity();
}

void TLookupDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    fitCapacity();
}

// Returns true when the key was used, so eventFilter stops it there. In the search box Home and
// End are left alone, because they move the text cursor. A page is as many rows as the model's
// capacity.
bool TLookupDlg::moveKey(int key, bool inGrid)
{
    switch (key) {
    case Qt::Key_Up:
        m_model.moveCurrent(-1);
        return true;
    case Qt::Key_Down:
        m_model.moveCurrent(1);
        return true;
    case Qt::Key_PageUp:
        m_model.moveCurrent(-m_model.capacity());
        return true;
    case Qt::Key_PageDown:
        m_model.moveCurrent(m_model.capacity());
        return true;
    case Qt::Key_Home:
        if (!inGrid)
            return false;
        m_model.showFirst();
        return true;
    case Qt::Key_End:
        if (!inGrid)
            return false;
        m_model.showLast();
        return true;
    default:
        return false;
    }
}

bool TLookupDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_grid || watched == m_search)) {
        if (moveKey(static_cast<QKeyEvent*>(event)->key(), watched == m_grid))
            return true;
    }
    // Wheel events arrive at the viewport, not the grid. Only the direction counts: a delta of 120
    // or 240 scrolls by -3, a negative one by 3, and a purely sideways turn not at all. Each is
    // consumed, so the view does not scroll by itself.
    if (event->type() == QEvent::Wheel && watched == m_grid->viewport()) {
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (delta != 0)
            m_model.scrollBy(delta > 0 ? -kWheelRows : kWheelRows);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
