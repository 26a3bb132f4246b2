/*
 * Exercises PageDisplay through its public calls: pages are loaded from memory under a format
 * code, then turned, zoomed, scrolled, reconfigured or saved as PCX, and the resulting bitmap and
 * state are compared with expectations. Helpers at the top build small known pages and encode them
 * as TIFF, PNG, TGA or PCX bytes. Each function ending in _data fills a table, and Qt Test runs
 * the function of the same name without that suffix once per row. Load tests first put a sentinel
 * bitmap in the display, so a refused load can be shown to have left it alone. Memory limits are
 * measured separately through PeakMemory, with a fresh run of the same call.
 */
#include "../support/SharedImages.h"
#include "FaxTiff.h"
#include "MonoBits.h"
#include "PageBudget.h"
#include "PageDisplay.h"
#include "PcxCodec.h"
#include "PeakMemory.h"
#include "TgaReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QString imagesDir()
{
    // QStringLiteral needs DORVEX_SOURCE_DIR to be a string literal at compile time. cleanPath
    // folds the ".." away in the text alone, without asking whether the folder exists.
    return QDir::cleanPath(QStringLiteral(DORVEX_SOURCE_DIR) + u"/../shared/testdata/images"_s);
}

// A file that can't be opened gives the same empty array as an empty file, so callers check for
// emptiness rather than for an error.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Works for palette and direct colour alike, because pixel() returns the colour and not the index.
// The cut lies between 127 and 128: pure green weighs 255 * 16 / 32 = 127 in qGray and so still
// counts as ink.
bool isInk(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

// Share of ink from 0 to 1. A null image divides zero by zero and gives NaN, which fails the range
// checks made by the callers. The area is multiplied as double, so it can't overflow an int.
double inkRatio(const QImage& image)
{
    qint64 count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += isInk(image, x, y) ? 1 : 0;
    }
    return double(count) / (double(image.width()) * image.height());
}

// A picture no decoder produces: the bitmap a failed load must leave behind.
QImage sentinel()
{
    // The factors keep the channels inside 0 to 255 (at most 6 * 30 = 180 and 4 * 50 = 200) and
    // make all 35 pixels different. Tests compare by value with a newly built copy, so the picture
    // has to come out the same on each call.
    QImage image(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x)
            image.setPixel(x, y, qRgb(x * 30, y * 50, 90));
    }
    return image;
}

// A black-and-white page whose every pixel differs from its neighbours in
// some way, so that a turn, a flip or a shifted row shows: row y has ink at
// x = (3 * y) % width and on the whole of the last column.
QImage patternPage(int width, int height)
{
    // Index 0 is paper and index 1 is ink, and for this format setPixel takes the index and not a
    // colour. On a page 40 wide, row 5 has ink at x = 15 and x = 39; on a page one pixel wide both
    // calls hit the same pixel.
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    for (int y = 0; y < height; ++y) {
        image.setPixel((3 * y) % width, y, 1);
        image.setPixel(width - 1, y, 1);
    }
    return image;
}

// The buffer writes straight into bytes, which is declared first and so outlives it. The format
// name is one that Qt's image writers know, such as "PNG".
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// On failure the reason goes to the test log and an empty array is returned. The data functions
// call this while filling their tables, so the tests that use the bytes check for emptiness
// themselves.
QByteArray g4Page(const QImage& image, double xDpi, double yDpi)
{
    QString error;
    const QByteArray bytes = FaxTiff::writeG4Page(image, xDpi, yDpi, &error);
    if (bytes.isEmpty())
        qWarning("writeG4Page failed: %s", qPrintable(error));
    return bytes;
}

// A blank page of the given size coded as Group 4: a few kilobytes however
// large the page claims to be.
QByteArray blankG4(int width, int height, double xDpi, double yDpi)
{
    return g4Page(MonoBits::blank(width, height), xDpi, yDpi);
}

// A run-length TGA whose header claims width x height grey pixels, each
// packet a run of 128 white ones: about 2 bytes for every 128 pixels.
QByteArray runLengthTga(int width, int height)
{
    // Fields left at zero mean no identification text, no colour map and an origin at 0, 0. Width
    // and height are 16-bit little-endian fields, so neither may exceed 65535.
    QByteArray header(18, '\0');
    auto* h = reinterpret_cast<uchar*>(header.data());
    h[2] = 11; // grey, run-length
    qToLittleEndian<quint16>(quint16(width), h + 12);
    qToLittleEndian<quint16>(quint16(height), h + 14);
    h[16] = 8;
    // Rounded up so that the last pixels get a packet too. 2000 x 2000 takes exactly 31250 packets
    // or 62500 bytes; 20000 x 20000 takes 3125000 packets. The product is formed in 64 bits
    // because two 16-bit sides can exceed an int.
    const qint64 packets = (qint64(width) * height + 127) / 128;
    QByteArray body;
    body.reserve(packets * 2);
    // In the first byte the high bit marks a run and the low seven bits hold its length less one,
    // so 0xff means 128 pixels. The second byte is the grey value repeated, here white.
    for (qint64 i = 0; i < packets; ++i)
        body.append("\xff\xff", 2);
    return header + body;
}

// A run-length 8-bit PCX of width x height pixels with scan data enough
// for all of them: runs of 63 bytes, 2 bytes each.
QByteArray runLengthPcx(int width, int height)
{
    // PCX stores the picture as inclusive corners. The upper left corner stays at 0, 0 from the
    // zero fill, so the lower right one is width - 1, height - 1. Bytes 3 and 65 give 8 bits in
    // one plane, which makes the bytes per line at 66 equal to the width.
    QByteArray header(PcxCodec::kHeaderSize, '\0');
    auto* h = reinterpret_cast<uchar*>(header.data());
    h[0] = 0x0a;
    h[1] = 5;
    h[2] = 1;
    h[3] = 8;
    qToLittleEndian<quint16>(quint16(width - 1), h + 8);
    qToLittleEndian<quint16>(quint16(height - 1), h + 10);
    h[65] = 1;
    qToLittleEndian<quint16>(quint16(width), h + 66);
    // Runs are counted over the whole picture and not per row, so they cross row ends: 2000 = 31 *
    // 63 + 47, and the 32nd run carries 16 bytes into the second row. A reader has to accept that
    // for the 2000 x 2000 case to be shown.
    const qint64 runs = (qint64(width) * height + 62) / 63;
    QByteArray body;
    body.reserve(runs * 2);
    // A byte with both top bits set is a count, held in its low six bits: 0xff means 63 copies of
    // the byte that follows.
    for (qint64 i = 0; i < runs; ++i)
        body.append("\xff\x07", 2);
    return header + body;
}

// Where pixel (x, y) of a w x h picture lands after a clockwise quarter turn.
QPoint turnedClockwise(QPoint p, QSize size, int quarters)
{
    for (int i = 0; i < quarters; ++i) {
        // The height used here is the one before this turn, so the size may be transposed only
        // afterwards. In a 4 x 2 picture (0, 0) goes to (1, 0), the top right corner of the 2 x 4
        // result.
        p = QPoint(size.height() - 1 - p.y(), p.x());
        size.transpose();
    }
    return p;
}

// What sharedImages() demands of a file. Shown means decoded at the size in the table; Refused
// means an error message and an untouched bitmap, at each of the four settings.
enum class Outcome
{
    Shown,
    Refused,
    // A fax page with damaged lines: FaxTiff's verdict on the same bytes
    // decides whether it is shown.
    AsFaxTiffDecides,
};

// One row of the shared image table. The format code is stated separately from the file name
// because the code, and not the extension, chooses the decoder.
struct SharedImage
{
    const char* file;
    const char* code;
    Outcome outcome;
    // Size as displayed, after any orientation tag is applied. It stays empty for refused files
    // and is replaced at run time for those where FaxTiff decides.
    QSize size = {};
    // Share of black pixels at monochrome without dithering; text pages
    // read with black and white swapped would leave this range.
    double minInk = 0.0;
    // The defaults 0 to 1 accept any share of ink, for files where the share says nothing useful.
    double maxInk = 1.0;
};

// Source of both the load test and the completeness test. A file added to the shared folder needs
// a row here and a new count in sharedImagesAllListed().
QList<SharedImage> sharedImageTable()
{
    const Outcome shown = Outcome::Shown;
    const Outcome refused = Outcome::Refused;
    const Outcome damaged = Outcome::AsFaxTiffDecides;
    // The ink limits are tight where the page is tiny. For 6 x 4 pixels, 0.2 to 0.25 admits only 5
    // or 6 black pixels out of 24; with the colours swapped there would be 18 or 19, a share of at
    // least 0.75.
    return {
        {"tm_group3_1d.tif", "TIF", shown, {6, 4}, 0.2, 0.25},
        {"tm_group3_1d_fill.tif", "TIF", shown, {6, 4}, 0.2, 0.25},
        {"tm_group3_2d.tif", "TIF", shown, {6, 4}, 0.2, 0.25},
        {"tm_group3_2d_fill.tif", "TIF", shown, {6, 4}, 0.2, 0.25},
        {"tm_group3_2d_lsb2msb.tif", "TIF", shown, {6, 4}, 0.2, 0.25},
        {"tm_group4.tif", "TIF", shown, {6, 4}, 0.2, 0.25},
        {"tm_G32DS.tif", "TIF", shown, {2464, 3248}, 0.00005, 0.3},
        {"tm_packbits-fillorder-2.tif", "TIF", shown, {3508, 2481}, 0.00005, 0.3},
        // Three pages; the display shows the first.
        {"pillow_g4-multi.tiff", "TIF", shown, {3307, 4677}, 0.00005, 0.3},
        {"pillow_g4-fillorder-test.tif", "TIF", shown, {218, 84}, 0.00005, 0.3},
        {"pillow_hopper_g4.tif", "TIF", shown, {128, 128}, 0.2, 0.8},
        {"pillow_pport_g4.tif", "TIF", shown, {2548, 3296}, 0.00005, 0.3},
        // Stored 88 x 590 with the orientation tag; shown upright.
        {"pillow_g4_orientation_6.tif", "TIF", shown, {590, 88}, 0.00005, 0.3},
        {"pillow_compression.tif", "TIF", shown, {10, 10}, 0.05, 0.15},
        // The first page is green all over: dark enough to read as black.
        {"pillow_multipage.tiff", "TIF", shown, {10, 10}, 1.0, 1.0},
        {"libtiff_testfax4.tiff", "TIF", shown, {2453, 3369}, 0.00005, 0.3},
        {"libtiff_miniswhite-1c-1b.tiff", "TIF", shown, {157, 151}, 0.4, 0.6},
        // Only the byte count is wrong; libtiff recomputes it.
        {"tm_CCITT-G4-300dpi-StripByteCounts0.tif", "TIF", shown, {2480, 3507}, 0.001, 0.3},
        // Decodes only with a libtiff newer than Debian 12's.
        {"libtiff_testfax3_bug54_1dnoEOL.tif", "TIF", damaged},
        {"tm_ccitt_tolessrows.tif", "TIF", damaged},
        {"tm_incorrect-compression-rle-as-g3.tif", "TIF", damaged},
        {"pillow_crash-0da013a13571cc8eb457a39fee8db18f8a3c7127.tif", "TIF", damaged},
        {"libtiff_testfax3_bug_513.tiff", "TIF", damaged},
        // A raw G3 stream under the TIFF code.
        {"libtiff_miniswhite-1c-1b.g3", "TIF", refused},
        {"pillow_libtiff_segfault.tif", "TIF", refused},
        {"pillow_oom-225817ca0f8c663be7ab4b9e717b02c661e66834.tif", "TIF", refused},
        {"pillow_seek_too_large.tif", "TIF", refused},
        {"pillow_hopper.jpg", "JPG", shown, {128, 128}, 0.2, 0.8},
        {"pillow_hopper.png", "PNG", shown, {128, 128}, 0.2, 0.8},
        {"pillow_hopper.gif", "GIF", shown, {128, 128}, 0.2, 0.8},
        {"pillow_hopper.bmp", "BMP", shown, {128, 128}, 0.2, 0.8},
        {"pillow_pal1.bmp", "BMP", shown, {127, 64}, 0.01, 0.99},
        // Cut off before its end: Qt's reader shows what arrived, as viewers
        // do with a partly received photo.
        {"pillow_truncated_jpeg.jpg", "JPG", shown, {100, 100}},
        {"pillow_200x32_rgb_tl_rle.tga", "TGA", shown, {200, 32}, 0.05, 0.95},
        {"pillow_200x32_p_bl_raw.tga", "TGA", shown, {200, 32}, 0.05, 0.95},
        {"pillow_cross_scan_line_truncated.tga", "TGA", refused},
        {"pillow_pil184.pcx", "PCX", shown, {447, 144}, 0.001, 0.3},
        {"pillow_p_4_planes.pcx", "PCX", shown, {1, 1}},
        {"pillow_odd_stride.pcx", "PCX", shown, {371, 150}, 0.001, 0.999},
        // Its scan lines are declared shorter than the picture is wide.
        {"pillow_01r_00.pcx", "PCX", refused},
    };
}

// A pair of load settings with a name for failure messages, since the loops over them run inside
// one table row and Qt Test would not tell them apart.
struct Setting
{
    ReadResolution resolution;
    bool dither;
    const char* name;
};

// Both read resolutions, each with and without dithering. Tests that loop over this build a new
// display per entry, so nothing carries over from one setting to the next.
constexpr Setting kSettings[] = {
    {ReadResolution::Monochrome, false, "monochrome"},
    {ReadResolution::Monochrome, true, "monochrome dithered"},
    {ReadResolution::SixteenColour, false, "16 colour"},
    {ReadResolution::SixteenColour, true, "16 colour dithered"},
};

} // namespace

// The macro has to stand at global scope, so it follows the end of the unnamed namespace, and it
// comes before the class whose data functions use both types as columns.
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(PageDecoder::Result)

class TestPageDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every file of the shared set, at every read resolution, with and
    // without dithering.
    void sharedImages_data()
    {
        // QFETCH finds a column by name and type, so these names must match the variables in
        // sharedImages(), and the values streamed into a row must follow the order of the columns.
        // The same holds for the other tables in this class.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("code");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("minInk");
        QTest::addColumn<double>("maxInk");
        for (const SharedImage& image : sharedImageTable())
            QTest::newRow(image.file) << QString::fromLatin1(image.file) << QString::fromLatin1(image.code)
                                      << image.outcome << image.size << image.minInk << image.maxInk;
    }

    void sharedImages()
    {
        QFETCH(QString, file);
        QFETCH(QString, code);
        QFETCH(Outcome, outcome);
        QFETCH(QSize, size);
        QFETCH(double, minInk);
        QFETCH(double, maxInk);
        DORVEX_REQUIRE_SHARED_IMAGES(imagesDir());
        const QByteArray bytes = readFile(imagesDir() + u'/' + file);
        QVERIFY2(!bytes.isEmpty(), qPrintable(file));

        // Starts from the table's verdict; for the damaged fax pages both this and the size are
        // overwritten below.
        bool expectShown = outcome == Outcome::Shown;
        if (outcome == Outcome::AsFaxTiffDecides) {
            // None of these pages is in normal resolution, so the page is
            // shown at the size FaxTiff gives it.
            const QList<FaxTiff::FaxPage> pages = FaxTiff::readPages(bytes, nullptr);
            // No pages means that the display must refuse the file as well. Otherwise the first
            // page sets the expected size, because the display shows the first page of a file.
            expectShown = !pages.isEmpty();
            if (expectShown)
                size = pages.constFirst().image.size();
        }

        for (const Setting& setting : kSettings) {
            PageDisplay display;
            display.setImageReadRes(setting.resolution);
            display.setImageDither(setting.dither);
            // Settings go in before the load, whose bitmap takes its depth from them. The sentinel
            // goes in before it too, so that the comparison after a refusal has something to
            // protect.
            display.setBitmap(sentinel());
            QString error;
            const PageDecoder::Result result = display.loadFromMemory(code, bytes, &error);
            const QByteArray where = file.toUtf8() + " at " + setting.name + ": " + error.toUtf8();
            if (!expectShown) {
                // The table doesn't say which kind of refusal applies, so either passes.
                // UnknownFormat fails here, since all the codes in the table have a decoder.
                QVERIFY2(result == PageDecoder::Result::Unreadable || result == PageDecoder::Result::TooLarge,
                         where.constData());
                QVERIFY2(!error.isEmpty(), where.constData());
                QCOMPARE(display.bitmap(), sentinel());
                continue;
            }
            QVERIFY2(result == PageDecoder::Result::Decoded, where.constData());
            QCOMPARE(display.bitmap().size(), size);
            if (setting.resolution == ReadResolution::Monochrome) {
                QVERIFY2(BitmapDepth::isBlackOnWhite(display.bitmap()), where.constData());
                QCOMPARE(display.bitsPerPixel(), 1);
                // Dithering changes the share of ink, so the range applies to plain thresholding
                // only: flat grey 100 is all ink without dithering and about 0.6 with it. Pages
                // judged by FaxTiff carry no range of their own.
                if (!setting.dither && outcome == Outcome::Shown) {
                    const double ink = inkRatio(display.bitmap());
                    QVERIFY2(ink >= minInk && ink <= maxInk,
                             (where + " ink " + QByteArray::number(ink)).constData());
                }
            } else {
                // The pixels are stored one byte each, yet bitsPerPixel() has to report 4, the
                // depth that sixteen colours need.
                QCOMPARE(display.bitmap().format(), QImage::Format_Indexed8);
                QCOMPARE(display.bitmap().colorTable(), BitmapDepth::sixteenColourPalette());
                QCOMPARE(display.bitsPerPixel(), 4);
            }
        }
    }

    // The table names every file of the shared set, so none goes untested
    // when the set grows.
    void sharedImagesAllListed()
    {
        // The two sets are compared whole, so the test fails both for a file without a row and for
        // a row whose file is gone.
        DORVEX_REQUIRE_SHARED_IMAGES(imagesDir());
        QSet<QString> listed;
        for (const SharedImage& image : sharedImageTable())
            listed.insert(QString::fromLatin1(image.file));
        QSet<QString> present;
        for (const QString& file : QDir(imagesDir()).entryList(QDir::Files)) {
            if (file != u"SOURCES.md"_s)
                present.insert(file);
        }
        // Pins the number of files as well, so that growing or shrinking the folder calls for a
        // deliberate change here along with the table.
        QCOMPARE(present.size(), 40);
        QCOMPARE(listed, present);
    }

    void formatCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PageDecoder::Result>("result");

        // formatCodes() builds this page again for its comparison, so the two sizes have to agree.
        // At 204 x 196 dpi the rows are not doubled, which lets the TIFF come back at 40 x 12 like
        // the others. The PNG is made from 32-bit colour and must be reduced to one bit on
        // loading.
        const QImage page = patternPage(40, 12);
        const QByteArray tiff = g4Page(page, 204, 196);
        const QByteArray png = encoded(page.convertToFormat(QImage::Format_RGB32), "PNG");
        const QByteArray pcx = PcxCodec::writeMono(page);
        const auto decoded = PageDecoder::Result::Decoded;
        const auto unknown = PageDecoder::Result::UnknownFormat;
        const auto unreadable = PageDecoder::Result::Unreadable;

        QTest::newRow("TIF") << u"TIF"_s << tiff << decoded;
        QTest::newRow("tif lower case") << u"tif"_s << tiff << decoded;
        QTest::newRow("Tif mixed case") << u"Tif"_s << tiff << decoded;
        QTest::newRow("png lower case") << u"png"_s << png << decoded;
        QTest::newRow("pCx mixed case") << u"pCx"_s << pcx << decoded;
        // The rows with unknown codes carry a valid TIFF, so nothing but the code can be the cause
        // of the result.
        QTest::newRow("PCD has no decoder") << u"PCD"_s << tiff << unknown;
        QTest::newRow("EPS has no decoder") << u"EPS"_s << tiff << unknown;
        QTest::newRow("dxf has no decoder") << u"dxf"_s << tiff << unknown;
        QTest::newRow("unknown code") << u"XYZ"_s << tiff << unknown;
        QTest::newRow("empty code") << QString() << tiff << unknown;
        QTest::newRow("two letters") << u"TI"_s << tiff << unknown;
        QTest::newRow("code with a space") << u"TIF "_s << tiff << unknown;
        // The code chooses the decoder; content sniffing would show these.
        QTest::newRow("PNG data under JPG") << u"JPG"_s << png << unreadable;
        QTest::newRow("TIFF data under PCX") << u"PCX"_s << tiff << unreadable;
        QTest::newRow("PCX data under TGA") << u"TGA"_s << pcx << unreadable;
        QTest::newRow("no data") << u"TIF"_s << QByteArray() << unreadable;
    }

    void formatCodes()
    {
        QFETCH(QString, code);
        QFETCH(QByteArray, bytes);
        QFETCH(PageDecoder::Result, result);
        PageDisplay display;
        display.setBitmap(sentinel());
        // Starts non-empty so that the unknown-format case can show that the load clears an old
        // message and doesn't merely leave the string alone.
        QString error = u"stale"_s;
        QCOMPARE(display.loadFromMemory(code, bytes, &error), result);
        switch (result) {
        case PageDecoder::Result::Decoded:
            // QImage equality includes the format, so each decoder's output has to end up as a
            // one-bit page and not just look the same. A new display reads at monochrome, which is
            // what makes this hold.
            QCOMPARE(display.bitmap(), patternPage(40, 12));
            break;
        case PageDecoder::Result::UnknownFormat:
            // Unknown codes pass silently: the viewer shows no message.
            QVERIFY(error.isEmpty());
            QCOMPARE(display.bitmap(), sentinel());
            break;
        case PageDecoder::Result::Unreadable:
        case PageDecoder::Result::TooLarge:
            QVERIFY(!error.isEmpty());
            QCOMPARE(display.bitmap(), sentinel());
            break;
        }
    }

    // The page budget: a page is shown when it fits at the size it is shown,
    // rows doubled; one over it is refused from its header, before its
    // pixels are decoded, with its size in the message, and the refusal
    // takes no memory worth the name (the 2.7 kB bomb below once took
    // gigabytes on its way to the screen).
    void pageBudget_data()
    {
        // The column "shown" holds the size after row doubling, and that size is what is weighed
        // and reported. The boundary lies at 5000 x 5000 = 25000000 pixels: that is accepted,
        // while 5000 x 5001 and 5000 x 5002 are refused.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("blank 20000 x 20000 G4 at 204 x 98 dpi: rows doubled")
            << u"TIF"_s << blankG4(20000, 20000, 204, 98) << QSize(20000, 40000) << false;
        QTest::newRow("blank 20000 x 20000 G4 at 204 x 196 dpi")
            << u"TIF"_s << blankG4(20000, 20000, 204, 196) << QSize(20000, 20000) << false;
        QTest::newRow("5000 x 5000 fine: at the budget")
            << u"TIF"_s << blankG4(5000, 5000, 204, 196) << QSize(5000, 5000) << true;
        QTest::newRow("5000 x 2500 normal: doubled to the budget")
            << u"TIF"_s << blankG4(5000, 2500, 204, 98) << QSize(5000, 5000) << true;
        QTest::newRow("5000 x 2501 normal: doubled past it")
            << u"TIF"_s << blankG4(5000, 2501, 204, 98) << QSize(5000, 5002) << false;
        QTest::newRow("Letter at 400 dpi")
            << u"TIF"_s << blankG4(3400, 4400, 400, 400) << QSize(3400, 4400) << true;
        QTest::newRow("A4 fine fax") << u"TIF"_s << blankG4(1728, 2292, 204, 196) << QSize(1728, 2292)
                                     << true;
        QTest::newRow("TGA claiming 20000 x 20000 in runs")
            << u"TGA"_s << runLengthTga(20000, 20000) << QSize(20000, 20000) << false;
        QTest::newRow("TGA 5000 x 5001 in runs")
            << u"TGA"_s << runLengthTga(5000, 5001) << QSize(5000, 5001) << false;
        QTest::newRow("TGA 2000 x 2000 in runs")
            << u"TGA"_s << runLengthTga(2000, 2000) << QSize(2000, 2000) << true;
        QTest::newRow("PCX 20000 x 20000 with its scan data")
            << u"PCX"_s << runLengthPcx(20000, 20000) << QSize(20000, 20000) << false;
        QTest::newRow("PCX 2000 x 2000") << u"PCX"_s << runLengthPcx(2000, 2000) << QSize(2000, 2000) << true;
        QTest::newRow("PNG 6000 x 5000")
            << u"PNG"_s << encoded(MonoBits::blank(6000, 5000), "PNG") << QSize(6000, 5000) << false;
        QTest::newRow("PNG 5000 x 5000")
            << u"PNG"_s << encoded(MonoBits::blank(5000, 5000), "PNG") << QSize(5000, 5000) << true;
    }

    void pageBudget()
    {
        QFETCH(QString, code);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, shown);
        QFETCH(bool, accepted);
        QVERIFY(!bytes.isEmpty());
        // Guards the test data itself: a blank Group 4 row costs one bit, so 20000 rows need about
        // 2500 bytes. The file must stay tiny for the case to be a small input that claims a huge
        // page.
        if (code == u"TIF"_s)
            QVERIFY2(bytes.size() < 8192, qPrintable(QString::number(bytes.size())));

        PageDisplay display;
        display.setBitmap(sentinel());
        QString error;
        QSize size;
        const PageDecoder::Result result = display.loadFromMemory(code, bytes, &error, &size);
        // The size is reported for accepted and refused pages alike, so it is checked before the
        // two cases part.
        QCOMPARE(size, shown);
        if (accepted) {
            QVERIFY2(result == PageDecoder::Result::Decoded, qPrintable(error));
            QCOMPARE(display.bitmap().size(), shown);
            return;
        }
        QCOMPARE(result, PageDecoder::Result::TooLarge);
        QCOMPARE(error, u"too large to show: %1 \u00d7 %2 pixels"_s.arg(shown.width()).arg(shown.height()));
        // The same refusal worded for one page of a document, checked here with page number 1
        // because the size is at hand.
        QCOMPARE(
            PageBudget::pageTooLargeText(1, shown),
            u"page 1 is too large to show: %1 \u00d7 %2 pixels"_s.arg(shown.width()).arg(shown.height()));
        QCOMPARE(display.bitmap(), sentinel());

        // Refused from the header: no page-sized allocation on the way.
        const PeakMemory::Run run = PeakMemory::inChild([&] {
            PageDisplay again;
            return again.loadFromMemory(code, bytes) == PageDecoder::Result::TooLarge;
        });
        QVERIFY(run.finished);
        // At just one bit per pixel a 20000 x 20000 page needs 50000000 bytes, so growth below 32
        // MB shows that no buffer for the whole page was made.
        QVERIFY2(run.grewMb < 32, qPrintable(u"%1 MB"_s.arg(run.grewMb)));
    }

    // Each reader keeps the budget itself, whoever calls it.
    void readersKeepTheBudget_data()
    {
        // Both streams hold scan data for the full 400000000 pixels, so a reader can't refuse them
        // for being cut short; the size has to be the reason.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("TGA") << u"TGA"_s << runLengthTga(20000, 20000);
        QTest::newRow("PCX") << u"PCX"_s << runLengthPcx(20000, 20000);
    }

    void readersKeepTheBudget()
    {
        QFETCH(QString, code);
        QFETCH(QByteArray, bytes);
        QString error;
        // Calls the readers directly, with no PageDisplay in front that could do the check for
        // them. A refusal is a null image plus the message.
        const QImage image =
            code == u"TGA"_s ? TgaReader::read(bytes, &error) : PcxCodec::read(bytes, &error);
        QVERIFY(image.isNull());
        QCOMPARE(error, PageBudget::tooLargeText(20000, 20000));
        const PeakMemory::Run run = PeakMemory::inChild([&] {
            QString why;
            return (code == u"TGA"_s ? TgaReader::read(bytes, &why) : PcxCodec::read(bytes, &why)).isNull();
        });
        QVERIFY(run.finished);
        QVERIFY2(run.grewMb < 32, qPrintable(u"%1 MB"_s.arg(run.grewMb)));
    }

    // Doubling rows and turning by an angle that is not a quarter are held
    // to the budget too: the page stays as it was.
    void transformsKeepTheBudget()
    {
        // 2501 rows double to 5002, which is over 25000000 pixels at this width, and the answer is
        // a null image. 2500 rows double to exactly the budget and pass.
        QVERIFY(PageDecoder::doubleRows(MonoBits::blank(5000, 2501)).isNull());
        QCOMPARE(PageDecoder::doubleRows(MonoBits::blank(5000, 2500)).size(), QSize(5000, 5000));

        PageDisplay display;
        const QImage square = MonoBits::blank(5000, 5000);
        display.setBitmap(square);
        QVERIFY(!display.rotate(45)); // 7071 x 7071
        QCOMPARE(display.bitmap(), square);
        // A quarter turn keeps the number of pixels, so a page right at the budget can still be
        // turned.
        QVERIFY(display.rotate(90));
        QCOMPARE(display.bitmap().size(), QSize(5000, 5000));
        // Both sides become (5000 + 5000) / 1.41421 = 7071.07, rounded up to 7072 so that the
        // corners fit. That is about 50 million pixels, twice the budget, and the reason for the
        // refusal above.
        QCOMPARE(PageDisplay::turnedSize(QSize(5000, 5000), 45), QSize(7072, 7072));

        // A turn within the budget takes memory of the result's depth, not
        // the page at 32 bits.
        display.setBitmap(MonoBits::blank(3000, 3000));
        // Turned by 30 degrees the sides grow to about 3000 * 1.366 = 4098. That is some 16.8
        // million pixels: 2 MB at one bit each, but 67 MB at 32 bits. The limit of 16 MB lies
        // between the two.
        const PeakMemory::Run run = PeakMemory::inChild([&] { return display.rotate(30); });
        QVERIFY(run.finished);
        QVERIFY2(run.grewMb < 16, qPrintable(u"%1 MB"_s.arg(run.grewMb)));
    }

    void normalResolutionRowsDoubled_data()
    {
        // The ratio of vertical to horizontal resolution decides. Doubling is expected near one
        // half (98 / 204 = 0.48, 100 / 200 = 0.5) but not at two thirds, one third, about one or
        // about two.
        QTest::addColumn<double>("xDpi");
        QTest::addColumn<double>("yDpi");
        QTest::addColumn<bool>("doubled");
        QTest::newRow("fax normal 204 x 98") << 204.0 << 98.0 << true;
        QTest::newRow("fax normal 200 x 100") << 200.0 << 100.0 << true;
        // The metric fax figures in dots per inch: 8 * 25.4 = 203.2 and 3.85 * 25.4 = 97.79.
        QTest::newRow("fax normal 8 x 3.85 per mm") << 203.2 << 97.79 << true;
        QTest::newRow("fax fine 204 x 196") << 204.0 << 196.0 << false;
        QTest::newRow("square 300") << 300.0 << 300.0 << false;
        QTest::newRow("two thirds 204 x 136") << 204.0 << 136.0 << false;
        QTest::newRow("a third 204 x 68") << 204.0 << 68.0 << false;
        // A landscape scan with the tall side across is not a fax mode.
        QTest::newRow("98 x 204") << 98.0 << 204.0 << false;
    }

    void normalResolutionRowsDoubled()
    {
        QFETCH(double, xDpi);
        QFETCH(double, yDpi);
        QFETCH(bool, doubled);
        // 45 pixels fill five bytes and five bits of a sixth, so the test also covers rows that
        // end inside a byte.
        const QImage page = patternPage(45, 13);
        const QByteArray bytes = g4Page(page, xDpi, yDpi);
        QVERIFY(!bytes.isEmpty());

        for (const Setting& setting : kSettings) {
            PageDisplay display;
            display.setImageReadRes(setting.resolution);
            display.setImageDither(setting.dither);
            QCOMPARE(display.loadFromMemory(u"TIF", bytes), PageDecoder::Result::Decoded);
            const QImage& shown = display.bitmap();
            QCOMPARE(shown.width(), page.width());
            QCOMPARE(shown.height(), doubled ? 2 * page.height() : page.height());
            for (int y = 0; y < shown.height(); ++y) {
                // Doubled rows come in pairs: shown rows 4 and 5 must both equal row 2 of the
                // page.
                const int from = doubled ? y / 2 : y;
                for (int x = 0; x < shown.width(); ++x) {
                    // Comparing ink and not raw colours lets one check serve the one-bit and the
                    // 16 colour bitmaps. It also requires pure black and white to pass through
                    // dithering unchanged.
                    if (isInk(shown, x, y) != isInk(page, x, from))
                        QFAIL(qPrintable(
                            u"pixel %1, %2 at %3"_s.arg(x).arg(y).arg(QLatin1StringView(setting.name))));
                }
            }
        }
    }

    void rotation_data()
    {
        QTest::addColumn<QImage>("page");
        QTest::addColumn<QList<int>>("turns");
        QTest::addColumn<int>("netQuarters");

        // The sides differ, so a missing swap of width and height shows up. 37 isn't a multiple of
        // 8 either, so a turn has to cope with padding bits at the row ends.
        const QImage mono = patternPage(37, 11);
        const QImage sixteen = BitmapDepth::toSixteenColours(mono, false);
        QImage colour(9, 4, QImage::Format_RGB32);
        for (int y = 0; y < colour.height(); ++y) {
            for (int x = 0; x < colour.width(); ++x)
                colour.setPixel(x, y, qRgb(20 * x, 60 * y, 7));
        }
        const struct
        {
            const char* name;
            QImage page;
        } pages[] = {{"mono", mono}, {"16 colour", sixteen}, {"colour", colour}};
        for (const auto& [name, page] : pages) {
            // C++17 lambdas can't capture structured bindings directly, hence the captures that
            // give name and page their own names again. Each call adds one row, so all three
            // depths go through the same list of turns.
            const auto row = [&, name = name, page = page](const char* what, QList<int> turns, int net) {
                QTest::addRow("%s: %s", name, what) << page << turns << net;
            };
            row("90 swaps width and height", {90}, 1);
            row("180", {180}, 2);
            row("recorded 270", {270}, 3);
            // The expected net turn is the sum of the angles in quarters, modulo four: 270 + 180 =
            // 450, which is 5 quarters and leaves 1.
            row("270 then 180 is a net 90", {270, 180}, 1);
            row("four times 90 is none", {90, 90, 90, 90}, 0);
            row("0 leaves it", {0}, 0);
            row("450 is 90", {450}, 1);
            row("-90 is 270", {-90}, 3);
            row("360 is none", {360}, 0);
        }
    }

    void rotation()
    {
        QFETCH(QImage, page);
        QFETCH(QList<int>, turns);
        QFETCH(int, netQuarters);
        PageDisplay display;
        display.setBitmap(page);
        for (int degrees : turns)
            display.rotate(degrees);
        const QImage& turned = display.bitmap();
        QCOMPARE(turned.format(), page.format());
        QCOMPARE(display.bitsPerPixel(), BitmapDepth::bitsPerPixel(page));
        // An odd number of quarters swaps the sides. With the size settled, the loop below reaches
        // each pixel of the result exactly once, because the mapping is one to one.
        QCOMPARE(turned.size(), netQuarters % 2 ? page.size().transposed() : page.size());
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                const QPoint to = turnedClockwise({x, y}, page.size(), netQuarters);
                if (turned.pixel(to) != page.pixel(x, y))
                    QFAIL(qPrintable(u"pixel %1, %2 went wrong"_s.arg(x).arg(y)));
            }
        }
    }

    // The direction, which the quarter-turn arithmetic above takes for granted.
    void rotationIsClockwise()
    {
        QImage page(4, 2, QImage::Format_Mono);
        page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        page.fill(0);
        // One black pixel in the top left corner. A clockwise turn brings it to the top right, (1,
        // 0) in the 2 x 4 result; an anticlockwise one would put it at (0, 3). It stays one pixel
        // of eight.
        page.setPixel(0, 0, 1);
        PageDisplay display;
        display.setBitmap(page);
        display.rotate(90);
        QCOMPARE(display.bitmap().size(), QSize(2, 4));
        QVERIFY(isInk(display.bitmap(), 1, 0));
        QCOMPARE(inkRatio(display.bitmap()), 1.0 / 8);
    }

    // A recorded value need not be a quarter turn.
    void rotationByOtherAngles_data()
    {
        QTest::addColumn<ReadResolution>("resolution");
        QTest::newRow("monochrome") << ReadResolution::Monochrome;
        QTest::newRow("16 colour") << ReadResolution::SixteenColour;
    }

    void rotationByOtherAngles()
    {
        QFETCH(ReadResolution, resolution);
        QImage page(100, 40, QImage::Format_RGB32);
        page.fill(Qt::black);
        PageDisplay display;
        // Converted first so that the turn starts from a bitmap of the tested depth; the turned
        // bitmap must then report that same depth.
        display.setBitmap(BitmapDepth::convert(page, resolution, false));
        display.rotate(45);
        const QImage& turned = display.bitmap();
        QCOMPARE(display.bitsPerPixel(), resolution == ReadResolution::Monochrome ? 1 : 4);
        // The bounding box of a 100 x 40 box turned by 45 degrees.
        const int side = int(std::lround((100 + 40) / std::sqrt(2.0)));
        // 140 / 1.41421 = 98.99, so the expected side is 99. Two pixels of slack allow for the way
        // the turned corners are rounded.
        QVERIFY2(qAbs(turned.width() - side) <= 2 && qAbs(turned.height() - side) <= 2,
                 qPrintable(u"%1 x %2"_s.arg(turned.width()).arg(turned.height())));
        // Opened corners are paper, the middle is still the black page.
        QCOMPARE(turned.pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(turned.pixel(turned.width() - 1, turned.height() - 1), qRgb(255, 255, 255));
        QCOMPARE(turned.pixel(turned.width() / 2, turned.height() / 2), qRgb(0, 0, 0));
    }

    void zoomLimits_data()
    {
        // Factors are applied in order with one expected answer each, so the two lists must be
        // equally long. The last column is the zoom afterwards; a refused factor leaves it where
        // it was. Both limits are exclusive: the zoom stays above 0.075 and below 50.
        QTest::addColumn<QList<double>>("factors");
        QTest::addColumn<QList<bool>>("accepted");
        QTest::addColumn<double>("zoom");

        QTest::newRow("49.99 taken") << QList<double>{49.99} << QList<bool>{true} << 49.99;
        QTest::newRow("50 refused") << QList<double>{50.0} << QList<bool>{false} << 1.0;
        QTest::newRow("50.01 refused") << QList<double>{50.01} << QList<bool>{false} << 1.0;
        // The limit applies to the product and not to the factor: 1.03 is harmless from 1, but
        // from 49 it would give 50.47.
        QTest::newRow("7 then 7 is 49, then 1.03 refused")
            << QList<double>{7, 7, 1.03} << QList<bool>{true, true, false} << 49.0;
        QTest::newRow("10 then 5 reaches 50, refused")
            << QList<double>{10, 5} << QList<bool>{true, false} << 10.0;
        QTest::newRow("0.0751 taken") << QList<double>{0.0751} << QList<bool>{true} << 0.0751;
        QTest::newRow("0.075 refused") << QList<double>{0.075} << QList<bool>{false} << 1.0;
        QTest::newRow("0.0749 refused") << QList<double>{0.0749} << QList<bool>{false} << 1.0;
        // Halving is exact in binary floating point, so the product is the very same double as
        // 0.075 and the row tests the limit itself, not a value near it.
        QTest::newRow("0.5 then 0.15 reaches 0.075, refused")
            << QList<double>{0.5, 0.15} << QList<bool>{true, false} << 0.5;
        // Zoom In (1.2) from 1: the 21st step gives 46.0, the 22nd would give 55.2.
        QList<double> in(22, 1.2);
        QList<bool> inTaken(22, true);
        inTaken.last() = false;
        QTest::newRow("zoom in 22 times") << in << inTaken << std::pow(1.2, 21);
        // Zoom Out (0.8) from 1: the 11th step gives 0.0859, the 12th would give 0.0687.
        QList<double> out(12, 0.8);
        QList<bool> outTaken(12, true);
        outTaken.last() = false;
        QTest::newRow("zoom out 12 times") << out << outTaken << std::pow(0.8, 11);
        QTest::newRow("0 refused") << QList<double>{0.0} << QList<bool>{false} << 1.0;
        QTest::newRow("negative refused") << QList<double>{-2.0} << QList<bool>{false} << 1.0;
        // Ordered comparisons with NaN are false, so a check that refuses values below or above
        // the limits would let it pass. Only a check that demands a value between them turns it
        // away.
        QTest::newRow("not a number refused") << QList<double>{std::nan("")} << QList<bool>{false} << 1.0;
        QTest::newRow("infinity refused")
            << QList<double>{std::numeric_limits<double>::infinity()} << QList<bool>{false} << 1.0;
    }

    void zoomLimits()
    {
        QFETCH(QList<double>, factors);
        QFETCH(QList<bool>, accepted);
        QFETCH(double, zoom);
        PageDisplay display;
        display.setBitmap(patternPage(300, 200));
        for (qsizetype i = 0; i < factors.size(); ++i)
            QCOMPARE(display.zoomBy(factors.at(i)), accepted.at(i));
        // The expected powers come from std::pow and the zoom from repeated multiplication, so the
        // last digits may differ; hence the small tolerance.
        QVERIFY2(qAbs(display.zoom() - zoom) < 1e-9, qPrintable(QString::number(display.zoom(), 'g', 12)));
    }

    void scrollStaysInsidePicture_data()
    {
        QTest::addColumn<QSize>("viewport");
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QPoint>("scroll");
        // The picture is 1000 x 600 throughout; the viewport 200 x 100.
        const QSize viewport(200, 100);
        // The farthest scroll position is the zoomed picture size less the viewport: 1000 - 200 =
        // 800 and 600 - 100 = 500.
        QTest::newRow("set beyond the corner")
            << viewport << QPoint(5000, 5000) << u"none"_s << QPoint(800, 500);
        QTest::newRow("set before the corner") << viewport << QPoint(-5, -9) << u"none"_s << QPoint(0, 0);
        // The view's centre (900, 550) moves to (450, 275) at half size, which asks for a scroll
        // of (350, 225). The picture is now 500 x 300, so that is cut to (300, 200).
        QTest::newRow("zoom out at the far corner")
            << viewport << QPoint(800, 500) << u"zoom 0.5"_s << QPoint(300, 200);
        QTest::newRow("zoom out until it fits")
            << viewport << QPoint(800, 500) << u"zoom 0.1"_s << QPoint(0, 0);
        // The centre (100, 50) of the view stays on the same picture point.
        QTest::newRow("zoom in keeps the centre")
            << viewport << QPoint(0, 0) << u"zoom 2"_s << QPoint(100, 50);
        // The turned picture is 600 x 1000, so x may reach only 400 while y = 500 is still inside
        // the new limit of 900 and stays.
        QTest::newRow("turn makes it narrower")
            << viewport << QPoint(800, 500) << u"rotate 90"_s << QPoint(400, 500);
        QTest::newRow("smaller bitmap") << viewport << QPoint(800, 500) << u"small bitmap"_s << QPoint(0, 0);
        QTest::newRow("viewport grows")
            << viewport << QPoint(800, 500) << u"viewport 900x550"_s << QPoint(100, 50);
        QTest::newRow("scroll home") << viewport << QPoint(800, 500) << u"home"_s << QPoint(0, 0);
        QTest::newRow("normal view") << viewport << QPoint(800, 500) << u"normal"_s << QPoint(0, 0);
        // An invalid QSize is -1 x -1 but has to count as zero: x stops at 1000, the full width,
        // and not at 1001.
        QTest::newRow("no viewport yet") << QSize() << QPoint(5000, 50) << u"none"_s << QPoint(1000, 50);
    }

    void scrollStaysInsidePicture()
    {
        QFETCH(QSize, viewport);
        QFETCH(QPoint, start);
        QFETCH(QString, action);
        QFETCH(QPoint, scroll);
        PageDisplay display;
        display.setBitmap(patternPage(1000, 600));
        // Bitmap and viewport come before the scroll position because its limits are worked out
        // from both.
        display.setViewportSize(viewport);
        display.setScrollPosition(start);
        // The number after "zoom " starts at character 5. An action that matches no branch, such
        // as "none", leaves the display as it was set up.
        if (action.startsWith(u"zoom "_s))
            QVERIFY(display.zoomBy(action.mid(5).toDouble()));
        else if (action == u"rotate 90"_s)
            display.rotate(90);
        else if (action == u"small bitmap"_s)
            display.setBitmap(patternPage(150, 80));
        else if (action == u"viewport 900x550"_s)
            display.setViewportSize(QSize(900, 550));
        else if (action == u"home"_s)
            display.scrollHome();
        else if (action == u"normal"_s)
            display.normalView();
        QCOMPARE(display.scrollPosition(), scroll);
    }

    // Zooming again from a zoom other than 1 keeps the same picture point
    // at the centre: (400, 250) here, at every step.
    void zoomAgainKeepsTheCentre_data()
    {
        // From picture point (400, 250) the scroll is the point times the zoom less half the
        // viewport. After 2.0 and 1.5 the zoom is 3, giving 1200 - 100 = 1100 and 750 - 50 = 700.
        QTest::addColumn<QList<double>>("factors");
        QTest::addColumn<QPoint>("scroll");
        QTest::newRow("in, then in again") << QList<double>{2.0, 1.5} << QPoint(1100, 700);
        QTest::newRow("in, then out") << QList<double>{2.0, 0.8} << QPoint(540, 350);
        QTest::newRow("in three times") << QList<double>{1.2, 1.2, 1.2} << QPoint(591, 382);
    }
    void zoomAgainKeepsTheCentre()
    {
        QFETCH(QList<double>, factors);
        QFETCH(QPoint, scroll);
        PageDisplay display;
        display.setBitmap(patternPage(1000, 600));
        display.setViewportSize(QSize(200, 100));
        display.setScrollPosition(QPoint(300, 200));
        for (double f : factors)
            QVERIFY(display.zoomBy(f));
        QCOMPARE(display.scrollPosition(), scroll);
        // The centre of the view, in picture pixels, is where it was.
        const QPointF centre = (QPointF(display.scrollPosition()) + QPointF(100, 50)) / display.zoom();
        // Scroll positions are whole pixels, so the centre may drift by a fraction. At zoom 1.728
        // the scroll is 591 and the centre (591 + 100) / 1.728 = 399.88.
        QVERIFY2(qAbs(centre.x() - 400) < 1 && qAbs(centre.y() - 250) < 1,
                 qPrintable(u"%1,%2"_s.arg(centre.x()).arg(centre.y())));
    }

    void normalViewResetsZoom()
    {
        PageDisplay display;
        display.setBitmap(patternPage(1000, 600));
        display.setViewportSize(QSize(100, 100));
        // At zoom 3 the picture is 3000 x 1800, so the scroll position set next lies well inside.
        // Both values are thus away from their defaults before normalView() has to restore them.
        QVERIFY(display.zoomBy(3.0));
        display.setScrollPosition(QPoint(700, 800));
        display.normalView();
        QCOMPARE(display.zoom(), 1.0);
        QCOMPARE(display.scrollPosition(), QPoint(0, 0));
    }

    // What the image operations dialog starts from in a new viewer window.
    void initialSettings()
    {
        // Declared const, so the getters have to be callable on a display that can't be changed.
        const PageDisplay display;
        QCOMPARE(display.B_W_CopyFlags(), PageDisplay::kCopyAntiAlias);
        QCOMPARE(display.ReduceDither(), 0);
        QCOMPARE(display.ImageReadRes(), ReadResolution::Monochrome);
        QVERIFY(!display.ImageDither());
        QCOMPARE(display.zoom(), 1.0);
        QVERIFY(display.bitmap().isNull());
    }

    void keptSettings_data()
    {
        QTest::addColumn<int>("copyFlags");
        QTest::addColumn<int>("keptFlags");
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("keptMethod");
        QTest::newRow("none") << 0 << 0 << 0 << 0;
        QTest::newRow("delete") << 1 << 1 << 1 << 1;
        QTest::newRow("and, or") << 6 << 6 << 2 << 2;
        QTest::newRow("all four") << 15 << 15 << 3 << 3;
        // The plus binds tighter than the stream operator, so the row's first value is 20. The
        // four low bits are kept and 16 is dropped, which leaves 4.
        QTest::newRow("bits above 3 dropped") << 16 + 4 << 4 << 3 << 3;
        // Methods run from 0 to 3. One outside that range isn't clamped; the earlier value stays,
        // which in a new display is 0.
        QTest::newRow("method 4 ignored") << 8 << 8 << 4 << 0;
        QTest::newRow("method -1 ignored") << 8 << 8 << -1 << 0;
    }

    void keptSettings()
    {
        QFETCH(int, copyFlags);
        QFETCH(int, keptFlags);
        QFETCH(int, method);
        QFETCH(int, keptMethod);
        PageDisplay display;
        display.setB_W_CopyFlags(copyFlags);
        display.setReduceDither(method);
        QCOMPARE(display.B_W_CopyFlags(), keptFlags);
        QCOMPARE(display.ReduceDither(), keptMethod);

        // No load depends on them.
        QImage grey(50, 20, QImage::Format_RGB32);
        grey.fill(qRgb(100, 100, 100));
        const QByteArray png = encoded(grey, "PNG");
        // The plain display never gets the copy flags or the reduction method. Equal bitmaps with
        // and without dithering therefore show that neither setting reaches the load.
        for (bool dither : {false, true}) {
            PageDisplay plain;
            plain.setImageDither(dither);
            display.setImageDither(dither);
            QCOMPARE(plain.loadFromMemory(u"PNG", png), PageDecoder::Result::Decoded);
            QCOMPARE(display.loadFromMemory(u"PNG", png), PageDecoder::Result::Decoded);
            QCOMPARE(display.bitmap(), plain.bitmap());
        }
    }

    void monochromeDithering_data()
    {
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<bool>("dither");
        QTest::addColumn<double>("minInk");
        QTest::addColumn<double>("maxInk");
        // Luminance 100 is below the middle: plainly black, dithered about 60% ink.
        QTest::newRow("grey 100, threshold") << qRgb(100, 100, 100) << false << 1.0 << 1.0;
        QTest::newRow("grey 100, dithered") << qRgb(100, 100, 100) << true << 0.55 << 0.66;
        QTest::newRow("grey 200, threshold") << qRgb(200, 200, 200) << false << 0.0 << 0.0;
        // The share of ink is the distance from white: 1 - 200 / 255 = 0.216.
        QTest::newRow("grey 200, dithered") << qRgb(200, 200, 200) << true << 0.17 << 0.26;
        QTest::newRow("transparent is paper") << qRgba(0, 0, 0, 0) << true << 0.0 << 0.0;
        // Laid over white paper, black at alpha 128 becomes grey 127, and dithering that gives 1 -
        // 127 / 255 = 0.502 ink.
        QTest::newRow("half transparent black") << qRgba(0, 0, 0, 128) << true << 0.45 << 0.55;
    }

    void monochromeDithering()
    {
        QFETCH(QRgb, colour);
        QFETCH(bool, dither);
        QFETCH(double, minInk);
        QFETCH(double, maxInk);
        // A format with alpha, so that transparency survives into the PNG and the load has to deal
        // with it.
        QImage flat(64, 64, QImage::Format_ARGB32);
        flat.fill(QColor::fromRgba(colour));
        PageDisplay display;
        display.setImageDither(dither);
        QCOMPARE(display.loadFromMemory(u"PNG", encoded(flat, "PNG")), PageDecoder::Result::Decoded);
        const double ink = inkRatio(display.bitmap());
        QVERIFY2(ink >= minInk && ink <= maxInk, qPrintable(QString::number(ink)));
    }

    void sixteenColourDithering_data()
    {
        // Zero can mark a mix because it is fully transparent black, while qRgb() sets alpha to
        // 255; even palette black differs from it.
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<bool>("dither");
        // The one colour every pixel takes, or 0 for a dithered mix.
        QTest::addColumn<QRgb>("single");
        // Grey 96 lies between palette black and grey 128.
        QTest::newRow("grey 96, nearest") << qRgb(96, 96, 96) << false << qRgb(128, 128, 128);
        QTest::newRow("grey 96, dithered") << qRgb(96, 96, 96) << true << QRgb(0);
        QTest::newRow("near red, nearest") << qRgb(230, 20, 20) << false << qRgb(255, 0, 0);
        QTest::newRow("orange, dithered") << qRgb(255, 140, 0) << true << QRgb(0);
        // A colour that is already in the palette leaves no error to spread, so dithering must not
        // bring in a second colour.
        QTest::newRow("palette red, dithered") << qRgb(255, 0, 0) << true << qRgb(255, 0, 0);
        QTest::newRow("palette teal, dithered") << qRgb(0, 128, 128) << true << qRgb(0, 128, 128);
    }

    void sixteenColourDithering()
    {
        QFETCH(QRgb, colour);
        QFETCH(bool, dither);
        QFETCH(QRgb, single);
        QImage flat(64, 64, QImage::Format_RGB32);
        flat.fill(colour);
        PageDisplay display;
        display.setImageReadRes(ReadResolution::SixteenColour);
        display.setImageDither(dither);
        QCOMPARE(display.loadFromMemory(u"PNG", encoded(flat, "PNG")), PageDecoder::Result::Decoded);
        const QImage& shown = display.bitmap();
        QSet<QRgb> used;
        double red = 0;
        double green = 0;
        double blue = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb pixel = shown.pixel(x, y);
                used.insert(pixel);
                red += qRed(pixel);
                green += qGreen(pixel);
                blue += qBlue(pixel);
            }
        }
        if (single) {
            QCOMPARE(used, QSet<QRgb>{single});
            return;
        }
        QVERIFY(used.size() >= 2);
        // Dithering keeps the colour on average.
        const double count = 64.0 * 64.0;
        // The mean of each channel may be off by less than 8 levels. Grey 96, for example, comes
        // out right as three pixels of grey 128 to one of black.
        QVERIFY2(qAbs(red / count - qRed(colour)) < 8 && qAbs(green / count - qGreen(colour)) < 8 &&
                     qAbs(blue / count - qBlue(colour)) < 8,
                 qPrintable(u"%1 %2 %3"_s.arg(red / count).arg(green / count).arg(blue / count)));
    }

    void saveAsPcx_data()
    {
        QTest::addColumn<QImage>("bitmap");
        QTest::addColumn<QString>("fileName");
        // 70 pixels end six bits into the ninth byte, so with all ink any padding that leaks into
        // the picture would show against it.
        QImage allBlack(70, 3, QImage::Format_Mono);
        allBlack.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        allBlack.fill(1);
        // Bytes whose two top bits are set must be written as runs of one.
        QImage markerBytes(64, 4, QImage::Format_Mono);
        markerBytes.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        // With ink stored as 0 instead of 1, the byte 0x01 turns into 0xfe and 0x3f into 0xc0,
        // both with the two top bits set. 64 pixels are exactly 8 bytes, so memset touches no
        // padding.
        for (int y = 0; y < markerBytes.height(); ++y)
            std::memset(markerBytes.scanLine(y), y % 2 ? 0x3f : 0x01, size_t(markerBytes.bytesPerLine()));
        // The extension plays no part: a name ending in .tif still has to produce PCX data, as the
        // checks on the written bytes demand.
        QTest::newRow("a .tif name") << patternPage(37, 11) << u"page.tif"_s;
        QTest::newRow("a .pcx name") << patternPage(37, 11) << u"page.pcx"_s;
        QTest::newRow("no extension") << patternPage(37, 11) << u"page"_s;
        // A row of 1728 pixels is 216 bytes, far more than the 63 that one PCX run can count, so
        // long white stretches must be split.
        QTest::newRow("fax width, long runs") << patternPage(1728, 20) << u"page.tif"_s;
        QTest::newRow("width a multiple of 16") << patternPage(32, 5) << u"page.tif"_s;
        QTest::newRow("one pixel") << patternPage(1, 1) << u"page.tif"_s;
        QTest::newRow("all black") << allBlack << u"page.tif"_s;
        QTest::newRow("bytes like run markers") << markerBytes << u"page.tif"_s;
        QTest::newRow("16 colour bitmap")
            << BitmapDepth::toSixteenColours(patternPage(37, 11), false) << u"page.tif"_s;
    }

    void saveAsPcx()
    {
        QFETCH(QImage, bitmap);
        QFETCH(QString, fileName);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(fileName);
        PageDisplay display;
        display.setBitmap(bitmap);
        QString error;
        QVERIFY2(display.saveAsPcx(path, &error), qPrintable(error));

        const QByteArray written = readFile(path);
        QVERIFY(PcxCodec::isPcx(written));
        QVERIFY(!FaxTiff::isTiff(written));
        // One bit in one plane is required for each bitmap in the table, the 16 colour one
        // included: saving reduces it to black and white.
        QCOMPARE(quint8(written.at(3)), quint8(1));  // bits per pixel
        QCOMPARE(quint8(written.at(65)), quint8(1)); // planes

        PageDisplay reader;
        QCOMPARE(reader.loadFromMemory(u"PCX", written, &error), PageDecoder::Result::Decoded);
        // The second display keeps its initial settings, monochrome without dithering, so what it
        // reads back is comparable with a plain threshold of the bitmap that was saved.
        const QImage expected = BitmapDepth::toMonochrome(bitmap, false);
        QCOMPARE(reader.bitmap().size(), expected.size());
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                if (reader.bitmap().pixel(x, y) != expected.pixel(x, y))
                    QFAIL(qPrintable(u"pixel %1, %2 differs"_s.arg(x).arg(y)));
            }
        }
    }

    void saveAsPcxFailures()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        PageDisplay display;
        QString error;
        // No bitmap has been set yet, so there is nothing to save. The call must explain itself
        // and must not leave an empty file behind.
        QVERIFY(!display.saveAsPcx(dir.filePath(u"empty.pcx"_s), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath(u"empty.pcx"_s)));

        display.setBitmap(patternPage(20, 20));
        // Cleared so that the message from the first failure can't pass for one from the second,
        // where the page is fine but the folder doesn't exist.
        error.clear();
        QVERIFY(!display.saveAsPcx(dir.filePath(u"no such folder/page.pcx"_s), &error));
        QVERIFY(!error.isEmpty());
    }
};

// Runs without a GUI application object, which is enough for QImage work. The class is declared in
// a source file, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestPageDisplay)
#include "TestPageDisplay.moc"
