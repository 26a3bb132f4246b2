// Times the page display on a full fax page (1728 pixels wide, G4): the
// load beside the bare TIFF decode of the same bytes, the load of a
// normal-resolution page (rows doubled), the sixteen-colour loads, quarter
// turns, writing and reading the page as PCX, and the fit to the window's
// width and the print program's scale beside the bare conversion to grey
// and smooth scale of the same page. Median of the runs. Then the peak
// memory of the viewer's load and fit, each in a process of its own, and of
// dxprt32 printing, on the largest pages the page budget accepts.
//   bench_page_display [--runs 25]
#include "AdminTool.h"
#include "AreaScale.h"
#include "FaxTiff.h"
#include "FitToWidth.h"
#include "MonoBits.h"
#include "PageBudget.h"
#include "PageDisplay.h"
#include "PcxCodec.h"
#include "PrintJob.h"
#include "SampleFaxPage.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <vector>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

using namespace Qt::StringLiterals;

namespace {

// Renders one sample page at fine and at normal resolution, packs both as G4 TIFF in memory, then
// runs each operation repeatedly through medianMs and prints its figure as soon as it is ready.
// One PageDisplay serves all the load, turn and save timings, so its colour mode, dither flag and
// loaded page carry over from one figure to the next. The order of the blocks in main therefore
// matters: turns and the PCX save work on whatever the last load left.
QTextStream out(stdout);

double medianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With 25 runs this is index 12, the exact middle; with an even count such as 4 it is index 2,
    // the slower of the two middle times. An empty vector has no such element, so runs must be at
    // least 1.
    return times[times.size() / 2];
}

void report(const QString& what, double ms)
{
    out << what.leftJustified(52) << QString::number(ms, 'f', 2).rightJustified(9) << " ms\n";
    out.flush();
}

void reportRatio(const QString& what, double ratio)
{
    out << what.leftJustified(52) << QString::number(ratio, 'f', 2).rightJustified(9) << " x\n";
    out.flush();
}

SampleFaxPage::SampleFax sampleFax()
{
    // Fixed text and a fixed date give the renderer the same input every time, so figures from
    // separate runs can be compared.
    SampleFaxPage::SampleFax fax;
    fax.senderCompany = u"Harbour Freight Ltd"_s;
    fax.senderFaxNumber = u"+44 20 7946 0018"_s;
    fax.senderAddress = u"12 Quay Street\nLondon"_s;
    fax.recipient = u"Dispatch"_s;
    fax.subject = u"Delivery schedule"_s;
    fax.paragraphs = {u"Please find the revised delivery schedule for the coming week below."_s};
    fax.sentAt = QDateTime(QDate(2026, 12, 1), QTime(9, 30));
    return fax;
}

// The largest pages the page budget accepts, in each decoder's form: a
// normal-resolution G4 page whose doubled rows reach the budget, and colour
// pages of 5000 x 5000 as TIFF (LZW), run-length TGA and PNG.
struct LargePage
{
    QString name;
    QString code;
    QByteArray bytes;
};

QImage colourPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x / 40) * 8 & 0xff, (y / 40) * 8 & 0xff, ((x + y) / 200) * 30 & 0xff);
    }
    return image;
}

QByteArray written(const QImage& image, const char* format, int compression = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (compression >= 0)
        writer.setCompression(compression);
    writer.write(image);
    return bytes;
}

// True colour, run-length: each row in packets of up to 128 equal pixels.
QByteArray runLengthTga(const QImage& image)
{
    QByteArray out(18, '\0');
    auto* h = reinterpret_cast<uchar*>(out.data());
    h[2] = 10;
    qToLittleEndian<quint16>(quint16(image.width()), h + 12);
    qToLittleEndian<quint16>(quint16(image.height()), h + 14);
    h[16] = 24;
    h[17] = 0x20; // top-left origin
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width();) {
            int run = 1;
            while (x + run < image.width() && run < 128 && line[x + run] == line[x])
                ++run;
            out.append(char(0x80 | (run - 1)));
            out.append(char(qBlue(line[x]))).append(char(qGreen(line[x]))).append(char(qRed(line[x])));
            x += run;
        }
    }
    return out;
}

QList<LargePage> largePages()
{
    QString error;
    const int side = 5000;
    QImage mono = MonoBits::blank(side, side / 2);
    for (int y = 0; y < mono.height(); y += 7)
        for (int x = (y / 7) % 3; x < mono.width(); x += 3)
            MonoBits::set(mono.scanLine(y), x);
    const QImage colour = colourPicture(side, side);
    return {
        {u"G4 5000 x 2500, rows doubled to 5000 x 5000"_s, u"TIF"_s,
         FaxTiff::writeG4Page(mono, 204, 98, &error)},
        {u"colour TIFF (LZW) 5000 x 5000"_s, u"TIF"_s, written(colour, "tiff", 1)},
        {u"colour TGA (run-length) 5000 x 5000"_s, u"TGA"_s, runLengthTga(colour)},
        {u"colour PNG 5000 x 5000"_s, u"PNG"_s, written(colour, "png")},
    };
}

// Runs the program with its arguments and gives its peak resident size
// (MB); -1 when it failed. A child's peak counts the memory of the process
// it was started from, so it is started from a small one: this program
// again (--measure), which has taken nothing yet, forks, runs the program
// and writes the peak wait4 gives to a file.
double peakMb(const QStringList& arguments, int expectedExit = 0)
{
    QTemporaryDir dir;
    const QString result = dir.filePath(u"peak"_s);
    QStringList all{QCoreApplication::applicationFilePath(), u"--measure"_s, result};
    all += arguments;
    QList<QByteArray> bytes;
    for (const QString& a : all)
        bytes.append(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    QFile file(result);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = file.readAll().split(' ');
    if (fields.size() != 2 || fields.at(1).toInt() != expectedExit)
        return -1;
    return fields.at(0).toDouble() / 1024.0;
}

// --measure FILE PROGRAM ARGS...: runs the program in a forked child and
// writes "PEAK_KB EXIT" to FILE.
int measure(int argc, char** argv)
{
    const pid_t pid = fork();
    if (pid < 0)
        return 1;
    if (pid == 0) {
        // What the program says is not the benchmark's.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, STDOUT_FILENO);
        execv(argv[3], argv + 3);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status))
        return 1;
    FILE* out = std::fopen(argv[2], "w");
    if (!out)
        return 1;
    std::fprintf(out, "%ld %d", usage.ru_maxrss, WEXITSTATUS(status));
    std::fclose(out);
    Q_UNUSED(argc);
    return 0;
}

// The viewer's work on one page in this process: load, then fit to a
// 1000-pixel window. Exit 0 when the page showed.
int loadAndFit(const QString& file, const QString& code)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = in.readAll();
    in.close();
    PageDisplay display;
    if (display.loadFromMemory(code, bytes) != PageDecoder::Result::Decoded)
        return 2;
    const QImage fitted = FitToWidth::fit(display.bitmap(), 1000);
    return fitted.isNull() ? 3 : 0;
}

void reportMb(const QString& what, double mb)
{
    out << what.leftJustified(52) << (mb < 0 ? u"failed"_s : QString::number(mb, 'f', 1)).rightJustified(9)
        << " MB\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--measure") == 0)
        return measure(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && QByteArray(argv[1]) == "--load-and-fit") {
        QGuiApplication app(argc, argv);
        return loadAndFit(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption runsOption(u"runs"_s, u"Runs per figure."_s, u"n"_s, u"25"_s);
    parser.addOption(runsOption);
    parser.process(app);
    const int runs = qMax(1, parser.value(runsOption).toInt());

    QString error;
    const QImage finePage = SampleFaxPage::render(sampleFax(), 1, 1, true);
    const QImage normalPage = SampleFaxPage::render(sampleFax(), 1, 1, false);
    const QByteArray fine =
        FaxTiff::writeG4Page(finePage, SampleFaxPage::kXDpi, SampleFaxPage::kFineYDpi, &error);
    const QByteArray normal =
        FaxTiff::writeG4Page(normalPage, SampleFaxPage::kXDpi, SampleFaxPage::kNormalYDpi, &error);
    if (fine.isEmpty() || normal.isEmpty()) {
        out << "Cannot build the pages: " << error << '\n';
        return 1;
    }
    out << "Fine page " << finePage.width() << " x " << finePage.height() << " (" << fine.size()
        << " bytes G4), normal page " << normalPage.width() << " x " << normalPage.height() << " ("
        << normal.size() << " bytes), median of " << runs << " runs\n";

    const double bareFine = medianMs(runs, [&] { FaxTiff::readPages(fine, nullptr); });
    PageDisplay display;
    const double loadFine = medianMs(runs, [&] { display.loadFromMemory(u"TIF", fine); });
    report(u"bare TIFF decode, fine page"_s, bareFine);
    report(u"load, fine page, monochrome"_s, loadFine);
    reportRatio(u"  load / bare decode"_s, loadFine / bareFine);

    const double bareNormal = medianMs(runs, [&] { FaxTiff::readPages(normal, nullptr); });
    const double loadNormal = medianMs(runs, [&] { display.loadFromMemory(u"TIF", normal); });
    report(u"bare TIFF decode, normal page"_s, bareNormal);
    report(u"load, normal page, rows doubled"_s, loadNormal);
    reportRatio(u"  load / bare decode"_s, loadNormal / bareNormal);

    display.setImageReadRes(ReadResolution::SixteenColour);
    report(u"load, fine page, 16 colour"_s, medianMs(runs, [&] { display.loadFromMemory(u"TIF", fine); }));
    display.setImageDither(true);
    report(u"load, fine page, 16 colour dithered"_s,
           medianMs(runs, [&] { display.loadFromMemory(u"TIF", fine); }));
    report(u"rotate 90, 16 colour page"_s, medianMs(runs, [&] { display.rotate(90); }));

    display.setImageReadRes(ReadResolution::Monochrome);
    display.setImageDither(false);
    display.loadFromMemory(u"TIF", fine);
    report(u"rotate 90, monochrome page"_s, medianMs(runs, [&] { display.rotate(90); }));
    report(u"rotate 180, monochrome page"_s, medianMs(runs, [&] { display.rotate(180); }));

    QTemporaryDir dir;
    const QString path = dir.filePath(u"page.tif"_s);
    report(u"save as PCX, monochrome page"_s, medianMs(runs, [&] { display.saveAsPcx(path); }));
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray pcx = file.readAll();
    report(u"PCX read, monochrome page"_s, medianMs(runs, [&] { PcxCodec::read(pcx, nullptr); }));

    // The fit and the print scale of a 1-bit page, from its own bits, beside
    // the bare way: the whole page to 8-bit grey, then Qt's smooth scale.
    display.loadFromMemory(u"TIF", fine);
    const QImage loaded = display.bitmap();
    const auto bareScale = [&](QSize size) {
        const QImage grey = loaded.convertToFormat(QImage::Format_Grayscale8);
        return grey.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QSize window = FitToWidth::fittedSize(loaded.size(), 1000);
    const double fit = medianMs(runs, [&] { FitToWidth::fit(loaded, 1000); });
    const double bareFit = medianMs(runs, [&] { bareScale(window); });
    report(u"fit to 1000 wide, fine page (by area, 1-bit)"_s, fit);
    report(u"  bare: whole page to grey, smooth scale"_s, bareFit);
    reportRatio(u"  fit / bare"_s, fit / bareFit);
    PrintPage printed;
    printed.image = loaded;
    const QSize sheet(850, 1100); // Letter at 100 dpi: shrunk below 3/4, greyed
    const QSize onSheet = loaded.size().scaled(sheet, Qt::KeepAspectRatio);
    const double print = medianMs(runs, [&] { PrintJob::render(printed, sheet, false); });
    const double barePrint = medianMs(runs, [&] { bareScale(onSheet); });
    report(u"print scale to 100 dpi, fine page (by area)"_s, print);
    report(u"  bare: whole page to grey, smooth scale"_s, barePrint);
    reportRatio(u"  print / bare"_s, print / barePrint);

    // Peak memory on the largest pages the budget accepts (at most
    // 20000 a side, 25 Mpixel as shown), each job a process of its own.
    out << "Peak resident memory, page budget " << PageBudget::kMaxPixels / 1000000 << " Mpixel:\n";
    const QList<LargePage> pages = largePages();
    QTemporaryDir work;
    AdminTool tool(work.path(), QString());
    tool.init();
    for (const LargePage& page : pages) {
        if (page.bytes.isEmpty()) {
            out << page.name << ": cannot be made\n";
            return 1;
        }
        const QString file = work.filePath(u"page.bin"_s);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(page.bytes) != page.bytes.size())
            return 1;
        f.close();
        out << "  " << page.name << " (" << page.bytes.size() / 1024 << " kB)\n";
        reportMb(u"    viewer: load + fit to 1000 wide"_s,
                 peakMb({QCoreApplication::applicationFilePath(), u"--load-and-fit"_s, file, page.code}));
        const QString faxName = AdminTool::faxNameFor(tool.ingest(u"BENCH"_s, {{page.bytes, page.code}}));
        const QString pdf = work.filePath(u"page.pdf"_s);
        reportMb(u"    dxprt32: to PDF at 300 dpi"_s,
                 peakMb({QStringLiteral(DXPRT32_BINARY), faxName, work.path(), u"3"_s, u"False"_s, pdf,
                         u"1"_s, u"True"_s, u"2"_s, u"(desktop)"_s}));
        // The bare process, for scale: a Qt program that only starts.
        QFile::remove(pdf);
    }
    reportMb(u"  for scale: dxprt32 --help"_s, peakMb({QStringLiteral(DXPRT32_BINARY), u"--help"_s}));
    return 0;
}
