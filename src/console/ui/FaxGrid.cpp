/*
 * Turns keys, wheel, mouse presses and scroll bar actions into moves of the model's window of
 * rows. These calls run inside guarded(), which turns a DbError into readFailed(). The way back is
 * the model's currentRowChanged signal: syncCurrent() then sets the view's index and the bar.
 * Selection and current row are kept in the model, while the grid itself keeps the anchor for
 * Shift presses. Until setFaxModel() is called there is nothing to move, and the handlers do
 * without the model.
 */
#include "FaxGrid.h"

#include "DbError.h"
#include "FaxListModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

using namespace Qt::StringLiterals;

// The bar is a child of the grid's parent, not of the grid, so the grid does not place it.
FaxGrid::FaxGrid(QWidget* parent) : QTableView(parent), m_bar(new QScrollBar(Qt::Vertical, parent))
{
    setObjectName(u"FaxGrid"_s);
    setEditTriggers(NoEditTriggers);
    // Qt's own selection is off because selectOnly, selectRange and toggleSelected keep it in the
    // model.
    setSelectionMode(NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStyleSheet(u"QHeaderView::section { background-color: silver; font-weight: bold; }"_s);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_bar->setObjectName(u"PositionBar"_s);
    // The value is not a row number: 0 is the top, 1 somewhere between and 2 the end.
    m_bar->setRange(0, 2);
    m_bar->setPageStep(1);
    setCornerButtonEnabled(false);
    connect(m_bar, &QScrollBar::actionTriggered, this, &FaxGrid::barAction);
}

// Only DbError is caught. The rest of the move is skipped, so steps that depend on a read must
// come after it.
template <typename Move> bool FaxGrid::guarded(Move&& move)
{
    try {
        move();
        return true;
    } catch (const DbError& e) {
        // The rows come with the next refresh that reaches the database.
        Q_EMIT readFailed(e.message());
        return false;
    }
}

void FaxGrid::setFaxModel(FaxListModel* model)
{
    m_model = model;
    setModel(model);
    connect(model, &FaxListModel::currentRowChanged, this, &FaxGrid::syncCurrent);
    // A resize before this point found no model and set nothing, so the capacity is worked out
    // now.
    fitCapacity();
}

void FaxGrid::fitCapacity()
{
    if (!m_model)
        return;
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    // A height of 215 with rows of 20 gives 10, as a partly visible row does not count. At least
    // one row is asked for even when the viewport has no height.
    const int rows = std::max(1, viewport()->height() / rowHeight);
    if (rows == m_model->capacity())
        return;
    guarded([&] { m_model->setCapacity(rows); });
}

void FaxGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fitCapacity();
}

// The row follows the model and the column stays. A negative row leaves the view's index alone,
// but the bar is still updated.
void FaxGrid::syncCurrent(int row)
{
    if (row >= 0)
        setCurrentIndex(model()->index(row, currentIndex().isValid() ? currentIndex().column() : 0));
    updateBar();
}

void FaxGrid::updateBar()
{
    if (!m_model)
        return;
    const QSignalBlocker block(m_bar);
    // With every record on screen there is nowhere to move: an empty range
    // draws no thumb, and the disabled bar takes no clicks.
    const bool allShown = m_model->atStart() && m_model->atEnd();
    m_bar->setRange(0, allShown ? 0 : 2);
    m_bar->setEnabled(!allShown);
    // The start is tested first, so with everything shown the value is 0, the only one in the
    // empty range.
    m_bar->setValue(m_model->atStart() ? 0 : m_model->atEnd() ? 2 : 1);
}

void FaxGrid::barAction(int action)
{
    if (!m_model)
        return;
    guarded([&] {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            m_model->scrollBy(1);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            m_model->scrollBy(-1);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            m_model->scrollBy(m_model->capacity());
            break;
        case QAbstractSlider::SliderPageStepSub:
            m_model->scrollBy(-m_model->capacity());
            break;
        case QAbstractSlider::SliderMove:
        case QAbstractSlider::SliderToMinimum:
        case QAbstractSlider::SliderToMaximum:
            // Only the two ends cause a jump. A thumb left at 1 names no particular record, so the
            // window stays.
            if (m_bar->sliderPosition() <= 0)
                m_model->showFirst();
            else if (m_bar->sliderPosition() >= 2)
                m_model->showLast();
            break;
        default:
            break;
        }
    });
    // A thumb dragged over a failed read goes back to where the window is.
    updateBar();
}

// Moves inside the window when it can and scrolls by the excess when it cannot. With 10 rows and
// row 8 current, a delta of 10 gives 18: the window scrolls by 9 and row 9 becomes current. If the
// scroll throws, current row, selection and anchor stay as they were.
void FaxGrid::moveCurrent(int delta)
{
    if (!m_model || m_model->rowCount() == 0)
        return;
    int row = m_model->currentRow();
    // Without a current row the size of delta does not matter: down starts at the first row shown,
    // up at the last.
    if (row < 0)
        row = delta > 0 ? 0 : m_model->rowCount() - 1;
    else
        row += delta;
    if (row < 0) {
        m_model->scrollBy(row);
        row = 0;
    } else if (row >= m_model->rowCount()) {
        const int over = row - m_model->rowCount() + 1;
        m_model->scrollBy(over);
        // The row count is asked for again because the scroll may have changed it.
        row = m_model->rowCount() - 1;
    }
    m_model->setCurrentRow(row);
    m_model->selectOnly(row);
    m_anchor = row;
}

void FaxGrid::keyPressEvent(QKeyEvent* event)
{
    if (!m_model) {
        QTableView::keyPressEvent(event);
        return;
    }
    // Stays true when the read throws, so a failed move is not handed to QTableView as an unknown
    // key.
    bool handled = true;
    guarded([&] { handled = moveByKey(event); });
    if (!handled)
        QTableView::keyPressEvent(event);
}

bool FaxGrid::moveByKey(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        moveCurrent(-1);
        return true;
    case Qt::Key_Down:
        moveCurrent(1);
        return true;
    case Qt::Key_PageUp:
        moveCurrent(-m_model->capacity());
        return true;
    case Qt::Key_PageDown:
        moveCurrent(m_model->capacity());
        return true;
    // Home and End are moves of the window only with Ctrl; without it they fall through to
    // QTableView.
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier) {
            m_model->showFirst();
            return true;
        }
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier) {
            m_model->showLast();
            return true;
        }
        break;
    case Qt::Key_Delete:
        Q_EMIT deletePressed();
        return true;
    default:
        break;
    }
    return false;
}

void FaxGrid::wheelEvent(QWheelEvent* event)
{
    if (!m_model)
        return;
    // A usual wheel notch is 120, which makes 3 rows. Turning away from the user is positive and
    // must go up the list, hence the minus sign below.
    const int steps = event->angleDelta().y() / 40;
    if (steps != 0)
        guarded([&] { m_model->scrollBy(-steps); });
    event->accept();
}

void FaxGrid::mousePressEvent(QMouseEvent* event)
{
    // Only the height counts, so a press to the right of the last column still finds its row.
    // Below the last row the result is -1 and the selection stays.
    const int row = rowAt(int(event->position().y()));
    if (m_model && row >= 0) {
        guarded([&] { pressRow(row, event->modifiers()); });
        viewport()->update();
    }
    QTableView::mousePressEvent(event);
}

// Ctrl and Shift presses leave the anchor alone: with the anchor at 2, Shift presses on 5 and then
// 3 ask for 2 to 5 and 2 to 3. Shift without an anchor acts as a plain press.
void FaxGrid::pressRow(int row, Qt::KeyboardModifiers mods)
{
    if (mods & Qt::ControlModifier) {
        m_model->toggleSelected(row);
    } else if ((mods & Qt::ShiftModifier) && m_anchor >= 0) {
        m_model->selectRange(m_anchor, row);
    } else {
        // A plain press drops any multiple selection.
        m_model->selectOnly(row);
        m_anchor = row;
    }
    m_model->setCurrentRow(row);
}

void FaxGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int row = rowAt(int(event->position().y()));
    if (row >= 0)
        Q_EMIT rowDoubleClicked(row);
    QTableView::mouseDoubleClickEvent(event);
}
