// Times how soon an ingest's commit reaches every console: four consoles,
// each a process of its own running the list window offscreen, on one fax
// database, on each engine. The ingest commits a new fax; each console
// reports when its new-fax count has it. Then the consoles sit idle and
// report the processor time they used, with the database watch and without.
//   bench_wakeup [--consoles 4] [--rounds 40] [--idle 10] [--server HOST:PORT]
// The server engine is measured when --server or DORVEX_TEST_PGSERVER names
// a server (tools/with-postgres.sh sets it).
#include "BenchData.h"
#include "Database.h"
#include "DatabaseWatch.h"
#include "Help.h"
#include "InitFile.h"
#include "MessageBoxes.h"
#include "NetworkDrives.h"
#include "QuietPlatform.h"
#include "SchemaCreator.h"
#include "Sound.h"
#include "TFaxForm.h"
#include "Table.h"
#include "UserName.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

// Wall-clock time, comparable between the processes.
qint64 nowNs()
{
    timespec ts = {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Processor time of this whole process so far, user and system together, in milliseconds. The
// value means something as a difference between two calls.
double cpuMs()
{
    rusage u = {};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Standard output is a pipe in a console process and would be buffered, so each line is flushed at
// once for the parent waiting on it.
void say(const QString& line)
{
    out << line << "\n";
    out.flush();
}

// One console. Commands on stdin: "watch" reports "count N NS" at every
// change of the new-fax count until "stop"; "idle S" and "idle-nowatch S"
// run the event loop for S seconds and report "cpu MS WALLMS"; "quit".
int console(const QString& programDir)
{
    // One object stands in for all five platform interfaces. It is declared before the form so
    // that it outlives it.
    QuietPlatform p;
    TFaxForm form({p, p, p, p, p}, programDir, {u"DISPATCH"_s}, programDir + u"/DORVEXD.INI"_s);
    // Leaving without saying "ready" is how a failed start reaches the parent, whose readLine then
    // returns an empty line.
    if (!form.started() || !form.watch()->isWatching())
        return 1;
    form.showAfterStartup();
    QCoreApplication::processEvents();
    // Only the count is read here, and only while the ingest runs: a
    // millisecond's delay at most.
    QTimer look;
    look.setInterval(1);
    // The last count reported. The timer and the "watch" command share it, so a line goes out when
    // the count differs from it and not at every tick.
    int shown = form.lastCheck().count;
    QObject::connect(&look, &QTimer::timeout, &form, [&] {
        if (form.lastCheck().count != shown) {
            shown = form.lastCheck().count;
            say(u"count %1 %2"_s.arg(shown).arg(nowNs()));
        }
    });
    // Commands arrive through the event loop, so the form's own timers and notifications keep
    // running between them.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &form, [&] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        // End of input means the parent has closed the pipe or gone away, so the console ends
        // instead of lingering.
        if (n <= 0) {
            QCoreApplication::exit(0);
            return;
        }
        // One read may bring half a command or several. Complete lines are taken off the front and
        // the rest waits for the next read.
        pending.append(buf, n);
        qsizetype eol;
        while ((eol = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(eol).split(' ');
            // The command is removed before it runs, because the idle commands spin an event loop
            // of their own in which this handler can be entered again.
            pending.remove(0, eol + 1);
            const QByteArray command = words.value(0);
            if (command == "watch") {
                // The count at this moment becomes the baseline, so that changes from before the
                // command are not reported.
                shown = form.lastCheck().count;
                look.start();
            } else if (command == "stop") {
                look.stop();
            } else if (command == "idle" || command == "idle-nowatch") {
                // Nothing here starts the watch again, so this measurement has to be the last one
                // that a console is asked for.
                if (command == "idle-nowatch")
                    form.watch()->stop();
                const double cpu = cpuMs();
                QElapsedTimer wall;
                wall.start();
                // The nested loop lets the form go on with its normal idle work while its
                // processor time is measured.
                QEventLoop loop;
                QTimer::singleShot(words.value(1).toInt() * 1000, &loop, &QEventLoop::quit);
                loop.exec();
                // The elapsed time is sent along because the loop may run somewhat longer than
                // asked; the parent divides by it.
                say(u"cpu %1 %2"_s.arg(cpuMs() - cpu).arg(wall.elapsed()));
            } else if (command == "quit") {
                QCoreApplication::exit(0);
            }
        }
    });
    say(u"ready"_s);
    const int rc = QCoreApplication::exec();
    form.refreshFlags().closeWithoutAsking = true;
    form.ShutDownClick();
    return rc;
}

// Reads the next line of a console, waiting up to timeoutMs.
QByteArray readLine(QProcess& p, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // Waits in slices of 10 ms so that a child that has exited ends the wait early. Timeout and
    // exit both give an empty line, which callers recognise because it does not split into the
    // three words they expect. The slices do not blur the latencies, since each console stamps its
    // own time.
    while (!p.canReadLine()) {
        if (t.elapsed() > timeoutMs || p.state() == QProcess::NotRunning)
            return {};
        p.waitForReadyRead(10);
    }
    return p.readLine().trimmed();
}

// Sends a command now: without an event loop a write waits to be flushed.
void send(QProcess& p, const QByteArray& command)
{
    p.write(command);
    p.waitForBytesWritten(1000);
}

struct Figures
{
    QList<double> latencyMs; // one per console and round
    double maxOfRoundsMs = 0;
    double idlePercent = 0;        // per console, mean
    double idleNoWatchPercent = 0; // the same with the watch stopped
    // Counts each console that failed to see a fax in a round, or is -1 when a console did not
    // start. Anything but 0 makes main return 1.
    int missed = 0;
};

// Takes the list by value, since it sorts it. An even count gives the mean of the middle two: 1,
// 2, 4, 10 gives 3.
double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

Figures measure(const QString& serverId, int consoles, int rounds, int idleSeconds)
{
    Figures f;
    QTemporaryDir dir;
    const bool pg = !serverId.isEmpty();
    const QString dbName = u"dorvex_bench_wakeup_%1"_s.arg(QCoreApplication::applicationPid());
    const QString dataPath = pg ? u"/"_s + dbName : dir.filePath(u"DATA"_s);
    QDir(dir.path()).mkpath(u"DATA/FAXES"_s);

    Engine engine;
    engine.setServerId(serverId);
    // Held by pointer so that the connection can be closed before the server database is dropped
    // at the end.
    auto db = std::make_unique<Database>(engine, u"Ingest"_s);
    db->setDataPath(dataPath);
    db->openOrCreate();
    SchemaCreator::create(*db);
    BenchData::populate(*db, 1000);
    {
        Table cf(*db, u"FAXCF"_s);
        cf.open();
        cf.append();
        cf.field(u"FAXUNIT"_s).setString(u"UNIT"_s);
        cf.field(u"FAXLOGIN"_s).setString(u"LOGIN"_s);
        cf.field(u"FAXPATH"_s).setString(dir.filePath(u"DATA/FAXES/"_s));
        cf.field(u"REFRESH"_s).setInteger(30); // the longest: the timer is not what shows a fax
        cf.post();
    }

    QList<QProcess*> children;
    for (int i = 0; i < consoles; ++i) {
        const QString programDir = dir.filePath(u"console%1"_s.arg(i));
        QDir().mkpath(programDir);
        // Each console gets a directory and an init file of its own, all naming the same database.
        InitFile::write(programDir, dataPath, serverId, nullptr);
        auto* child = new QProcess;
        // The child's standard output carries the replies, so its error output goes straight to
        // this process's own.
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts this same program again; main sees the console option and runs console() instead
        // of the benchmark.
        child->start(QCoreApplication::applicationFilePath(), {u"--console"_s, programDir});
        children << child;
    }
    for (QProcess* child : std::as_const(children)) {
        if (readLine(*child, 30000) != "ready") {
            out << "a console did not start\n";
            f.missed = -1;
            return f;
        }
    }

    Table mn(*db, u"FAXMN"_s);
    mn.open();
    mn.selectTag(u"RTDISP"_s);
    mn.first();
    // Works out the count before the first commit by walking the RTDISP order from the top and
    // stopping at the first record whose status is not A. Each commit then raises it by one.
    int expected = 0;
    for (bool ok = mn.directTop(); ok && !mn.directEof() && mn.directField(u"STATUS"_s) == u"A"_s;
         ok = mn.directSkip())
        ++expected;
    for (QProcess* child : std::as_const(children))
        send(*child, "watch\n");
    // Gives every console time to act on "watch". A console that took its baseline after the first
    // commit would never report that fax.
    QThread::msleep(300);
    for (int round = 0; round < rounds; ++round) {
        // A random pause, so that commits fall anywhere in the consoles' polling.
        QThread::msleep(300 + QRandomGenerator::global()->bounded(400));
        // Stamped before the record is appended, so the latency includes the ingest's own write.
        const qint64 committed = nowNs();
        mn.append();
        mn.field(u"FAXID"_s).setInteger(100000 + round);
        mn.field(u"STATUS"_s).setString(u"A"_s);
        mn.field(u"REMOTEID"_s).setString(u"+1 555 0100"_s);
        mn.post();
        ++expected;
        double worst = 0;
        for (QProcess* child : std::as_const(children)) {
            for (;;) {
                const QList<QByteArray> words = readLine(*child, 5000).split(' ');
                // No reply within 5 seconds is a miss for this console, and the round goes on with
                // the next one.
                if (words.size() != 3) {
                    std::fprintf(stderr, "round %d: a console did not see fax %d\n", round, expected);
                    ++f.missed;
                    break;
                }
                // A late report from an earlier round is skipped: while 12 is expected, "count 11"
                // is read and dropped.
                if (words[1].toInt() < expected)
                    continue;
                // Uses the time the console wrote, not the time of reading, so consoles read later
                // in this loop are not charged for the wait.
                const double ms = (words[2].toLongLong() - committed) / 1e6;
                f.latencyMs << ms;
                worst = std::max(worst, ms);
                break;
            }
        }
        f.maxOfRoundsMs = std::max(f.maxOfRoundsMs, worst);
    }
    // The millisecond timer must be off before the idle measurement, or its own ticks would count
    // as processor use.
    for (QProcess* child : std::as_const(children))
        send(*child, "stop\n");

    auto idle = [&](const char* command) {
        // Every console gets the command before any reply is read, so that they all idle over the
        // same period.
        for (QProcess* child : std::as_const(children))
            send(*child, u"%1 %2\n"_s.arg(QString::fromLatin1(command)).arg(idleSeconds).toLatin1());
        double sum = 0;
        for (QProcess* child : std::as_const(children)) {
            const QList<QByteArray> words = readLine(*child, idleSeconds * 1000 + 10000).split(' ');
            // Processor time as a share of elapsed time: 50 ms over 10000 ms is 0.5 percent of one
            // core. The lower bound of 1 avoids dividing by zero.
            if (words.size() == 3 && words[0] == "cpu")
                sum += words[1].toDouble() / std::max(1.0, words[2].toDouble()) * 100.0;
        }
        return sum / consoles;
    };
    // The order matters, because the second command stops the watch for good.
    f.idlePercent = idle("idle");
    f.idleNoWatchPercent = idle("idle-nowatch");

    for (QProcess* child : std::as_const(children)) {
        send(*child, "quit\n");
        child->closeWriteChannel();
        child->waitForFinished(10000);
        delete child;
    }
    // The table and then the database are closed before the drop below, which the server refuses
    // while a connection is open.
    mn.close();
    db.reset();
    if (pg) {
        const QString admin = u"bench-wakeup-admin"_s;
        {
            // The connection handle lives in an inner block because removeDatabase expects no
            // handle or query to be still using the connection.
            QSqlDatabase a = QSqlDatabase::addDatabase(u"QPSQL"_s, admin);
            engine.applyServer(a);
            a.setDatabaseName(u"postgres"_s);
            if (a.open())
                QSqlQuery(a).exec(u"DROP DATABASE \"%1\""_s.arg(dbName));
        }
        QSqlDatabase::removeDatabase(admin);
    }
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption consoles(u"consoles"_s, u"consoles on the database"_s, u"N"_s, u"4"_s);
    QCommandLineOption rounds(u"rounds"_s, u"faxes committed"_s, u"N"_s, u"40"_s);
    QCommandLineOption idle(u"idle"_s, u"idle seconds measured"_s, u"S"_s, u"10"_s);
    QCommandLineOption server(u"server"_s, u"PostgreSQL server"_s, u"HOST:PORT"_s,
                              qEnvironmentVariable("DORVEX_TEST_PGSERVER"));
    QCommandLineOption consoleOption(u"console"_s, u"run one console (internal)"_s, u"DIR"_s);
    parser.addOptions({consoles, rounds, idle, server, consoleOption});
    parser.process(app);
    if (parser.isSet(consoleOption))
        return console(parser.value(consoleOption));

    const int n = parser.value(consoles).toInt();
    // SQLite is measured on every run, with an empty server id; PostgreSQL joins when a server is
    // given.
    QList<std::pair<QString, QString>> engines{{u"SQLite"_s, QString()}};
    if (!parser.value(server).isEmpty())
        engines.append({u"PostgreSQL"_s, parser.value(server)});
    out << "consoles " << n << ", faxes committed " << parser.value(rounds) << ", idle " << parser.value(idle)
        << " s; latency from the ingest's post to each console's new count\n\n";
    out << QString(u"engine"_s).leftJustified(12) << QString(u"median ms"_s).rightJustified(11)
        << QString(u"p90 ms"_s).rightJustified(9) << QString(u"max ms"_s).rightJustified(9)
        << QString(u"missed"_s).rightJustified(8) << QString(u"idle %core"_s).rightJustified(12)
        << QString(u"no watch"_s).rightJustified(10) << "\n";
    out.flush();
    int rc = 0;
    for (const auto& [name, id] : engines) {
        const Figures f = measure(id, n, parser.value(rounds).toInt(), parser.value(idle).toInt());
        QList<double> sorted = f.latencyMs;
        std::sort(sorted.begin(), sorted.end());
        // The index is cut to a whole number: with 160 latencies 0.9 * 159 is 143.1, so element
        // 143 is shown.
        const double p90 = sorted.isEmpty() ? 0 : sorted[qsizetype(0.9 * (sorted.size() - 1))];
        out << name.leftJustified(12) << QString::number(median(f.latencyMs), 'f', 1).rightJustified(11)
            << QString::number(p90, 'f', 1).rightJustified(9)
            << QString::number(f.maxOfRoundsMs, 'f', 1).rightJustified(9)
            << QString::number(f.missed).rightJustified(8)
            << QString::number(f.idlePercent, 'f', 2).rightJustified(12)
            << QString::number(f.idleNoWatchPercent, 'f', 2).rightJustified(10) << "\n";
        out.flush();
        // A miss fails the run, yet the remaining engines are still measured. The targets printed
        // at the end are for the reader and do not affect the exit code.
        if (f.missed != 0)
            rc = 1;
    }
    out << "\ntargets: median <= 500 ms, max <= 1000 ms, idle <= 1% of one core per console\n";
    return rc;
}
