#pragma once

#include <QString>
#include <QStringList>

class Database;

// The server engine's notice of changes to the fax table: a trigger on
// FAXMN notifies a channel after every statement that inserts or updates
// faxes, and each console listens on it, so that a new fax reaches every
// workstation at its commit (the server sends the notice only then). The
// embedded engine needs none: its readers ask the file.
namespace ChangeNotice {

// The channel's name; the server keeps channels apart per database.
QString channel();
// The statements that create the trigger and its function; run by the
// schema's creation, in its transaction.
QStringList createSql(const Database& db);
// Whether the fax table of this server database has the trigger (a
// database made before it has none: its consoles refresh on their timer).
bool exists(Database& db);

} // namespace ChangeNotice
