/*
 * Moves one position through a table by running the statements of TableSql and decoding their rows
 * into a RowSet. The moves differ in the statement and the values they bind through read, and on
 * success end in fill, which makes one row current. A step first asks m_ahead for a row and
 * queries only when that fails. seek, goTo and locate read into m_spare, so a miss leaves the
 * record and its read-ahead untouched.
 */
#include "TableCursor.h"

#include "Database.h"
#include "TableValue.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;
using Move = TableSql::Move;

TableCursor::TableCursor(Database& db, const TableDef& def, TableSql& sql, const QVector<int>& fields,
                         const QVector<int>& lazyFields, TableSql::Columns columns)
    : m_db(db), m_def(def), m_sql(sql), m_fields(fields), m_lazyFields(lazyFields), m_columns(columns)
{
}

// Also sizes values and loaded to the table's fields, as fill needs. key, eof and bof are left to
// the caller.
void TableCursor::blank()
{
    onRecord = false;
    recno = 0;
    marked = false;
    values.resize(m_def.fields.size());
    loaded.fill(false, m_def.fields.size());
    for (int i = 0; i < m_def.fields.size(); ++i)
        values[i] = TableValue::blank(m_def.fields[i]);
}

int TableCursor::read(RowSet& out, Move move, const TableFilter& filter, const QVariantList& binds, int limit,
                      const TableMatch& match)
{
    const bool scoped = filter.scope != nullptr;
    QVariantList all;
    if (scoped && m_sql.tag() && move != Move::ByRecno)
        all << filter.scope->low << filter.scope->high;
    all += binds;
    if (match.field >= 0) {
        QString pattern = match.value;
        // The backslash goes first, or those added for % and _ would be doubled. The value 50%
        // becomes 50\%%: a literal percent sign, then the wildcard.
        pattern.replace(u'\\', u"\\\\"_s).replace(u'%', u"\\%"_s).replace(u'_', u"\\_"_s);
        all << pattern + u'%';
    }
    if (move != Move::ByRecno)
        all << limit;
    const TableSql::Shape shape{move, filter.visibleOnly, scoped, m_columns, match.field};
    QSqlQuery& q = m_db.run(m_sql.select(shape, m_fields), all);
    const int width = int(m_fields.size());
    if (out.isEmpty())
        out.reset(width);
    out.reserve(out.size() + limit);
    int n = 0;
    while (q.next()) {
        const qint64 signedRecno = q.value(0).toLongLong();
        QVariant* v = out.append(std::abs(signedRecno), signedRecno < 0, q.value(1));
        for (int j = 0; j < width; ++j)
            v[j] = TableValue::fromStorage(m_def.fields[m_fields[j]], q.value(2 + j));
        ++n;
    }
    q.finish();
    return n;
}

void TableCursor::fill(RowSet& rows, qsizetype row)
{
    if (values.size() != m_def.fields.size())
        blank();
    onRecord = true;
    recno = rows.recno(row);
    marked = rows.marked(row);
    // A record that has left the tag keeps the key it had, so that a move
    // from it goes on from where it stood.
    if (!rows.key(row).isNull())
        key = std::move(rows.key(row));
    // Lazy values loaded for the former record must not pass for this one's.
    for (int i : m_lazyFields) {
        if (loaded[i]) {
            values[i] = TableValue::blank(m_def.fields[i]);
            loaded[i] = false;
        }
    }
    QVariant* v = rows.values(row);
    for (qsizetype j = 0; j < m_fields.size(); ++j) {
        const int i = m_fields[j];
        values[i] = std::move(v[j]);
        loaded[i] = true;
    }
}

void TableCursor::keepAhead(bool forward)
{
    m_ahead.keep(forward, m_db.writeGeneration());
}

bool TableCursor::edge(bool top, const TableFilter& filter)
{
    // Comes before edgeBatch, which sizes the read from the run just ended: after 5 steps it asks
    // for 6 records.
    m_ahead.startRun();
    RowSet& rows = m_ahead.rows();
    if (read(rows, top ? Move::First : Move::Last, filter, {}, m_ahead.edgeBatch()) == 0) {
        blank();
        key = QVariant();
        eof = bof = true;
        return false;
    }
    fill(rows, 0);
    // Last reads in descending order, so its rows serve steps back.
    keepAhead(top);
    eof = false;
    bof = top;
    return true;
}

bool TableCursor::step(bool forward, const TableFilter& filter)
{
    if (!onRecord) {
        if (forward || !eof || bof)
            return false;
        const bool found = edge(false, filter);
        // When edge finds nothing it sets both flags; clearing bof lets a later step back try
        // again.
        bof = false;
        return found;
    }
    // Counted before stepBatch looks at the run: with nothing learned, steps 1, 2, 4 and 8 read
    // that many records, and those between are served from the buffer while it holds good.
    m_ahead.countStep();
    const qsizetype served = m_ahead.take(forward, m_db.writeGeneration());
    if (served >= 0) {
        fill(m_ahead.rows(), served);
        eof = bof = false;
        return true;
    }
    RowSet& rows = m_ahead.rows();
    if (readOnFrom(rows, forward, filter, m_ahead.stepBatch()) > 0) {
        fill(rows, 0);
        keepAhead(forward);
        eof = bof = false;
        return true;
    }
    if (forward) {
        // Past the last record: no current record, number 0.
        const QVariant k = key;
        blank();
        key = k;
        eof = true;
        bof = false;
    } else {
        bof = true; // stays on the first record
    }
    return false;
}

QVariant TableCursor::keyOf(const QVariant& read)
{
    // SQLite sorts every blob above every text, so a key bound back as bytes would compare
    // wrongly.
    if (read.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(read.toByteArray());
    return read;
}

int TableCursor::readOnFrom(RowSet& out, bool forward, const TableFilter& filter, int limit,
                            const TableMatch& match)
{
    const Move move = forward ? Move::After : Move::Before;
    if (!m_sql.tag())
        return read(out, move, {filter.visibleOnly, nullptr}, {recno}, limit, match);
    if (!m_sql.splitsSteps())
        return read(out, move, filter, {keyValue(), recno}, limit, match);
    const QVariant k = keyValue();
    // Ties come first, as rows are appended in order. With limit 5 and two records left on the
    // same key, this finds 2 and the second read asks for 3 beyond the key.
    int found = read(out, forward ? Move::AfterTies : Move::BeforeTies, filter, {k, recno}, limit, match);
    if (found < limit)
        found += read(out, move, filter, {k}, limit - found, match);
    return found;
}

bool TableCursor::seek(const QVariant& param, const TableFilter& filter)
{
    const TagDef* tag = m_sql.tag();
    if (!tag)
        return goTo(param.toLongLong(), filter.visibleOnly);
    m_spare.clear();
    // The run is only looked at here, since a miss must not end it.
    if (read(m_spare, Move::Seek, filter, {param}, 1 + std::min(m_ahead.run(), ReadAhead::MaxAhead)) == 0)
        return false;
    // The statement lands on the first key at or after the value: a search for SMI that reaches
    // SMO has failed.
    if (tag->numeric ? m_spare.key(0).toDouble() != param.toDouble()
                     : !keyOf(m_spare.key(0)).toString().startsWith(param.toString()))
        return false;
    // Must precede the swap, as startRun empties the buffer that is to take the new rows.
    m_ahead.startRun();
    std::swap(m_ahead.rows(), m_spare);
    fill(m_ahead.rows(), 0);
    keepAhead(true);
    eof = bof = false;
    return true;
}

bool TableCursor::goTo(qint64 number, bool visibleOnly)
{
    m_spare.clear();
    if (read(m_spare, Move::ByRecno, {false, nullptr}, {number}, 1) == 0 ||
        (visibleOnly && m_spare.marked(0)))
        return false;
    m_ahead.clear();
    fill(m_spare, 0);
    eof = bof = false;
    return true;
}

bool TableCursor::reread(qint64 number)
{
    // Dropped even when the record turns out to be gone. eof and bof stay as they were, unlike in
    // goTo.
    m_ahead.clear();
    m_spare.clear();
    if (read(m_spare, Move::ByRecno, {false, nullptr}, {number}, 1) == 0)
        return false;
    fill(m_spare, 0);
    return true;
}

bool TableCursor::locate(const TableMatch& match, bool fromNext, const TableFilter& filter)
{
    RowSet& rows = m_spare;
    rows.clear();
    if (!fromNext || !onRecord) {
        if (fromNext && eof)
            return false; // nothing after the end
        read(rows, Move::First, filter, {}, 1, match);
    } else {
        readOnFrom(rows, true, filter, 1, match);
    }
    if (rows.isEmpty())
        return false;
    m_ahead.startRun();
    fill(rows, 0);
    eof = bof = false;
    return true;
}

void TableCursor::loadLazy(int index)
{
    QSqlQuery& q = m_db.run(m_sql.lazyField(index), {recno});
    // A missing record or a null value gives the field's blank, which counts as loaded too.
    values[index] = TableValue::fromStorage(m_def.fields[index], q.next() ? q.value(0) : QVariant());
    loaded[index] = true;
    q.finish();
}
