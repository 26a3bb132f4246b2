#pragma once

#include <QString>

class Database;
class Table;

// Records a turn on every page record of a fax: pages 1, 2, 3, ... by name
// up to the first missing one each get IROTATE + degrees, brought below 360.
// The pages are locked together and turned in one transaction. When another
// station holds one of them on the server, the pages are walked instead
// through a cursor of its own on FAXIMG (the rotation cursor), each turned
// under its own row lock and committed at once, so the pages before the held
// one keep their new value and the held one ends in the lock failure.
namespace RotationRecorder {

// Throws DbError. Returns the number of page records written.
int record(Database& db, const QString& faxName, int degrees);

// Seeks a page record by its exact name on a FAXNAME cursor. The tag finds
// a key that begins with the name ("X.100" would find "X.1000"); such a
// near match leaves the cursor where it was and counts as not found.
bool seekPage(Table& pages, const QString& recordName);

} // namespace RotationRecorder
