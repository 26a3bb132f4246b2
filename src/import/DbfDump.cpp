/*
 * Renders a DBF table for reading: write() pulls records one after another and turns each field
 * into text through shown(), while describe() sums up the table's header in one line without
 * reading records.
 */
#include "DbfDump.h"

#include "DbfTable.h"
#include "ListingText.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

namespace DbfDump {

namespace {

QString shown(const DbfValue& v)
{
    switch (v.kind) {
    // An empty value still takes its place in the row, so the columns stay under their headings.
    case DbfValue::Kind::Empty:
        return {};
    case DbfValue::Kind::Text:
        return ListingText::escaped(v.text);
    case DbfValue::Kind::Integer:
    case DbfValue::Kind::Decimal:
        return v.text;
    case DbfValue::Kind::Date:
        return v.date.toString(u"yyyy-MM-dd"_s);
    case DbfValue::Kind::DateTime:
        return v.dateTime.toString(u"yyyy-MM-dd HH:mm:ss"_s);
    case DbfValue::Kind::Logical:
        return v.logical ? u"T"_s : u"F"_s;
    case DbfValue::Kind::Bytes:
        return u"[%1 bytes]"_s.arg(v.bytes.size());
    }
    return {};
}

} // namespace

void write(DbfTable& table, QTextStream& out)
{
    QStringList header{u"RECNO"_s, u"DELETED"_s};
    for (const DbfField& f : table.fields())
        header << f.name;
    out << header.join(u'\t') << '\n';
    DbfRecord r;
    QStringList row;
    // Reading goes on from the table's present position, without a rewind; a table already read
    // through must be rewound by the caller to be listed in full.
    while (table.next(r)) {
        row.clear();
        row << QString::number(r.number) << (r.deleted ? u"*"_s : QString());
        for (int i = 0; i < table.fields().size(); ++i)
            row << shown(table.value(r, i));
        out << row.join(u'\t') << '\n';
    }
    out.flush();
}

QString describe(const DbfTable& table)
{
    QString memo;
    if (const MemoFile* m = table.memoFile())
        memo = u", memo file %1 (blocks of %2 bytes)"_s.arg(m->fileName()).arg(m->blockSize());
    // The two header bytes are padded to two hex digits, so 3 shows as 0x03. The memo part stays
    // empty for a table without a memo file.
    return u"%1: %2 (version byte 0x%3), %4 records of %5 fields, %6 (language byte 0x%7)%8"_s.arg(table.fileName(), table.dialectName())
        .arg(table.version(), 2, 16, QChar(u'0'))
        .arg(table.recordCount())
        .arg(table.fields().size())
        .arg(table.codePage().name())
        .arg(table.languageByte(), 2, 16, QChar(u'0'))
        .arg(memo);
}

} // namespace DbfDump
