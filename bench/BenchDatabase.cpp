// Times the table operations the console relies on, on databases of
// 10,000 and 1,000,000 faxes, each beside the same work written as
// hand-made SQL through the same connection.
//   bench_database [--faxes 10000,1000000] [--engines sqlite,pg] [--server HOST:PORT]
// The PostgreSQL server defaults to $DORVEX_TEST_PGSERVER (tools/with-postgres.sh).
#include "BenchData.h"
#include "Database.h"
#include "SchemaCreator.h"
#include "Table.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

using BenchData::NewFaxes;
using BenchData::exec;
using BenchData::populate;

// One line of the result table: the best round of each side, in microseconds per call.
struct Figure
{
    QString operation;
    double layer = 0;
    double hand = 0;
};


// Average microseconds per call of fn over n calls, after one warm-up call.
double timeIt(int n, const std::function<void(int)>& fn)
{
    // The warm-up gets index 0 and the timed calls 1 to n, so an fn that indexes a list needs n +
    // 1 entries.
    fn(0);
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= n; ++i)
        fn(i);
    return double(t.nsecsElapsed()) / 1000.0 / n;
}

// With 3000 reads a side makes 5 * 3001 = 15,005 calls, of which 15,000 are timed.
constexpr int Rounds = 5;

// Times the layer and the hand-made SQL in alternating rounds and keeps the
// best round of each, so that a checkpoint or another process's burst of
// work does not land on one side only.
void compare(Figure& f, int n, const std::function<void(int)>& layer, const std::function<void(int)>& hand)
{
    // Larger than any real time, so that the first round replaces it.
    f.layer = f.hand = 1e300;
    for (int r = 0; r < Rounds; ++r) {
        f.layer = std::min(f.layer, timeIt(n, layer));
        f.hand = std::min(f.hand, timeIt(n, hand));
    }
}


// Runs the six operations and returns their figures in a fixed order. main compares sizes by
// position in this list, so an operation must not be left out or moved for one size only.
QList<Figure> measure(Database& db, qint64 faxes)
{
    QList<Figure> figures;
    const bool pg = db.isPostgres();
    // PostgreSQL gets fewer calls, as each goes to a server and back, while SQLite runs inside
    // this process.
    const int reads = pg ? 300 : 3000;
    const int writes = pg ? 200 : 1000;
    // The fixed seed draws the same fax ids in each run on a database of the same size.
    QRandomGenerator rng(42);
    QList<qint64> ids;
    // One id more than there are reads, for the warm-up call. The range leaves out the oldest
    // tenth and the new faxes: with 10,000 faxes the ids run from 1000 to 9999 - NewFaxes. The
    // database has to be large enough to leave that range above zero.
    for (int i = 0; i < reads + 1; ++i)
        ids << qint64(faxes / 10 + rng.bounded(int(faxes - faxes / 10 - NewFaxes)));

    QSqlDatabase conn = db.connection();
    // Prepares a statement once, outside the clock, so that the hand-made side pays for binding,
    // executing and fetching alone. The shared pointer lets the query be handed back without
    // copying it. A statement that cannot be prepared ends the program.
    auto handQuery = [&](const QString& sql) {
        auto q = std::make_shared<QSqlQuery>(conn);
        // Lets the driver drop the rows it has passed instead of caching them; it has to be set
        // before the query is executed.
        q->setForwardOnly(true);
        if (!q->prepare(sql)) {
            out << "prepare failed: " << q->lastError().text() << "\n";
            std::exit(1);
        }
        return q;
    };
    // Eighteen columns: the loop in the second operation counts to 18 and takes FAXID from index
    // 2, so a change here has to be made there too.
    const QString cols = u"\"RECNO_\", \"DELMARK_\", \"FAXID\", \"RECDATE\", \"RECTIME\", \"REMOTEID\", \"PAGES\", "
                         "\"STATUS\", \"SENDER\", \"ROUTED\", \"DELETED\", \"CLIMAT\", \"TYPE\", \"NOPRINT\", "
                         "\"NOFORWD\", \"ROUTEDBY\", \"NOTES\", \"FAXNAME\""_s;

    // 1. The new-fax run at the top of RTDISP, as the new-fax check reads it.
    {
        Table count(db, u"FAXMN"_s);
        count.open();
        count.selectTag(u"RTDISP"_s);
        int seen = 0;
        Figure f{u"new-fax run at the top of RTDISP"_s};
        const std::function<void(int)> layerFn = [&](int) {
            // Reset in each call, so that after compare it holds the count of the last call for
            // the check below.
            seen = 0;
            count.directTop();
            // Stops at the first record that is not new or is marked deleted, and so relies on
            // RTDISP putting the new faxes first.
            while (!count.directEof() && count.directField(u"STATUS"_s) == u"A"_s && !count.directDeleted()) {
                ++seen;
                count.directSkip();
            }
        };
        // One row more than there are new faxes, because the layer's loop also has to read the
        // record that ends the run. Rows without an RTDISP key are left out, and RECNO_ settles
        // the order of equal keys.
        auto q = handQuery(u"SELECT \"STATUS\", \"DELMARK_\" FROM \"FAXMN\" WHERE \"TK_RTDISP\" IS NOT NULL "
                           "ORDER BY \"TK_RTDISP\", \"RECNO_\" LIMIT %1"_s.arg(NewFaxes + 1));
        int handSeen = 0;
        const std::function<void(int)> handFn = [&](int) {
            q->exec();
            handSeen = 0;
            while (q->next() && q->value(0).toString() == u"A"_s && q->value(1).toInt() == 0)
                ++handSeen;
            // Ends the result, so that the prepared statement can be executed again without a read
            // left open.
            q->finish();
        };
        compare(f, reads, layerFn, handFn);
        // A fast figure means little if a side read the wrong records, so both counts are compared
        // with what BenchData wrote.
        if (seen != NewFaxes || handSeen != NewFaxes)
            out << "  (counted " << seen << " and " << handSeen << " new faxes, expected " << NewFaxes << ")\n";
        figures << f;
    }
    // 2. Go top and 40 nexts on the list order.
    {
        Table list(db, u"FAXMN"_s);
        list.open();
        list.selectTag(u"RTDISP"_s);
        Figure f{u"go top + 40 nexts on RTDISP"_s};
        qint64 sum = 0;
        const std::function<void(int)> layerFn = [&](int) {
            list.first();
            for (int i = 0; i < 40; ++i) {
                list.next();
                sum += list.field(u"FAXID"_s).asInteger();
            }
        };
        // 41 rows: the first record and the 40 nexts.
        auto q = handQuery(u"SELECT %1 FROM \"FAXMN\" WHERE \"TK_RTDISP\" IS NOT NULL AND \"DELMARK_\" = 0 "
                           "ORDER BY \"TK_RTDISP\", \"RECNO_\" LIMIT 41"_s.arg(cols));
        // A record cursor makes every field of each record it passes readable:
        // the hand-made loop reads them all too.
        QVariant value;
        const std::function<void(int)> handFn = [&](int) {
            q->exec();
            while (q->next()) {
                for (int c = 0; c < 18; ++c)
                    value = q->value(c);
                sum += q->value(2).toLongLong();
            }
            q->finish();
        };
        compare(f, reads, layerFn, handFn);
        figures << f;
    }
    // 3. A seek by fax id.
    {
        Table t(db, u"FAXMN"_s);
        t.open();
        t.selectTag(u"FAXID"_s);
        Figure f{u"seek by fax id"_s};
        // i runs from 0 to reads, which is why ids holds reads + 1 entries.
        const std::function<void(int)> layerFn = [&](int i) { t.seek(ids[i]); };
        // Binds the id, fetches at most one row and closes the result. The full column list makes
        // it carry the same record contents as the other reads here.
        auto q = handQuery(u"SELECT %1 FROM \"FAXMN\" WHERE \"FAXID\" = ? AND \"DELMARK_\" = 0 "
                           "ORDER BY \"FAXID\", \"RECNO_\" LIMIT 1"_s.arg(cols));
        const std::function<void(int)> handFn = [&](int i) {
            q->bindValue(0, ids[i]);
            q->exec();
            q->next();
            q->finish();
        };
        compare(f, reads, layerFn, handFn);
        figures << f;
    }
    // 4. A seek of a copy key.
    {
        Table rt(db, u"FAXRT"_s);
        rt.open();
        rt.selectTag(u"USERFAX"_s);
        // The fax id right-aligned in ten places, then the user: id 123456 gives four spaces,
        // "123456" and "USER13", as (123456 + 7) % 50 = 13. The 7 is the offset BenchData uses for
        // a fax's second copy, so the key names a copy that was written.
        auto key = [&](int i) {
            return u"%1USER%2"_s.arg(ids[i], 10).arg((ids[i] + 7) % 50);
        };
        Figure f{u"seek of a copy key (USERFAX)"_s};
        const std::function<void(int)> layerFn = [&](int i) { rt.seek(key(i)); };
        // Asks for the first key at or after the one sought, passing over records marked deleted,
        // and not for an exact match.
        auto q = handQuery(u"SELECT \"RECNO_\", \"DELMARK_\", \"FAXID\", \"STATUS\", \"SHORTN\", \"LONGN\", "
                           "\"ROUTEDBY\", \"RTDATE\", \"RTTIME\", \"VIEWED\", \"PRINTED\", \"PRINTCNT\", \"DELETED\" "
                           "FROM \"FAXRT\" WHERE \"TK_USERFAX\" >= ? AND \"DELMARK_\" = 0 "
                           "ORDER BY \"TK_USERFAX\", \"RECNO_\" LIMIT 1"_s);
        const std::function<void(int)> handFn = [&](int i) {
            q->bindValue(0, key(i));
            q->exec();
            q->next();
            q->finish();
        };
        compare(f, reads, layerFn, handFn);
        figures << f;
    }
    // 5. Append and post a copy.
    {
        Table rt(db, u"FAXRT"_s);
        rt.open();
        Figure f{u"append + post of a copy"_s};
        // Each copy names a user of its own: a fax holds one copy per user.
        int serial = 0;
        const std::function<void(int)> layerFn = [&](int i) {
            rt.append();
            rt.field(u"FAXID"_s).setInteger(ids[i % ids.size()]);
            rt.field(u"STATUS"_s).setString(u"A"_s);
            // The serial number and not i, since i starts over in each round and would name the
            // same user for the same fax again.
            rt.field(u"SHORTN"_s).setString(u"BENCH%1"_s.arg(++serial));
            rt.field(u"LONGN"_s).setString(u"Bench User"_s);
            rt.field(u"ROUTEDBY"_s).setString(u"DISPATCH"_s);
            rt.field(u"RTDATE"_s).setDate(QDate(2026, 12, 20));
            rt.field(u"RTTIME"_s).setString(u"10:00:00"_s);
            rt.post();
        };
        auto q = handQuery(u"INSERT INTO \"FAXRT\" (\"FAXID\", \"STATUS\", \"SHORTN\", \"LONGN\", \"ROUTEDBY\", "
                           "\"RTDATE\", \"RTTIME\", \"VIEWED\", \"PRINTED\", \"PRINTCNT\", \"DELETED\", \"NOTES\") "
                           "VALUES (?, 'A', ?, 'Hand User', 'DISPATCH', '20261220', '10:00:00', '', '', 0, "
                           "'', '')"_s);
        // Each insert has a transaction of its own, so that the figure includes one commit per
        // copy. BEGIN IMMEDIATE takes SQLite's write lock at the start instead of at the first
        // write.
        const std::function<void(int)> handFn = [&](int i) {
            exec(db, pg ? u"BEGIN"_s : u"BEGIN IMMEDIATE"_s);
            q->bindValue(0, ids[i % ids.size()]);
            // Takes its numbers from the same counter as the layer, under another prefix, so the
            // names of the two sides cannot clash.
            q->bindValue(1, u"HAND%1"_s.arg(++serial));
            q->exec();
            exec(db, u"COMMIT"_s);
        };
        compare(f, writes, layerFn, handFn);
        figures << f;
    }
    // 6. Edit and post a fax.
    {
        Table t(db, u"FAXMN"_s);
        t.open();
        t.selectTag(u"FAXID"_s);
        QList<qint64> recnos;
        // The record numbers are looked up before the clock starts, so the timed edit begins with
        // a move to a known record and not with a seek.
        for (int i = 0; i < 50; ++i) {
            t.seek(ids[i]);
            recnos << t.recNo();
        }
        Figure f{u"edit + post of a fax"_s};
        const std::function<void(int)> layerFn = [&](int i) {
            t.goTo(recnos[i % recnos.size()]);
            t.edit();
            // The number changes the text each time a record comes round again: calls 1 and 51
            // both edit recnos[1], as "Edited 1" and "Edited 51". So there is a real change to
            // write.
            t.field(u"SENDER"_s).setString(u"Edited %1"_s.arg(i));
            t.post();
        };
        // PostgreSQL locks the row being edited. SQLite has no FOR UPDATE, and BEGIN IMMEDIATE has
        // already locked the whole database for writing, so there this statement is prepared but
        // not run.
        auto lock = handQuery(pg ? u"SELECT 1 FROM \"FAXMN\" WHERE \"RECNO_\" = ? FOR UPDATE"_s
                                 : u"SELECT 1 FROM \"FAXMN\" WHERE \"RECNO_\" = ?"_s);
        auto read = handQuery(u"SELECT %1 FROM \"FAXMN\" WHERE \"RECNO_\" = ?"_s.arg(cols));
        auto update = handQuery(u"UPDATE \"FAXMN\" SET \"SENDER\" = ? WHERE \"RECNO_\" = ?"_s);
        // The steps of an edit in order: read the record, begin, lock it on PostgreSQL, update,
        // commit. The read comes before the transaction and its result is closed first.
        const std::function<void(int)> handFn = [&](int i) {
            const qint64 recno = recnos[i % recnos.size()];
            read->bindValue(0, recno);
            read->exec();
            read->next();
            read->finish();
            exec(db, pg ? u"BEGIN"_s : u"BEGIN IMMEDIATE"_s);
            if (pg) {
                lock->bindValue(0, recno);
                lock->exec();
            }
            update->bindValue(0, u"Hand %1"_s.arg(i));
            update->bindValue(1, recno);
            update->exec();
            exec(db, u"COMMIT"_s);
        };
        compare(f, writes, layerFn, handFn);
        figures << f;
    }
    return figures;
}

} // namespace

// Builds a database for each engine and size, measures it and removes it again. The figures are
// kept until the end, because the last column needs the smallest size of the same engine.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption sizes(u"faxes"_s, u"database sizes, comma-separated"_s, u"N,N"_s, u"10000,1000000"_s);
    QCommandLineOption engines(u"engines"_s, u"sqlite, pg or both"_s, u"LIST"_s, u"sqlite,pg"_s);
    QCommandLineOption server(u"server"_s, u"PostgreSQL server"_s, u"HOST:PORT"_s,
                              qEnvironmentVariable("DORVEX_TEST_PGSERVER"));
    parser.addOptions({sizes, engines, server});
    parser.process(app);

    // Sorted by size whatever the order given to --faxes, so the first entry of an engine is its
    // smallest database.
    QMap<QString, QMap<qint64, QList<Figure>>> all;
    for (const QString& engineName : parser.value(engines).split(u',')) {
        const bool pg = engineName == u"pg"_s;
        // Only this engine is passed over; the others in the list still run.
        if (pg && parser.value(server).isEmpty()) {
            out << "pg: no server given (--server or DORVEX_TEST_PGSERVER); skipped\n";
            continue;
        }
        for (const QString& sizeText : parser.value(sizes).split(u',')) {
            const qint64 faxes = sizeText.toLongLong();
            QTemporaryDir dir;
            Engine engine;
            engine.setServerId(pg ? parser.value(server) : QString());
            Database db(engine);
            // For PostgreSQL the data path is a database name. The size and the process id keep
            // apart the databases of runs going on at the same time.
            db.setDataPath(pg ? u"dvxbench_%1_%2"_s.arg(faxes).arg(QCoreApplication::applicationPid())
                              : dir.path());
            QElapsedTimer build;
            build.start();
            db.openOrCreate();
            SchemaCreator::create(db);
            populate(db, faxes);
            // The time covers creating the database, its tables and the rows.
            out << engineName << ": built " << faxes << " faxes with copies and pages in "
                << build.elapsed() / 1000.0 << " s\n";
            out.flush();
            all[engineName][faxes] = measure(db, faxes);
            // Closed before the drop, as PostgreSQL refuses to drop a database that still has
            // connections. The drop goes through the "postgres" database, since a connection
            // cannot drop the one it is using.
            db.close();
            if (pg) {
                Database admin(engine);
                admin.setDataPath(u"postgres"_s);
                admin.open();
                exec(admin, u"DROP DATABASE IF EXISTS \"%1\""_s.arg(db.serverDatabaseName()));
            }
        }
    }

    out << "\n"
        << QString(u"engine"_s).leftJustified(8) << QString(u"faxes"_s).rightJustified(9) << "  "
        << QString(u"operation"_s).leftJustified(36) << QString(u"layer us"_s).rightJustified(10)
        << QString(u"SQL us"_s).rightJustified(10) << QString(u"ratio"_s).rightJustified(7)
        << QString(u"vs smallest"_s).rightJustified(13) << "\n";
    for (auto e = all.cbegin(); e != all.cend(); ++e) {
        // An engine enters the map only together with a measured size, so there is a first entry
        // to take here. An engine that was skipped has no rows at all.
        const QList<Figure>& smallest = e.value().cbegin().value();
        for (auto s = e.value().cbegin(); s != e.value().cend(); ++s) {
            for (int i = 0; i < s.value().size(); ++i) {
                const Figure& f = s.value()[i];
                // A ratio above 1 means the layer is slower than the SQL. The last column shows
                // growth with size: 10 us on 10,000 faxes and 12 us on 1,000,000 give 1.20. The
                // smallest size compared with itself gives 1.00.
                out << e.key().leftJustified(8) << QString::number(s.key()).rightJustified(9) << "  "
                    << f.operation.leftJustified(36) << QString::number(f.layer, 'f', 1).rightJustified(10)
                    << QString::number(f.hand, 'f', 1).rightJustified(10)
                    << QString::number(f.layer / f.hand, 'f', 2).rightJustified(7)
                    << QString::number(f.layer / smallest[i].layer, 'f', 2).rightJustified(13) << "\n";
            }
        }
    }
    return 0;
}
