#pragma once

#include "Schema.h"

#include <QHash>
#include <QString>
#include <QVector>

class Database;

// A condition on another record under which an append is stored: that
// record (recno in table) exists without the deletion mark and its field
// does not hold the refused value. The insert checks it in the same
// statement, the server holding a share lock on the record meanwhile, so no
// writer changes the record between the check and the new record.
struct RowGuard
{
    QString table;
    qint64 recno = 0;
    QString field;
    QString refused;
    QString message; // the failure when the condition does not hold
};

// The statements of one table object, built as text once per shape and kept
// until the tag or the columns read change. A read returns the record
// number (negated for a record with the deletion mark) and the key (a text
// key on the embedded engine as its UTF-8 bytes), then the fields asked
// for, in the selected tag's order with ties broken by the record number;
// without a tag the record number is the key. Every value is a bound
// parameter, in this order: the scope's low and high key, the move's own
// values, the search pattern, the row limit.
class TableSql
{
public:
    enum class Move
    {
        First,
        Last,
        // After (key, recno) in the order: (key, recno) on the server,
        // (recno) without a tag; on the embedded engine (key) for a higher
        // key, after AfterTies (key, recno) for the same key.
        After,
        AfterTies,
        Before, // the same, backwards
        BeforeTies,
        Seek,    // the first key at or after it (key); the caller checks the key found
        ByRecno, // one record, in or out of the tag (recno)
    };
    // The field list of the table object's record, or of its direct position.
    enum class Columns
    {
        Record,
        Direct
    };

    struct Shape
    {
        Move move = Move::First;
        bool visibleOnly = true; // records with the deletion mark left out
        bool scoped = false;     // keys between the scope's low and high only
        Columns columns = Columns::Record;
        int matchField = -1; // the field whose text must begin with a pattern
    };

    TableSql(Database& db, const TableDef& def);

    void setTag(const TagDef* tag); // drops every statement
    const TagDef* tag() const { return m_tag; }
    void dropReads(); // the fields a position reads have changed

    const QString& select(const Shape& shape, const QVector<int>& fields);
    // Whether a step from (key, recno) is the two statements AfterTies and
    // After (BeforeTies and Before) rather than one.
    bool splitsSteps() const { return m_tag && !m_server; }
    // One memo or blob field of one record (recno).
    QString lazyField(int field) const;
    QString highestRecno() const;
    // Every field, in the order of the definition; returns the new record
    // number and its key.
    const QString& insert();
    // The same insert, stored only while the guard holds: it returns no row
    // when it does not. The field values are bound first, then the guard's
    // record number and refused value.
    const QString& guardedInsert(const RowGuard& guard);
    // The fields whose bits are set in mask, then the record number; it
    // returns the record's key where updateReturnsKey says.
    const QString& update(quint64 mask, bool keyMoves);
    // The server returns the key always when a tag is selected, saving a
    // round trip. SQLite returns it where the change may move the record
    // (keyMoves) and its log (WAL) commits the statement in its own step;
    // with a rollback journal the commit of an UPDATE with RETURNING could
    // wait for readers after the row was returned, out of sight, so the key
    // is read by keyOf in the update's transaction instead.
    bool updateReturnsKey(bool keyMoves) const;
    // Whether a statement with RETURNING commits in its own step, so that a
    // commit held up by a reader is reported by the statement itself: on the
    // server and under SQLite's log (WAL). Under a rollback journal such a
    // statement runs inside a transaction, whose COMMIT is checked.
    bool returningCommitsAlone() const;
    // The key of one record (recno).
    const QString& keyOf();
    QString setDeletionMark() const;

private:
    QString keyColumn() const;
    // Every field of the definition, quoted, and as many bound marks.
    QString insertColumns() const;
    QString insertMarks() const;
    QString textExpression(const FieldDef& f) const;

    Database& m_db;
    const bool m_server;
    const TableDef& m_def;
    const TagDef* m_tag = nullptr;
    QString m_table; // quoted
    QHash<int, QString> m_reads;
    QHash<quint64, QString> m_writes; // by the set of fields written; all ones: the insert
    QHash<QString, QString> m_guardedInserts; // by the guard's table and field
    QString m_keyOf;
};
