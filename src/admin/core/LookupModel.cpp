/*
 * Shows a table in the cursor's order through a window of at most m_capacity rows, so that a long
 * table is never read whole. The current record is remembered by record number, not by row, and
 * may lie outside the window after scrollBy(). The cursor is shared and left wherever the last
 * read ended, so each operation positions it before reading. Methods that move the window or the
 * current record emit currentRowChanged, with -1 when that record is not in view.
 */
#include "LookupModel.h"

#include "Table.h"

#include <QFont>

using namespace Qt::StringLiterals;

LookupModel::LookupModel(Table& cursor, LookupColumn column, QObject* parent)
    : QAbstractListModel(parent), m_cursor(cursor), m_column(std::move(column))
{
}

// The list is flat: a valid parent is a row, and rows have no children.
int LookupModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LookupModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_rows[index.row()].text;
    return {};
}

QVariant LookupModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section != 0)
        return {};
    if (role == Qt::DisplayRole)
        return m_column.title;
    if (role == Qt::FontRole) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return {};
}

void LookupModel::setCapacity(int rows)
{
    m_capacity = std::max(1, rows);
    // The current record stays in view: where it was, or at the top.
    if (m_rows.isEmpty()) {
        readWindowFrom(m_current);
    } else {
        // A read that leaves the current record out makes its top row
        // current: the record that was current is read again, at the top.
        const qint64 current = m_current;
        readWindowFrom(m_rows.first().recno);
        if (current > 0 && m_current != current) {
            m_current = current;
            readWindowFrom(current);
        }
    }
    Q_EMIT currentRowChanged(currentRow());
}

LookupModel::Row LookupModel::readRow()
{
    return {m_cursor.recNo(), m_cursor.text(m_column.field)};
}

// Fills the window from the given record downwards, and from the first record when the number is 0
// or less or cannot be reached. If the window then lacks the current record, its top row becomes
// current, so callers set m_current beforehand.
void LookupModel::readWindowFrom(qint64 topRecno)
{
    QList<Row> rows;
    bool fromFirst = topRecno <= 0;
    bool ok = false;
    if (!fromFirst) {
        ok = m_cursor.goTo(topRecno);
        // A direct goTo() can land on a marked record; the window then begins with the one after
        // it.
        if (ok && m_cursor.isMarked())
            ok = m_cursor.next();
        fromFirst = !ok;
    }
    if (fromFirst)
        ok = m_cursor.first();
    for (; ok && rows.size() < m_capacity; ok = m_cursor.next())
        rows << readRow();
    m_atStart = fromFirst;
    m_atEnd = !ok; // the loop read one past the window when there is more
    // Near the end of the order the window is filled from above.
    if (rows.size() < m_capacity && !rows.isEmpty() && !fromFirst) {
        // The loop above has run off the end, so the cursor returns to the top row before going
        // up. With a capacity of 5 and a start at the 9th of 10 records, 9 and 10 are read first,
        // then 8, 7 and 6 are put above them.
        m_cursor.goTo(rows.first().recno);
        bool more = true;
        while (rows.size() < m_capacity && (more = m_cursor.prior()))
            rows.prepend(readRow());
        m_atStart = !more;
    }
    setRows(rows);
    // A current record the window does not show gives way to its top row.
    if (currentRow() < 0) {
        m_current = m_rows.isEmpty() ? 0 : m_rows.first().recno;
        m_currentText = m_rows.isEmpty() ? QString() : m_rows.first().text;
    } else {
        m_currentText = m_rows[currentRow()].text;
    }
}

// An unchanged window causes no reset, since a reset makes attached views drop their selection and
// position.
void LookupModel::setRows(const QList<Row>& rows)
{
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void LookupModel::start(qint64 recno)
{
    m_current = recno;
    readWindowFrom(recno);
    Q_EMIT currentRowChanged(currentRow());
}

QString LookupModel::searchKey(const QString& typed) const
{
    return m_column.upperCaseSearch ? typed.toUpper() : typed;
}

// An empty key or a failed seek leaves the window and the current record as they were.
bool LookupModel::search(const QString& typed)
{
    const QString key = searchKey(typed);
    if (key.isEmpty() || !m_cursor.seek(key))
        return false;
    m_current = m_cursor.recNo();
    readWindowFrom(m_current);
    Q_EMIT currentRowChanged(currentRow());
    return true;
}

// Moves the window without changing the current record. With A, B, C shown and a capacity of 3,
// scrolling by 2 reads D and E and drops A and B. When fewer records are left, those are added and
// the end flag is set; with none left the result is false.
bool LookupModel::scrollBy(int rows)
{
    if (m_rows.isEmpty() || rows == 0)
        return false;
    const bool down = rows > 0;
    if (!m_cursor.goTo(down ? m_rows.last().recno : m_rows.first().recno))
        return false;
    QList<Row> added;
    for (int i = 0; i < std::abs(rows); ++i) {
        if (!(down ? m_cursor.next() : m_cursor.prior()))
            break;
        added << readRow();
    }
    const bool reachedEnd = added.size() < std::abs(rows);
    if (down)
        m_atEnd = reachedEnd;
    else
        m_atStart = reachedEnd;
    if (added.isEmpty())
        return false;
    if (down)
        m_atStart = false;
    else
        m_atEnd = false;
    QList<Row> window = m_rows;
    for (const Row& r : std::as_const(added)) {
        if (down)
            window.append(r);
        else
            window.prepend(r);
    }
    while (window.size() > m_capacity) {
        if (down)
            window.removeFirst();
        else
            window.removeLast();
    }
    setRows(window);
    Q_EMIT currentRowChanged(currentRow());
    return true;
}

// Scrolls just far enough to bring the target into view. In a window of 5 with row 4 current,
// moving by 3 gives target 7, scrolls by 3 and ends on row 4. Near either end of the table the
// move stops at the outermost row.
void LookupModel::moveCurrent(int rows)
{
    if (m_rows.isEmpty() || rows == 0)
        return;
    // The current record may have been scrolled out of view; it is read back first, so that the
    // move counts from it.
    if (currentRow() < 0)
        readWindowFrom(m_current);
    int target = currentRow() + rows;
    if (target < 0) {
        scrollBy(target);
        target = 0;
    } else if (target >= m_rows.size()) {
        scrollBy(target - int(m_rows.size()) + 1);
        target = int(m_rows.size()) - 1;
    }
    setCurrentRow(target);
}

void LookupModel::showFirst()
{
    m_current = 0;
    readWindowFrom(0);
    Q_EMIT currentRowChanged(currentRow());
}

// Only one row can be read from the last record on, so readWindowFrom() fills the rest from above.
void LookupModel::showLast()
{
    if (!m_cursor.last())
        return;
    m_current = m_cursor.recNo();
    readWindowFrom(m_current);
    Q_EMIT currentRowChanged(currentRow());
}

int LookupModel::currentRow() const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].recno == m_current)
            return i;
    }
    return -1;
}

void LookupModel::setCurrentRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_current = m_rows[row].recno;
    m_currentText = m_rows[row].text;
    Q_EMIT currentRowChanged(row);
}

// The text is kept apart from the rows, so it is still there when the current record has been
// scrolled out. Record number 0 means no current record.
QString LookupModel::currentText() const
{
    return m_current ? m_currentText : QString();
}

qint64 LookupModel::recnoAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].recno : 0;
}
