#pragma once

#include <QString>

class DbfTable;
class QTextStream;

// A table as tab-separated text for an administrator to look into before an
// import: a header line (RECNO, DELETED, then the field names), then one
// line per record in file order, a deleted one marked "*". Texts are shown
// as Unicode with control characters escaped, numbers as written, dates as
// YYYY-MM-DD, date-times as YYYY-MM-DD HH:MM:SS, logicals T or F (empty when
// not set), binary values as their size in brackets ("[51234 bytes]").
namespace DbfDump {

// Throws DbfError at the first record it cannot read; the lines before it
// are written.
void write(DbfTable& table, QTextStream& out);
// One line about the table: dialect, version byte, records, code page, memo file.
QString describe(const DbfTable& table);

} // namespace DbfDump
