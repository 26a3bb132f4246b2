#pragma once

#include "Schema.h"
#include "TableReadAhead.h"
#include "TableSql.h"

#include <QVariant>
#include <QVector>

class Database;
class QSqlQuery;

// The keys a scope lets through, inclusive, as bound parameters.
struct TableScope
{
    QVariant low;
    QVariant high;
};

// Which records a move may land on.
struct TableFilter
{
    bool visibleOnly = true;           // not those with the deletion mark
    const TableScope* scope = nullptr; // only keys in the scope
};

// A search condition added to a move: the field's text begins with the
// value, not case-sensitive.
struct TableMatch
{
    int field = -1;
    QString value;
};

// One position in a table: the record it stands on, as read, and the moves
// that take it to another. Every move is one indexed query or is served
// from the read-ahead. A step goes on from the place the record had when it
// was read, its key as read, whoever has changed or removed it since; a move
// that finds nothing leaves the position as the table object's rules say
// (see step and edge). A table object keeps two: its current record and the
// direct position.
class TableCursor
{
public:
    // fields: the fields this position reads with each record; lazyFields:
    // those read only when asked for. Both lists are the owner's and may grow.
    TableCursor(Database& db, const TableDef& def, TableSql& sql, const QVector<int>& fields,
                const QVector<int>& lazyFields, TableSql::Columns columns);

    // No record: every field blank, at both ends.
    void blank();

    // Goes to the first or last record; none leaves no record, at both ends.
    bool edge(bool top, const TableFilter& filter);
    // Goes to the next or prior record. Past the last a step forward leaves
    // no record (eof); before the first a step back stays there (bof); from
    // past the last a step back reaches the last record.
    bool step(bool forward, const TableFilter& filter);
    // Goes to the first record whose key is the (bound) key, or for a text
    // tag begins with it. Not found leaves the position where it was.
    bool seek(const QVariant& key, const TableFilter& filter);
    // Goes to the record with this number, marked or not unless visibleOnly.
    // Not found leaves the position where it was.
    bool goTo(qint64 recno, bool visibleOnly);
    // Re-reads the record it stands on, or (another record number) goes
    // there; false when there is no such record.
    bool reread(qint64 recno);
    // The first record matching from the top, or the next one after this.
    bool locate(const TableMatch& match, bool fromNext, const TableFilter& filter);

    void loadLazy(int index);
    void dropReadAhead() { m_ahead.clear(); }
    // The record it stands on was written in place (see ReadAhead::carryOver).
    void wroteInPlace(quint64 before, quint64 after) { m_ahead.carryOver(before, after); }
    // The key as the engine compares it and callers see it: text for text
    // tags, whichever form the read returned.
    QVariant keyValue() const { return keyOf(key); }
    static QVariant keyOf(const QVariant& read);

    // The record as read, in storage form: one value per field of the table.
    bool onRecord = false;
    bool eof = true;
    bool bof = true;
    qint64 recno = 0;
    bool marked = false;
    QVariant key; // as read; kept when the record has left the tag
    QVector<QVariant> values;
    QVector<bool> loaded; // memo and blob fields are read when asked for

private:
    int read(RowSet& out, TableSql::Move move, const TableFilter& filter, const QVariantList& binds,
             int limit, const TableMatch& match = {});
    // The records after (before) this one: one statement, or two halves on
    // the embedded engine (see TableSql::splitsSteps).
    int readOnFrom(RowSet& out, bool forward, const TableFilter& filter, int limit,
                   const TableMatch& match = {});
    // Makes a record of a read the current one. A record is taken once:
    // its values are moved out of the rows.
    void fill(RowSet& rows, qsizetype row);
    void keepAhead(bool forward);

    Database& m_db;
    const TableDef& m_def;
    TableSql& m_sql;
    const QVector<int>& m_fields;
    const QVector<int>& m_lazyFields;
    TableSql::Columns m_columns;
    ReadAhead m_ahead;
    RowSet m_spare; // a read that may not move the position
};
