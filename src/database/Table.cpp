/*
 * Turns typed field access and record moves into work on two cursors that share one statement
 * builder, m_sql. A Field converts between the caller's type and the stored one, then goes through
 * Table::value() or setValue(), which work on the values held by m_cur. The visible moves use
 * m_cur and the direct ones m_raw, each handing its cursor a filter that says which records count.
 * A visible move first calls checkBrowse(), so a pending edit goes through post() and a refusal
 * there stops the move. A table must be opened before it is moved, and edit() or append() must
 * come before a field is set.
 */
#include "Table.h"

#include "DbFormat.h"
#include "TableValue.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

using TableValue::blank;
using TableValue::nonNull;
using TableValue::rtrim;

// ---- Field ---------------------------------------------------------------

const FieldDef& Field::def() const
{
    return m_table->m_def->fields[m_index];
}

// Reads through Table::value(), so asking for a field that was not read with the record may run a
// query. Fifteen significant digits hide binary noise in fractions: a stored 0.1 + 0.2 reads as
// 0.3.
QString Field::asString() const
{
    const QVariant& v = m_table->value(m_index);
    switch (def().type) {
    case FieldType::Character:
    case FieldType::Memo:
        return v.toString();
    case FieldType::Date:
        return DbFormat::dateText(DbFormat::fromStoredDate(v.toString()));
    case FieldType::Numeric:
        return def().isInteger() ? QString::number(v.toLongLong()) : QString::number(v.toDouble(), 'g', 15);
    case FieldType::Logical:
        return v.toLongLong() ? u"True"_s : u"False"_s;
    case FieldType::Blob:
        // Latin-1 gives one character for each byte, so the text is as long as the blob.
        return QString::fromLatin1(v.toByteArray());
    }
    return {};
}

qint64 Field::asInteger() const
{
    const QVariant& v = m_table->value(m_index);
    switch (def().type) {
    case FieldType::Numeric:
        // The cast cuts towards zero: 2.9 gives 2 and -2.9 gives -2. The setters differ, as
        // setFloat() rounds.
        return def().isInteger() ? v.toLongLong() : qint64(v.toDouble());
    case FieldType::Logical:
        return v.toLongLong();
    default:
        // Text that is not a whole number gives 0 with no error, so a caller cannot tell it from a
        // stored "0".
        return v.toString().trimmed().toLongLong();
    }
}

double Field::asFloat() const
{
    const QVariant& v = m_table->value(m_index);
    if (def().type == FieldType::Numeric || def().type == FieldType::Logical)
        return v.toDouble();
    return v.toString().trimmed().toDouble();
}

bool Field::asBoolean() const
{
    const QVariant& v = m_table->value(m_index);
    if (def().type == FieldType::Character) {
        const QString s = v.toString().trimmed().toUpper();
        return s == u"T"_s || s == u"Y"_s || s == u"TRUE"_s;
    }
    return v.toLongLong() != 0;
}

QDate Field::asDate() const
{
    const QVariant& v = m_table->value(m_index);
    if (def().type == FieldType::Date)
        return DbFormat::fromStoredDate(v.toString());
    return DbFormat::parseDate(v.toString());
}

QByteArray Field::asBytes() const
{
    const QVariant& v = m_table->value(m_index);
    if (def().type == FieldType::Blob)
        return v.toByteArray();
    // Other types are returned as the UTF-8 form of their asString() text: a whole number 12
    // becomes the two bytes "12", a logical field "True" or "False".
    return asString().toUtf8();
}

bool Field::isEmpty() const
{
    const QVariant& v = m_table->value(m_index);
    switch (def().type) {
    case FieldType::Numeric:
    case FieldType::Logical:
        // A number or logical value has no empty state: 0 and False are values, so a cleared field
        // of these types still reports false here.
        return false;
    case FieldType::Blob:
        return v.toByteArray().isEmpty();
    default:
        return v.toString().isEmpty();
    }
}

// Parses the text for the field's type and passes the result to the matching typed setter. Those
// setters store their own type directly and send only foreign types back here, which is why the
// calls between them end. Text that does not parse throws before anything is stored, so the field
// keeps its value.
void Field::setString(const QString& value)
{
    const FieldDef& f = def();
    switch (f.type) {
    case FieldType::Character:
        // The cut comes before rtrim() so that the trim works on the end the cut leaves. With
        // width 5, "ab   cd" is first cut to "ab" and three blanks.
        m_table->setValue(m_index, rtrim(value.left(f.width)));
        return;
    case FieldType::Memo:
        m_table->setValue(m_index, nonNull(value));
        return;
    case FieldType::Date: {
        const QDate d = DbFormat::parseDate(value);
        // Blank text passes this test on purpose: it goes on as an invalid date, which empties the
        // field.
        if (!value.trimmed().isEmpty() && !d.isValid())
            throw DbError(u"'%1' is not a valid date"_s.arg(value));
        setDate(d);
        return;
    }
    case FieldType::Numeric: {
        const QString t = value.trimmed();
        bool ok = true;
        if (f.isInteger()) {
            // Blank text counts as 0. Text with a fraction, such as "3.5", is refused for a
            // whole-number field and not rounded.
            const qint64 n = t.isEmpty() ? 0 : t.toLongLong(&ok);
            if (!ok)
                throw DbError(u"'%1' is not a valid integer value"_s.arg(value));
            setInteger(n);
        } else {
            const double d = t.isEmpty() ? 0.0 : t.toDouble(&ok);
            if (!ok)
                throw DbError(u"'%1' is not a valid floating point value"_s.arg(value));
            setFloat(d);
        }
        return;
    }
    case FieldType::Logical: {
        const QString s = value.trimmed().toUpper();
        setBoolean(s == u"T"_s || s == u"Y"_s || s == u"TRUE"_s || s == u"1"_s);
        return;
    }
    case FieldType::Blob:
        setBytes(value.toUtf8());
        return;
    }
}

void Field::setInteger(qint64 value)
{
    const FieldDef& f = def();
    if (f.type == FieldType::Numeric)
        m_table->setValue(m_index, f.isInteger() ? QVariant(value) : QVariant(double(value)));
    else if (f.type == FieldType::Logical)
        m_table->setValue(m_index, QVariant(qint64(value != 0)));
    else
        setString(QString::number(value));
}

void Field::setFloat(double value)
{
    const FieldDef& f = def();
    // A whole-number field takes the nearest integer, so 2.6 is stored as 3, and always as a
    // qint64, the type the other setters give such a field.
    if (f.type == FieldType::Numeric)
        m_table->setValue(m_index, f.isInteger() ? QVariant(qint64(qRound64(value))) : QVariant(value));
    else
        setString(QString::number(value, 'g', 15));
}

void Field::setBoolean(bool value)
{
    const FieldDef& f = def();
    if (f.type == FieldType::Logical || f.type == FieldType::Numeric)
        setInteger(value ? 1 : 0);
    else
        setString(value ? u"T"_s : u"F"_s);
}

void Field::setDate(const QDate& value)
{
    if (def().type == FieldType::Date)
        m_table->setValue(m_index, DbFormat::storedDate(value));
    else
        setString(DbFormat::dateText(value));
}

void Field::setBytes(const QByteArray& value)
{
    // A null byte array would be bound as SQL NULL; QByteArray("") is empty but not null, so the
    // column holds an empty blob.
    if (def().type == FieldType::Blob)
        m_table->setValue(m_index, value.isNull() ? QByteArray("") : value);
    else
        setString(QString::fromUtf8(value));
}

void Field::clear()
{
    m_table->setValue(m_index, blank(def()));
}

// ---- Table ---------------------------------------------------------------

const TableDef& Table::definition(Database& db, const QString& alias, const QString& name)
{
    const TableDef* def = Schema::table(alias);
    if (!def)
        db.engine().fail(u"%1: Table '%2' not found"_s.arg(name, alias), DbError::NoTable);
    return *def;
}

// m_sql and the two cursors are built from members initialised before them, and that order is the
// one of the declarations in the class. Keep m_def, the field lists and m_sql declared ahead of
// m_cur and m_raw.
Table::Table(Database& db, const QString& alias, QString objectName, QObject* parent)
    : QObject(parent), m_db(db), m_def(&definition(db, alias, objectName.isEmpty() ? alias : objectName)),
      m_sql(db, *m_def), m_cur(db, *m_def, m_sql, m_eagerFields, m_lazyFields, TableSql::Columns::Record),
      m_raw(db, *m_def, m_sql, m_rawFields, m_lazyFields, TableSql::Columns::Direct)
{
    setObjectName(objectName.isEmpty() ? alias : objectName);
    readEveryField();
    m_modified.resize(m_def->fields.size());
}

// All names are checked before the lists change, so an unknown one leaves the earlier choice in
// force. A repeated name does no harm, and an empty list makes every field read on demand.
void Table::readFields(const QStringList& names)
{
    QVector<bool> named(m_def->fields.size());
    for (const QString& n : names) {
        const int i = indexOf(n);
        if (i < 0)
            m_db.engine().fail(u"%1: Field '%2' not found"_s.arg(name(), n), DbError::FieldNotFound);
        named[i] = true;
    }
    chooseFieldsRead(named);
}

void Table::readEveryField()
{
    chooseFieldsRead(QVector<bool>(m_def->fields.size(), true));
}

// Splits all field indexes between the two lists, each index going to exactly one. With fields 0
// Character, 1 Numeric and 2 Memo, naming 1 and 2 gives eager {1} and lazy {0, 2}: a memo or blob
// stays lazy even when named.
void Table::chooseFieldsRead(const QVector<bool>& named)
{
    m_eagerFields.clear();
    m_lazyFields.clear();
    for (int i = 0; i < m_def->fields.size(); ++i) {
        // The current record keeps what it has read; a field it has not
        // read yet is read when asked for.
        (named[i] && !m_def->fields[i].isLazy() ? m_eagerFields : m_lazyFields).append(i);
    }
    // Rows read ahead hold the fields of the reads before.
    m_sql.dropReads();
    m_cur.dropReadAhead();
}

Table::~Table()
{
    // close() does not pass through checkBrowse(), so destroying a table in edit or insert state
    // drops the change and does not write it.
    close();
}

void Table::requireOpen() const
{
    if (m_state == State::Inactive)
        throw DbError(u"%1: Cannot perform this operation on a closed table"_s.arg(name()));
}

void Table::open()
{
    if (isOpen())
        return;
    if (!m_db.tableExists(m_def->alias))
        m_db.engine().fail(u"%1: Table '%2' does not exist"_s.arg(name(), m_def->alias), DbError::NoTable);
    // The state must be Browse before first() is called, since first() refuses a closed table.
    // Each opening starts in record-number order, whatever tag was selected before.
    m_state = State::Browse;
    m_sql.setTag(nullptr);
    m_cur.blank();
    m_raw.blank();
    first();
}

void Table::close()
{
    m_state = State::Inactive;
    m_sql.dropReads();
    m_cur.blank();
    m_raw.blank();
}

QString Table::selectTag(const QString& tagName)
{
    requireOpen();
    checkBrowse();
    const QString previous = this->tagName();
    const TagDef* t = nullptr;
    if (!tagName.isEmpty()) {
        t = m_def->tag(tagName);
        if (!t)
            m_db.engine().fail(u"%1: Tag '%2' not found"_s.arg(name(), tagName), DbError::TagNotFound);
    }
    // Selecting the tag already in force changes nothing, so its scope survives. Another tag ends
    // the scope, because the bounds were converted by keyParam() for the old tag's kind of key.
    if (t != m_sql.tag()) {
        m_sql.setTag(t);
        m_scoped = false;
        // The current record stays current; its key in the new order is re-read.
        if (m_cur.onRecord)
            m_cur.reread(m_cur.recno);
        if (m_raw.onRecord)
            m_raw.reread(m_raw.recno);
    }
    return previous;
}

int Table::indexOf(const QString& fieldName) const
{
    return m_def->fieldIndex(fieldName);
}

// The Field holds only the table and an index, not a value. Kept across a move, it reads the
// record the table then stands on, and it must not outlive the table.
Field Table::field(const QString& fieldName)
{
    const int i = indexOf(fieldName);
    if (i < 0)
        m_db.engine().fail(u"%1: Field '%2' not found"_s.arg(name(), fieldName), DbError::FieldNotFound);
    return Field(this, i);
}

// Works on m_raw alone and leaves the table's own record untouched. With no direct record, or for
// a lazy type, the result is empty. The text differs from Field::asString(): logical values are
// "T" and "F", and a date comes as stored.
QString Table::directField(const QString& fieldName)
{
    const int i = indexOf(fieldName);
    if (i < 0)
        m_db.engine().fail(u"%1: Field '%2' not found"_s.arg(name(), fieldName), DbError::FieldNotFound);
    const FieldDef& f = m_def->fields[i];
    if (!m_raw.onRecord || f.isLazy())
        return {};
    if (!m_rawFields.contains(i)) {
        // From now on the direct position reads this field too.
        m_rawFields.append(i);
        m_sql.dropReads();
        m_raw.reread(m_raw.recno);
    }
    const QVariant& v = m_raw.values[i];
    if (f.type == FieldType::Numeric)
        return f.isInteger() ? QString::number(v.toLongLong()) : QString::number(v.toDouble(), 'g', 15);
    if (f.type == FieldType::Logical)
        return v.toLongLong() ? u"T"_s : u"F"_s;
    return v.toString();
}

// Reads a field on first use and keeps it in the cursor. An appended record has no stored row to
// read from, so Insert never loads. The reference points into m_cur.values, so use it before the
// next move or write.
const QVariant& Table::value(int index)
{
    if (!m_cur.loaded[index] && m_cur.onRecord && m_state != State::Insert)
        m_cur.loadLazy(index);
    return m_cur.values[index];
}

void Table::setValue(int index, const QVariant& storage)
{
    if (m_state != State::Edit && m_state != State::Insert)
        m_db.engine().fail(u"%1: Dataset not in edit or insert mode"_s.arg(name()), DbError::NotEditing);
    // A null text would be bound as SQL NULL; fields hold '' instead.
    if (storage.typeId() == QMetaType::QString && storage.toString().isNull())
        m_cur.values[index] = u""_s;
    else
        m_cur.values[index] = storage;
    // Marking the field loaded keeps value() from reading the stored content over the new one
    // before it is posted; m_modified is what post() builds its update from.
    m_cur.loaded[index] = true;
    m_modified[index] = true;
}

// Converts a caller's key to the type the current order compares: record number without a tag,
// number or text with one. For a numeric tag a key that is no number becomes 0, a whole one is
// bound as an integer (5.0 as 5), and 2.5 stays a double.
QVariant Table::keyParam(const QVariant& key) const
{
    const TagDef* tag = m_sql.tag();
    if (tag && tag->numeric) {
        bool ok = false;
        const double d = key.toDouble(&ok);
        if (!ok)
            return QVariant(qint64(0));
        if (d == double(qint64(d)))
            return QVariant(qint64(d));
        return QVariant(d);
    }
    if (!tag)
        return QVariant(key.toLongLong());
    return QVariant(nonNull(key.toString()));
}

void Table::moved()
{
    if (m_disabled == 0)
        Q_EMIT recordChanged();
}

// False means only that the before-post step refused; the table is then still in edit or insert
// state and the caller must not move it. Failures of the write itself come out as exceptions.
bool Table::checkBrowse()
{
    if (m_state == State::Edit || m_state == State::Insert)
        return post();
    return true;
}

bool Table::first()
{
    requireOpen();
    if (!checkBrowse())
        return false;
    const bool found = m_cur.edge(true, visible());
    moved();
    return found;
}

bool Table::last()
{
    requireOpen();
    if (!checkBrowse())
        return false;
    const bool found = m_cur.edge(false, visible());
    m_cur.bof = false;
    moved();
    return found;
}

// The signal goes out even when there is no further record, since eof() may have changed. seek(),
// goTo() and locate() signal only on success, because a miss leaves the position alone.
bool Table::next()
{
    requireOpen();
    if (!checkBrowse())
        return false;
    const bool found = m_cur.step(true, visible());
    moved();
    return found;
}

bool Table::prior()
{
    requireOpen();
    if (!checkBrowse())
        return false;
    const bool found = m_cur.step(false, visible());
    moved();
    return found;
}

// A pending edit is posted before the search, so it is written even when the key is then not
// found.
bool Table::seek(const QVariant& key)
{
    requireOpen();
    if (!checkBrowse())
        return false;
    const bool found = m_cur.seek(keyParam(key), visible());
    if (found)
        moved();
    return found;
}

void Table::setScope(const QVariant& low, const QVariant& high)
{
    requireOpen();
    if (!m_sql.tag())
        throw DbError(u"%1: A scope needs a selected tag"_s.arg(name()));
    // The bounds must be in place before first(), which reads them through visible().
    m_scope = {keyParam(low), keyParam(high)};
    m_scoped = true;
    first();
}

// Does not move: the current record stays, and the moves after it are no longer held to the
// bounds.
void Table::clearScope()
{
    m_scoped = false;
    m_scope = {};
}

bool Table::goTo(qint64 recno)
{
    requireOpen();
    if (!checkBrowse())
        return false;
    if (!m_cur.goTo(recno, false))
        return false;
    moved();
    return true;
}

qint64 Table::recordCount()
{
    requireOpen();
    QSqlQuery& q = m_db.run(m_sql.highestRecno(), {});
    const qint64 n = q.next() ? q.value(0).toLongLong() : 0;
    // Ends the read so that the statement does not keep its result open after the number is taken.
    q.finish();
    return n;
}

bool Table::locate(const QString& fieldName, const QString& value, bool fromNext)
{
    requireOpen();
    if (!checkBrowse())
        return false;
    const int index = indexOf(fieldName);
    if (index < 0)
        m_db.engine().fail(u"%1: Field '%2' not found"_s.arg(name(), fieldName), DbError::FieldNotFound);
    // A character field holds at most its width: a longer value begins none
    // of its texts, and is never handed to the engine as a pattern (an
    // engine refuses a long one as too complex).
    const FieldDef& field = m_def->fields[index];
    // Width counts characters, while size() counts UTF-16 units, of which a character outside the
    // basic plane takes two. Three such characters have size 6 but still fit a width of 3. The
    // cheap size test comes first because the number of characters can never exceed it.
    if (field.type == FieldType::Character && field.width > 0 && value.size() > field.width &&
        QStringView(value).toUcs4().size() > field.width)
        return false;
    if (!m_cur.locate({index, value}, fromNext, visible()))
        return false;
    moved();
    return true;
}

QVariant Table::currentKey()
{
    return m_cur.keyValue();
}

// Sends nothing to the database: the record exists only in m_cur until post(). All fields count as
// loaded because their blank values are what an insert would write. If the record pending before
// it is refused, no new one is begun.
void Table::append()
{
    requireOpen();
    if (!checkBrowse())
        return;
    m_cur.blank();
    m_cur.loaded.fill(true);
    m_modified.fill(false);
    m_state = State::Insert;
}

void Table::edit()
{
    requireOpen();
    // A second call keeps the changes made so far; clearing m_modified here would leave them out
    // of the update.
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (!m_cur.onRecord)
        m_db.engine().fail(u"%1: Cannot edit: no current record"_s.arg(name()));
    m_modified.fill(false);
    m_state = State::Edit;
}

// Inserts all fields of a new record, or updates only the changed ones of an existing record. The
// state and m_modified change only after the write has succeeded, so an exception leaves the table
// in edit or insert state with its values, ready for another post() or cancel().
bool Table::post()
{
    requireOpen();
    if (m_state == State::Browse)
        return true;
    // Runs before the values are gathered and while fields may still be set, so what the step
    // changes is part of this write.
    if (m_beforePost && !m_beforePost(*this))
        return false;

    const qint64 recno = m_cur.recno;
    // Must be taken before the write: the cursor is later given this number and the one after it
    // to judge its read-ahead.
    const quint64 before = m_db.writeGeneration();
    bool inPlace = false;
    // The statements return the record's key as the engine computed it: its
    // place in the tag for the moves after it. A record that the change took
    // out of the tag keeps the place it had.
    QVariant key;
    if (m_state == State::Insert) {
        const QString& sql = m_guard ? m_sql.guardedInsert(*m_guard) : m_sql.insert();
        QVariantList values(m_cur.values.cbegin(), m_cur.values.cend());
        // The guard's two parameters follow the field values: with three fields they are the
        // fourth and fifth.
        if (m_guard)
            values << m_guard->recno << m_guard->refused;
        // Stays 0 when the statement returns no row. With a guard that means the guard did not
        // hold, without one that nothing was stored.
        qint64 newRecno = 0;
        const auto write = [&] {
            QSqlQuery& q = m_db.run(sql, values);
            if (q.next()) {
                newRecno = q.value(0).toLongLong();
                key = q.value(1);
            }
            q.finish();
        };
        if (m_sql.returningCommitsAlone())
            m_db.lockedStatement(m_def->alias, 0, write);
        else
            m_db.lockedWrite(m_def->alias, 0, write);
        if (newRecno <= 0 && m_guard)
            m_db.engine().fail(m_guard->message, DbError::GuardFailed);
        if (newRecno <= 0)
            m_db.engine().fail(u"%1: the new record was not stored"_s.arg(name()));
        m_cur.recno = newRecno;
        m_cur.marked = false;
        m_cur.onRecord = true;
    } else {
        // One bit per field, so a table can have at most 64 fields. Changing fields 0 and 2 gives
        // 1 + 4 = 5; their values are bound in field order, with the record number last.
        quint64 mask = 0;
        QVariantList values;
        for (int i = 0; i < m_def->fields.size(); ++i) {
            if (m_modified[i]) {
                mask |= quint64(1) << i;
                values << m_cur.values[i];
            }
        }
        // With nothing changed no statement is run and no lock taken, and the post simply returns
        // to Browse.
        if (mask != 0) {
            const bool keyMoves = keyMayChange(mask);
            const QString& sql = m_sql.update(mask, keyMoves);
            values << recno;
            // The key is read back after the update when the statement does
            // not return it and the change may have moved the record in the
            // tag; the two statements then share one transaction.
            const bool readKey = keyMoves && !m_sql.updateReturnsKey(keyMoves);
            const auto write = [&] {
                QSqlQuery& q = m_db.run(sql, values);
                if (q.next())
                    key = q.value(0);
                q.finish();
                if (readKey) {
                    QSqlQuery& k = m_db.run(m_sql.keyOf(), {recno});
                    if (k.next())
                        key = k.value(0);
                    k.finish();
                }
            };
            if (readKey)
                m_db.lockedWrite(m_def->alias, recno, write);
            else
                m_db.lockedStatement(m_def->alias, recno, write);
        }
        // The records after this one stay the records after it while the
        // key the moves go on from is the same.
        inPlace = key.isNull() || TableCursor::keyOf(key) == m_cur.keyValue();
    }
    if (!key.isNull())
        m_cur.key = key;
    m_state = State::Browse;
    if (inPlace)
        m_cur.wroteInPlace(before, m_db.writeGeneration());
    else
        m_cur.dropReadAhead();
    // The table now stands on the written record, even if the append began at the end of the
    // table.
    m_cur.eof = m_cur.bof = false;
    m_modified.fill(false);
    moved();
    return true;
}

// Decides whether post() must fetch the key again. A wrong true costs a read, but a wrong false
// would let later moves go on from an old key, so doubt counts as true. Only sqliteExpr is
// examined, whichever engine runs, so pgExpr must depend on the same fields.
bool Table::keyMayChange(quint64 mask) const
{
    const TagDef* tag = m_sql.tag();
    // Without a tag the order is the record number, which an update does not change.
    if (!tag)
        return false;
    if (tag->field.isEmpty() && !tag->sqliteExpr.contains(u'"'))
        return true; // an expression that names no field quoted: no telling
    for (int i = 0; i < m_def->fields.size(); ++i) {
        if (!(mask & (quint64(1) << i)))
            continue;
        // The quotes belong to the search: "NAME" is found in upper("NAME") but not in
        // upper("LASTNAME").
        const QString& name = m_def->fields[i].name;
        // A field tag's key is its field; an expression names its fields
        // quoted.
        if (tag->field.isEmpty() ? tag->sqliteExpr.contains(u'"' + name + u'"') : tag->field == name)
            return true;
    }
    return false;
}

void Table::cancel()
{
    requireOpen();
    const State was = m_state;
    // Must come before first() below, which would otherwise post the very record being dropped.
    m_state = State::Browse;
    m_modified.fill(false);
    if (was == State::Insert) {
        // The position held before append() was not kept, so a cancelled append goes to the first
        // record. A cancelled edit stays on its record and reads the stored values back.
        m_cur.blank();
        first();
    } else if (was == State::Edit) {
        m_cur.reread(m_cur.recno);
        moved();
    }
}

void Table::cancelEdits(std::initializer_list<Table*> tables)
{
    for (Table* t : tables) {
        // The state test also passes over closed tables, on which cancel() would throw.
        if (t && (t->m_state == State::Edit || t->m_state == State::Insert))
            t->cancel();
    }
}

void Table::markDeleted()
{
    requireOpen();
    // An appended record has no row to mark, so deleting it is the same as cancelling it.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // Changes pending on an edited record are dropped, not posted, before the record is marked.
    m_state = State::Browse;
    if (!m_cur.onRecord)
        m_db.engine().fail(u"%1: Cannot delete: no current record"_s.arg(name()));
    const qint64 recno = m_cur.recno;
    const QString sql = m_sql.setDeletionMark();
    const quint64 before = m_db.writeGeneration();
    m_db.lockedStatement(m_def->alias, recno, [&] { m_db.run(sql, {recno}); });
    m_cur.marked = true;
    // The mark moves no record in the order: the next one may come from the
    // read-ahead.
    m_cur.wroteInPlace(before, m_db.writeGeneration());
    // When no visible record follows, the table goes back to the last visible one: after the third
    // of three records is marked, it stands on the second.
    if (!m_cur.step(true, visible()))
        m_cur.edge(false, visible());
    moved();
}

// Calls nest: after two of these it takes two enableControls() to bring signals back, and the last
// sends a single dataSetChanged() in place of the moves kept quiet.
void Table::disableControls()
{
    ++m_disabled;
}

void Table::enableControls()
{
    if (m_disabled > 0 && --m_disabled == 0)
        Q_EMIT dataSetChanged();
}

void Table::refresh()
{
    requireOpen();
    // In edit or insert state the record is not read again, as that would overwrite values not yet
    // posted; the signal is still sent.
    if (m_state == State::Browse && m_cur.onRecord)
        m_cur.reread(m_cur.recno);
    if (m_disabled == 0)
        Q_EMIT dataSetChanged();
}

// Posts no pending edit, as m_raw moves independently of the record being edited. directSeek()
// does post, because it also moves the table itself.
bool Table::directTop()
{
    requireOpen();
    return m_raw.edge(true, everything());
}

bool Table::directBottom()
{
    requireOpen();
    const bool found = m_raw.edge(false, everything());
    m_raw.bof = false;
    return found;
}

// A negative count goes backwards and 0 succeeds without moving. The loop ends at the first failed
// step: -3 with two records before the position makes two moves, then returns false.
bool Table::directSkip(int count)
{
    requireOpen();
    bool ok = true;
    for (int i = 0; i < std::abs(count) && ok; ++i)
        ok = m_raw.step(count > 0, everything());
    return ok;
}

bool Table::directSeek(const QVariant& key)
{
    requireOpen();
    if (!checkBrowse())
        return false;
    const bool found = m_raw.seek(keyParam(key), everything());
    if (found) {
        // Re-synchronise the table object on the record found.
        m_cur.reread(m_raw.recno);
        // Taking the key from the direct position lets next() and prior() go on from the place
        // found. The record may be marked or outside the scope, since the search used
        // everything().
        m_cur.key = m_raw.key;
        m_cur.eof = m_cur.bof = false;
        moved();
    }
    return found;
}
