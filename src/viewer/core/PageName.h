#pragma once

#include <QString>

// The names of a fax's page records in FAXIMG: the fax's FAXNAME, a ".",
// and the page number with at least three digits ("FAX0000042.001",
// "FAX0000042.012", "FAX0000042.1000"). Names are held in a buffer as wide
// as the field, so every name formed or read is cut to its first
// kMaxLength characters, the way the record stores it.
namespace PageName {

inline constexpr int kMaxLength = 25;

// The name of page n of the fax called faxName.
QString forPage(const QString& faxName, int page);
// The page number of a page record's name: the text after its last ".",
// read as a decimal number; 0 when there is none.
int pageNumber(const QString& recordName);
// The name of another page of the same fax: the text after the last "." of
// recordName replaced by the new number.
QString sibling(const QString& recordName, int page);
// Whether the name is that of a first page: its text from the last "." on
// is exactly ".001".
bool isFirstPage(const QString& recordName);

} // namespace PageName
