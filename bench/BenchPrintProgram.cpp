// The print program on a 20-page fax of full G4 pages at 200 dpi to PDF:
// wall time and peak memory, on a database holding only that fax and on
// one with a million faxes besides.
//
//   bench_print_program [--faxes 1000000] [--pages 20] [--runs 3]
#include "AdminTool.h"
#include "BenchData.h"
#include "BenchFaxPages.h"
#include "SchemaCreator.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include <spawn.h>

#include <sys/resource.h>
#include <sys/wait.h>

using namespace Qt::StringLiterals;

namespace {

// Declared at namespace scope because the helpers print their failures through it as well as main
// printing the table.
QTextStream out(stdout);

// What one job cost. The three values stay together, so the memory and size that median returns
// belong to the same run as its time.
struct Run
{
    double ms = 0;
    // Taken from ru_maxrss, which Linux gives in kilobytes; main divides by 1024 for the table.
    long peakKb = 0;
    qint64 pdfBytes = 0;
};

// One dxprt32 job, spawned and reaped here so that wait4 gives the child's
// own peak resident memory.
Run printOnce(const QString& dataPath, const QString& faxName, const QString& pdf)
{
    // Every run writes to the same path, so the old PDF goes first; otherwise the size read below
    // could be that of an earlier run.
    QFile::remove(pdf);
    // The first entry is both the path handed to posix_spawn, which does not search PATH, and the
    // child's argv[0].
    const QStringList args{QStringLiteral(DXPRT32_BINARY),
                           faxName,
                           dataPath,
                           u"2"_s,
                           u"False"_s,
                           pdf,
                           u"1"_s,
                           u"True"_s,
                           u"2"_s,
                           u"(desktop)"_s};
    // These arrays own the encoded arguments, while argv below holds only pointers into them, so
    // they must stay alive and unchanged until the spawn call has returned.
    QList<QByteArray> bytes;
    for (const QString& a : args)
        bytes.append(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    QElapsedTimer t;
    // Started after the arguments are encoded and before the spawn, so process creation counts as
    // part of the job.
    t.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        out << "dxprt32 could not be started\n";
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    // The status is looked at only if wait4 reaped this child. A child killed by a signal fails
    // WIFEXITED, so a crash ends the benchmark just as a nonzero exit code does.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        out << "dxprt32 failed\n";
        std::exit(1);
    }
    Run r;
    r.ms = t.nsecsElapsed() / 1e6;
    r.peakKb = usage.ru_maxrss;
    r.pdfBytes = QFileInfo(pdf).size();
    return r;
}

Run median(const QString& dataPath, const QString& faxName, const QString& pdf, int runs)
{
    QList<Run> all;
    for (int i = 0; i < runs; ++i)
        all.append(printOnce(dataPath, faxName, pdf));
    // Sorted by time alone. Index size / 2 is the middle of an odd count (index 1 of 3) and the
    // upper middle of an even one (index 2 of 4). The list must not be empty, which main ensures
    // by raising runs to at least 1.
    std::sort(all.begin(), all.end(), [](const Run& a, const Run& b) { return a.ms < b.ms; });
    return all.at(all.size() / 2);
}

QString storeFax(const QString& dataPath, int pages)
{
    const QList<AdminTool::PageImage> images = benchFaxPages(pages, true);
    AdminTool tool(dataPath, QString());
    tool.open();
    return AdminTool::faxNameFor(tool.ingest(u"+44 20 7946 0018"_s, images));
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform name when the application object is built, so this has to come first;
    // with it no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption faxesOption(u"faxes"_s, u"faxes in the large database"_s, u"N"_s, u"1000000"_s);
    const QCommandLineOption pagesOption(u"pages"_s, u"pages of the fax printed"_s, u"N"_s, u"20"_s);
    const QCommandLineOption runsOption(u"runs"_s, u"runs per figure (the median is shown)"_s, u"N"_s,
                                        u"3"_s);
    parser.addOptions({faxesOption, pagesOption, runsOption});
    parser.process(app);
    const qint64 faxes = parser.value(faxesOption).toLongLong();
    // toInt gives 0 for text that is no number, so a bad or negative value becomes 1 here, which
    // also keeps the per-page division below from dividing by zero.
    const int pages = std::max(1, parser.value(pagesOption).toInt());
    const int runs = std::max(1, parser.value(runsOption).toInt());

    QTemporaryDir small;
    QTemporaryDir large;
    {
        AdminTool tool(small.path(), QString());
        tool.init();
    }
    {
        // The block ends the engine and database objects before storeFax opens the same directory
        // through an AdminTool of its own.
        Engine engine;
        Database db(engine);
        db.setDataPath(large.path());
        db.openOrCreate();
        SchemaCreator::create(db);
        BenchData::populate(db, faxes);
    }
    const QString smallFax = storeFax(small.path(), pages);
    const QString largeFax = storeFax(large.path(), pages);

    const Run s = median(small.path(), smallFax, small.filePath(u"fax.pdf"_s), runs);
    const Run l = median(large.path(), largeFax, large.filePath(u"fax.pdf"_s), runs);
    out << "dxprt32, " << pages << " G4 pages (1728 x 2156, 204 x 196 dpi) to PDF at 200 dpi, median of "
        << runs << "\n\n"
        << QString(u"figure"_s).leftJustified(30) << QString(u"this fax only"_s).rightJustified(16)
        << QString(QString::number(faxes) + u" faxes"_s).rightJustified(18) << "\n";
    auto row = [](const QString& label, double a, double b, int decimals) {
        out << label.leftJustified(30) << QString::number(a, 'f', decimals).rightJustified(16)
            << QString::number(b, 'f', decimals).rightJustified(18) << "\n";
    };
    row(u"job, start to exit (ms)"_s, s.ms, l.ms, 0);
    // The whole job is spread over the pages, start-up included: 3000 ms for 20 pages shows as
    // 150.0.
    row(u"per page (ms)"_s, s.ms / pages, l.ms / pages, 1);
    row(u"peak resident memory (MB)"_s, s.peakKb / 1024.0, l.peakKb / 1024.0, 1);
    row(u"PDF size (MB)"_s, s.pdfBytes / 1048576.0, l.pdfBytes / 1048576.0, 2);
    out.flush();
    return 0;
}
