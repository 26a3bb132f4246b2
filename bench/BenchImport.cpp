// The import of a site's dBASE tables: records a second and peak memory,
// beside a plain bulk insert of the same rows through the same driver, at a
// tenth of the site and at the whole, so that memory can be seen to stay
// flat as the site grows.
//
//   bench_import [--faxes 1000000] [--pages 100000] [--page-kb 50] [--engine sqlite|pg]
//                [--server HOST:PORT] [--dir DIR]
//
// The site: FAXMN (Visual FoxPro) with one FAXRT copy (dBASE III) per fax,
// and FAXIMG page records of the given size in a .fpt. At the defaults it
// takes about 5 GB for the tables and as much again for the database, in
// DIR (default: the system's temporary directory), each removed after use.
#include "Database.h"
#include "DbfImport.h"
#include "DbfWriter.h"
#include "Engine.h"
#include "Schema.h"
#include "SchemaCreator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Text stays in this stream's buffer until it is flushed, and a child forked by inChild inherits a
// copy of it. The child leaves by _exit, which runs no static destructors, so that copy is not
// printed a second time.
QTextStream out(stdout);

struct Site
{
    qint64 faxes = 0;
    qint64 pages = 0;
    int pageBytes = 0;
};

// The bytes depend on the page index and size alone, so writeSite and bulkInsert get identical
// images without sharing them. One byte in 97 is set and the others stay zero: page 5 has 5 at
// offset 0 and 102 at offset 97. The pattern repeats after 256 pages.
QByteArray pageImage(qint64 i, int bytes)
{
    QByteArray b(bytes, '\0');
    for (int k = 0; k < bytes; k += 97)
        b[k] = char((i + k) & 0xFF);
    return b;
}

// Pads the number to eight digits, so 42 gives FAX00000042; a longer number is not cut. Page
// records use the same name with a page suffix, which is what ties them to their fax.
QString faxName(qint64 id)
{
    return u"FAX%1"_s.arg(id, 8, 10, QChar(u'0'));
}

// Writes the three tables in turn, each row made from its index by a callback. Once one table has
// failed, the && chain skips the ones after it, and the caller gets false. The values in each
// callback must stand in the order of that writer's field list.
bool writeSite(const QString& dir, const Site& s)
{
    const QDate day(2026, 12, 20);
    DbfWriter mn(0x30,
                 {{"FAXID", 'N', 10}, {"RECDATE", 'D', 8}, {"RECTIME", 'C', 15}, {"REMOTEID", 'C', 60},
                  {"PAGES", 'N', 4}, {"STATUS", 'C', 1}, {"SENDER", 'C', 35}, {"ROUTED", 'L', 1},
                  {"DELETED", 'L', 1}, {"CLIMAT", 'C', 60}, {"TYPE", 'C', 25}, {"NOPRINT", 'L', 1},
                  {"NOFORWD", 'L', 1}, {"ROUTEDBY", 'C', 25}, {"NOTES", 'C', 200}, {"FAXNAME", 'C', 20}},
                 0x03, 1252);
    // Integer division, raised to 1: at the defaults 100000 / 1000000 gives 0, which would make
    // the divisions by perFax below fail. The outer test guards against dividing by zero faxes.
    // bulkInsert must work this out the same way, or its rows differ from those in the files.
    const qint64 perFax = s.faxes > 0 ? qMax<qint64>(1, s.pages / s.faxes) : 1;
    bool ok = mn.stream(dir, u"FAXMN"_s, s.faxes, [&](qint64 i) {
        const qint64 id = i + 1;
        return QVariantList{id, day.addDays(-(i % 3000)), u"9:15:00 AM"_s, u"+1 555 %1"_s.arg(id % 10000), perFax,
                            u"B"_s, u"Sender %1"_s.arg(id), true, false, u"ACME-%1"_s.arg(id % 500), u"Invoice"_s,
                            false, false, u"DISPATCH"_s, u"Notes of fax %1"_s.arg(id), faxName(id)};
    });
    DbfWriter rt(0x83,
                 {{"FAXID", 'N', 10}, {"STATUS", 'C', 1}, {"SHORTN", 'C', 25}, {"LONGN", 'C', 40},
                  {"ROUTEDBY", 'C', 25}, {"RTDATE", 'D', 8}, {"RTTIME", 'C', 15}, {"VIEWED", 'C', 30},
                  {"PRINTED", 'C', 30}, {"PRINTCNT", 'N', 6}, {"DELETED", 'D', 8}, {"NOTES", 'M', 10}},
                 0x01, 437);
    ok = ok && rt.stream(dir, u"FAXRT"_s, s.faxes, [&](qint64 i) {
        return QVariantList{i + 1, u"A"_s, u"USER%1"_s.arg(i % 50), u"User %1"_s.arg(i % 50), u"DISPATCH"_s, day,
                            u"9:16:00 AM"_s, QString(), QString(), 0, QDate(), QVariant()};
    });
    DbfWriter img(0x30, {{"FAXNAME", 'C', 25}, {"IMAGE", 'M', 4, 0, 0x04}, {"ITYPE", 'C', 10}, {"IROTATE", 'N', 3},
                         {"ANNOT", 'M', 4}},
                  0x03, 1252);
    ok = ok && img.stream(dir, u"FAXIMG"_s, s.pages, [&](qint64 i) {
        // Pages are dealt out in blocks of perFax. With two pages a fax, index 5 gives fax 3 and
        // page 2, so the record is named FAX00000003.002.
        const qint64 fax = i / perFax + 1;
        return QVariantList{faxName(fax) + u".%1"_s.arg(i % perFax + 1, 3, 10, QChar(u'0')), pageImage(i, s.pageBytes),
                            u"TIF"_s, 0, QVariant()};
    });
    return ok;
}

// The same rows, made in memory and inserted with one prepared statement
// each through the same driver, in one transaction: what the import costs
// beyond reading the files.
void bulkInsert(Database& db, const Site& s)
{
    const QDate day(2026, 12, 20);
    const qint64 perFax = s.faxes > 0 ? qMax<qint64>(1, s.pages / s.faxes) : 1;
    // Takes the column order from the schema, after the record number and the deletion mark, so
    // the values bound below must follow that order and match it in number. The alias must be one
    // the schema knows, as the definition is used without a test.
    const auto insert = [&](const QString& alias) {
        const TableDef* def = Schema::table(alias);
        QStringList cols{db.quote(u"RECNO_"_s), db.quote(u"DELMARK_"_s)};
        for (const FieldDef& f : def->fields)
            cols << db.quote(f.name);
        return u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(db.quote(alias), cols.join(u", "_s),
                                                       QStringList(cols.size(), u"?"_s).join(u", "_s));
    };
    db.transaction(
        [&] {
            const QString mn = insert(u"FAXMN"_s);
            for (qint64 i = 0; i < s.faxes; ++i) {
                const qint64 id = i + 1;
                // Dates are bound as yyyyMMdd text and logical values as 1 or 0, where writeSite
                // hands over dates and booleans. The first two values are the record number,
                // counted from 1, and a zero deletion mark.
                db.run(mn, {id, qint64(0), id, day.addDays(-(i % 3000)).toString(u"yyyyMMdd"_s), u"9:15:00 AM"_s,
                            u"+1 555 %1"_s.arg(id % 10000), perFax, u"B"_s, u"Sender %1"_s.arg(id), qint64(1),
                            qint64(0), u"ACME-%1"_s.arg(id % 500), u"Invoice"_s, qint64(0), qint64(0), u"DISPATCH"_s,
                            u"Notes of fax %1"_s.arg(id), faxName(id)})
                    .finish();
            }
            const QString rt = insert(u"FAXRT"_s);
            for (qint64 i = 0; i < s.faxes; ++i) {
                db.run(rt, {i + 1, qint64(0), i + 1, u"A"_s, u"USER%1"_s.arg(i % 50), u"User %1"_s.arg(i % 50),
                            u"DISPATCH"_s, day.toString(u"yyyyMMdd"_s), u"9:16:00 AM"_s, u""_s, u""_s, qint64(0), u""_s,
                            u""_s})
                    .finish();
            }
            const QString img = insert(u"FAXIMG"_s);
            for (qint64 i = 0; i < s.pages; ++i) {
                const qint64 fax = i / perFax + 1;
                db.run(img, {i + 1, qint64(0), faxName(fax) + u".%1"_s.arg(i % perFax + 1, 3, 10, QChar(u'0')),
                             pageImage(i, s.pageBytes), u"TIF"_s, qint64(0), u""_s})
                    .finish();
            }
        },
        false);
}

// The defaults are also the answer when the pipe cannot be made or the child cannot be waited for:
// ok stays false and the row is marked FAILED.
struct Measured
{
    bool ok = false;
    double seconds = 0;
    double peakMb = 0;
};

// Runs the work in a child process, so that its peak memory is its own.
Measured inChild(const std::function<bool()>& work)
{
    Measured m;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return m;
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        QElapsedTimer t;
        t.start();
        // Timed inside the child, so the fork is left out. Everything the work does counts,
        // including withDatabase creating its database and removing it again.
        const bool ok = work();
        const qint64 ms = t.elapsed();
        if (write(pipeFds[1], &ms, sizeof ms) != sizeof ms)
            _exit(3);
        // The child must end here. If it returned to the caller, it would run the parent's code a
        // second time and remove the site directory the parent still needs.
        _exit(ok ? 0 : 1);
    }
    // The parent has to drop its own write end before reading. Otherwise a child that died without
    // writing would leave the read waiting for an end of file that never comes.
    close(pipeFds[1]);
    qint64 ms = 0;
    const bool got = read(pipeFds[0], &ms, sizeof ms) == sizeof ms;
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, so the peak of the import cannot leak into the
    // figure of the plain insert that follows it.
    if (wait4(pid, &status, 0, &usage) != pid)
        return m;
    m.ok = got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    m.seconds = double(ms) / 1000.0;
    // Linux gives ru_maxrss in kB, so 204800 becomes 200 MB.
    m.peakMb = double(usage.ru_maxrss) / 1024.0;
    return m;
}

struct Target
{
    bool pg = false;
    QString server;
    QString dir;
};

// A fresh database for one run; dropped (server) or removed with its
// directory afterwards.
bool withDatabase(const Target& target, const QString& name, const std::function<void(Database&)>& work)
{
    QTemporaryDir dir(target.dir + u"/bench-import-db-XXXXXX"_s);
    Engine engine;
    engine.setServerId(target.pg ? target.server : QString());
    bool ok = false;
    {
        Database db(engine);
        db.setDataPath(target.pg ? name : dir.path());
        // An exception ends as a message and a false result, which inChild turns into exit status
        // 1; the clean-up below still runs.
        try {
            db.openOrCreate();
            work(db);
            ok = true;
        } catch (const std::exception& e) {
            QTextStream(stderr) << "bench_import: " << e.what() << "\n";
        }
        // The connection has to be gone before the drop below, since PostgreSQL refuses to drop a
        // database that is in use.
        db.close();
    }
    // A database cannot be dropped from a connection to itself, hence the second connection, to
    // the postgres database. IF EXISTS covers a run that failed before its database was created.
    if (target.pg) {
        Database admin(engine);
        admin.setDataPath(u"postgres"_s);
        admin.open();
        admin.exec(u"DROP DATABASE IF EXISTS \"%1\""_s.arg(name));
    }
    return ok;
}

void runSite(const Target& target, const Site& s)
{
    QTemporaryDir siteDir(target.dir + u"/bench-import-site-XXXXXX"_s);
    QElapsedTimer made;
    made.start();
    if (!writeSite(siteDir.path(), s)) {
        out << "cannot write the site into " << siteDir.path() << "\n";
        return;
    }
    qint64 bytes = 0;
    for (const QFileInfo& f : QDir(siteDir.path()).entryInfoList(QDir::Files))
        bytes += f.size();
    // FAXMN and FAXRT have one record a fax each: a million faxes and 100000 pages make 2100000
    // records.
    const qint64 records = 2 * s.faxes + s.pages;
    // The process id keeps runs at the same time apart on a shared server, and the fax count keeps
    // the two sizes apart. SQLite runs use a directory of their own and ignore the name.
    const QString db = u"dvximport_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(s.faxes);
    const Measured imported = inChild([&] {
        return withDatabase(target, db, [&](Database& d) {
            DbfImport::Options o;
            o.sourceDir = siteDir.path();
            DbfImport(d, o).run();
        });
    });
    // The plain insert needs its tables to exist, so creating the schema is part of its time.
    const Measured plain = inChild([&] {
        return withDatabase(target, db + u"_plain"_s, [&](Database& d) {
            SchemaCreator::create(d);
            bulkInsert(d, s);
        });
    });
    // The floor of 0.001 s keeps a run that measured 0 ms from dividing by zero. The ratio is
    // import over plain: 30 s beside 20 s prints 1.50. Site MB are millions of bytes, while peak
    // MB are units of 1024 kB.
    out << QString::number(s.faxes).rightJustified(9) << QString::number(s.pages).rightJustified(9)
        << QString::number(double(bytes) / 1e6, 'f', 0).rightJustified(9)
        << QString::number(imported.seconds, 'f', 1).rightJustified(9)
        << QString::number(double(records) / qMax(imported.seconds, 0.001), 'f', 0).rightJustified(11)
        << QString::number(imported.peakMb, 'f', 0).rightJustified(9)
        << QString::number(plain.seconds, 'f', 1).rightJustified(9)
        << QString::number(plain.peakMb, 'f', 0).rightJustified(9)
        << QString::number(imported.seconds / qMax(plain.seconds, 0.001), 'f', 2).rightJustified(8)
        << (imported.ok && plain.ok ? "" : "  FAILED") << "   (made in " << made.elapsed() / 1000 << " s)\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption faxesOption(u"faxes"_s, u"FAXMN records (and as many copies)."_s, u"n"_s, u"1000000"_s);
    const QCommandLineOption pagesOption(u"pages"_s, u"FAXIMG page records."_s, u"n"_s, u"100000"_s);
    const QCommandLineOption kbOption(u"page-kb"_s, u"Size of each page image."_s, u"kB"_s, u"50"_s);
    const QCommandLineOption engineOption(u"engine"_s, u"sqlite or pg"_s, u"name"_s, u"sqlite"_s);
    const QCommandLineOption serverOption(u"server"_s, u"PostgreSQL server"_s, u"HOST:PORT"_s,
                                          qEnvironmentVariable("DORVEX_TEST_PGSERVER"));
    const QCommandLineOption dirOption(u"dir"_s, u"Where the site and database are made."_s, u"DIR"_s, QDir::tempPath());
    parser.addOptions({faxesOption, pagesOption, kbOption, engineOption, serverOption, dirOption});
    parser.process(app);
    Target target;
    // Just the exact word pg selects PostgreSQL; any other value runs SQLite.
    target.pg = parser.value(engineOption) == u"pg"_s;
    target.server = parser.value(serverOption);
    target.dir = parser.value(dirOption);
    if (target.pg && target.server.isEmpty()) {
        out << "pg: no server given (--server or DORVEX_TEST_PGSERVER)\n";
        return 1;
    }
    // Text that is not a number reads as 0. The page size becomes bytes in an int, so 50 gives
    // 51200, and the option must stay below 2097152 kB to fit.
    const Site whole{parser.value(faxesOption).toLongLong(), parser.value(pagesOption).toLongLong(),
                     parser.value(kbOption).toInt() * 1024};
    // Whole-number division: fewer than ten faxes give a tenth of none, which the perFax guards
    // allow for.
    const Site tenth{whole.faxes / 10, whole.pages / 10, whole.pageBytes};
    out << (target.pg ? "pg" : "sqlite") << ": import of a site's dBASE tables (FAXMN, one FAXRT copy a fax, FAXIMG "
        << whole.pageBytes / 1024 << " kB pages) beside a plain bulk insert of the same rows\n";
    out << "    faxes    pages  site MB  import s  records/s  peak MB  plain s  peak MB   ratio\n";
    runSite(target, tenth);
    runSite(target, whole);
    return 0;
}
