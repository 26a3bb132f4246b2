#include "Table.h"

#include "DbFormat.h"

#include <QSqlError>

using namespace Qt::StringLiterals;

namespace {

QString rtrim(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return n == s.size() ? s : s.left(n);
}

// A non-null empty text, so that drivers bind '' rather than NULL.
QString nonNull(const QString& s)
{
    return s.isNull() ? u""_s : s;
}

QVariant blankValue(const FieldDef& f)
{
    switch (f.type) {
    case FieldType::Character:
    case FieldType::Date:
    case FieldType::Memo:
        return u""_s;
    case FieldType::Numeric:
        return f.isInteger() ? QVariant(qint64(0)) : QVariant(0.0);
    case FieldType::Logical:
        return QVariant(qint64(0));
    case FieldType::Blob:
        return QByteArray("");
    }
    return {};
}

QVariant fromStorage(const FieldDef& f, const QVariant& v)
{
    if (v.isNull())
        return blankValue(f);
    switch (f.type) {
    case FieldType::Character:
    case FieldType::Date:
        if (v.typeId() == QMetaType::QString) {
            const QString& s = *static_cast<const QString*>(v.constData());
            if (s.isEmpty() || !s.back().isSpace())
                return v; // the common case: shared, not copied
        }
        return rtrim(v.toString());
    case FieldType::Memo:
        return nonNull(v.toString());
    case FieldType::Numeric:
        if (f.isInteger())
            return v.typeId() == QMetaType::LongLong ? v : QVariant(v.toLongLong());
        return v.typeId() == QMetaType::Double ? v : QVariant(v.toDouble());
    case FieldType::Logical:
        return QVariant(qint64(v.toLongLong() != 0 ? 1 : 0));
    case FieldType::Blob: {
        QByteArray b = v.toByteArray();
        return b.isNull() ? QByteArray("") : b;
    }
    }
    return v;
}

} // namespace

// ---- Field ---------------------------------------------------------------

const FieldDef& Field::def() const
{
    return m_table->m_def->fields[m_index];
}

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
        return QString::fromLatin1(v.toByteArray());
    }
    return {};
}

qint64 Field::asInteger() const
{
    const QVariant& v = m_table->value(m_index);
    switch (def().type) {
    case FieldType::Numeric:
        return def().isInteger() ? v.toLongLong() : qint64(v.toDouble());
    case FieldType::Logical:
        return v.toLongLong();
    default:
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
    return asString().toUtf8();
}

bool Field::isEmpty() const
{
    const QVariant& v = m_table->value(m_index);
    switch (def().type) {
    case FieldType::Numeric:
    case FieldType::Logical:
        return false;
    case FieldType::Blob:
        return v.toByteArray().isEmpty();
    default:
        return v.toString().isEmpty();
    }
}

void Field::setString(const QString& value)
{
    const FieldDef& f = def();
    switch (f.type) {
    case FieldType::Character:
        m_table->setValue(m_index, rtrim(value.left(f.width)));
        return;
    case FieldType::Memo:
        m_table->setValue(m_index, nonNull(value));
        return;
    case FieldType::Date: {
        const QDate d = DbFormat::parseDate(value);
        if (!value.trimmed().isEmpty() && !d.isValid())
            throw DbError(u"'%1' is not a valid date"_s.arg(value));
        setDate(d);
        return;
    }
    case FieldType::Numeric: {
        const QString t = value.trimmed();
        bool ok = true;
        if (f.isInteger()) {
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
    if (def().type == FieldType::Blob)
        m_table->setValue(m_index, value.isNull() ? QByteArray("") : value);
    else
        setString(QString::fromUtf8(value));
}

void Field::clear()
{
    m_table->setValue(m_index, blankValue(def()));
}

// ---- Table ---------------------------------------------------------------

Table::Table(Database& db, const QString& alias, QString objectName, QObject* parent)
    : QObject(parent), m_db(db), m_def(Schema::table(alias))
{
    setObjectName(objectName.isEmpty() ? alias : objectName);
    if (!m_def)
        m_db.engine().fail(u"%1: Table '%2' not found"_s.arg(name(), alias), DbError::NoTable);
    m_table = m_db.quote(m_def->alias);
    for (int i = 0; i < m_def->fields.size(); ++i)
        (m_def->fields[i].isLazy() ? m_lazyFields : m_eagerFields).append(i);
    m_modified.resize(m_def->fields.size());
}

Table::~Table()
{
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
    m_state = State::Browse;
    m_tag = nullptr;
    m_sql.clear();
    blank(m_cur);
    blank(m_raw);
    first();
}

void Table::close()
{
    m_state = State::Inactive;
    m_sql.clear();
    blank(m_cur);
    blank(m_raw);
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
    if (t != m_tag) {
        m_tag = t;
        m_sql.clear();
        m_writeSql.clear();
        m_scoped = false;
        // The current record stays current; its key in the new order is re-read.
        if (m_cur.onRecord)
            fetchByRecno(m_cur, m_cur.recno);
        if (m_raw.onRecord)
            fetchByRecno(m_raw, m_raw.recno);
    }
    return previous;
}

int Table::indexOf(const QString& fieldName) const
{
    return m_def->fieldIndex(fieldName);
}

Field Table::field(const QString& fieldName)
{
    const int i = indexOf(fieldName);
    if (i < 0)
        m_db.engine().fail(u"%1: Field '%2' not found"_s.arg(name(), fieldName), DbError::FieldNotFound);
    return Field(this, i);
}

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
        m_sql.clear();
        fetchByRecno(m_raw, m_raw.recno);
    }
    const QVariant& v = m_raw.values[i];
    if (f.type == FieldType::Numeric)
        return f.isInteger() ? QString::number(v.toLongLong()) : QString::number(v.toDouble(), 'g', 15);
    if (f.type == FieldType::Logical)
        return v.toLongLong() ? u"T"_s : u"F"_s;
    return v.toString();
}

const QVariant& Table::value(int index)
{
    if (m_def->fields[index].isLazy() && !m_cur.loaded[index] && m_cur.onRecord && m_state != State::Insert)
        loadLazy(m_cur, index);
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
    m_cur.loaded[index] = true;
    m_modified[index] = true;
}

void Table::blank(Cursor& c) const
{
    c.keyStale = false;
    c.onRecord = false;
    c.recno = 0;
    c.marked = false;
    c.values.resize(m_def->fields.size());
    c.loaded.fill(false, m_def->fields.size());
    for (int i = 0; i < m_def->fields.size(); ++i)
        c.values[i] = blankValue(m_def->fields[i]);
}

Table::Row Table::readRow(QSqlQuery& q, const QVector<int>& fields) const
{
    Row r;
    r.recno = q.value(0).toLongLong();
    r.marked = q.value(1).toLongLong() != 0;
    r.key = q.value(2);
    r.values.resize(fields.size());
    for (int j = 0; j < fields.size(); ++j)
        r.values[j] = fromStorage(m_def->fields[fields[j]], q.value(3 + j));
    return r;
}

void Table::fill(Cursor& c, const Row& row)
{
    if (c.values.size() != m_def->fields.size())
        blank(c);
    c.onRecord = true;
    c.recno = row.recno;
    c.marked = row.marked;
    // A record that has left the tag keeps the key it had, so that a move
    // from it goes on from where it stood.
    c.keyStale = !row.hasKey;
    if (row.hasKey && !row.key.isNull())
        c.key = row.key;
    for (int i : m_lazyFields) {
        if (c.loaded[i]) {
            c.values[i] = blankValue(m_def->fields[i]);
            c.loaded[i] = false;
        }
    }
    const QVector<int>& fields = fieldsOf(c);
    for (int j = 0; j < fields.size(); ++j) {
        const int i = fields[j];
        c.values[i] = row.values[j];
        c.loaded[i] = true;
    }
}

void Table::readKey(Cursor& c)
{
    c.keyStale = false;
    if (!m_tag)
        return;
    // Built once per tag, as the other statements are.
    constexpr int keyStatement = 0x40000000;
    auto sql = m_sql.find(keyStatement);
    if (sql == m_sql.end())
        sql = m_sql.insert(keyStatement, u"SELECT %1 FROM %2 WHERE \"RECNO_\" = ?"_s.arg(
                                             m_db.quote(m_tag->keyColumn()), m_table));
    QSqlQuery& q = m_db.run(sql.value(), {c.recno});
    // A record that has left the tag keeps the key it had.
    if (q.next() && !q.value(0).isNull())
        c.key = q.value(0);
    q.finish();
}

void Table::startRun(Cursor& c)
{
    c.learned = c.run;
    c.run = 0;
    c.ahead.clear();
}

void Table::keepAhead(Cursor& c, QList<Row>& rows, bool forward)
{
    // The first row is the current record; the rest are served in turn.
    c.ahead = std::move(rows);
    c.aheadNext = 1;
    c.aheadForward = forward;
    c.aheadGeneration = m_db.writeGeneration();
    c.aheadTime.start();
}

void Table::loadLazy(Cursor& c, int index)
{
    const QString sql = u"SELECT %1 FROM %2 WHERE \"RECNO_\" = ?"_s.arg(m_db.quote(m_def->fields[index].name),
                                                                         m_table);
    QSqlQuery& q = m_db.run(sql, {c.recno});
    c.values[index] = fromStorage(m_def->fields[index], q.next() ? q.value(0) : QVariant());
    c.loaded[index] = true;
    q.finish();
}

const QString& Table::sqlFor(const Cursor& c, Op op, bool visibleOnly, bool scoped, int matchField)
{
    const bool raw = &c == &m_raw;
    const int cacheKey = int(op) | (visibleOnly ? 0x100 : 0) | (scoped ? 0x200 : 0) | (raw ? 0x400 : 0) |
                         ((matchField + 1) << 12);
    auto it = m_sql.constFind(cacheKey);
    if (it != m_sql.constEnd())
        return it.value();

    // Without a tag the record number is the key.
    const QString key = m_tag ? m_db.quote(m_tag->keyColumn()) : u"\"RECNO_\""_s;
    QString from = m_table;
    // SQLite's planner may prefer another index while a table has no
    // statistics; naming the tag's index keeps every move on it.
    // A search scans the records' fields: the planner chooses its way.
    if (m_tag && op != OpByRecno && !m_db.isPostgres() && matchField < 0)
        from += u" INDEXED BY "_s + m_db.quote(m_tag->indexName(m_def->alias));
    QStringList where;
    if (m_tag && op != OpByRecno)
        where << key + u" IS NOT NULL"_s;
    if (visibleOnly && op != OpByRecno)
        where << u"\"DELMARK_\" = 0"_s;
    if (scoped && m_tag && op != OpByRecno)
        where << key + u" >= ?"_s << key + u" <= ?"_s;
    bool descending = false;
    // A tie on the key is broken by the record number. The two halves of
    // "after (key, recno)" are separate queries (OpNextSame, OpNextAfter):
    // written as one OR or row-value condition the engine would scan.
    switch (op) {
    case OpFirst:
        break;
    case OpLast:
        descending = true;
        break;
    case OpNextSame:
        where << key + u" = ?"_s << u"\"RECNO_\" > ?"_s;
        break;
    case OpNextAfter:
        where << key + u" > ?"_s;
        break;
    case OpPriorSame:
        where << key + u" = ?"_s << u"\"RECNO_\" < ?"_s;
        descending = true;
        break;
    case OpPriorBefore:
        where << key + u" < ?"_s;
        descending = true;
        break;
    case OpSeek:
        where << key + (m_tag && m_tag->numeric ? u" = ?"_s : u" >= ?"_s);
        break;
    case OpByRecno:
        where << u"\"RECNO_\" = ?"_s;
        break;
    }
    if (matchField >= 0) {
        // The field's text begins with the value, ignoring the case of A to Z
        // (LIKE on the embedded engine, ILIKE on the server); the value's
        // own % _ and \ are escaped, so it is only ever text.
        where << u"%1 %2 ? ESCAPE '\\'"_s.arg(textExpression(m_def->fields[matchField]),
                                                m_db.isPostgres() ? u"ILIKE"_s : u"LIKE"_s);
    }
    QString order;
    if (op != OpByRecno) {
        const QString dir = descending ? u" DESC"_s : QString();
        order = m_tag ? u" ORDER BY %1%2, \"RECNO_\"%2 LIMIT ?"_s.arg(key, dir)
                      : u" ORDER BY \"RECNO_\"%1 LIMIT ?"_s.arg(dir);
    }
    // Columns: record number, deletion mark, key, then the cursor's fields.
    // A text key costs a conversion per record; runs of records read it
    // only when a step goes on from them (see keyStale).
    const QString columns = fieldColumns(fieldsOf(c));
    const QString sql = u"SELECT \"RECNO_\", \"DELMARK_\", %1%2 FROM %3%4%5"_s.arg(
        readsKey(op) ? key : u"NULL"_s, columns, from, where.isEmpty() ? QString() : u" WHERE "_s + where.join(u" AND "_s), order);
    return m_sql.insert(cacheKey, sql).value();
}

bool Table::readsKey(Op op) const
{
    return !m_tag || m_tag->numeric || op == OpSeek || op == OpByRecno;
}

QString Table::fieldColumns(const QVector<int>& fields) const
{
    QString columns;
    for (int i : fields)
        columns += u", "_s + m_db.quote(m_def->fields[i].name);
    return columns;
}

int Table::fetchRows(const Cursor& c, QList<Row>& out, Op op, bool visibleOnly, bool scoped,
                     const QVariantList& binds, int limit, const Match& match)
{
    QVariantList all;
    if (scoped && m_tag && op != OpByRecno)
        all << m_scopeLow << m_scopeHigh;
    all += binds;
    if (match.field >= 0) {
        QString pattern = match.value;
        pattern.replace(u'\\', u"\\\\"_s).replace(u'%', u"\\%"_s).replace(u'_', u"\\_"_s);
        all << pattern + u'%';
    }
    if (op != OpByRecno)
        all << limit;
    QSqlQuery& q = m_db.run(sqlFor(c, op, visibleOnly, scoped, match.field), all);
    const QVector<int>& fields = fieldsOf(c);
    const bool withKey = readsKey(op);
    out.reserve(out.size() + limit);
    int n = 0;
    while (q.next()) {
        out.append(readRow(q, fields));
        out.last().hasKey = withKey;
        ++n;
    }
    q.finish();
    return n;
}

bool Table::fetch(Cursor& c, Op op, bool visibleOnly, bool scoped, const QVariantList& binds)
{
    QList<Row> rows;
    if (fetchRows(c, rows, op, visibleOnly, scoped, binds, 1) == 0)
        return false;
    fill(c, rows.first());
    return true;
}

bool Table::fetchByRecno(Cursor& c, qint64 recno)
{
    c.ahead.clear();
    return fetch(c, OpByRecno, false, false, {recno});
}

bool Table::edge(Cursor& c, bool top, bool visibleOnly, bool scoped)
{
    startRun(c);
    QList<Row> rows;
    if (fetchRows(c, rows, top ? OpFirst : OpLast, visibleOnly, scoped, {}, 1 + std::min(c.learned, MaxAhead)) == 0) {
        blank(c);
        c.key = QVariant();
        c.eof = c.bof = true;
        return false;
    }
    fill(c, rows.first());
    keepAhead(c, rows, top);
    c.eof = false;
    c.bof = top;
    return true;
}

bool Table::step(Cursor& c, bool forward, bool visibleOnly, bool scoped)
{
    if (!c.onRecord) {
        // Past the last record a step back reaches the last one; an empty
        // table, or a step on from the end, stays where it is.
        if (forward || !c.eof || c.bof)
            return false;
        const bool found = edge(c, false, visibleOnly, scoped);
        c.bof = false;
        return found;
    }
    ++c.run;
    if (c.aheadNext < c.ahead.size() && c.aheadForward == forward &&
        c.aheadGeneration == m_db.writeGeneration() && c.aheadTime.elapsed() < AheadMaxAgeMs) {
        fill(c, c.ahead[c.aheadNext++]);
        c.eof = c.bof = false;
        return true;
    }
    c.ahead.clear();
    if (c.keyStale)
        readKey(c);
    // Expect as many more steps as the previous run took, or as many as
    // this one has taken so far.
    const int limit = 1 + std::clamp(std::max(c.learned - c.run, c.run - 1), 0, MaxAhead);
    QList<Row> rows;
    if (m_tag) {
        const QVariant key = c.key;
        if (fetchRows(c, rows, forward ? OpNextSame : OpPriorSame, visibleOnly, scoped, {key, c.recno}, limit) < limit)
            fetchRows(c, rows, forward ? OpNextAfter : OpPriorBefore, visibleOnly, scoped, {key},
                      limit - int(rows.size()));
    } else {
        fetchRows(c, rows, forward ? OpNextAfter : OpPriorBefore, visibleOnly, false, {c.recno}, limit);
    }
    if (!rows.isEmpty()) {
        fill(c, rows.first());
        keepAhead(c, rows, forward);
        c.eof = c.bof = false;
        return true;
    }
    if (forward) {
        // Past the last record: no current record, number 0.
        const QVariant key = c.key;
        blank(c);
        c.key = key;
        c.eof = true;
        c.bof = false;
    } else {
        c.bof = true; // stays on the first record
    }
    return false;
}

QVariant Table::keyParam(const QVariant& key) const
{
    if (m_tag && m_tag->numeric) {
        bool ok = false;
        const double d = key.toDouble(&ok);
        if (!ok)
            return QVariant(qint64(0));
        if (d == double(qint64(d)))
            return QVariant(qint64(d));
        return QVariant(d);
    }
    if (!m_tag)
        return QVariant(key.toLongLong());
    return QVariant(nonNull(key.toString()));
}

bool Table::seekInto(Cursor& c, const QVariant& key, bool visibleOnly, bool scoped)
{
    if (!m_tag) {
        Cursor probe = c;
        if (!fetchByRecno(probe, key.toLongLong()) || (visibleOnly && probe.marked))
            return false;
        c = probe;
        c.eof = c.bof = false;
        return true;
    }
    const QVariant param = keyParam(key);
    QList<Row> rows;
    const int learned = c.run;
    if (fetchRows(c, rows, OpSeek, visibleOnly, scoped, {param}, 1 + std::min(learned, MaxAhead)) == 0)
        return false;
    if (!m_tag->numeric && !rows.first().key.toString().startsWith(param.toString()))
        return false;
    startRun(c);
    fill(c, rows.first());
    keepAhead(c, rows, true);
    c.eof = c.bof = false;
    return true;
}

void Table::moved()
{
    if (m_disabled == 0)
        Q_EMIT recordChanged();
}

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
    const bool found = edge(m_cur, true, true, m_scoped);
    moved();
    return found;
}

bool Table::last()
{
    requireOpen();
    if (!checkBrowse())
        return false;
    const bool found = edge(m_cur, false, true, m_scoped);
    m_cur.bof = false;
    moved();
    return found;
}

bool Table::next()
{
    requireOpen();
    if (!checkBrowse())
        return false;
    const bool found = step(m_cur, true, true, m_scoped);
    moved();
    return found;
}

bool Table::prior()
{
    requireOpen();
    if (!checkBrowse())
        return false;
    const bool found = step(m_cur, false, true, m_scoped);
    moved();
    return found;
}

bool Table::seek(const QVariant& key)
{
    requireOpen();
    if (!checkBrowse())
        return false;
    const bool found = seekInto(m_cur, key, true, m_scoped);
    if (found)
        moved();
    return found;
}

void Table::setScope(const QVariant& low, const QVariant& high)
{
    requireOpen();
    if (!m_tag)
        throw DbError(u"%1: A scope needs a selected tag"_s.arg(name()));
    m_scopeLow = keyParam(low);
    m_scopeHigh = keyParam(high);
    m_scoped = true;
    first();
}

void Table::clearScope()
{
    m_scoped = false;
    m_scopeLow = m_scopeHigh = QVariant();
}

bool Table::goTo(qint64 recno)
{
    requireOpen();
    if (!checkBrowse())
        return false;
    Cursor probe = m_cur;
    if (!fetchByRecno(probe, recno))
        return false;
    m_cur = probe;
    m_cur.eof = m_cur.bof = false;
    moved();
    return true;
}

qint64 Table::recordCount()
{
    requireOpen();
    QSqlQuery& q = m_db.run(u"SELECT MAX(\"RECNO_\") FROM "_s + m_table, {});
    const qint64 n = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return n;
}

QString Table::textExpression(const FieldDef& f) const
{
    const QString col = m_db.quote(f.name);
    const bool pg = m_db.isPostgres();
    switch (f.type) {
    case FieldType::Numeric:
        return pg ? col + u"::text"_s : u"CAST(%1 AS TEXT)"_s.arg(col);
    case FieldType::Logical:
        return u"(CASE WHEN %1 <> 0 THEN 'True' ELSE 'False' END)"_s.arg(col);
    case FieldType::Date:
        // "yyyyMMdd" as "m/d/yyyy"; an empty date is empty.
        return pg ? u"(CASE WHEN %1 = '' THEN '' ELSE substr(%1, 5, 2)::int::text || '/' || "
                    "substr(%1, 7, 2)::int::text || '/' || substr(%1, 1, 4) END)"_s.arg(col)
                  : u"(CASE WHEN %1 = '' THEN '' ELSE CAST(CAST(substr(%1, 5, 2) AS INTEGER) AS TEXT) || '/' || "
                    "CAST(CAST(substr(%1, 7, 2) AS INTEGER) AS TEXT) || '/' || substr(%1, 1, 4) END)"_s.arg(col);
    default:
        return col;
    }
}

bool Table::locate(const QString& fieldName, const QString& value, bool fromNext)
{
    requireOpen();
    if (!checkBrowse())
        return false;
    const int index = indexOf(fieldName);
    if (index < 0)
        m_db.engine().fail(u"%1: Field '%2' not found"_s.arg(name(), fieldName), DbError::FieldNotFound);
    const Match match{index, value};
    QList<Row> rows;
    if (!fromNext || !m_cur.onRecord) {
        if (fromNext && m_cur.eof)
            return false; // nothing after the end
        fetchRows(m_cur, rows, OpFirst, true, m_scoped, {}, 1, match);
    } else {
        if (m_cur.keyStale)
            readKey(m_cur);
        if (m_tag && fetchRows(m_cur, rows, OpNextSame, true, m_scoped, {m_cur.key, m_cur.recno}, 1, match) == 0)
            fetchRows(m_cur, rows, OpNextAfter, true, m_scoped, {m_cur.key}, 1, match);
        else if (!m_tag)
            fetchRows(m_cur, rows, OpNextAfter, true, false, {m_cur.recno}, 1, match);
    }
    if (rows.isEmpty())
        return false;
    startRun(m_cur);
    fill(m_cur, rows.first());
    m_cur.eof = m_cur.bof = false;
    moved();
    return true;
}

QVariant Table::currentKey()
{
    if (m_cur.keyStale)
        readKey(m_cur);
    return m_cur.key;
}

void Table::append()
{
    requireOpen();
    if (!checkBrowse())
        return;
    blank(m_cur);
    m_cur.loaded.fill(true);
    m_modified.fill(false);
    m_state = State::Insert;
}

void Table::edit()
{
    requireOpen();
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (!m_cur.onRecord)
        m_db.engine().fail(u"%1: Cannot edit: no current record"_s.arg(name()));
    // Its place in the order before the change, for the moves after it.
    if (m_cur.keyStale)
        readKey(m_cur);
    m_modified.fill(false);
    m_state = State::Edit;
}

bool Table::post()
{
    requireOpen();
    if (m_state == State::Browse)
        return true;
    if (m_beforePost && !m_beforePost(*this))
        return false;

    const qint64 recno = m_cur.recno;
    if (m_state == State::Insert) {
        QString& sql = m_writeSql[~quint64(0)];
        if (sql.isEmpty()) {
            QStringList cols;
            QStringList marks;
            for (const FieldDef& f : m_def->fields) {
                cols << m_db.quote(f.name);
                marks << u"?"_s;
            }
            sql = u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(m_table, cols.join(u", "_s), marks.join(u", "_s));
            if (m_db.isPostgres())
                sql += u" RETURNING \"RECNO_\""_s;
        }
        const QVariantList values(m_cur.values.cbegin(), m_cur.values.cend());
        qint64 newRecno = 0;
        m_db.lockedWrite(m_def->alias, 0, [&] {
            QSqlQuery& q = m_db.run(sql, values);
            newRecno = m_db.isPostgres() ? (q.next() ? q.value(0).toLongLong() : 0) : q.lastInsertId().toLongLong();
            q.finish();
        });
        if (newRecno <= 0)
            m_db.engine().fail(u"%1: the new record was not stored"_s.arg(name()));
        m_cur.recno = newRecno;
        m_cur.marked = false;
        m_cur.onRecord = true;
    } else {
        quint64 mask = 0;
        QVariantList values;
        for (int i = 0; i < m_def->fields.size(); ++i) {
            if (m_modified[i]) {
                mask |= quint64(1) << i;
                values << m_cur.values[i];
            }
        }
        if (mask != 0) {
            QString& sql = m_writeSql[mask];
            if (sql.isEmpty()) {
                QStringList sets;
                for (int i = 0; i < m_def->fields.size(); ++i) {
                    if (mask & (quint64(1) << i))
                        sets << m_db.quote(m_def->fields[i].name) + u" = ?"_s;
                }
                sql = u"UPDATE %1 SET %2 WHERE \"RECNO_\" = ?"_s.arg(m_table, sets.join(u", "_s));
            }
            values << recno;
            m_db.lockedWrite(m_def->alias, recno, [&] { m_db.run(sql, values).finish(); });
        }
    }
    m_state = State::Browse;
    m_cur.ahead.clear();
    // The buffer holds the record as written. Its position in the tag is
    // computed by the engine and read before the next step needs it.
    m_cur.keyStale = m_tag != nullptr;
    m_cur.eof = m_cur.bof = false;
    m_modified.fill(false);
    moved();
    return true;
}

void Table::cancel()
{
    requireOpen();
    const State was = m_state;
    m_state = State::Browse;
    m_modified.fill(false);
    if (was == State::Insert) {
        blank(m_cur);
        first();
    } else if (was == State::Edit) {
        fetchByRecno(m_cur, m_cur.recno);
        moved();
    }
}

void Table::markDeleted()
{
    requireOpen();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    m_state = State::Browse;
    if (!m_cur.onRecord)
        m_db.engine().fail(u"%1: Cannot delete: no current record"_s.arg(name()));
    if (m_cur.keyStale)
        readKey(m_cur);
    const qint64 recno = m_cur.recno;
    const QString sql = u"UPDATE %1 SET \"DELMARK_\" = 1 WHERE \"RECNO_\" = ?"_s.arg(m_table);
    m_db.lockedWrite(m_def->alias, recno, [&] { m_db.run(sql, {recno}); });
    m_cur.marked = true;
    m_cur.ahead.clear();
    if (!step(m_cur, true, true, m_scoped))
        edge(m_cur, false, true, m_scoped);
    moved();
}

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
    if (m_state == State::Browse && m_cur.onRecord)
        fetchByRecno(m_cur, m_cur.recno);
    if (m_disabled == 0)
        Q_EMIT dataSetChanged();
}

bool Table::directTop()
{
    requireOpen();
    return edge(m_raw, true, false, false);
}

bool Table::directBottom()
{
    requireOpen();
    const bool found = edge(m_raw, false, false, false);
    m_raw.bof = false;
    return found;
}

bool Table::directSkip(int count)
{
    requireOpen();
    bool ok = true;
    for (int i = 0; i < std::abs(count) && ok; ++i)
        ok = step(m_raw, count > 0, false, false);
    return ok;
}

bool Table::directSeek(const QVariant& key)
{
    requireOpen();
    if (!checkBrowse())
        return false;
    const bool found = seekInto(m_raw, key, false, false);
    if (found) {
        // Re-synchronise the table object on the record found.
        fetchByRecno(m_cur, m_raw.recno);
        m_cur.key = m_raw.key;
        m_cur.eof = m_cur.bof = false;
        moved();
    }
    return found;
}
