#pragma once

#include <QString>

class Database;
class Table;

// Records a turn on every page record of a fax, through a cursor of its own
// on FAXIMG (the rotation cursor), opened and closed around the recording.
// Pages are visited 1, 2, 3, ... by name up to the first missing one; each
// gets IROTATE + degrees, brought below 360, and is posted at once, so the
// pages written before a failure keep their new value.
namespace RotationRecorder {

// Throws DbError. Returns the number of page records written.
int record(Database& db, const QString& faxName, int degrees);

// Seeks a page record by its exact name on a FAXNAME cursor. The tag finds
// a key that begins with the name ("X.100" would find "X.1000"); such a
// near match leaves the cursor where it was and counts as not found.
bool seekPage(Table& pages, const QString& recordName);

} // namespace RotationRecorder
