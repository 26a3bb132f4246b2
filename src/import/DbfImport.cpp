/*
 * Copies a site's dBASE or FoxPro fax tables into the database. run() builds a Run, whose go()
 * first opens the recognised files and then, inside one transaction, creates missing tables, notes
 * row counts and highest record numbers, works out an id offset for appending, and imports table
 * by table. For each table, plan() maps our fields to the file's, and importTable() converts,
 * filters, renumbers and inserts the records. The order of tableOrder() matters: FAXMN fills the
 * map from old to new fax names that FAXIMG and FAXPR look up. The counts must be taken before the
 * first insert.
 */
#include "DbfImport.h"

#include "Database.h"
#include "DbError.h"
#include "DbFormat.h"
#include "DbfError.h"
#include "DbfTable.h"
#include "MasterPassword.h"
#include "Schema.h"
#include "SchemaCreator.h"
#include "TableValue.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>

#include <cmath>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kProgressEvery = 500;
constexpr int kIdsListed = 10;

// The default a field gets when the file lacks it: what a new record of the
// table gets (the configuration record the console creates, a personnel
// record the check-in dialog creates); every other field is blank.
std::optional<QVariant> defaultFor(const QString& alias, const QString& field, const QString& dataPath)
{
    // No value returned means "no special default"; plan() then falls back to the field type's
    // blank. An alias or field not named here therefore needs no entry.
    if (alias == u"FAXCF"_s) {
        static const QHash<QString, QVariant> values{
            {u"FAXUNIT"_s, u"FAX SERVER UNIT NAME"_s},
            {u"FAXLOGIN"_s, u"FAX SERVER LOGIN NAME"_s},
            {u"REFRESH"_s, qint64(30)},
            {u"DCTYPE"_s, qint64(1)},
            {u"DCCLIMAT"_s, qint64(1)},
            {u"DCSINFO"_s, qint64(1)},
            {u"NFCOLOR"_s, qint64(0x40FF00)},
            {u"NFFONT"_s, qint64(0x400040)},
            {u"RFCOLOR"_s, qint64(0x00FFFF)},
            {u"RFFONT"_s, qint64(0)},
            {u"DFCOLOR"_s, qint64(0x0000FF)},
            {u"DFFONT"_s, qint64(0xFFFFFF)},
        };
        // The folder name is added straight to dataPath, so dataPath must bring its own trailing
        // separator.
        if (field == u"FAXPATH"_s || field == u"BACKPATH"_s)
            return dataPath + (field == u"FAXPATH"_s ? u"FAXES"_s : u"BACKUP"_s);
        if (const auto v = values.constFind(field); v != values.constEnd())
            return *v;
    }
    if (alias == u"FAXEE"_s) {
        if (field == u"STATUS"_s)
            return u"I"_s;
        if (field == u"USEWAV"_s)
            return qint64(1);
    }
    return std::nullopt;
}

// The fields that say whether a record of a site table is one the database
// has already, when appending.
QStringList keyFields(const QString& alias)
{
    // The names must be fields of the table, since importTable() uses their positions to pick the
    // key values out of a converted record. An empty list means records are appended without
    // looking for a match, as for the fax tables; FAXCF has no key either, but importTable()
    // handles it by itself.
    if (alias == u"FAXUSR"_s)
        return {u"USER"_s};
    if (alias == u"FAXGRP"_s)
        return {u"GROUP"_s};
    if (alias == u"FAXUG"_s)
        return {u"GROUP"_s, u"USER"_s};
    if (alias == u"FAXEE"_s)
        return {u"SHORTN"_s};
    if (alias == u"FAXAR"_s)
        return {u"REMOTEID"_s};
    return {};
}

QString kindName(DbfValue::Kind k)
{
    switch (k) {
    case DbfValue::Kind::Empty:
        return u"an empty value"_s;
    case DbfValue::Kind::Text:
        return u"a text"_s;
    case DbfValue::Kind::Integer:
    case DbfValue::Kind::Decimal:
        return u"a number"_s;
    case DbfValue::Kind::Date:
        return u"a date"_s;
    case DbfValue::Kind::DateTime:
        return u"a date and time"_s;
    case DbfValue::Kind::Logical:
        return u"a logical value"_s;
    case DbfValue::Kind::Bytes:
        return u"binary data"_s;
    }
    return {};
}

// A table being imported: its file, and for each of our fields where the
// value comes from.
struct Source
{
    QString alias;
    const TableDef* def = nullptr;
    std::unique_ptr<DbfTable> table;
    QList<int> column;    // per field of ours: the file's field, or -1
    // Also used for a numeric field that the file has but a record leaves empty, so this list is
    // filled for every field, not just the missing ones.
    QList<QVariant> defaults; // per field of ours, used where column is -1
    QHash<QString, qint64> cut; // field: values cut to its width
};

class Run
{
public:
    Run(Database& db, const DbfImport::Options& options, ImportProgress* progress)
        : m_db(db), m_options(options), m_progress(progress)
    {
    }

    DbfImport::Result go();

private:
    void findTables();
    void plan(Source& s, TableSummary& summary);
    void computeOffset();
    void importTable(Source& s, TableSummary& summary);
    QVariant converted(Source& s, const DbfRecord& r, int ours);
    qint64 scalar(const QString& sql, const QVariantList& values = {});
    // Names the file's own field in the message, so it may be called only for a field with a
    // column of 0 or more; converted() returns before any call when the column is -1.
    [[noreturn]] void fail(const Source& s, const DbfRecord& r, int ours, const QString& problem) const
    {
        throw DbfError(s.table->fileName(), r.number, s.table->fields().at(s.column[ours]).name, problem);
    }

    Database& m_db;
    // Held by reference: the options must outlive this object, which they do in DbfImport::run(),
    // where the Run is a temporary used within one statement.
    const DbfImport::Options& m_options;
    ImportProgress* m_progress;
    DbfImport::Result m_result;
    std::vector<Source> m_sources;
    QHash<QString, qint64> m_rowsBefore;  // per table: records before the import
    QHash<QString, qint64> m_recnoBefore; // per table: its highest record number before
    QHash<QString, QString> m_renamed;    // --append: a fax's FAXNAME, old to new
};

void Run::findTables()
{
    const QDir dir(m_options.sourceDir);
    if (!dir.exists())
        throw DbError(u"The directory %1 does not exist."_s.arg(m_options.sourceDir));
    QHash<QString, QString> byAlias;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const QFileInfo info(name);
        if (info.suffix().compare(u"dbf"_s, Qt::CaseInsensitive) != 0)
            continue;
        // completeBaseName() drops just the last suffix: "faxmn.dbf" gives FAXMN, while
        // "faxmn.old.dbf" gives FAXMN.OLD, which is no table of ours and goes to the other files.
        const QString alias = info.completeBaseName().toUpper();
        if (!DbfImport::tableOrder().contains(alias)) {
            m_result.otherFiles << name;
            continue;
        }
        // Aliases are compared in upper case, so a case-sensitive file system can hold both
        // "faxmn.dbf" and "FAXMN.DBF". Choosing one silently could import the wrong data.
        if (byAlias.contains(alias))
            throw DbError(u"%1 holds both %2 and %3: which is the table %4 is not clear; nothing was imported."_s
                              .arg(m_options.sourceDir, byAlias[alias], name, alias));
        byAlias.insert(alias, name);
    }
    // Walking tableOrder() rather than the directory puts m_sources in import order, whatever the
    // files' names sort to.
    for (const QString& alias : DbfImport::tableOrder()) {
        if (!byAlias.contains(alias)) {
            m_result.absent << alias;
            continue;
        }
        Source s;
        s.alias = alias;
        s.def = Schema::table(alias);
        DbfTable::Options o;
        o.codePage = m_options.codePage;
        s.table = std::make_unique<DbfTable>(dir.filePath(byAlias[alias]), o);
        // Every header and memo file is checked before the database is touched.
        s.table->open();
        m_sources.push_back(std::move(s));
    }
    if (m_sources.empty())
        throw DbError(u"%1 holds none of the fax database's tables (%2.DBF); nothing was imported."_s.arg(
            m_options.sourceDir, DbfImport::tableOrder().join(u".DBF, "_s)));
}

void Run::plan(Source& s, TableSummary& summary)
{
    const DbfTable& t = *s.table;
    summary.alias = s.alias;
    summary.file = t.fileName();
    summary.dialect = t.dialectName();
    summary.codePage = t.codePage().name();
    for (const DbfField& f : t.fields()) {
        if (s.def->fieldIndex(f.name) < 0)
            summary.fieldsLeftOut << f.name;
    }
    // Both lists grow by one entry per field of ours, so the same index serves def->fields, column
    // and defaults. They must be empty on entry, or the positions would no longer agree.
    for (const FieldDef& ours : s.def->fields) {
        const int src = t.fieldIndex(ours.name);
        s.column << src;
        std::optional<QVariant> d = defaultFor(s.alias, ours.name, m_db.dataPath());
        s.defaults << (d ? *d : TableValue::blank(ours));
        if (src < 0)
            summary.fieldsDefaulted << ours.name;
    }
}

qint64 Run::scalar(const QString& sql, const QVariantList& values)
{
    // No row, or a NULL, gives 0. That lets the same helper serve counts and the "SELECT 1 ..."
    // existence test, where 0 means not found. The value is copied out before finish() ends the
    // result.
    QSqlQuery& q = m_db.run(sql, values);
    const qint64 v = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return v;
}

// Appending: the imported ids move up past the database's highest, when
// any of them would collide.
void Run::computeOffset()
{
    // Without faxes in the database there is nothing to collide with, so the offset stays 0 and
    // the file's ids and fax names are kept.
    if (!m_options.append || m_rowsBefore.value(u"FAXMN"_s) == 0)
        return;
    for (Source& s : m_sources) {
        const int id = s.alias == u"FAXMN"_s ? s.table->fieldIndex(u"FAXID"_s) : -1;
        if (id < 0)
            continue;
        bool any = false;
        DbfRecord r;
        // A full pass over the fax file before the import, delete-marked records included, because
        // those are inserted with their ids too.
        while (s.table->next(r)) {
            const DbfValue v = s.table->value(r, id);
            const qint64 n = v.kind == DbfValue::Kind::Integer ? v.integer : qint64(std::llround(v.decimal));
            m_result.lowestId = any ? qMin(m_result.lowestId, n) : n;
            m_result.highestId = any ? qMax(m_result.highestId, n) : n;
            any = true;
        }
        // The pass above left the table at its end; reading must start again from the first
        // record.
        s.table->rewind();
        // The copies and jobs of the database's faxes count too: a copy may
        // outlive its fax record.
        const qint64 highest = qMax(scalar(u"SELECT COALESCE(MAX(\"FAXID\"), 0) FROM \"FAXMN\""_s),
                                    scalar(u"SELECT COALESCE(MAX(\"FAXID\"), 0) FROM \"FAXRT\""_s));
        // The lowest imported id lands just above the highest one present. With 120 in the
        // database and ids 5 to 80 in the file, the offset is 120 - 5 + 1 = 116, giving 121 to
        // 196. Adding one number to all keeps the gaps between ids. If the file's lowest id is
        // already above 120, nothing moves.
        if (any && m_result.lowestId <= highest)
            m_result.idOffset = highest - m_result.lowestId + 1;
    }
}

QVariant Run::converted(Source& s, const DbfRecord& r, int ours)
{
    const FieldDef& def = s.def->fields.at(ours);
    const int src = s.column[ours];
    // A missing column must be settled first: the calls below index the file's fields with src.
    if (src < 0)
        return s.defaults[ours];
    DbfTable& t = *s.table;
    const DbfField& f = t.fields().at(src);

    // The scrambled password is bytes, whatever the code page: each kept as
    // the stored form keeps it, a zero byte too. The blanks that pad the
    // field end it, as every reader of a character field takes them off.
    if (s.alias == u"FAXCF"_s && def.name == u"MPASS"_s) {
        QByteArray bytes = f.isMemo(t.dialect()) ? t.bytesOf(r, src) : t.rawField(r, src);
        while (bytes.endsWith(' '))
            bytes.chop(1);
        if (bytes.size() > MasterPassword::MaxLength) {
            bytes.truncate(MasterPassword::MaxLength);
            ++s.cut[def.name];
        }
        return MasterPassword::encode(bytes);
    }
    if (def.type == FieldType::Blob) {
        const QByteArray bytes = t.bytesOf(r, src);
        // The array literal is empty but not null; Qt's SQL classes bind a null byte array as
        // NULL.
        return bytes.isEmpty() ? QByteArray("") : bytes;
    }

    const DbfValue v = t.value(r, src);
    const auto cannot = [&] {
        fail(s, r, ours, u"%1 (field type '%2') cannot go into %3.%4"_s.arg(kindName(v.kind), QChar::fromLatin1(f.type), s.alias, def.name));
    };
    const auto asText = [&]() -> QString {
        switch (v.kind) {
        case DbfValue::Kind::Empty:
            return {};
        case DbfValue::Kind::Text:
        case DbfValue::Kind::Integer:
        case DbfValue::Kind::Decimal:
            return v.text;
        case DbfValue::Kind::Date:
            return DbFormat::dateText(v.date);
        case DbfValue::Kind::DateTime:
            return DbFormat::dateText(v.dateTime.date()) + u' ' + DbFormat::timeText(v.dateTime.time());
        case DbfValue::Kind::Logical:
            return v.logical ? u"T"_s : u"F"_s;
        case DbfValue::Kind::Bytes:
            // A text memo stored as a picture: its bytes are the text.
            return t.codePage().decode(v.bytes);
        }
        return {};
    };

    switch (def.type) {
    case FieldType::Character: {
        // Trailing blanks go before the width is tested, so padding never counts as a cut. After a
        // cut they go again, since the cut may fall behind a blank: "ABCD EFG" at width 5 becomes
        // "ABCD ", then "ABCD".
        QString text = TableValue::rtrim(asText());
        if (text.contains(QChar(0))) {
            text.remove(QChar(0)); // no text of either engine holds it
            ++s.cut[def.name];
        }
        if (def.width > 0 && text.size() > def.width) {
            text = TableValue::rtrim(text.left(def.width));
            ++s.cut[def.name];
        }
        return TableValue::nonNull(text);
    }
    case FieldType::Memo: {
        QString text = asText();
        if (text.contains(QChar(0))) {
            text.remove(QChar(0));
            ++s.cut[def.name];
        }
        return TableValue::nonNull(text);
    }
    case FieldType::Date:
        switch (v.kind) {
        case DbfValue::Kind::Empty:
            return u""_s;
        case DbfValue::Kind::Date:
        case DbfValue::Kind::DateTime:
            return DbFormat::storedDate(v.date);
        case DbfValue::Kind::Text: {
            // Dates kept in a text field are parsed, and one that cannot be parsed stops the
            // import rather than turning into a blank date.
            const QDate d = DbFormat::parseDate(v.text);
            if (!d.isValid())
                fail(s, r, ours, u"\"%1\" is not a date (m/d/yyyy or YYYYMMDD)"_s.arg(v.text));
            return DbFormat::storedDate(d);
        }
        default:
            cannot();
        }
        // Not reached: every case above returns or throws. cannot() always throws through fail(),
        // but the lambda itself is not marked as never returning.
        return {};
    case FieldType::Logical:
        switch (v.kind) {
        case DbfValue::Kind::Empty:
            return qint64(0);
        case DbfValue::Kind::Logical:
            return qint64(v.logical ? 1 : 0);
        case DbfValue::Kind::Integer:
            return qint64(v.integer != 0 ? 1 : 0);
        case DbfValue::Kind::Text: {
            // Taking out the dots lets the dBASE literals through: ".T." and ".t." both become
            // "T". Empty text counts as false, and a word not listed here is refused.
            const QString x = v.text.trimmed().toUpper().remove(u'.');
            if (x == u"T"_s || x == u"Y"_s || x == u"TRUE"_s || x == u"1"_s)
                return qint64(1);
            if (x.isEmpty() || x == u"F"_s || x == u"N"_s || x == u"FALSE"_s || x == u"0"_s)
                return qint64(0);
            fail(s, r, ours, u"\"%1\" is not a logical value"_s.arg(v.text));
        }
        default:
            cannot();
        }
        return {};
    case FieldType::Numeric: {
        double number = 0;
        switch (v.kind) {
        case DbfValue::Kind::Empty:
            // A blank number gets the field's default, not a fixed 0; a blank REFRESH of FAXCF
            // that comes here becomes 30, just as if the column were missing.
            return s.defaults[ours];
        case DbfValue::Kind::Integer:
            if (def.isInteger())
                return v.integer;
            return double(v.integer);
        case DbfValue::Kind::Decimal:
            number = v.decimal;
            break;
        case DbfValue::Kind::Logical:
            return def.isInteger() ? QVariant(qint64(v.logical)) : QVariant(double(v.logical));
        case DbfValue::Kind::Text: {
            bool ok = false;
            number = v.text.trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(number))
                fail(s, r, ours, u"\"%1\" is not a number"_s.arg(v.text));
            break;
        }
        default:
            cannot();
        }
        if (!def.isInteger())
            return number;
        // 12.0 passes and 12.5 is refused: rounding would change the site's data without a word.
        if (number != std::floor(number))
            fail(s, r, ours, u"%1 is not a whole number, and %2.%3 holds whole numbers"_s.arg(v.text, s.alias, def.name));
        // The bound lies just under 2^53 (about 9.007e15), up to which a double holds each whole
        // number exactly; it also keeps the cast to qint64 below from overflowing.
        if (std::fabs(number) > 9.0e15)
            fail(s, r, ours, u"%1 is too large for %2.%3"_s.arg(v.text, s.alias, def.name));
        return qint64(number);
    }
    case FieldType::Blob:
        break;
    }
    return s.defaults[ours];
}

void Run::importTable(Source& s, TableSummary& summary)
{
    DbfTable& t = *s.table;
    const QString alias = s.alias;
    // Taken from the count made before the import and not from the table as it is now. It decides
    // both the numbering and whether records are compared with existing ones; delete-marked rows
    // count as rows here.
    const bool tableWasEmpty = m_rowsBefore.value(alias) == 0;
    // Record numbers are kept where the table is empty; otherwise the
    // records go after the database's own.
    const bool keepRecno = tableWasEmpty;
    summary.recordNumbersKept = keepRecno;
    const bool merging = !tableWasEmpty;
    const QStringList keys = keyFields(alias);

    QStringList columns;
    if (keepRecno)
        columns << m_db.quote(QString::fromLatin1(Schema::RecnoColumn));
    // The order of columns here must match the order in which values are added for each record
    // below: record number if kept, delete mark, then our fields.
    columns << m_db.quote(QString::fromLatin1(Schema::DeletedColumn));
    for (const FieldDef& f : s.def->fields)
        columns << m_db.quote(f.name);
    QStringList marks(columns.size(), u"?"_s);
    // A second copy of one fax for one login is refused by the copy table's
    // unique index: the first is kept, the others counted.
    const bool copies = alias == u"FAXRT"_s;
    const QString insert = u"INSERT INTO %1 (%2) VALUES (%3)%4"_s.arg(
        m_db.quote(alias), columns.join(u", "_s), marks.join(u", "_s),
        copies ? u" ON CONFLICT DO NOTHING"_s : QString());
    QString exists;
    if (merging && !keys.isEmpty()) {
        QStringList where;
        for (const QString& k : keys)
            where << m_db.quote(k) + u" = ?"_s;
        // Only live records that were there before the import count as a match. The RECNO_ limit
        // keeps two records of the file with the same key from hiding one another: neither is
        // above the limit when the second is tested, unless the database had it already.
        exists = u"SELECT 1 FROM %1 WHERE %2 AND \"DELMARK_\" = 0 AND \"RECNO_\" <= ? LIMIT 1"_s.arg(
            m_db.quote(alias), where.join(u" AND "_s));
    }

    const int faxIdField = s.def->fieldIndex(u"FAXID"_s);
    const int faxNameField = s.def->fieldIndex(u"FAXNAME"_s);
    const bool renumber = m_result.idOffset != 0;

    if (m_progress)
        m_progress->tableStarted(alias, t.recordCount());
    DbfRecord r;
    QVariantList values;
    values.reserve(columns.size());
    while (t.next(r)) {
        ++summary.read;
        values.clear();
        if (keepRecno)
            values << r.number;
        values << qint64(r.deleted ? 1 : 0);
        // Conversion comes before the test for an existing record because keys are compared in
        // their stored form. It follows that a value that cannot be converted stops the import
        // even in a record that would have been passed over.
        for (int i = 0; i < s.def->fields.size(); ++i)
            values << converted(s, r, i);
        // With record numbers kept, values[0] is the number, values[1] the delete mark and the
        // fields begin at 2; otherwise the mark is values[0] and they begin at 1.
        const int first = keepRecno ? 2 : 1; // the fields' values start here
        bool skip = false;
        if (alias == u"FAXCF"_s && merging) {
            skip = true; // the database keeps its own configuration
        } else if (!exists.isEmpty()) {
            QVariantList key;
            for (const QString& k : keys)
                key << values[first + s.def->fieldIndex(k)];
            key << m_recnoBefore.value(alias);
            skip = scalar(exists, key) == 1;
        }
        if (skip) {
            ++summary.existingKept;
        } else {
            // Applies to whichever table has a FAXID field, so records that point to a fax by id
            // keep pointing to the same one.
            if (renumber && faxIdField >= 0)
                values[first + faxIdField] = values[first + faxIdField].toLongLong() + m_result.idOffset;
            if (renumber && alias == u"FAXMN"_s) {
                const QString name = values[first + faxNameField].toString();
                // Built from the id just moved, so this must follow the addition above: id 121
                // gives FAX00000121.
                const QString renamed = u"FAX%1"_s.arg(values[first + faxIdField].toLongLong(), 8, 10, QChar(u'0'));
                m_renamed.insert(name, renamed);
                values[first + faxNameField] = renamed;
            } else if (renumber && alias == u"FAXPR"_s) {
                // A job whose fax name is not in the map keeps the name it had; unlike a page
                // record, it is not left out.
                values[first + faxNameField] = m_renamed.value(values[first + faxNameField].toString(),
                                                               values[first + faxNameField].toString());
            } else if (renumber && alias == u"FAXIMG"_s) {
                // A page record is named after its fax: "name.001".
                const QString page = values[first + faxNameField].toString();
                // The last dot parts the fax name from the page suffix: with FAX00000005 renamed
                // to FAX00000121, "FAX00000005.001" becomes "FAX00000121.001".
                const qsizetype dot = page.lastIndexOf(u'.');
                const auto fax = m_renamed.constFind(dot < 0 ? page : page.left(dot));
                if (fax == m_renamed.constEnd())
                    skip = true; // it would be taken for a page of the database's own fax
                else
                    values[first + faxNameField] = *fax + page.mid(dot);
            }
            if (skip) {
                ++summary.orphansLeftOut;
            } else {
                QSqlQuery& q = m_db.run(insert, values);
                // On a conflict the statement succeeds but touches no row, so the affected count
                // is what tells a stored copy from a duplicate. Other tables have no conflict
                // clause, and there a failed insert is not counted as a duplicate.
                const bool stored = !copies || q.numRowsAffected() != 0;
                q.finish();
                if (stored) {
                    ++summary.imported;
                    if (r.deleted)
                        ++summary.deletedKept;
                } else {
                    ++summary.duplicatesLeftOut;
                }
            }
        }
        // With 1200 records this reports at 500, 1000 and 1200; the second test gives the final
        // report when the total is no multiple of 500.
        if (m_progress && (summary.read % kProgressEvery == 0 || summary.read == t.recordCount()))
            m_progress->recordsDone(alias, summary.read, t.recordCount());
    }
    // The loop never ran for an empty file, so the closing report is made here.
    if (m_progress && t.recordCount() == 0)
        m_progress->recordsDone(alias, 0, 0);
    for (auto it = s.cut.constBegin(); it != s.cut.constEnd(); ++it) {
        const FieldDef& f = s.def->fields.at(s.def->fieldIndex(it.key()));
        summary.notes << (f.type == FieldType::Character && f.width > 0
                              ? u"%1 values of %2 cut to its %3 characters (or a zero byte taken out)"_s.arg(it.value()).arg(f.name).arg(f.width)
                              : u"%1 values of %2 had a zero byte taken out"_s.arg(it.value()).arg(f.name));
    }
    // Rows inserted with explicit numbers do not advance a PostgreSQL sequence, and the next new
    // record would reuse one of them. A highest number of 57 makes the next one 58; for an empty
    // table the third argument is false, so numbering starts at 1.
    if (keepRecno && m_db.isPostgres()) {
        // The record numbers given; new records are numbered after them.
        scalar(u"SELECT setval(pg_get_serial_sequence('%1', 'RECNO_'), GREATEST(COALESCE(MAX(\"RECNO_\"), 0), 1), "
               u"MAX(\"RECNO_\") IS NOT NULL) FROM %1"_s.arg(m_db.quote(alias)));
    }
    if (m_progress)
        m_progress->tableFinished(summary);
}

DbfImport::Result Run::go()
{
    findTables();
    m_db.transaction(
        [&] {
            // A database without FAXMN gets the whole schema; one that has it gets just the tables
            // it lacks, so the counts below can query each table.
            if (!m_db.tableExists(u"FAXMN"_s))
                SchemaCreator::create(m_db);
            for (const TableDef& t : Schema::tables()) {
                if (!m_db.tableExists(t.alias))
                    SchemaCreator::createTable(m_db, t);
            }
            for (const QString& alias : DbfImport::tableOrder()) {
                m_rowsBefore[alias] = scalar(u"SELECT COUNT(*) FROM %1"_s.arg(m_db.quote(alias)));
                m_recnoBefore[alias] = scalar(u"SELECT COALESCE(MAX(\"RECNO_\"), 0) FROM %1"_s.arg(m_db.quote(alias)));
            }
            // The test looks at faxes alone. A database with users or groups but no faxes is
            // accepted without --append, and its existing site records are then merged by key.
            if (m_rowsBefore[u"FAXMN"_s] > 0 && !m_options.append)
                throw DbError(u"The database already holds %1 faxes; nothing was imported. Import into a new "
                              u"database, or add the site's faxes to these with --append."_s.arg(m_rowsBefore[u"FAXMN"_s]));
            computeOffset();
            m_result.tables.clear();
            for (Source& s : m_sources) {
                TableSummary summary;
                // Emptied here so that running this body again would not append a second set of
                // columns and defaults behind the first.
                s.cut.clear();
                s.column.clear();
                s.defaults.clear();
                plan(s, summary);
                s.table->rewind();
                importTable(s, summary);
                m_result.tables << summary;
            }
            // The faxes of this import that have fewer page records than
            // their page count (purged faxes have none, rightly).
            const QString missing =
                u"FROM \"FAXMN\" m WHERE m.\"DELMARK_\" = 0 AND m.\"STATUS\" <> 'D' AND m.\"RECNO_\" > ? AND "
                u"(SELECT COUNT(*) FROM \"FAXIMG\" i WHERE i.\"DELMARK_\" = 0 AND i.\"FAXNAME\" >= m.\"FAXNAME\" || '.' "
                u"AND i.\"FAXNAME\" < m.\"FAXNAME\" || '/') < m.\"PAGES\""_s;
            // Record numbers above this belong to the import, whether they were kept (the old
            // highest is then 0) or newly given.
            const qint64 before = m_recnoBefore.value(u"FAXMN"_s);
            // '/' is the character right after '.', so in character-code order the range from
            // "FAX00000121." up to "FAX00000121/" takes in the names that begin with
            // "FAX00000121.".
            m_result.faxesMissingPages = scalar(u"SELECT COUNT(*) "_s + missing, {before});
            m_result.faxesMissingPagesIds.clear();
            // The count covers all such faxes; the list stops at kIdsListed ids, lowest first.
            QSqlQuery& q = m_db.run(u"SELECT m.\"FAXID\" "_s + missing + u" ORDER BY m.\"FAXID\" LIMIT %1"_s.arg(kIdsListed), {before});
            while (q.next())
                m_result.faxesMissingPagesIds << q.value(0).toLongLong();
            q.finish();
        },
        false);
    return m_result;
}

} // namespace

QStringList DbfImport::tableOrder()
{
    // The faxes first: their page records and jobs follow their new names.
    return {u"FAXMN"_s, u"FAXRT"_s, u"FAXIMG"_s, u"FAXPR"_s, u"FAXEE"_s,
            u"FAXUSR"_s, u"FAXGRP"_s, u"FAXUG"_s, u"FAXCF"_s, u"FAXAR"_s};
}

QString DbfImport::Result::renumbering() const
{
    if (idOffset == 0)
        return {};
    // The ranges are computed from the one offset: ids 5 to 80 with offset 116 are reported as 121
    // to 196, with FAX00000121 as the first new name.
    return u"Fax ids %1 to %2 became %3 to %4 (%5 added to each), and their faxes' page records are named "
           u"after the new ids (FAX%6 ...)."_s.arg(lowestId)
        .arg(highestId)
        .arg(lowestId + idOffset)
        .arg(highestId + idOffset)
        .arg(idOffset)
        .arg(lowestId + idOffset, 8, 10, QChar(u'0'));
}

DbfImport::DbfImport(Database& db, Options options, ImportProgress* progress)
    : m_db(db), m_options(std::move(options)), m_progress(progress)
{
}

DbfImport::Result DbfImport::run()
{
    // Each call starts with a fresh Run, so no counts or renamed faxes carry over from an earlier
    // one.
    return Run(m_db, m_options, m_progress).go();
}
