// soak_lifecycle: several dispatchers, the ingest and the intake at work on
// one fax database at once, killed and started again at random, then every
// invariant of the records checked and shown as a table.
//   soak_lifecycle --engine sqlite|pg [--seconds S] [--dispatchers N] [--kill-every-ms MS]
//                  [--seed X] [--work DIR] [--server ADDRESS] [--pause-us US] [--faxes N] [--keep]
// Exits 0 when every invariant held and nothing crashed, 1 otherwise, 2 for
// a bad command line, 3 when the overall time limit ran out, and 77 (a
// skip) for the pg engine without a server, unless DORVEX_REQUIRE_PG is set.
#include "FaxFiles.h"
#include "SoakChecks.h"
#include "SoakRun.h"
#include "SoakSite.h"
#include "WorkerLog.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <csignal>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Shared by all normal output here. It buffers, so it is flushed before the long steps; onAlarm()
// leaves without writing out what it still holds.
QTextStream out(stdout);

// The overall limit: whatever hangs, the soak ends, and its children with it.
void onAlarm(int)
{
    // Runs as a signal handler, where only async-signal-safe calls are allowed: write() and
    // _exit() instead of the stream and exit(). The length leaves out the terminating zero.
    static const char text[] = "soak_lifecycle: the overall time limit ran out\n";
    [[maybe_unused]] const auto n = ::write(STDERR_FILENO, text, sizeof text - 1);
    ::_exit(3);
}

// Writes files of one, two and three pages for each station and returns their paths in that order.
// The name carries a running number and the page count, so the second station of intake starts
// with intake-4-1.tif. A file that cannot be written throws DbError, which main() catches.
QStringList writeFaxFiles(const QString& dir, const QString& prefix, const QStringList& stations)
{
    QDir().mkpath(dir);
    QStringList files;
    // Patterns go up from the length of the prefix: ingest has six letters, so its files get 7, 8
    // and 9.
    int pattern = prefix.size();
    for (const QString& station : stations) {
        for (int pages = 1; pages <= 3; ++pages) {
            const QString path = u"%1/%2-%3-%4.tif"_s.arg(dir, prefix).arg(files.size() + 1).arg(pages);
            QString error;
            if (!FaxFiles::write(path, pages, ++pattern, station, &error))
                throw DbError(error);
            files << path;
        }
    }
    return files;
}

// Stores the first faxes one after another, waiting for each process, and returns the ids they
// printed. The files are used in turn: with 40 faxes and three files the first is stored 14 times,
// the others 13. The list must not be empty, as its size is the divisor.
QList<qint64> ingestStartingFaxes(const SoakOptions& o, const QStringList& location, const QStringList& files)
{
    QList<qint64> ids;
    for (int i = 0; i < o.startFaxes; ++i) {
        QProcess p;
        // SoakChecks::ingestStored() recognises these faxes by this remote id.
        p.start(o.dorvexdb, QStringList{u"ingest"_s} + location +
                                QStringList{u"--remote-id"_s, u"SOAK-INGEST"_s, files[i % files.size()]});
        const bool ran =
            p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        bool printed = false;
        // Standard output must hold the id and nothing else but white space, or the conversion
        // fails and the whole soak ends.
        const qint64 id = p.readAllStandardOutput().trimmed().toLongLong(&printed);
        if (!ran || !printed)
            throw DbError(u"a starting fax was not stored: "_s + QString::fromUtf8(p.readAllStandardError()));
        ids << id;
    }
    return ids;
}

// Gives text such as A 3, B 1, in key order, or none for an empty map.
QString counts(const QMap<QString, int>& map)
{
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts << u"%1 %2"_s.arg(it.key()).arg(it.value());
    return parts.isEmpty() ? u"none"_s : parts.join(u", "_s);
}

// Combines three sources: the run's facts, the tally of the worker logs and the database as it is
// now. Nothing here decides the exit status.
void printFigures(const SoakOptions& o, const SoakRun::Facts& f, const WorkerLog::Tally& t, Database& db)
{
    out << "\nRun: " << (o.postgres ? "pg" : "sqlite") << ", " << o.dispatchers << " dispatchers, "
        << QString::number(f.seconds, 'f', 1) << " s of work, seed " << o.seed << ", "
        << (o.killEveryMs > 0 ? u"a kill every ~%1 ms"_s.arg(o.killEveryMs) : u"no kills"_s) << "\n";
    out << "Kills:";
    for (int k = 0; k < SoakRun::KindCount; ++k)
        out << " " << SoakRun::kindName(SoakRun::Kind(k)) << " " << f.kills[k]
            << (k + 1 < SoakRun::KindCount ? "," : "");
    out << "\nWorker starts: " << t.starts << "\n";
    out << "Dispatches: " << counts(t.dispatches) << " (new copies " << t.newCopies << ")\n";
    out << "Markings: " << t.markings << " (faxes marked " << t.faxesMarked << ", errors " << t.markErrors
        << ")\n";
    out << "Purges: " << counts(t.purges) << " (faxes purged " << t.faxesPurged << ")\n";
    out << "Worker steps broken off (killed or crashed): " << counts(t.interrupted) << "\n";
    out << "Faxes: " << f.ingestReported.size() << " printed by ingest (" << f.ingestRefused
        << " ingests refused), " << f.dropped.size() << " files dropped for the intake, "
        << QDir(o.spoolDir + u"/done"_s).entryList(QDir::Files).size() << " of them in done/\n";
    QSqlQuery q(db.connection());
    QStringList byStatus;
    if (q.exec(u"SELECT \"STATUS\", COUNT(*) FROM \"FAXMN\" GROUP BY \"STATUS\" ORDER BY 1"_s)) {
        while (q.next())
            byStatus << u"%1 %2"_s.arg(q.value(0).toString()).arg(q.value(1).toLongLong());
    }
    out << "Faxes by status at the end: " << byStatus.join(u", "_s) << "\n";
    // The pairs are turned round to put the count first for sorting; notes with equal counts come
    // in no fixed order.
    QList<std::pair<int, QString>> notes;
    for (auto it = t.notes.cbegin(); it != t.notes.cend(); ++it)
        notes.append({it.value(), it.key()});
    std::sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    out << "Workers' notes (most frequent first): " << (notes.isEmpty() ? "none" : "") << "\n";
    for (qsizetype i = 0; i < std::min<qsizetype>(8, notes.size()); ++i)
        out << "  " << notes[i].first << " x " << notes[i].second.left(160) << "\n";
    for (const QString& m : f.ingestMessages.mid(0, 3))
        out << "  ingest refused: " << m.left(160) << "\n";
    out << "\n";
    out.flush();
}

} // namespace

// The order matters: the page files and the database come first, then the starting faxes, the
// concurrent run, the logs and last the checks, which read what the run left.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Soak of the fax life cycle with several dispatchers at once."_s);
    parser.addHelpOption();
    const QCommandLineOption engine(u"engine"_s, u"sqlite or pg"_s, u"ENGINE"_s);
    const QCommandLineOption seconds(u"seconds"_s, u"seconds of concurrent work"_s, u"S"_s, u"60"_s);
    const QCommandLineOption dispatchers(u"dispatchers"_s, u"dispatcher processes"_s, u"N"_s, u"4"_s);
    const QCommandLineOption killEvery(u"kill-every-ms"_s, u"mean time between kills (0: none)"_s, u"MS"_s,
                                       u"3000"_s);
    const QCommandLineOption seed(u"seed"_s, u"random seed"_s, u"X"_s);
    const QCommandLineOption work(u"work"_s, u"keep the run's files in a new directory under DIR"_s,
                                  u"DIR"_s);
    const QCommandLineOption server(u"server"_s, u"PostgreSQL server (default $DORVEX_TEST_PGSERVER)"_s,
                                    u"ADDRESS"_s);
    const QCommandLineOption pause(u"pause-us"_s, u"a worker's pause between writes, at most"_s, u"US"_s,
                                   u"1000"_s);
    const QCommandLineOption faxes(u"faxes"_s, u"faxes stored before the work starts"_s, u"N"_s, u"40"_s);
    const QCommandLineOption keep(u"keep"_s, u"keep the work directory and the server database"_s);
    parser.addOptions({engine, seconds, dispatchers, killEvery, seed, work, server, pause, faxes, keep});
    parser.process(app);

    SoakOptions o;
    const QString engineName = parser.value(engine);
    if (engineName != u"sqlite"_s && engineName != u"pg"_s) {
        QTextStream(stderr) << "soak_lifecycle: --engine sqlite|pg is required\n";
        return 2;
    }
    o.postgres = engineName == u"pg"_s;
    // toInt() gives 0 for text that is no number, so the lower bounds also catch typing errors:
    // --seconds abc runs for 1 second, and a negative --kill-every-ms becomes 0, no kills.
    o.seconds = std::max(1, parser.value(seconds).toInt());
    o.dispatchers = std::max(1, parser.value(dispatchers).toInt());
    o.killEveryMs = std::max(0, parser.value(killEvery).toInt());
    // The drawn seed stays below 1000000000 and is printed at the start, so that the same value
    // can be given to --seed later.
    o.seed = parser.isSet(seed) ? parser.value(seed).toULongLong()
                                : QRandomGenerator::system()->generate64() % 1000000000;
    o.pauseUs = std::max(0, parser.value(pause).toInt());
    o.startFaxes = std::max(1, parser.value(faxes).toInt());
    // --work implies --keep, and for pg that also leaves the server database in place.
    o.keep = parser.isSet(keep) || parser.isSet(work);
    o.worker = QStringLiteral(SOAK_WORKER_PROGRAM);
    o.dorvexdb = QStringLiteral(DORVEXDB_PROGRAM);
    if (o.postgres) {
        o.server = parser.isSet(server) ? parser.value(server) : qEnvironmentVariable("DORVEX_TEST_PGSERVER");
        if (o.server.isEmpty()) {
            // Only whether the variable is set counts, not its value; with it a missing server is
            // a failure (1) rather than a skip (77).
            const bool required = qEnvironmentVariableIsSet("DORVEX_REQUIRE_PG");
            QTextStream(stderr) << "soak_lifecycle: " << (required ? "" : "skipped: ")
                                << "no PostgreSQL server given in DORVEX_TEST_PGSERVER or --server\n";
            return required ? 1 : 77;
        }
    }
    ::signal(SIGALRM, onAlarm);
    ::alarm(unsigned(o.seconds) + 300);

    // Declared before the site and so destroyed after it: the directory is removed only once the
    // site is gone.
    std::unique_ptr<QTemporaryDir> temporary;
    if (parser.isSet(work)) {
        o.workDir = u"%1/soak-%2-%3-%4"_s
                        .arg(QDir(parser.value(work)).absolutePath(), engineName,
                             QDateTime::currentDateTime().toString(u"yyyyMMdd-hhmmss"_s))
                        .arg(QCoreApplication::applicationPid());
    } else {
        temporary = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/dorvex-soak-XXXXXX"_s);
        temporary->setAutoRemove(!o.keep);
        o.workDir = temporary->path();
    }
    o.spoolDir = o.workDir + u"/spool"_s;
    // For pg this is a name on the server, for sqlite a directory; process id and time keep pg
    // runs apart.
    const QString dataPath = o.postgres ? u"dvxsoak_%1_%2/"_s.arg(QCoreApplication::applicationPid())
                                              .arg(QDateTime::currentMSecsSinceEpoch() % 100000000)
                                        : o.workDir + u"/data/"_s;
    QDir().mkpath(o.spoolDir);
    if (!o.postgres)
        QDir().mkpath(dataPath);
    out << "soak_lifecycle: work directory " << o.workDir << ", database " << dataPath
        << (o.postgres ? u" on "_s + o.server : QString()) << ", seed " << o.seed << "\n";
    // Flushed now, so the work directory and the seed are on record even if the alarm ends the
    // run.
    out.flush();

    int status = 1;
    SoakSite site(dataPath, o.postgres ? o.server : QString());
    try {
        // One empty station gives three ingest files without a description; the intake gets six,
        // three of them naming ruleRemoteId().
        const QStringList ingestFiles = writeFaxFiles(o.workDir + u"/pages"_s, u"ingest"_s, {QString()});
        const QStringList intakeFiles =
            writeFaxFiles(o.workDir + u"/pages"_s, u"intake"_s, {QString(), SoakSite::ruleRemoteId()});
        site.create();
        const QList<qint64> starting = ingestStartingFaxes(o, site.locationArgs(), ingestFiles);

        SoakRun run(o, site.locationArgs(), ingestFiles, intakeFiles);
        run.run();
        // A copy, because the starting faxes are added to it; without them their ids would be
        // counted as stored but never printed.
        SoakRun::Facts facts = run.facts();
        facts.ingestReported = starting + facts.ingestReported;

        // One tally collects all the logs. It and facts must stay alive while checks uses them.
        WorkerLog::Tally tally;
        for (int i = 1; i <= o.dispatchers; ++i)
            WorkerLog::read(o.workDir + u"/DISPATCH%1.log"_s.arg(i), tally);
        WorkerLog::read(o.workDir + u"/FINAL.log"_s, tally);

        // Printed before the checks, so the figures are out even if a check's query throws.
        printFigures(o, facts, tally, site.db());
        SoakChecks checks(site.db(), o, facts, tally);
        checks.runAll();
        checks.print(out);
        status = checks.allHeld() ? 0 : 1;
        out << "\nsoak_lifecycle: "
            << (status == 0 ? "every invariant held" : "INVARIANTS VIOLATED or a crash") << "\n";
    } catch (const DbError& e) {
        out << "soak_lifecycle: " << e.message() << "\n";
        status = 1;
    }
    // A failed run keeps its files (logs, spool, data) for a look.
    if (temporary && status != 0)
        temporary->setAutoRemove(false);
    if (o.keep || status != 0)
        out << "kept: " << o.workDir
            << (o.keep && o.postgres ? u" and the database "_s + dataPath : QString()) << "\n";
    // A failed pg run without --keep keeps its files but still drops the database.
    if (!o.keep)
        site.dropServerDatabase();
    out.flush();
    return status;
}
