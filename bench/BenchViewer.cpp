// Times the viewer on a database of many faxes: opening a fax (its first G4
// page read from its record, decoded, rows doubled for a normal-resolution
// page, fitted to the width) and Next Page, each beside the bare decode and
// scale of the same page bytes through the codec and Qt; and recording a
// turn on a 50-page fax beside 50 hand-made UPDATE statements.
//   bench_viewer [--faxes 1000000] [--engine sqlite|pg] [--server HOST:PORT] [--runs 15]
// Each figure is the best of its runs, ours and the bare one taken in turns.
#include "BenchData.h"
#include "BenchHarness.h"
#include "Database.h"
#include "Engine.h"
#include "FaxTiff.h"
#include "FitToWidth.h"
#include "MessageBoxes.h"
#include "PageName.h"
#include "RotationRecorder.h"
#include "SampleFaxPage.h"
#include "SchemaCreator.h"
#include "Sound.h"
#include "Table.h"
#include "ViewerSession.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);
// Both the viewer and the bare scale fit to this width, so the two sides produce pictures of the
// same target size.
constexpr int kClientWidth = 1000;
constexpr int kLongFaxPages = 50;

// Answers Ok to every question, so a timed run never waits for a user. The text is still printed,
// which makes an unexpected message visible among the figures.
class SilentBoxes : public MessageBoxes
{
public:
    Answer ask(Kind, Buttons, const QString& text) override
    {
        out << "  (box: " << text << ")\n";
        return Answer::Ok;
    }
};

class SilentSound : public Sound
{
public:
    void defaultBeep() override {}
    void speakerBeep() override {}
    bool playFile(const QString&) override { return false; }
};

// The monotonic nanosecond count is divided by 1e6, so work shorter than a millisecond still gives
// a usable fraction.
double elapsedMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The best of the runs of each, taken in turns, so that a burst of other
// work on the machine does not land on one side only.
std::pair<double, double> bestOf(int runs, const std::function<void()>& ours,
                                 const std::function<void()>& bare)
{
    // Larger than any real time, so the first run always replaces it. With no runs at all this
    // value would be returned as it stands.
    double a = 1e300;
    double b = 1e300;
    for (int i = 0; i < runs; ++i) {
        a = std::min(a, elapsedMs(ours));
        b = std::min(b, elapsedMs(bare));
    }
    return {a, b};
}

// For work with no bare counterpart, such as the parts of a page's time.
double bestOf(int runs, const std::function<void()>& work)
{
    double a = 1e300;
    for (int i = 0; i < runs; ++i)
        a = std::min(a, elapsedMs(work));
    return a;
}

// A ratio above 1 means the viewer took longer: 12 ms beside 8 ms prints 1.50 x. The flush shows
// each row as soon as it is measured, which matters when later figures take long.
void row(const QString& what, double ours, double bare)
{
    out << what.leftJustified(44) << QString::number(ours, 'f', 2).rightJustified(9) << " ms"
        << QString::number(bare, 'f', 2).rightJustified(10) << " ms"
        << QString::number(ours / bare, 'f', 2).rightJustified(8) << " x\n";
    out.flush();
}

// The decode and scale a bare program would do with the same bytes.
void bareDecodeAndScale(const QByteArray& bytes)
{
    const QList<FaxTiff::FaxPage> pages = FaxTiff::readPages(bytes, nullptr);
    if (pages.isEmpty())
        return;
    QImage image = pages.first().image;
    // Tells a normal-resolution page by its proportions. At 204 x 98 dpi the limit is 122.4, so 98
    // is below it and the rows are doubled; at 204 x 196 dpi the image stays as it is. The plain
    // scaled call repeats rows without blending them.
    if (pages.first().yDpi < pages.first().xDpi * 0.6)
        image = image.scaled(image.width(), image.height() * 2);
    // Converted before scaling, so that the smooth scaling can leave grey levels where black and
    // white pixels are merged.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const QSize size = FitToWidth::fittedSize(gray.size(), kClientWidth);
    const QImage scaled = gray.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The scaling itself is what is being timed, so its result is dropped.
    Q_UNUSED(scaled);
}

// Gives the G4 bytes of one sample page. The text and the date are fixed, so that the pages do not
// change from one day's benchmark to the next.
QByteArray page(int number, int count, bool fine)
{
    SampleFaxPage::SampleFax fax;
    fax.senderCompany = u"Harbour Freight Ltd"_s;
    fax.senderFaxNumber = u"+44 20 7946 0018"_s;
    fax.recipient = u"Dispatch"_s;
    fax.subject = u"Delivery schedule"_s;
    fax.paragraphs = {u"Please find the revised delivery schedule for the coming week below."_s};
    fax.sentAt = QDateTime(QDate(2026, 12, 1), QTime(9, 30));
    const QImage image = SampleFaxPage::render(fax, number, count, fine);
    QString error;
    // The vertical resolution written must agree with the one rendered, since the decoding side
    // decides from the dpi values whether to double the rows.
    return FaxTiff::writeG4Page(image, SampleFaxPage::kXDpi,
                                fine ? SampleFaxPage::kFineYDpi : SampleFaxPage::kNormalYDpi, &error);
}

// A fax of its own at the end of the list with pages of real G4 data.
QString addFax(Database& db, qint64 faxId, int pages, bool fine)
{
    // The name follows from the id: 1000001 gives BENCH1000001. Both matter to measure, which
    // finds the fax record by its id and the pages by this name.
    const QString name = u"BENCH%1"_s.arg(faxId);
    Table mn(db, u"FAXMN"_s);
    mn.open();
    mn.append();
    mn.field(u"FAXID"_s).setInteger(faxId);
    mn.field(u"STATUS"_s).setString(u"A"_s);
    mn.field(u"FAXNAME"_s).setString(name);
    mn.field(u"PAGES"_s).setInteger(pages);
    mn.post();
    Table img(db, u"FAXIMG"_s);
    img.open();
    // Pages count from 1, and each row is keyed by PageName::forPage, the same function the
    // lookups in measure use. The number of rows has to match the PAGES value posted above.
    for (int p = 1; p <= pages; ++p) {
        img.append();
        img.field(u"FAXNAME"_s).setString(PageName::forPage(name, p));
        img.field(u"IMAGE"_s).setBytes(page(p, pages, fine));
        img.field(u"ITYPE"_s).setString(u"TIF"_s);
        img.post();
    }
    return name;
}

// Adds its two faxes under the ids faxes + 1 and faxes + 2, so 1000001 and 1000002 by default.
// Those ids must be free in the populated data, and the seeks below have to use the same sums.
void measure(Database& db, qint64 faxes, int runs)
{
    const QString longFax = addFax(db, faxes + 1, kLongFaxPages, true);
    const QString normalFax = addFax(db, faxes + 2, 2, false);
    // Opened once and passed to every session through the context. This function moves it as well,
    // so each piece of timed work puts it on a known page first.
    Table pages(db, u"FAXIMG"_s, u"FaxImage"_s);
    pages.open();
    pages.selectTag(u"FAXNAME"_s);
    Table list(db, u"FAXMN"_s);
    list.open();
    list.selectTag(u"RTDISP"_s);
    SilentBoxes boxes;
    SilentSound sound;
    const ViewerContext context{db, pages, boxes, sound, false};

    for (const auto& [name, what] :
         {std::pair{longFax, u"fine"_s}, std::pair{normalFax, u"normal, rows doubled"_s}}) {
        Table finder(db, u"FAXMN"_s);
        finder.open();
        finder.selectTag(u"FAXID"_s);
        // The id has to match the name of this round: the long fax was added as faxes + 1, the
        // normal one as faxes + 2.
        finder.seek(name == longFax ? faxes + 1 : faxes + 2);
        // The session opens a fax by record number, not by fax id. It is looked up here once, so
        // that finding it is not part of the timing.
        const qint64 recno = finder.recNo();
        RotationRecorder::seekPage(pages, PageName::forPage(name, 1));
        // Fetched before the runs, so the bare side is charged for decoding and scaling only,
        // while the viewer's side includes reading the record.
        const QByteArray first = pages.field(u"IMAGE"_s).asBytes();
        const auto [open, bare] = bestOf(
            runs,
            [&] {
                // A new session for each run, so its construction counts as part of opening and
                // nothing it holds carries over from the run before.
                ViewerSession session(context);
                session.setClientWidth([] { return kClientWidth; });
                RotationRecorder::seekPage(pages, PageName::forPage(name, 1));
                if (!session.open(u"RTDISP"_s, recno))
                    out << "  (open failed)\n";
            },
            [&] { bareDecodeAndScale(first); });
        row(u"open a fax (%1)"_s.arg(what), open, bare);
    }

    // Next Page through the long fax, page by page.
    {
        // Here one session serves all the runs and is opened outside the timing, so the figure
        // holds the page steps and not the opening.
        ViewerSession session(context);
        session.setClientWidth([] { return kClientWidth; });
        Table finder(db, u"FAXMN"_s);
        finder.open();
        finder.selectTag(u"FAXID"_s);
        finder.seek(faxes + 1);
        RotationRecorder::seekPage(pages, PageName::forPage(longFax, 1));
        session.open(u"RTDISP"_s, finder.recNo());
        // Holds pages 2 to 50, the 49 pages that the walk below steps onto. Its first entry is
        // therefore page 2, which the decode figure further down relies on.
        std::vector<QByteArray> bytes;
        for (int p = 2; p <= kLongFaxPages; ++p) {
            RotationRecorder::seekPage(pages, PageName::forPage(longFax, p));
            bytes.push_back(pages.field(u"IMAGE"_s).asBytes());
        }
        const auto [ours, bare] = bestOf(
            runs,
            [&] {
                // Puts the table back on page 1 before each walk. This one seek is counted in the
                // viewer's time, spread over the 49 steps.
                RotationRecorder::seekPage(pages, PageName::forPage(longFax, 1));
                for (int p = 2; p <= kLongFaxPages; ++p)
                    session.nextPage();
            },
            [&] {
                for (const QByteArray& b : bytes)
                    bareDecodeAndScale(b);
            });
        // A walk that stopped short would have done less work and made the average look too good.
        // Only the end of the last run is checked.
        if (session.pageNumber() != kLongFaxPages)
            out << "  (the walk ended on page " << session.pageNumber() << ")\n";
        // Going from page 1 to page 50 takes 49 steps, so a walk of 490 ms is shown as 10 ms a
        // page.
        const int steps = kLongFaxPages - 1;
        row(u"next page (average of %1 steps)"_s.arg(steps), ours / steps, bare / steps);

        // Where a page's time goes: the record, the decode, the fit.
        RotationRecorder::seekPage(pages, PageName::forPage(longFax, 2));
        // Going to page 3 and back to 2 makes the position change in every run; seeking the page
        // already reached might measure less. The figure therefore covers two seeks and one blob,
        // as the printed line says.
        const double record = bestOf(runs, [&] {
            RotationRecorder::seekPage(pages, PageName::forPage(longFax, 3));
            RotationRecorder::seekPage(pages, PageName::forPage(longFax, 2));
            pages.field(u"IMAGE"_s).asBytes();
        });
        PageDisplay display;
        // The display outlives the runs, so the bitmap taken from it next is page 2 as the last
        // run loaded it.
        const double decode = bestOf(runs, [&] { display.loadFromMemory(u"TIF", bytes.front()); });
        const QImage loaded = display.bitmap();
        // Both sides start from the same decoded picture, so this compares FitToWidth::fit with a
        // plain grey conversion and smooth scale, without any decoding.
        const auto [fit, scale] = bestOf(
            runs, [&] { FitToWidth::fit(loaded, kClientWidth); },
            [&] {
                const QImage gray = loaded.convertToFormat(QImage::Format_Grayscale8);
                [[maybe_unused]] const QImage scaled =
                    gray.scaled(FitToWidth::fittedSize(gray.size(), kClientWidth), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
            });
        out << "  of which: two seeks and the page's blob " << QString::number(record, 'f', 2) << " ms, load "
            << QString::number(decode, 'f', 2) << " ms, fit " << QString::number(fit, 'f', 2)
            << " ms (bare scale of the same picture " << QString::number(scale, 'f', 2) << " ms)\n";
    }

    // Recording a turn on every page, beside the same writes by hand.
    {
        QSqlQuery q(db.connection());
        // The remainder keeps the angle below a full turn: 270 + 90 becomes 0. The statement is
        // prepared once outside the timing, so each run by hand only binds and executes it.
        q.prepare(u"UPDATE \"FAXIMG\" SET \"IROTATE\" = (\"IROTATE\" + 90) % 360 WHERE \"FAXNAME\" = ?"_s);
        const auto [ours, hand] = bestOf(
            runs,
            [&] {
                // The count returned is compared with the 50 pages of the fax, so a recording that
                // missed some is reported instead of passing for a fast one.
                if (RotationRecorder::record(db, longFax, 90) != kLongFaxPages)
                    out << "  (not every page was recorded)\n";
            },
            [&] {
                for (int p = 1; p <= kLongFaxPages; ++p) {
                    q.bindValue(0, PageName::forPage(longFax, p));
                    // Exactly one row must change for each page name; no match, or more than one,
                    // counts as a failure too.
                    if (!q.exec() || q.numRowsAffected() != 1)
                        out << "  (update failed: " << q.lastError().text() << ")\n";
                }
            });
        row(u"record a turn on %1 pages"_s.arg(kLongFaxPages), ours, hand);
        // statementsRun is a running total, so the difference around a single call gives the
        // statements of that call. It is done after the timed runs, which would otherwise be
        // counted in.
        const quint64 before = db.statementsRun();
        RotationRecorder::record(db, longFax, 90);
        out << "  statements sent for one recording: " << db.statementsRun() - before << " (by hand: "
            << kLongFaxPages << ")\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before the application object is built, which is when Qt chooses its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption faxesOption(u"faxes"_s, u"Faxes in the database."_s, u"n"_s, u"1000000"_s);
    // The default is 15 runs. The options must be added to the parser before process is called and
    // can be read only after it.
    const BenchHarness::Options runOptions(u"15"_s);
    parser.addOption(faxesOption);
    runOptions.addTo(parser);
    parser.process(app);
    const qint64 faxes = parser.value(faxesOption).toLongLong();
    const std::optional<BenchHarness::Run> run = runOptions.read(parser);
    if (!run)
        return 1;

    // Owns the database that measure works on, so it has to live until measure returns. The
    // callback fills it with the generated faxes.
    BenchHarness::RunDatabase data(*run, u"dvxviewer"_s,
                                   [&](Database& db) { BenchData::populate(db, faxes); });
    out << run->engineName() << ": " << faxes << " faxes built in " << data.buildSeconds() << " s; best of "
        << run->runs << " runs each, fit to " << kClientWidth << " pixels\n";
    // The widths follow those in row: 44 for the label, 9 + 3 for the viewer with its unit, 10 + 3
    // for the bare time and 8 + 2 for the ratio.
    out << QString(u"operation"_s).leftJustified(44) << QString(u"viewer"_s).rightJustified(12)
        << QString(u"bare"_s).rightJustified(13) << QString(u"ratio"_s).rightJustified(10) << "\n";
    measure(data.db(), faxes, run->runs);
    return 0;
}
