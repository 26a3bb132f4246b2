#pragma once

#include <QList>
#include <QString>

class Database;

// The page records a fax has in FAXIMG, as the records themselves tell:
// the page count a fax's record gives (PAGES) is only a number, and a
// damaged or hostile one may name billions of pages that were never stored.
namespace PageRecords {

// The numbers of the fax's pages that have a visible record named as
// PageName::forPage() names them, in ascending order, each once. Found by
// walking the FAXNAME tag over the names that begin with the fax's name and
// a ".", so the work and the list are bounded by the records there are.
QList<int> numbers(Database& db, const QString& faxName);

} // namespace PageRecords
