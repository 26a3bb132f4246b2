#pragma once

#include "Database.h"
#include "Schema.h"
#include "TableCursor.h"
#include "TableSql.h"

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QVariant>
#include <QVector>

#include <functional>
#include <initializer_list>
#include <optional>

class Table;

// One field of a table object's current record, as returned by
// Table::field(). Reads convert the stored value to the type asked for;
// writes are allowed only while the table is in edit or append state.
class Field
{
public:
    const FieldDef& def() const;
    QString name() const { return def().name; }

    QString asString() const;
    qint64 asInteger() const;
    double asFloat() const;
    bool asBoolean() const;
    QDate asDate() const;       // invalid for an empty date
    QByteArray asBytes() const; // memo and blob fields, read whole
    bool isEmpty() const;

    void setString(const QString& value); // character fields are cut to their width
    void setInteger(qint64 value);
    void setFloat(double value);
    void setBoolean(bool value);
    void setDate(const QDate& value); // an invalid date empties the field
    void setBytes(const QByteArray& value);
    void clear();

private:
    friend class Table;
    Field(Table* table, int index) : m_table(table), m_index(index) {}
    Table* m_table;
    int m_index;
};

// A table object: a cursor over one table of the fax database, in the order
// of a selected tag (or record-number order). Every move, seek and count is
// one indexed query (a step on the embedded engine may take two, with no
// round trip), so a move costs the same on a table of a million records as
// on one of a hundred; nothing loads the whole table. The moves themselves
// are TableCursor's, their statements TableSql's.
//
// Records with the deletion mark are skipped by moves; the direct* calls see
// them and move a second, independent position. A post writes only the fields
// that changed, in one short transaction under the lock; a move off an
// edited record posts it first.
class Table : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        Inactive,
        Browse,
        Edit,
        Insert
    };

    Table(Database& db, const QString& alias, QString objectName = {}, QObject* parent = nullptr);
    ~Table() override;

    // Throws DbError when the alias is unknown or the table is missing.
    void open();
    void close(); // drops edits not posted
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    const TableDef& def() const { return *m_def; }
    Database& database() { return m_db; }
    QString name() const { return objectName(); }

    // Returns the previous tag name; an empty name selects record-number order.
    QString selectTag(const QString& tag);
    QString tagName() const { return m_sql.tag() ? m_sql.tag()->name : QString(); }
    const TagDef* tag() const { return m_sql.tag(); }

    bool first();
    bool last();
    bool next();
    bool prior();
    bool eof() const { return m_cur.eof; }
    bool bof() const { return m_cur.bof; }
    bool hasRecord() const { return m_cur.onRecord; }

    // Text tags: found when a key begins with the text; numeric tags: equal.
    // Not found leaves the table where it was.
    bool seek(const QVariant& key);
    // Only records whose key lies between low and high (inclusive) are
    // visible. Goes to the first of them.
    void setScope(const QVariant& low, const QVariant& high);
    void clearScope();

    // Searches in the current order, from the first record or from the one
    // after the current, for a record whose field's text (as asString
    // gives it) begins with the value, not case-sensitive; goes there.
    // Not found leaves the table where it was. The value is only data; one
    // longer than a character field's width finds nothing without a query.
    bool locate(const QString& fieldName, const QString& value, bool fromNext);

    qint64 recNo() const { return m_cur.onRecord ? m_cur.recno : 0; }
    bool goTo(qint64 recno);
    // Highest record number: every record ever appended, marked ones included.
    qint64 recordCount();
    bool isMarked() const { return m_cur.onRecord && m_cur.marked; }
    QVariant currentKey();

    void append();
    void edit();
    // Returns false when the before-write step cancelled; the table then
    // stays in its edit state. Throws the lock failure, writing nothing.
    bool post();
    void cancel();
    // Drops the edit or append any of these tables has pending (null ones
    // are passed over): what a transaction's rolled-back attempt left, so
    // that no later move posts it and the next attempt starts afresh.
    static void cancelEdits(std::initializer_list<Table*> tables);
    // Sets the deletion mark on the current record and moves to the next.
    void markDeleted();

    Field field(const QString& name); // throws "<table>: Field '<name>' not found"
    // The fields read with every record. Until this is called that is every
    // field but the memo and blob ones; the others are read when first
    // asked for on a record, one query each. A caller that seeks many
    // records for a field or two names them: each move then reads only
    // those, besides the record number and the key.
    void readFields(const QStringList& names);
    void readEveryField(); // as after opening
    QString text(const QString& name) { return field(name).asString(); }

    void setBeforePost(std::function<bool(Table&)> step) { m_beforePost = std::move(step); }
    // Appends are stored only while the guard holds (see RowGuard); a post
    // that finds it broken throws its message with DbError::GuardFailed and
    // leaves the table in its append state. Nothing: appends as usual.
    void setAppendGuard(std::optional<RowGuard> guard) { m_guard = std::move(guard); }

    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }
    // Re-reads the current record.
    void refresh();

    // Direct calls: a position of their own that sees marked records and
    // ignores the scope. directSeek moves the table object there as well.
    bool directTop();
    bool directBottom();
    bool directSkip(int count = 1);
    bool directSeek(const QVariant& key);
    bool directEof() const { return m_raw.eof; }
    bool directDeleted() const { return m_raw.onRecord && m_raw.marked; }
    qint64 directRecNo() const { return m_raw.onRecord ? m_raw.recno : 0; }
    QString directField(const QString& name);

Q_SIGNALS:
    void recordChanged();  // the current record changed while controls are enabled
    void dataSetChanged(); // controls were re-enabled, or the records were re-read

private:
    friend class Field;

    static const TableDef& definition(Database& db, const QString& alias, const QString& name);
    void requireOpen() const;
    bool checkBrowse();                    // posts a pending edit; false when cancelled
    bool keyMayChange(quint64 mask) const; // a change of these fields may move the record in the tag
    TableFilter visible() const { return {true, m_scoped ? &m_scope : nullptr}; }
    static constexpr TableFilter everything() { return {false, nullptr}; }
    QVariant keyParam(const QVariant& key) const;
    const QVariant& value(int index);
    void setValue(int index, const QVariant& storage);
    void moved();
    int indexOf(const QString& name) const;
    void chooseFieldsRead(const QVector<bool>& named);

    Database& m_db;
    const TableDef* m_def;
    QVector<int> m_eagerFields; // fields read with every row
    QVector<int> m_rawFields;   // fields the direct position reads
    QVector<int> m_lazyFields;  // memo and blob fields, and those not named to be read
    TableSql m_sql;
    TableCursor m_cur;
    TableCursor m_raw;
    State m_state = State::Inactive;
    QVector<bool> m_modified;
    TableScope m_scope;
    bool m_scoped = false;
    int m_disabled = 0;
    std::function<bool(Table&)> m_beforePost;
    std::optional<RowGuard> m_guard;
};
