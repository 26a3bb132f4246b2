/*
 * Serves a grid from a sliding window of rows copied out of the route table, so painting never
 * touches the database. showFax and setCapacity refill the window through readFrom, while scrollBy
 * shifts it by reading on from one of its edges. They share one table cursor, which each read
 * places anew by record number or at the first record.
 */
#include "FaxRouteModel.h"

#include "Table.h"

using namespace Qt::StringLiterals;

FaxRouteModel::FaxRouteModel(Database& db, QObject* parent)
    : QAbstractTableModel(parent), m_route(std::make_unique<Table>(db, u"FAXRT"_s, u"FaxRoute"_s))
{
    m_route->open();
    m_route->selectTag(u"FAXID"_s);
}

// Defined here because the header only forward-declares Table, and unique_ptr needs the complete
// type to delete it.
FaxRouteModel::~FaxRouteModel() = default;

// The order matters beyond display: readRow fills a row's texts in this order, and data picks them
// by column number.
const QList<FaxRouteModel::Column>& FaxRouteModel::columns()
{
    static const QList<Column> c{
        {u"SHORTN"_s, u"User"_s, 11},          {u"LONGN"_s, u"Full Name"_s, 20},
        {u"RTDATE"_s, u"--------\nDate"_s, 8}, {u"ROUTEDBY"_s, u"Routed\nBy"_s, 8},
        {u"RTTIME"_s, u"-------\nTime"_s, 10}, {u"VIEWED"_s, u"Viewed"_s, 8},
        {u"PRINTED"_s, u"Last\nPrinted"_s, 9}, {u"PRINTCNT"_s, u"Pages\n----"_s, 7},
        {u"DELETED"_s, u"Deleted"_s, 10},
    };
    return c;
}

int FaxRouteModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FaxRouteModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns().size());
}

QVariant FaxRouteModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= columns().size())
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return row.texts.value(index.column());
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        // Purged copies, and any state the recipients' programs may add,
        // keep the grid's own colours.
        const bool back = role == Qt::BackgroundRole;
        if (row.status == u"A"_s)
            return ListColours::toColor(back ? m_colours.newBack : m_colours.newText);
        if (row.status == u"B"_s)
            return ListColours::toColor(back ? m_colours.dispatchedBack : m_colours.dispatchedText);
        if (row.status == u"C"_s)
            return ListColours::toColor(back ? m_colours.deletedBack : m_colours.deletedText);
        return {};
    }
    default:
        return {};
    }
}

QVariant FaxRouteModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columns().size())
        return {};
    if (role == Qt::DisplayRole)
        return columns()[section].title;
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

void FaxRouteModel::setColours(const ListColours& colours)
{
    m_colours = colours;
    // Only colours change, so the rows are repainted without a model reset. An empty model has no
    // valid corner indexes to report.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, columnCount() - 1));
}

void FaxRouteModel::showFax(qint64 faxId)
{
    // Set before readFrom, which tests it: with 0 the table is not read and the window becomes
    // empty.
    m_faxId = faxId;
    if (faxId > 0) {
        m_route->setScope(faxId, faxId);
        // The copies of one fax are adjacent on the tag: the seek lands on
        // the first of them.
        m_route->first();
        m_route->seek(faxId);
    }
    readFrom(0);
}

void FaxRouteModel::setCapacity(int rows)
{
    // At least one row keeps a record number in the window for scrollBy to start from.
    m_capacity = std::max(1, rows);
    readFrom(m_rows.isEmpty() ? 0 : m_rows.first().recno);
}

FaxRouteModel::Row FaxRouteModel::readRow()
{
    Row r;
    r.recno = m_route->recNo();
    for (const Column& c : columns())
        r.texts << m_route->text(c.field);
    r.status = m_route->text(u"STATUS"_s);
    return r;
}

void FaxRouteModel::readFrom(qint64 topRecno)
{
    // Rows are gathered before the reset, so a read that throws leaves the old window in place.
    QList<Row> rows;
    bool ok = false;
    if (m_faxId > 0) {
        ok = topRecno > 0 ? m_route->goTo(topRecno) : m_route->first();
        // The cursor steps once past the last row taken, which settles m_atEnd: at capacity 10,
        // ten copies give true and eleven give false.
        for (; ok && rows.size() < m_capacity; ok = m_route->next())
            rows << readRow();
    }
    m_atEnd = !ok;
    if (topRecno == 0)
        m_atTop = true;
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

bool FaxRouteModel::scrollBy(int rows)
{
    // The cursor may have been moved since, by notesAt for one, so it returns to the edge row
    // first.
    if (m_rows.isEmpty() || rows == 0 ||
        !m_route->goTo(rows > 0 ? m_rows.last().recno : m_rows.first().recno))
        return false;
    QList<Row> added;
    for (int i = 0; i < std::abs(rows) && (rows > 0 ? m_route->next() : m_route->prior()); ++i)
        added << readRow();
    if (added.isEmpty()) {
        if (rows > 0)
            m_atEnd = true;
        else
            m_atTop = true;
        return false;
    }
    beginResetModel();
    if (rows > 0) {
        m_rows += added;
        while (m_rows.size() > m_capacity)
            m_rows.removeFirst();
        // Only a short step proves the end. A full step that stops on the last copy leaves this
        // false until the next call finds nothing.
        m_atEnd = added.size() < rows;
        m_atTop = false;
    } else {
        // Upward reads arrive nearest first: above row 4 come 3, 2, 1, and prepending each in turn
        // restores 1, 2, 3.
        for (const Row& r : std::as_const(added))
            m_rows.prepend(r);
        while (m_rows.size() > m_capacity)
            m_rows.removeLast();
        m_atEnd = false;
        m_atTop = added.size() < -rows;
    }
    endResetModel();
    return true;
}

QString FaxRouteModel::statusAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].status : QString();
}

QString FaxRouteModel::notesAt(int row)
{
    if (row < 0 || row >= m_rows.size() || !m_route->goTo(m_rows[row].recno))
        return {};
    return m_route->text(u"NOTES"_s);
}
