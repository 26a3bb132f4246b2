/*
 * Shows a window of rows from the fax table and keeps it in step with the list table's current
 * record. Two table objects work side by side: m_list holds the order and the current record,
 * while m_reader walks the records to fill m_rows, so scrolling does not move the current record.
 * readWindowFrom() reads the window anew; scrollBy() adds rows at one edge and drops them at the
 * other. Methods that move the list do so before they read the window, since currentRow() finds
 * its row by record number.
 */
#include "FaxListModel.h"

#include "Table.h"

#include <QFont>
#include <QHash>

using namespace Qt::StringLiterals;

namespace {

const QHash<QString, QString>& labels()
{
    static const QHash<QString, QString> l{
        {u"FAXID"_s, u"Fax ID"_s},          {u"RECDATE"_s, u"Receive Date"_s},  {u"RECTIME"_s, u"Receive Time"_s},
        {u"REMOTEID"_s, u"Remote ID"_s},    {u"PAGES"_s, u"Pages"_s},           {u"STATUS"_s, u"Status"_s},
        {u"SENDER"_s, u"Sender"_s},         {u"ROUTED"_s, u"Routed"_s},         {u"DELETED"_s, u"Deleted"_s},
        {u"CLIMAT"_s, u"BillBack Code"_s},  {u"TYPE"_s, u"Type"_s},             {u"NOTES"_s, u"Notes"_s},
        {u"NOPRINT"_s, u"Inhibit Print"_s}, {u"NOFORWD"_s, u"Inhibit Forward"_s}, {u"FAXNAME"_s, u"Image Name"_s},
        {u"ROUTEDBY"_s, u"Routed By"_s},
    };
    return l;
}

} // namespace

FaxListModel::FaxListModel(Table& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list),
      m_reader(std::make_unique<Table>(list.database(), list.def().alias, u"FaxListReader"_s))
{
    for (const FieldDef& f : list.def().fields)
        m_fields << f.name;
    // Columns follow the field order of the definition. A missing field gives -1 here, and
    // value(-1) then reads as empty text.
    m_faxIdColumn = int(m_fields.indexOf(u"FAXID"_s));
    m_statusColumn = int(m_fields.indexOf(u"STATUS"_s));
    m_reader->open();
}

FaxListModel::~FaxListModel() = default;

QString FaxListModel::label(const QString& field)
{
    // A field without a label is shown under its own name.
    return labels().value(field, field);
}

bool FaxListModel::isVisibleColumn(const QString& field)
{
    static const QStringList visible{u"FAXID"_s, u"RECDATE"_s, u"RECTIME"_s, u"REMOTEID"_s, u"PAGES"_s};
    return visible.contains(field);
}

int FaxListModel::columnOf(const QString& field) const
{
    return int(m_fields.indexOf(field));
}

QString FaxListModel::fieldAt(int column) const
{
    return m_fields.value(column);
}

int FaxListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FaxListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant FaxListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_fields.size())
        return {};
    const Row& row = m_rows[index.row()];
    const bool selected = m_selected.contains(row.recno);
    switch (role) {
    case Qt::DisplayRole:
        return row.texts.value(index.column());
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        const bool back = role == Qt::BackgroundRole;
        // A row without a fax id keeps the view's own colours, whatever its status.
        if (row.texts.value(m_faxIdColumn).isEmpty())
            return {};
        if (row.status == u"A"_s)
            return ListColours::toColor(back ? m_colours.newBack : m_colours.newText);
        if (row.status == u"B"_s)
            return ListColours::toColor(back ? m_colours.dispatchedBack : m_colours.dispatchedText);
        if (row.status == u"C"_s)
            return ListColours::toColor(back ? m_colours.deletedBack : m_colours.deletedText);
        return {};
    }
    case Qt::FontRole:
        if (selected) {
            // Highlighted rows are bold; their fax id also larger and underlined.
            QFont f;
            f.setBold(true);
            if (index.column() == m_faxIdColumn) {
                f.setPointSizeF(f.pointSizeF() + 1);
                f.setUnderline(true);
            }
            return f;
        }
        return {};
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant FaxListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_fields.size())
        return {};
    if (role == Qt::DisplayRole)
        return label(m_fields[section]);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role == Qt::FontRole) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return {};
}

void FaxListModel::setColours(const ListColours& colours)
{
    m_colours = colours;
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, int(m_fields.size()) - 1));
}

void FaxListModel::setCapacity(int rows)
{
    m_capacity = std::max(1, rows);
    reload();
}

FaxListModel::Row FaxListModel::readRow()
{
    Row r;
    r.recno = m_reader->recNo();
    r.texts.reserve(m_fields.size());
    for (const QString& f : std::as_const(m_fields)) {
        const Field field = m_reader->field(f);
        // The text of a lazy field is not fetched, but a blank keeps its place, so that texts
        // stays aligned with the columns.
        r.texts << (field.def().isLazy() ? QString() : field.asString());
    }
    r.status = r.texts.value(m_statusColumn);
    return r;
}

// Fills the window downward from the top record, then upward if too few rows follow it. With a
// capacity of 20 and a top record fifth from the end, the loop reads 5 rows and prior() supplies
// up to 15 more above them. A record number of 0 or less means the start of the order.
void FaxListModel::readWindowFrom(qint64 topRecno, bool topIsFirst)
{
    if (m_reader->tagName() != m_list.tagName())
        m_reader->selectTag(m_list.tagName());
    QList<Row> rows;
    bool ok = topIsFirst || topRecno <= 0 ? m_reader->first() : m_reader->goTo(topRecno);
    if (ok && m_reader->isMarked())
        ok = m_reader->next();
    // next() runs before the size is tested again, so with 20 rows read, ok tells whether a 21st
    // exists.
    for (; ok && rows.size() < m_capacity; ok = m_reader->next())
        rows << readRow();
    m_atStart = topIsFirst || topRecno <= 0;
    m_atEnd = !ok; // the loop read one past the window when there is more
    // Near the end the window is filled from above, as a grid shows it.
    if (rows.size() < m_capacity && !rows.isEmpty()) {
        // The reader has run past the end, so it returns to the first row read before going up.
        m_reader->goTo(rows.first().recno);
        bool more = true;
        while (rows.size() < m_capacity && (more = m_reader->prior()))
            rows.prepend(readRow());
        // more turns false only when prior() fails; a window filled exactly can keep m_atStart
        // false until a scroll finds nothing above.
        m_atStart = m_atStart || !more;
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void FaxListModel::reload()
{
    // A window showing the top of its order stays there, so that records
    // which now sort above its first row (a new fax) come into view.
    const bool fromTop = m_rows.isEmpty() || m_atStart;
    readWindowFrom(fromTop ? 0 : m_rows.first().recno, fromTop);
    Q_EMIT currentRowChanged(currentRow());
}

void FaxListModel::followList()
{
    // A negative row means no current record or one outside the window. The first case reads from
    // the start, the second from that record.
    if (currentRow() < 0)
        readWindowFrom(m_list.recNo(), !m_list.hasRecord());
    else
        readWindowFrom(m_rows.first().recno, false);
    selectOnly(currentRow());
    Q_EMIT currentRowChanged(currentRow());
}

bool FaxListModel::scrollBy(int rows)
{
    if (m_rows.isEmpty() || rows == 0)
        return false;
    if (m_reader->tagName() != m_list.tagName())
        m_reader->selectTag(m_list.tagName());
    const qint64 from = rows > 0 ? m_rows.last().recno : m_rows.first().recno;
    if (!m_reader->goTo(from))
        return false;
    QList<Row> added;
    for (int i = 0; i < std::abs(rows); ++i) {
        if (!(rows > 0 ? m_reader->next() : m_reader->prior()))
            break;
        added << readRow();
    }
    if (rows > 0) {
        // Fewer rows than asked for proves the end was met: asked for 3 and given 2, the window is
        // at the end. Given exactly 3, it is not marked so until the next scroll adds nothing.
        m_atEnd = added.size() < std::abs(rows);
        m_atStart = m_atStart && added.isEmpty();
    } else {
        m_atStart = added.size() < std::abs(rows);
        m_atEnd = m_atEnd && added.isEmpty();
    }
    if (added.isEmpty())
        return false;
    if (rows > 0)
        m_atStart = false;
    else
        m_atEnd = false;
    beginResetModel();
    if (rows > 0) {
        m_rows += added;
        // Moving down 3 with rows 1 to 20 in a full window appends 21 to 23 and drops 1 to 3.
        while (m_rows.size() > m_capacity)
            m_rows.removeFirst();
    } else {
        // Rows were read nearest first, so prepending them one by one restores the order: above
        // 21, the reads 20 and 19 end up as 19, 20, 21.
        for (const Row& r : std::as_const(added))
            m_rows.prepend(r);
        while (m_rows.size() > m_capacity)
            m_rows.removeLast();
    }
    endResetModel();
    Q_EMIT currentRowChanged(currentRow());
    return true;
}

void FaxListModel::showFirst()
{
    m_list.first();
    readWindowFrom(0, true);
    selectOnly(currentRow());
    Q_EMIT currentRowChanged(currentRow());
}

void FaxListModel::showLast()
{
    m_list.last();
    // Reading from the last record yields one row, so the rest is filled from above and that
    // record ends up at the bottom.
    readWindowFrom(m_list.recNo(), false);
    selectOnly(currentRow());
    Q_EMIT currentRowChanged(currentRow());
}

// Looks up the list's current record by number among the rows; -1 also means that it lies outside
// the window.
int FaxListModel::currentRow() const
{
    if (!m_list.hasRecord())
        return -1;
    const qint64 recno = m_list.recNo();
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].recno == recno)
            return i;
    }
    return -1;
}

void FaxListModel::setCurrentRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    if (m_list.recNo() != m_rows[row].recno)
        m_list.goTo(m_rows[row].recno);
    Q_EMIT currentRowChanged(row);
}

qint64 FaxListModel::recnoAt(int row) const
{
    // 0 stands for no such row, and selectOnly() and toggleSelected() test for it.
    return row >= 0 && row < m_rows.size() ? m_rows[row].recno : 0;
}

QString FaxListModel::statusAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].status : QString();
}

void FaxListModel::selectOnly(int row)
{
    m_selected.clear();
    if (const qint64 r = recnoAt(row))
        m_selected.insert(r);
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, int(m_fields.size()) - 1));
}

void FaxListModel::toggleSelected(int row)
{
    const qint64 r = recnoAt(row);
    if (!r)
        return;
    // remove() returns false when the record was not selected, which is the case for adding it.
    if (!m_selected.remove(r))
        m_selected.insert(r);
    Q_EMIT dataChanged(index(row, 0), index(row, int(m_fields.size()) - 1));
}

void FaxListModel::selectRange(int fromRow, int toRow)
{
    if (fromRow > toRow)
        std::swap(fromRow, toRow);
    // Adds to the selection without clearing it, and skips rows outside the window: 7 to 3 in a
    // window of 5 rows selects rows 3 and 4.
    for (int row = std::max(0, fromRow); row <= toRow && row < m_rows.size(); ++row)
        m_selected.insert(m_rows[row].recno);
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, int(m_fields.size()) - 1));
}

bool FaxListModel::isSelected(int row) const
{
    return m_selected.contains(recnoAt(row));
}

void FaxListModel::clearSelection()
{
    m_selected.clear();
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, int(m_fields.size()) - 1));
}
