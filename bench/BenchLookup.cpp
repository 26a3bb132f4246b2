// Times the lookup dialog of Find on a table of many records: opening it
// (the window of rows read from the first record, or from the record on
// display) and typing a search into its box, key by key, each key one seek;
// beside a hand-made SQL statement reading the same window, and beside
// reading every key of the table (what a list held in memory would cost).
//   bench_lookup [--records 100000] [--engine sqlite|pg] [--server HOST:PORT] [--runs 15]
// Each figure is the best of its runs.
#include "BenchData.h"
#include "BenchHarness.h"
#include "Database.h"
#include "Engine.h"
#include "LookupModel.h"
#include "SchemaCreator.h"
#include "TLookupDlg.h"
#include "Table.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);
constexpr int kRows = 15; // the rows the dialog shows

double bestMs(int runs, const std::function<void()>& work)
{
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

void row(const QString& what, double ms)
{
    out << what.leftJustified(58) << QString::number(ms, 'f', 3).rightJustified(10) << " ms\n";
    out.flush();
}

// Records keyed U100001, U100002, ... in FAXEE, and "+1 100001", ... in
// FAXAR, entered in reverse so that record order is not key order.
void populate(Database& db, qint64 records)
{
    const bool pg = db.isPostgres();
    const QString n = QString::number(records);
    const QString series =
        pg ? u"generate_series(1, %1) AS s(i)"_s.arg(n)
           : u"(WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < %1) "
             "SELECT i FROM c) AS s"_s.arg(n);
    const QString cat = pg ? u"::text"_s : QString();
    db.transaction([&] {
        BenchData::exec(db, u"INSERT INTO \"FAXEE\" (\"SHORTN\", \"STATUS\", \"REMOTE\") SELECT 'U' || "
                            u"(100000 + %1 + 1 - i)%2, "
                            "'I', 'user' || i%2 || '@example.com' FROM %3"_s.arg(n, cat, series));
        BenchData::exec(db,
                        u"INSERT INTO \"FAXAR\" (\"REMOTEID\", \"CLIMAT\", \"USERS\", \"GROUPS\") SELECT "
                        "'+1 ' || (100000 + %1 + 1 - i)%2, 'C-' || i%2, 'U100001' || %4, '' "
                        "FROM %3"_s.arg(n, cat, series, pg ? u"chr(13) || chr(10)"_s : u"char(13, 10)"_s));
    });
    BenchData::exec(db, u"ANALYZE"_s);
}

void measure(Database& db, const QString& alias, const QString& tag, const QString& field, bool upper,
             const QString& typed, int runs)
{
    const LookupColumn column{field, u"Key"_s, 20, upper};
    out << alias << " (tag " << tag << "):\n";

    // The model alone: its own table object, opened at the first record.
    row(u"  open the list at the first record"_s, bestMs(runs, [&] {
            Table cursor(db, alias);
            cursor.open();
            cursor.selectTag(tag);
            LookupModel m(cursor, column);
            m.setCapacity(kRows);
            m.start(0);
        }));
    Table probe(db, alias);
    probe.open();
    probe.selectTag(tag);
    probe.last();
    const qint64 lastRecno = probe.recNo();
    row(u"  open the list at the record on display (the last)"_s, bestMs(runs, [&] {
            Table cursor(db, alias);
            cursor.open();
            cursor.selectTag(tag);
            LookupModel m(cursor, column);
            m.setCapacity(kRows);
            m.start(lastRecno);
        }));
    {
        Table cursor(db, alias);
        cursor.open();
        cursor.selectTag(tag);
        LookupModel m(cursor, column);
        m.setCapacity(kRows);
        m.start(0);
        int key = 0;
        row(u"  one key typed: a seek and the window read from it"_s,
            bestMs(runs, [&] { m.search(typed.left(1 + (key++ % typed.size()))); }));
        row(u"  Page Down"_s, bestMs(runs, [&] { m.moveCurrent(kRows); }));
    }

    // The dialog as Find opens it: made, shown, the text typed key by key.
    row(u"  the dialog: made, shown, \"%1\" typed, closed"_s.arg(typed), bestMs(runs, [&] {
            Table cursor(db, alias);
            cursor.open();
            cursor.selectTag(tag);
            TLookupDlg dlg(cursor, column, u"Find"_s, 0);
            dlg.show();
            QCoreApplication::processEvents();
            QTest::keyClicks(dlg.findChild<QLineEdit*>(u"SearchEdit"_s), typed);
            if (dlg.model().currentText().isEmpty())
                qFatal("nothing found");
            dlg.close();
        }));

    // Beside: the same window by hand-made SQL, and every key read.
    const QString sql =
        u"SELECT \"RECNO_\", \"%1\" FROM \"%2\" WHERE \"DELMARK_\" = 0 AND \"%1\" >= ? ORDER BY \"%1\", "
        "\"RECNO_\" LIMIT %3"_s.arg(field, alias)
            .arg(kRows);
    row(u"  bare: one window by hand-made SQL"_s, bestMs(runs, [&] {
            QSqlQuery q(db.connection());
            q.prepare(sql);
            q.addBindValue(upper ? typed.toUpper() : typed);
            q.exec();
            while (q.next()) {
            }
        }));
    row(u"  beside: every key of the table read into memory"_s, bestMs(std::min(runs, 3), [&] {
            QSqlQuery q(db.connection());
            q.setForwardOnly(true);
            q.exec(u"SELECT \"RECNO_\", \"%1\" FROM \"%2\" WHERE \"DELMARK_\" = 0 ORDER BY \"%1\""_s.arg(
                field, alias));
            QStringList keys;
            while (q.next())
                keys << q.value(1).toString();
        }));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's note on every dialog shown is no figure.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (!text.contains(u"propagateSizeHints"_s))
            QTextStream(stderr) << text << "\n";
    });
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption recordsOption(u"records"_s, u"Records in each table."_s, u"n"_s, u"100000"_s);
    const BenchHarness::Options runOptions(u"15"_s);
    parser.addOption(recordsOption);
    runOptions.addTo(parser);
    parser.process(app);
    const qint64 records = parser.value(recordsOption).toLongLong();
    const std::optional<BenchHarness::Run> run = runOptions.read(parser);
    if (!run)
        return 1;

    BenchHarness::RunDatabase data(*run, u"dvxlookup"_s, [&](Database& db) { populate(db, records); });
    out << run->engineName() << ": " << records << " personnel records and " << records
        << " ZidaVovadodi rules built in " << data.buildSeconds() << " s; best of " << run->runs << " runs, "
        << kRows << " rows shown\n";
    measure(data.db(), u"FAXEE"_s, u"SHORTN"_s, u"SHORTN"_s, true, u"u15000"_s, run->runs);
    measure(data.db(), u"FAXAR"_s, u"REMOTEID"_s, u"REMOTEID"_s, false, u"+1 15000"_s, run->runs);
    return 0;
}
