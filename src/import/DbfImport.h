#pragma once

#include "CodePage.h"
#include "ImportProgress.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

// Moves a site's dBASE or FoxPro tables (the tables of the fax database, one
// .dbf each with its memo file) into a Dorvex database, in one transaction:
// every table or none.
//
// Fields are matched by name; a field the table has and ours lacks is left
// out and reported, one ours has and the file lacks gets the default a new
// record of that table gets. Record numbers and deletion marks are kept, so
// page records of purged faxes stay marked, as history and not as pages.
// Index files are not read: the engine builds its own.
//
// The database must hold no fax, unless appending: then fax ids that would
// collide are moved past the database's highest, one offset for all, and the
// faxes' page-record names follow their new ids; users, groups, members,
// personnel and rules the database has already are kept, as is its
// configuration record. Failures arrive as DbfError (the file's fault,
// naming table, record and field) or DbError (the database's); either way
// nothing is imported.
class DbfImport
{
public:
    struct Options
    {
        QString sourceDir;
        bool append = false;
        std::optional<CodePage> codePage; // every table read with it; empty: each header's own
    };

    struct Result
    {
        QList<TableSummary> tables;
        QStringList absent;       // tables of the fax database not in the directory
        QStringList otherFiles;   // .dbf files that are not ours, left alone
        qint64 idOffset = 0;      // added to every imported fax id
        qint64 lowestId = 0, highestId = 0; // the imported fax ids, before the offset
        qint64 faxesMissingPages = 0; // imported faxes with fewer page records than pages
        QList<qint64> faxesMissingPagesIds; // the first few of them (their ids as stored)
        QString renumbering() const; // one sentence, empty when nothing moved
    };

    // The tables imported, in the order they are written.
    static QStringList tableOrder();

    DbfImport(Database& db, Options options, ImportProgress* progress = nullptr);

    // The database must be open; its tables are created when it has none.
    Result run();

private:
    Database& m_db;
    Options m_options;
    ImportProgress* m_progress;
};
