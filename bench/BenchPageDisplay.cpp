// Times the page display on a full fax page (1728 pixels wide, G4): the
// load beside the bare TIFF decode of the same bytes, the load of a
// normal-resolution page (rows doubled), the sixteen-colour loads, quarter
// turns, and writing and reading the page as PCX. Median of the runs.
//   bench_page_display [--runs 25]
#include "FaxTiff.h"
#include "PageDisplay.h"
#include "PcxCodec.h"
#include "SampleFaxPage.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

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

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before the QGuiApplication is constructed, because Qt picks its platform
    // plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption runsOption(u"runs"_s, u"Runs per figure."_s, u"n"_s, u"25"_s);
    parser.addOption(runsOption);
    parser.process(app);
    // Text that is not a number converts to 0, which is raised to 1 here to give medianMs its one
    // sample.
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
    // Made outside the timed work, so construction is not counted, and each run loads over the
    // page of the run before.
    PageDisplay display;
    const double loadFine = medianMs(runs, [&] { display.loadFromMemory(u"TIF", fine); });
    report(u"bare TIFF decode, fine page"_s, bareFine);
    report(u"load, fine page, monochrome"_s, loadFine);
    // A 6 ms load over a 4 ms decode prints as 1.50 x; what lies above 1 is the cost the display
    // adds.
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
    // Nothing is reloaded between runs, so each turn starts from the state the previous one left.
    report(u"rotate 90, 16 colour page"_s, medianMs(runs, [&] { display.rotate(90); }));

    display.setImageReadRes(ReadResolution::Monochrome);
    display.setImageDither(false);
    // Replaces the dithered, turned page before the monochrome figures; the two settings above are
    // put back first so that this load runs under them.
    display.loadFromMemory(u"TIF", fine);
    report(u"rotate 90, monochrome page"_s, medianMs(runs, [&] { display.rotate(90); }));
    report(u"rotate 180, monochrome page"_s, medianMs(runs, [&] { display.rotate(180); }));

    QTemporaryDir dir;
    const QString path = dir.filePath(u"page.tif"_s);
    report(u"save as PCX, monochrome page"_s, medianMs(runs, [&] { display.saveAsPcx(path); }));
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    // Read into memory before the timing starts, so the PCX read figure holds decoding and no disk
    // access.
    const QByteArray pcx = file.readAll();
    report(u"PCX read, monochrome page"_s, medianMs(runs, [&] { PcxCodec::read(pcx, nullptr); }));
    return 0;
}
