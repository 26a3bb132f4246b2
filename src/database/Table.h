#pragma once

#include "Database.h"
#include "Schema.h"

#include <QByteArray>
#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QVariant>
#include <QVector>

#include <functional>

class Table;

// A search condition added to a table query: the field's text begins with
// the value (see Table::locate).
struct TableMatch
{
    int field = -1;
    QString value;
};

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
// one or two indexed queries, so a move costs the same on a table of a
// million records as on one of a hundred; nothing loads the whole table.
//
// Records with the deletion mark are skipped by moves; the direct* calls see
// them and move a second, independent position. A post writes only the fields
// that changed, in one short transaction under the lock; a move off an
// edited record posts it first.
class Table : public QObject
{
    Q_OBJECT

public:
    enum class State { Inactive, Browse, Edit, Insert };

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
    QString tagName() const { return m_tag ? m_tag->name : QString(); }
    const TagDef* tag() const { return m_tag; }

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
    // Not found leaves the table where it was. The value is only data.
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
    // Sets the deletion mark on the current record and moves to the next.
    void markDeleted();

    Field field(const QString& name); // throws "<table>: Field '<name>' not found"
    QString text(const QString& name) { return field(name).asString(); }

    void setBeforePost(std::function<bool(Table&)> step) { m_beforePost = std::move(step); }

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

    // One record as read, eager fields only.
    struct Row
    {
        qint64 recno = 0;
        bool marked = false;
        QVariant key;
        bool hasKey = true; // false: the key was not read with the record
        QVector<QVariant> values;
    };

    // Read-ahead: a step fetches the records after it in one query and
    // serves the next steps from them, as long as they are young (other
    // workstations' changes show within AheadMaxAgeMs) and nothing was
    // written through this database meanwhile. The batch size is learned
    // from how far the previous run of steps went.
    static constexpr int MaxAhead = 256;
    static constexpr int AheadMaxAgeMs = 200;

    struct Cursor
    {
        bool onRecord = false;
        bool eof = true;
        bool bof = true;
        qint64 recno = 0;
        bool marked = false;
        QVariant key;
        bool keyStale = false;    // written since read: the engine's key is read before a step
        QVector<QVariant> values; // storage form, one per field
        QVector<bool> loaded;     // memo and blob fields are read when asked for
        QList<Row> ahead;         // this record and the ones after it in the step direction
        qsizetype aheadNext = 0;  // the next of them to serve
        bool aheadForward = true;
        quint64 aheadGeneration = 0;
        QElapsedTimer aheadTime;
        int run = 0;     // steps since the last positioning
        int learned = 0; // steps the previous run took
    };

    enum Op { OpFirst, OpLast, OpNextSame, OpNextAfter, OpPriorSame, OpPriorBefore, OpSeek, OpByRecno };
    using Match = TableMatch;

    void requireOpen() const;
    bool checkBrowse(); // posts a pending edit; false when cancelled
    const QString& sqlFor(const Cursor& c, Op op, bool visibleOnly, bool scoped, int matchField = -1);
    QString textExpression(const FieldDef& f) const;
    bool fetch(Cursor& c, Op op, bool visibleOnly, bool scoped, const QVariantList& binds);
    int fetchRows(const Cursor& c, QList<Row>& out, Op op, bool visibleOnly, bool scoped,
                  const QVariantList& binds, int limit, const Match& match = {});
    // The fields a cursor reads: all but memo and blob for the table
    // object; for the direct position only those asked for so far.
    const QVector<int>& fieldsOf(const Cursor& c) const { return &c == &m_raw ? m_rawFields : m_eagerFields; }
    void fill(Cursor& c, const Row& row);
    void keepAhead(Cursor& c, QList<Row>& rows, bool forward);
    static void startRun(Cursor& c);
    void readKey(Cursor& c);
    bool fetchByRecno(Cursor& c, qint64 recno);
    bool step(Cursor& c, bool forward, bool visibleOnly, bool scoped);
    bool edge(Cursor& c, bool top, bool visibleOnly, bool scoped);
    bool seekInto(Cursor& c, const QVariant& key, bool visibleOnly, bool scoped);
    Row readRow(QSqlQuery& q, const QVector<int>& fields) const;
    QString fieldColumns(const QVector<int>& fields) const; // ", \"F1\", \"F2\"..."
    bool readsKey(Op op) const;
    void blank(Cursor& c) const;
    QVariant keyParam(const QVariant& key) const;
    const QVariant& value(int index);
    void setValue(int index, const QVariant& storage);
    void loadLazy(Cursor& c, int index);
    void moved();
    int indexOf(const QString& name) const;

    Database& m_db;
    const TableDef* m_def;
    const TagDef* m_tag = nullptr;
    QString m_table; // quoted table name
    QVector<int> m_eagerFields; // fields read with every row
    QVector<int> m_rawFields;   // fields the direct position reads
    QVector<int> m_lazyFields;  // memo and blob fields
    State m_state = State::Inactive;
    Cursor m_cur;
    Cursor m_raw;
    QVector<bool> m_modified;
    QVariant m_scopeLow;
    QVariant m_scopeHigh;
    bool m_scoped = false;
    int m_disabled = 0;
    std::function<bool(Table&)> m_beforePost;
    QHash<int, QString> m_sql;
    QHash<quint64, QString> m_writeSql; // by the set of fields written; all ones: the insert
};
