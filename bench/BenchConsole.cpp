// Times the console on the sample database and on one of 1,000,000 faxes,
// run offscreen: start to the window shown, one refresh tick, the sort
// toggle, Find with no match on "Sender" (beside the same search as
// hand-made SQL), the jump to the new faxes, and the resident memory.
//   bench_console [--faxes 1000000] [--server HOST:PORT]
// Each database is measured in a process of its own, so that memory
// figures do not add up.
#include "AdminTool.h"
#include "BenchData.h"
#include "Database.h"
#include "Help.h"
#include "InitFile.h"
#include "MessageBoxes.h"
#include "NetworkDrives.h"
#include "QuietPlatform.h"
#include "SampleDatabase.h"
#include "SchemaCreator.h"
#include "Sound.h"
#include "TFaxForm.h"
#include "Table.h"
#include "UserName.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

// Reads Linux's per-process status file, so the result is 0 where that file cannot be opened or
// has no VmRSS line. From "VmRSS:   123456 kB" the label's six characters are cut, the padding
// trimmed and the part before the next space taken: 123456.
qint64 residentKb()
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// fn runs n + 1 times: the first call warms the caches outside the clock, and the rest are
// averaged. 50 calls in 2,000,000 ns give 2000 us / 50 = 40 us.
double averageUs(int n, const std::function<void()>& fn)
{
    fn();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        fn();
    return double(t.nsecsElapsed()) / 1000.0 / n;
}

// Measures one program directory; prints "name value" lines.
int measure(const QString& programDir)
{
    QuietPlatform p;
    // Started ahead of the constructor, so that start_ms covers building the form, showing it and
    // the events this queues.
    QElapsedTimer start;
    start.start();
    TFaxForm form({p, p, p, p, p}, programDir, {u"DISPATCH"_s}, programDir + u"/DORVEXD.INI"_s);
    // A form that did not start prints no figures. runChild does not look at the exit code, so its
    // column then shows 0.0.
    if (!form.started())
        return 1;
    form.showAfterStartup();
    QCoreApplication::processEvents();
    out << "start_ms " << start.nsecsElapsed() / 1e6 << "\n";
    out << "refresh_us " << averageUs(50, [&] { form.RefreshTimerTimer(); }) << "\n";
    out << "toggle_us " << averageUs(50, [&] { form.SortBtnClick(); }) << "\n";
    out << "jump_us " << averageUs(50, [&] { form.NewFaxPanelDblClick(); }) << "\n";
    Table& list = *form.session()->list;
    // Few calls, since a search without a match cannot stop early on the large database.
    out << "find_us " << averageUs(5, [&] { list.locate(u"SENDER"_s, u"no such sender"_s, false); }) << "\n";
    Database& db = *form.session()->db;
    QSqlQuery q(db.connection());
    // The pattern is bound in lower case to fit lower(). With no match, LIMIT 1 does not shorten
    // the search.
    q.prepare(
        u"SELECT \"FAXID\" FROM \"FAXMN\" WHERE lower(\"SENDER\") LIKE ? AND \"DELMARK_\" = 0 LIMIT 1"_s);
    out << "findsql_us " << averageUs(5, [&] {
        q.bindValue(0, u"no such sender%"_s);
        q.exec();
        q.next();
        q.finish();
    }) << "\n";
    // Read last, so the figure includes what the operations above have loaded.
    out << "rss_kb " << residentKb() << "\n";
    // Set before the shutdown, as nobody is there to answer a question offscreen.
    form.refreshFlags().closeWithoutAsking = true;
    form.ShutDownClick();
    out.flush();
    return 0;
}

// Starts this same program with --measure and collects its "name value" lines. Lines that do not
// split into exactly two parts, such as the empty one at the end, are skipped.
QMap<QString, double> runChild(const QString& programDir)
{
    QProcess child;
    // Error output goes straight to the console, so that it cannot mix with the figures parsed
    // from standard output.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {u"--measure"_s, programDir});
    // -1 lifts the default limit of 30 seconds, which the large database could exceed.
    child.waitForFinished(-1);
    QMap<QString, double> figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            figures.insert(QString::fromLatin1(parts[0]), parts[1].toDouble());
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, which picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption faxes(u"faxes"_s, u"size of the large database"_s, u"N"_s, u"1000000"_s);
    QCommandLineOption measureOption(u"measure"_s, u"measure one program directory (internal)"_s, u"DIR"_s);
    parser.addOptions({faxes, measureOption});
    parser.process(app);
    // The child leaves here, before the parent's work of building the databases.
    if (parser.isSet(measureOption))
        return measure(parser.value(measureOption));

    QTemporaryDir sampleDir;
    QTemporaryDir largeDir;
    for (const QString& dir : {sampleDir.path(), largeDir.path()})
        QDir(dir).mkpath(u"DATA"_s);
    {
        // The scope destroys the tool before a child process opens the same directory.
        AdminTool tool(sampleDir.path() + u"/DATA"_s, QString());
        SampleDatabase::build(tool);
    }
    {
        Engine engine;
        Database db(engine);
        db.setDataPath(largeDir.path() + u"/DATA"_s);
        db.openOrCreate();
        SchemaCreator::create(db);
        BenchData::populate(db, parser.value(faxes).toLongLong());
        // A configuration record, as every site has.
        Table cf(db, u"FAXCF"_s);
        cf.open();
        cf.append();
        cf.field(u"FAXUNIT"_s).setString(u"UNIT"_s);
        cf.field(u"FAXLOGIN"_s).setString(u"LOGIN"_s);
        cf.field(u"FAXPATH"_s).setString(largeDir.path() + u"/DATA/FAXES/"_s);
        cf.post();
    }
    // Written before runChild, as measure hands the form the path of an INI file in this
    // directory.
    for (const QString& dir : {sampleDir.path(), largeDir.path()})
        InitFile::write(dir, u"SAMPLE"_s, QString(), nullptr);

    // One after the other: runChild waits for its child, so the two do not compete for processor
    // and disk.
    const QMap<QString, double> small = runChild(sampleDir.path());
    const QMap<QString, double> large = runChild(largeDir.path());
    out << "\n"
        << QString(u"figure"_s).leftJustified(34) << QString(u"sample"_s).rightJustified(12)
        << QString(parser.value(faxes) + u" faxes"_s).rightJustified(16)
        << QString(u"ratio"_s).rightJustified(10) << "\n";
    // The keys must match the names measure prints; an unmatched one reads as 0 without any
    // message.
    const QList<std::pair<QString, QString>> rows{
        {u"start_ms"_s, u"start to window shown (ms)"_s},
        {u"refresh_us"_s, u"one refresh tick (us)"_s},
        {u"toggle_us"_s, u"sort toggle (us)"_s},
        {u"jump_us"_s, u"jump to new faxes (us)"_s},
        {u"find_us"_s, u"Find, no match on Sender (us)"_s},
        {u"findsql_us"_s, u"  same search, hand-made SQL (us)"_s},
        {u"rss_kb"_s, u"resident memory (kB)"_s},
    };
    for (const auto& [key, label] : rows) {
        // 20 us against 25 us gives a ratio of 1.25. A sample figure that is missing or zero gives
        // 0 instead of a division by zero.
        out << label.leftJustified(34) << QString::number(small.value(key), 'f', 1).rightJustified(12)
            << QString::number(large.value(key), 'f', 1).rightJustified(16)
            << QString::number(small.value(key) > 0 ? large.value(key) / small.value(key) : 0, 'f', 2)
                   .rightJustified(10)
            << "\n";
    }
    // The divisor is at least 1 us, which also covers a missing figure. Width 38 spans the three
    // number columns, 12 + 16 + 10.
    out << QString(u"Find vs hand-made SQL, large"_s).leftJustified(34)
        << QString::number(large.value(u"find_us"_s) / std::max(1.0, large.value(u"findsql_us"_s)), 'f', 2)
               .rightJustified(38)
        << "\n";
    out << QString(u"memory above the sample (MB)"_s).leftJustified(34)
        << QString::number((large.value(u"rss_kb"_s) - small.value(u"rss_kb"_s)) / 1024.0, 'f', 1)
               .rightJustified(38)
        << "\n";
    return 0;
}
