#include "TableSql.h"

#include "Database.h"

#include <QStringList>

using namespace Qt::StringLiterals;

TableSql::TableSql(Database& db, const TableDef& def)
    : m_db(db), m_server(db.isPostgres()), m_def(def), m_table(db.quote(def.alias))
{
}

void TableSql::setTag(const TagDef* tag)
{
    m_tag = tag;
    m_reads.clear();
    m_writes.clear();
    m_keyOf.clear();
}

void TableSql::dropReads()
{
    m_reads.clear();
}

QString TableSql::keyColumn() const
{
    return m_tag ? m_db.quote(m_tag->keyColumn()) : u"\"RECNO_\""_s;
}

const QString& TableSql::select(const Shape& shape, const QVector<int>& fields)
{
    const Move op = shape.move;
    const int cacheKey = int(op) | (shape.visibleOnly ? 0x100 : 0) | (shape.scoped ? 0x200 : 0) |
                         (shape.columns == Columns::Direct ? 0x400 : 0) | ((shape.matchField + 1) << 12);
    auto it = m_reads.constFind(cacheKey);
    if (it != m_reads.constEnd())
        return it.value();

    const QString key = keyColumn();
    QString from = m_table;
    // SQLite's planner may prefer another index while a table has no
    // statistics; naming the tag's index keeps every move on it.
    // A search scans the records' fields: the planner chooses its way.
    if (m_tag && op != Move::ByRecno && !m_server && shape.matchField < 0)
        from += u" INDEXED BY "_s + m_db.quote(m_tag->indexName(m_def.alias));
    QStringList where;
    if (m_tag && op != Move::ByRecno)
        where << key + u" IS NOT NULL"_s;
    if (shape.visibleOnly && op != Move::ByRecno)
        where << u"\"DELMARK_\" = 0"_s;
    if (shape.scoped && m_tag && op != Move::ByRecno)
        where << key + u" >= ?"_s << key + u" <= ?"_s;
    bool descending = false;
    // A tie on the key is broken by the record number. The server walks its
    // index on (key, recno) from a row-value comparison. SQLite seeks on the
    // key alone for one and scans the ties, so there "after (key, recno)" is
    // two queries: the same key's higher numbers, then the higher keys.
    const bool oneStatement = !splitsSteps();
    switch (op) {
    case Move::First:
        break;
    case Move::Last:
        descending = true;
        break;
    case Move::AfterTies:
        where << key + u" = ?"_s << u"\"RECNO_\" > ?"_s;
        break;
    case Move::After:
        where << (m_tag && oneStatement ? u"(%1, \"RECNO_\") > (?, ?)"_s.arg(key) : key + u" > ?"_s);
        break;
    case Move::BeforeTies:
        where << key + u" = ?"_s << u"\"RECNO_\" < ?"_s;
        descending = true;
        break;
    case Move::Before:
        where << (m_tag && oneStatement ? u"(%1, \"RECNO_\") < (?, ?)"_s.arg(key) : key + u" < ?"_s);
        descending = true;
        break;
    case Move::Seek:
        // Numeric tags too read from the key on, not the equal keys alone:
        // the records after them serve the steps that leave the key.
        where << key + u" >= ?"_s;
        break;
    case Move::ByRecno:
        where << u"\"RECNO_\" = ?"_s;
        break;
    }
    if (shape.matchField >= 0) {
        // The field's text begins with the value, ignoring the case of A to Z
        // (LIKE on the embedded engine, ILIKE on the server); the value's
        // own % _ and \ are escaped, so it is only ever text.
        where << u"%1 %2 ? ESCAPE '\\'"_s.arg(textExpression(m_def.fields[shape.matchField]),
                                              m_server ? u"ILIKE"_s : u"LIKE"_s);
    }
    QString order;
    if (op != Move::ByRecno) {
        const QString dir = descending ? u" DESC"_s : QString();
        order = m_tag ? u" ORDER BY %1%2, \"RECNO_\"%2 LIMIT ?"_s.arg(key, dir)
                      : u" ORDER BY \"RECNO_\"%1 LIMIT ?"_s.arg(dir);
    }
    QString columns;
    for (int i : fields)
        columns += u", "_s + m_db.quote(m_def.fields[i].name);
    // SQLite would convert a text key to UTF-16 for every record read; as a
    // blob it comes as its bytes (see TableCursor::keyValue).
    const QString keyRead = m_tag && !m_tag->numeric && !m_server ? u"CAST(%1 AS BLOB)"_s.arg(key) : key;
    // The deletion mark rides on the sign of the record number (numbers
    // start at 1): one column less for every record read. Where only
    // unmarked records qualify it is known without reading it.
    const QString recno = shape.visibleOnly && op != Move::ByRecno
                              ? u"\"RECNO_\""_s
                              : u"CASE WHEN \"DELMARK_\" = 0 THEN \"RECNO_\" ELSE -\"RECNO_\" END"_s;
    const QString sql = u"SELECT %1, %2%3 FROM %4%5%6"_s.arg(
        recno, keyRead, columns, from, where.isEmpty() ? QString() : u" WHERE "_s + where.join(u" AND "_s),
        order);
    return m_reads.insert(cacheKey, sql).value();
}

bool TableSql::updateReturnsKey(bool keyMoves) const
{
    return m_tag && (m_server || (keyMoves && returningCommitsAlone()));
}

bool TableSql::returningCommitsAlone() const
{
    return m_server || m_db.journal() == Database::Journal::Wal;
}

const QString& TableSql::keyOf()
{
    if (m_keyOf.isEmpty())
        m_keyOf = u"SELECT %1 FROM %2 WHERE \"RECNO_\" = ?"_s.arg(keyColumn(), m_table);
    return m_keyOf;
}

QString TableSql::lazyField(int field) const
{
    return u"SELECT %1 FROM %2 WHERE \"RECNO_\" = ?"_s.arg(m_db.quote(m_def.fields[field].name), m_table);
}

QString TableSql::highestRecno() const
{
    return u"SELECT MAX(\"RECNO_\") FROM "_s + m_table;
}

QString TableSql::insertColumns() const
{
    QStringList cols;
    for (const FieldDef& f : m_def.fields)
        cols << m_db.quote(f.name);
    return cols.join(u", "_s);
}

QString TableSql::insertMarks() const
{
    QStringList marks(m_def.fields.size(), u"?"_s);
    return marks.join(u", "_s);
}

const QString& TableSql::insert()
{
    QString& sql = m_writes[~quint64(0)];
    if (sql.isEmpty()) {
        // The key as the engine computed it, so that the next step needs no
        // read of its own.
        sql = u"INSERT INTO %1 (%2) VALUES (%3) RETURNING \"RECNO_\", %4"_s.arg(m_table, insertColumns(),
                                                                                insertMarks(), keyColumn());
    }
    return sql;
}

const QString& TableSql::guardedInsert(const RowGuard& guard)
{
    QString& sql = m_guardedInserts[guard.table + u'.' + guard.field];
    if (sql.isEmpty()) {
        // The server types the selected values by the columns they go to.
        sql = u"INSERT INTO %1 (%2) SELECT %3 WHERE EXISTS (SELECT 1 FROM %4 WHERE \"RECNO_\" = ? AND "
              "\"DELMARK_\" = 0 AND %5 <> ?%6) RETURNING \"RECNO_\", %7"_s.arg(
                  m_table, insertColumns(), insertMarks(), m_db.quote(guard.table), m_db.quote(guard.field),
                  m_server ? u" FOR SHARE"_s : QString(), keyColumn());
    }
    return sql;
}

const QString& TableSql::update(quint64 mask, bool keyMoves)
{
    const bool returnsKey = updateReturnsKey(keyMoves);
    // A mask always gives the same statement: whether it returns the key
    // follows from the mask, the tag and the journal.
    QString& sql = m_writes[mask];
    if (sql.isEmpty()) {
        QStringList sets;
        for (int i = 0; i < m_def.fields.size(); ++i) {
            if (mask & (quint64(1) << i))
                sets << m_db.quote(m_def.fields[i].name) + u" = ?"_s;
        }
        sql = u"UPDATE %1 SET %2 WHERE \"RECNO_\" = ?"_s.arg(m_table, sets.join(u", "_s));
        if (returnsKey)
            sql += u" RETURNING "_s + keyColumn();
    }
    return sql;
}

QString TableSql::setDeletionMark() const
{
    return u"UPDATE %1 SET \"DELMARK_\" = 1 WHERE \"RECNO_\" = ?"_s.arg(m_table);
}

QString TableSql::textExpression(const FieldDef& f) const
{
    const QString col = m_db.quote(f.name);
    const bool pg = m_server;
    switch (f.type) {
    case FieldType::Numeric:
        return pg ? col + u"::text"_s : u"CAST(%1 AS TEXT)"_s.arg(col);
    case FieldType::Logical:
        return u"(CASE WHEN %1 <> 0 THEN 'True' ELSE 'False' END)"_s.arg(col);
    case FieldType::Date:
        // "yyyyMMdd" as "m/d/yyyy"; an empty date is empty.
        return pg ? u"(CASE WHEN %1 = '' THEN '' ELSE substr(%1, 5, 2)::int::text || '/' || "
                    "substr(%1, 7, 2)::int::text || '/' || substr(%1, 1, 4) END)"_s.arg(col)
                  : u"(CASE WHEN %1 = '' THEN '' ELSE CAST(CAST(substr(%1, 5, 2) AS INTEGER) AS TEXT) || '/' "
                    u"|| "
                    "CAST(CAST(substr(%1, 7, 2) AS INTEGER) AS TEXT) || '/' || substr(%1, 1, 4) END)"_s.arg(
                        col);
    default:
        return col;
    }
}
