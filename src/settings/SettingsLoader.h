#pragma once

#include "Settings.h"

#include <optional>

class Database;

// Reads the configuration record and a dispatcher's personnel record, and
// looks up full names. The configuration record is created with its
// defaults when the table is empty.
namespace SettingsLoader {

enum class Outcome {
    Loaded,         // read from the record
    CreatedDefault, // the table was empty: a default record was written, nothing read
    FaxPathFailed,  // the fax path directory could not be created
};

struct SystemLoad
{
    SystemSettings settings;
    Outcome outcome = Outcome::Loaded;
    // The configuration lacks the fax server unit, its login or the fax path.
    bool incomplete() const
    {
        return outcome != Outcome::FaxPathFailed &&
               (settings.faxUnit.isEmpty() || settings.faxLogin.isEmpty() || settings.faxPath.isEmpty());
    }
};

// Throws DbError when the table cannot be opened or written, or when the
// scramble key setting (ScrambleKey::configured) is malformed. createFaxPath
// is set for a desktop installation: the fax path directory is created with
// its parents when missing.
SystemLoad loadSystem(Database& db, bool createFaxPath);

// Seconds between checks, as milliseconds: above 30, 0 or negative is 30.
int refreshInterval(qint64 seconds);

// Throws DbError when the table cannot be opened. Nothing when the user has
// no record; a record whose login only begins with the name is not his.
std::optional<UserOptions> loadUser(Database& db, const QString& login);

// The full name of the user with exactly this login, or "Unknown" (also when
// the user table cannot be opened).
QString fullName(Database& db, const QString& login);

} // namespace SettingsLoader
