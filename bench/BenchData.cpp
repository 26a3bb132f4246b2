/*
 * Fills an empty fax database with a chosen number of made-up faxes for the benchmarks. The rows
 * are computed inside the database by INSERT ... SELECT over a number series, so no record travels
 * through the program. The tables must exist beforehand, and the statements differ between
 * PostgreSQL and SQLite only in the series, the text cast and the blob literal.
 */
#include "BenchData.h"

#include "Database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace BenchData {

// A failed statement ends the whole program with exit code 1, so callers have nothing to check.
void exec(Database& db, const QString& sql)
{
    QSqlQuery q(db.connection());
    if (!q.exec(sql)) {
        QTextStream out(stderr);
        out << "SQL failed: " << q.lastError().text() << "\n" << sql << "\n";
        out.flush();
        std::exit(1);
    }
}

// Fills the tables server-side: faxes (the newest NewFaxes new, 1% deleted,
// the oldest 10% purged, the rest dispatched), two copies per dispatched fax
// and two page records per fax with small blobs.
void populate(Database& db, qint64 faxes)
{
    const bool pg = db.isPostgres();
    const QString n = QString::number(faxes);
    const QString series = pg ? u"generate_series(1, %1) AS s(i)"_s.arg(n)
                              : u"(WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < %1) "
                                "SELECT i FROM c) AS s"_s.arg(n);
    // The first matching case wins: with 1,000,000 faxes, fax 500 is 'C' and not 'D', though it is
    // in the oldest tenth. QString::arg has no escape for a percent sign, so %% is turned into
    // SQL's modulo sign afterwards.
    const QString status = u"CASE WHEN i > %1 - %2 THEN 'A' WHEN i %% 100 = 0 THEN 'C' WHEN i < %1 / 10 THEN 'D' "
                           "ELSE 'B' END"_s.arg(n)
                               .arg(NewFaxes)
                               .replace(u"%%"_s, u"%"_s);
    const QString cat = pg ? u"::text"_s : QString();
    db.transaction([&] {
        exec(db, u"INSERT INTO \"FAXMN\" (\"FAXID\", \"RECDATE\", \"RECTIME\", \"REMOTEID\", \"PAGES\", \"STATUS\", "
                 "\"SENDER\", \"ROUTED\", \"ROUTEDBY\", \"FAXNAME\") SELECT i, '20261201', '10:15:00', "
                 "'+1 555 ' || (i %% 9000)%1, 2, %2, 'Sender ' || (i %% 5000)%1, 1, 'DISPATCH', "
                 "'FAX' || i%1 FROM %3"_s.arg(cat, status, series)
                     .replace(u"%%"_s, u"%"_s));
        // The offset of 7 gives a fax two different users: fax 45 goes to USER45 and USER2.
        for (int copy = 0; copy < 2; ++copy) {
            exec(db, u"INSERT INTO \"FAXRT\" (\"FAXID\", \"STATUS\", \"SHORTN\", \"LONGN\", \"ROUTEDBY\", \"RTDATE\", "
                     "\"RTTIME\") SELECT i, 'B', 'USER' || ((i + %1) %% 50)%2, 'User Name', 'DISPATCH', '20261201', "
                     "'10:20:00' FROM %3 WHERE i <= %4 - %5"_s.arg(copy * 7)
                         .arg(cat, series, n)
                         .arg(NewFaxes)
                         .replace(u"%%"_s, u"%"_s));
        }
        for (int page = 1; page <= 2; ++page) {
            exec(db, u"INSERT INTO \"FAXIMG\" (\"FAXNAME\", \"IMAGE\", \"ITYPE\") SELECT 'FAX' || i%1 || '.00%2', "
                     "%3, 'TIF' FROM %4"_s.arg(cat)
                         .arg(page)
                         .arg(pg ? u"'\\x49492a00'::bytea"_s : u"x'49492a00'"_s, series));
        }
    });
    // Run once the rows are committed, so that the query planner has statistics of the filled
    // tables.
    exec(db, u"ANALYZE"_s);
}

} // namespace BenchData
