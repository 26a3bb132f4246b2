/*
 * Tests a TIFF reader and writer for fax pages with QtTest. Most tests are table-driven: a slot
 * ending in _data fills the rows and the slot of the same name runs once per row. The input bytes
 * come from the writer itself, from libtiff through writeLayout, from HandMadeTiff for structures
 * libtiff will not write, or from a shared image folder. Decoded pages are reduced to ink or paper
 * by isInk and compared as text pictures, while the damage tests patch or cut the bytes first and
 * then check which rows survive and how many are counted. Helpers that go through libtiff reuse
 * fixed file names in one scratch folder, so they must not run in parallel.
 */
#include "../support/SharedImages.h"
#include "FaxTiff.h"
#include "SampleFaxPage.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVersionNumber>
#include <QtEndian>
#include <QtTest>

#include <tiffio.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A picture as rows of '#' (black) and '.' (white): easy to read in a table
// and easy to compare with what a decoder produced.
using Picture = QStringList;

// The one threshold the tests use for black: grey 127 is ink, 128 is paper. pixel() looks colours
// up in the image's colour table, so the result does not depend on whether index 0 or index 1 is
// the black one.
bool isInk(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

// Gives one string per image row, so two pictures compare as plain lists and a failure prints
// readable rows. Because it goes through isInk, images of different formats can be compared with
// the same expected picture.
Picture pictureOf(const QImage& image)
{
    Picture rows;
    for (int y = 0; y < image.height(); ++y) {
        QString row;
        for (int x = 0; x < image.width(); ++x)
            row += isInk(image, x, y) ? u'#' : u'.';
        rows.append(row);
    }
    return rows;
}

// Counts the pixels isInk calls black. A null image has no rows and counts 0, so a test that
// expects no ink must check the image size separately.
qint64 inkCount(const QImage& image)
{
    qint64 count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += isInk(image, x, y) ? 1 : 0;
    }
    return count;
}

// The area is multiplied as double, which keeps the product out of int arithmetic. The image must
// not be empty: 0 divided by 0 is NaN, and every range check on NaN is false.
double inkRatio(const QImage& image)
{
    return double(inkCount(image)) / (double(image.width()) * image.height());
}

// Empty when both images have the same size and the same black pixels.
QString firstInkDifference(const QImage& actual, const QImage& expected)
{
    // Sizes are compared before any pixel, because the loops below run over the size of actual and
    // would otherwise read outside expected. Only ink is compared, so an RGB image and a bilevel
    // one can count as equal.
    if (actual.size() != expected.size())
        return u"size %1x%2, expected %3x%4"_s.arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (isInk(actual, x, y) != isInk(expected, x, y))
                return u"pixel (%1, %2) is %3"_s.arg(x).arg(y).arg(isInk(actual, x, y) ? u"black"_s
                                                                                       : u"white"_s);
        }
    }
    // The empty string is the success value; callers test isEmpty() and print the text otherwise.
    return {};
}

// The kinds of test image patternImage can draw. White and Black are plain fills, the next three
// are set pixel by pixel, and FaxText is a whole rendered page with a size of its own.
enum class Pattern
{
    White,
    Black,
    Checker,
    Noise,
    VerticalStripes,
    FaxText,
};

// Draws a test image that is the same on every run for the same arguments. For FaxText the width
// is ignored and the height only chooses between the two page kinds, which is why the tables pass
// a width of 0 there.
QImage patternImage(Pattern pattern, int width, int height)
{
    if (pattern == Pattern::FaxText) {
        SampleFaxPage::SampleFax fax;
        fax.senderCompany = u"Harrow & Finch Freight"_s;
        fax.senderFaxNumber = u"+44 161 555 0134"_s;
        fax.recipient = u"Accounts Payable"_s;
        fax.subject = u"Invoice 20931"_s;
        // A fixed time, not the current one, keeps the rendered input the same from run to run.
        fax.sentAt = QDateTime(QDate(2023, 5, 17), QTime(14, 2));
        return SampleFaxPage::render(fax, 1, 2, height > SampleFaxPage::pageHeight(false));
    }
    QImage image(width, height, QImage::Format_Mono);
    // Index 1 is black here, so in the loop below the value given to setPixel reads directly as
    // "ink". QImage's own default for Format_Mono is the other way round.
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // This fill is the whole drawing for Black and White; it also matters because a new QImage
    // holds uninitialised memory.
    image.fill(pattern == Pattern::Black ? 1 : 0);
    // The seed depends only on the size, so a failing noise row can be repeated exactly, while
    // pages of different widths still get different noise. Unsigned arithmetic makes any
    // wrap-around well defined.
    QRandomGenerator random(quint32(width) * 7919u + quint32(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            switch (pattern) {
            case Pattern::Checker:
                // Pixel (0, 0) is white and (1, 0) black. With a colour change at every pixel and
                // every row there are no long runs, which is the hard case for fax coding.
                image.setPixel(x, y, (x + y) % 2);
                break;
            case Pattern::Noise:
                // bounded(100) yields 0 to 99, so 35 of the 100 values give ink: about 35 % black.
                image.setPixel(x, y, random.bounded(100) < 35 ? 1 : 0);
                break;
            case Pattern::VerticalStripes:
                // Stripes three pixels wide: columns 0 to 2 are white, 3 to 5 black, and so on.
                // Each row equals the one above it.
                image.setPixel(x, y, (x / 3) % 2);
                break;
            // Black and White reach this branch and keep the fill made above.
            default:
                break;
            }
        }
    }
    return image;
}

// The base path is a string literal set at build time, and cleanPath folds the ".." away. The
// result is only a path: whether the folder exists is not checked here, so tests that need it must
// do so themselves.
QString imagesDir()
{
    return QDir::cleanPath(QStringLiteral(DORVEX_SOURCE_DIR) + u"/../shared/testdata/images"_s);
}

// An unreadable file and an empty one both come back as an empty array. Tests that use the result
// have to check for that or rely on the read of it failing.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Asks the library loaded at run time, not the headers used at build time, since the two can
// differ. If the text has no version number the result is a null version, which sorts below any
// real one, so the library is then treated as old.
QVersionNumber runtimeLibtiffVersion()
{
    static const QRegularExpression versionPattern(u"Version (\\d+\\.\\d+\\.\\d+)"_s);
    const QRegularExpressionMatch match = versionPattern.match(QString::fromLatin1(TIFFGetVersion()));
    return match.hasMatch() ? QVersionNumber::fromString(match.captured(1)) : QVersionNumber();
}

// How a test file built with libtiff is laid out.
struct Layout
{
    // Decides the packing path: packRow packs values below 8 into shared bytes and hands 8 and 16
    // to appendPixel.
    uint16_t bitsPerSample = 1;
    // Used only for 8 and 16 bits; below that packRow writes one sample per pixel. When alpha is
    // set, this count includes the alpha sample.
    uint16_t samplesPerPixel = 1;
    // Says which sample value means ink. With MinIsWhite ink is the highest value, with MinIsBlack
    // and RGB it is 0, and with a palette it is whichever entry writeLayout makes black.
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    // Written only when compression is COMPRESSION_CCITTFAX3; for other codecs the value has no
    // effect.
    uint32_t group3Options = 0;
    // Small on purpose of coverage: even short pictures become several strips. damagedColourStrip
    // depends on the value 3, because it expects strip 5 to hold rows 15 to 17.
    uint32_t rowsPerStrip = 3;
    // When set, the page is cut into 16x16 tiles and rowsPerStrip is not used.
    bool tiled = false;
    // Makes the last sample of each pixel an opaque alpha value and adds the ExtraSamples tag.
    // samplesPerPixel must already leave room for it, as in 4 for RGB with alpha.
    bool alpha = false;
    bool paletteInkFirst = true; // 1-bit palette: entry 0 is black
    // Resolution tags are only written when the values are not negative.
    float xResolution = 200.0f;
    // Differs from the horizontal value so that swapped axes are visible; the orientation test
    // expects 100 and 200 to change places on sideways pages.
    float yResolution = 100.0f;
    int resolutionUnit = RESUNIT_INCH; // negative: tag left out
};

// Sample values for one pixel of a Layout, ink or paper.
void appendPixel(const Layout& layout, bool ink, std::vector<uint8_t>* samples)
{
    // True when ink is stored as the high value. RGB falls in the false case: black is 0 in all
    // three channels.
    const bool inverted = layout.photometric == PHOTOMETRIC_MINISWHITE;
    if (layout.photometric == PHOTOMETRIC_PALETTE) {
        // 8-bit palettes put black at 7 and white at 200 (see writeLayout).
        samples->push_back(layout.bitsPerSample == 8 ? (ink ? 7 : 200) : 0);
        // A palette pixel is a single index, so the per-sample loop below must not run for it.
        return;
    }
    for (int s = 0; s < layout.samplesPerPixel; ++s) {
        const bool isAlpha = layout.alpha && s == layout.samplesPerPixel - 1;
        // Alpha is opaque for ink and paper alike. For the others, comparing the two flags covers
        // all four cases: MinIsWhite ink is 0xff and paper 0, MinIsBlack ink is 0 and paper 0xff.
        const bool high = isAlpha || (ink == inverted);
        if (layout.bitsPerSample == 16) {
            // Both bytes are equal, so the 16-bit value is 0xffff or 0 whatever the machine's byte
            // order is.
            samples->push_back(high ? 0xff : 0);
            samples->push_back(high ? 0xff : 0);
        } else {
            samples->push_back(high ? 0xff : 0);
        }
    }
}

// Packs one row of a picture into the bytes libtiff expects for the layout.
std::vector<uint8_t> packRow(const Layout& layout, const QString& row, int firstColumn, int columns)
{
    std::vector<uint8_t> bytes;
    if (layout.bitsPerSample < 8) {
        const int bits = layout.bitsPerSample;
        // Rounds up to whole bytes: 40 one-bit columns take 5 bytes, 17 would take 3. Starting
        // from zeros is required because pixels are merged in with OR below.
        bytes.assign(size_t((columns * bits + 7) / 8), 0);
        for (int i = 0; i < columns; ++i) {
            const int x = firstColumn + i;
            // Columns past the end of the row count as paper. Tiles at the right edge rely on
            // this, since they always ask for 16 columns.
            const bool ink = x < row.size() && row.at(x) == u'#';
            uint32_t value = 0;
            // A one-bit palette stores an index: with paletteInkFirst ink is 0 and paper 1,
            // otherwise the reverse. Without a palette ink or paper gets all bits set, for example
            // 15 for a 4-bit sample, and the other gets 0.
            if (layout.photometric == PHOTOMETRIC_PALETTE)
                value = (ink == layout.paletteInkFirst) ? 0 : 1;
            else
                value = (ink == (layout.photometric == PHOTOMETRIC_MINISWHITE)) ? (1u << bits) - 1 : 0;
            const int bitPos = i * bits;
            // Fills each byte from its high bit down. A 4-bit pixel 1 starts at bit 4 and is
            // shifted by 8 - 4 - 4 = 0, the low half; a 1-bit pixel 10 lands in byte 1 with shift
            // 8 - 1 - 2 = 5. This holds only while the sample size divides 8. The order is the
            // same for both fill orders, because libtiff itself turns the bits round when the file
            // asks for it.
            bytes[size_t(bitPos / 8)] |= uint8_t(value << (8 - bits - bitPos % 8));
        }
        return bytes;
    }
    for (int i = 0; i < columns; ++i) {
        const int x = firstColumn + i;
        // Same rule as above for short rows: whatever lies beyond the text is paper.
        appendPixel(layout, x < row.size() && row.at(x) == u'#', &bytes);
    }
    return bytes;
}

// Writes one directory for the picture with libtiff; false on any failure.
bool writeLayout(TIFF* tif, const Layout& layout, const Picture& picture)
{
    // The first row sets the width for the whole page. Later rows that are shorter are padded with
    // paper, longer ones are cut at this width.
    const auto width = uint32_t(picture.value(0).size());
    const auto height = uint32_t(picture.size());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
    // Samples of one pixel lie side by side, which is the order appendPixel produces them in.
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tif, TIFFTAG_FILLORDER, layout.fillOrder);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, layout.orientation);
    // This tag belongs to the Group 3 codec, so libtiff accepts it only after the compression has
    // been set; moving it above that line would make the call fail.
    if (layout.compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, layout.group3Options);
    if (layout.alpha) {
        const uint16_t extra[] = {EXTRASAMPLE_ASSOCALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    // TIFFSetField takes variable arguments, so the C++ type of each value has to be the one
    // libtiff reads back. Resolutions travel as double.
    if (layout.xResolution >= 0)
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, double(layout.xResolution));
    if (layout.yResolution >= 0)
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, double(layout.yResolution));
    if (layout.resolutionUnit >= 0)
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(layout.resolutionUnit));
    if (layout.photometric == PHOTOMETRIC_PALETTE) {
        // 2 entries for a one-bit palette and 256 for eight bits. The indices 7 and 200 used below
        // need the 256 entries, so palette layouts must have 1 or 8 bits.
        const int entries = 1 << layout.bitsPerSample;
        std::vector<uint16_t> red(static_cast<size_t>(entries));
        std::vector<uint16_t> green(static_cast<size_t>(entries));
        std::vector<uint16_t> blue(static_cast<size_t>(entries));
        // Entries other than ink and paper get random colours. A decoder that picks a wrong index
        // then produces a stray colour, which the exact colour check in pixelLayouts notices.
        QRandomGenerator random(42);
        for (int i = 0; i < entries; ++i) {
            red[size_t(i)] = uint16_t(random.bounded(65536));
            green[size_t(i)] = uint16_t(random.bounded(65536));
            blue[size_t(i)] = uint16_t(random.bounded(65536));
        }
        // These indices must agree with the ones packRow and appendPixel write; changing them here
        // alone would turn the picture into random colours.
        const int inkIndex = entries == 2 ? (layout.paletteInkFirst ? 0 : 1) : 7;
        const int paperIndex = entries == 2 ? 1 - inkIndex : 200;
        // Written after the random fill, so the two entries in use are exact black and exact white
        // (colour map values have 16 bits).
        red[size_t(inkIndex)] = green[size_t(inkIndex)] = blue[size_t(inkIndex)] = 0;
        red[size_t(paperIndex)] = green[size_t(paperIndex)] = blue[size_t(paperIndex)] = 0xffff;
        // libtiff copies the three arrays into the directory, so the vectors may go out of scope
        // right after the call.
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }

    if (layout.tiled) {
        // The TIFF format requires tile sides to be multiples of 16, so this is the smallest
        // allowed. A 40x21 picture becomes 3 by 2 tiles, with partial ones at the right and bottom
        // edges.
        const uint32_t tile = 16;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
        // Must follow the tile tags and the sample tags above, because libtiff computes the size
        // from them.
        std::vector<uint8_t> buffer(size_t(TIFFTileSize(tif)));
        const size_t tileRowBytes = size_t(TIFFTileRowSize(tif));
        for (uint32_t ty = 0; ty < height; ty += tile) {
            for (uint32_t tx = 0; tx < width; tx += tile) {
                // Without clearing, a tile at the bottom edge would still carry rows of the tile
                // before it. Those rows lie outside the image, but the file's bytes would then
                // depend on tile order.
                std::fill(buffer.begin(), buffer.end(), uint8_t(0));
                for (uint32_t r = 0; r < tile && ty + r < height; ++r) {
                    // Asks for a full tile width even at the right edge; packRow fills the surplus
                    // columns with paper.
                    const std::vector<uint8_t> row =
                        packRow(layout, picture.at(int(ty + r)), int(tx), int(tile));
                    // The smaller of the two lengths is copied, so a row can never spill into the
                    // next tile row or past the buffer.
                    std::copy_n(row.begin(), std::min(row.size(), tileRowBytes),
                                buffer.begin() + r * tileRowBytes);
                }
                if (TIFFWriteTile(tif, buffer.data(), tx, ty, 0, 0) < 0)
                    return false;
            }
        }
    } else {
        // Has to be set before the first scanline, because libtiff fixes the strip layout when
        // writing starts.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
        for (uint32_t y = 0; y < height; ++y) {
            // A fresh buffer per row, since TIFFWriteScanline takes a non-const pointer and may
            // change the bytes. Rows go in from top to bottom, as the compressed codecs require.
            std::vector<uint8_t> row = packRow(layout, picture.at(int(y)), 0, int(width));
            if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
                return false;
        }
    }
    // Flushes the last strip, writes the tags and opens a new empty directory. Calling writeLayout
    // again on the same handle therefore adds another page.
    return TIFFWriteDirectory(tif) != 0;
}

// Builds TIFF files by hand, for structures libtiff refuses to write: zero
// sizes, directory loops, thousands of pages.
class HandMadeTiff
{
public:
    // One directory entry holding a single value. Values that would need an offset to data
    // elsewhere, such as resolutions, cannot be expressed.
    struct Entry
    {
        quint16 tag;
        quint16 type; // 3 = SHORT, 4 = LONG
        quint32 value;
    };

    // The tags of a single-strip page; build() fills in the strip offset and size.
    static QList<Entry> page(quint32 width, quint32 height, quint16 bitsPerSample, quint16 photometric,
                             quint16 compression)
    {
        // Tags are in ascending order, as the TIFF format demands. The strip offset is the sixth
        // entry, and damagedStructure_data patches it by that position, so inserting a tag before
        // it would break those rows. RowsPerStrip equals the height, which makes the page one
        // strip.
        return {
            {256, 4, width},       {257, 4, height},      {258, 3, bitsPerSample},
            {259, 3, compression}, {262, 3, photometric}, {273, 4, 0 /*set*/},
            {277, 3, 1},           {278, 4, height},      {279, 4, 0 /*set*/},
        };
    }

    // Lays out header, one strip shared by all pages and `pages` copies of the
    // directory. nextOfLastIndex is the 1-based directory the last one points
    // back to; 0 ends the chain properly. The strip comes first unless
    // directoriesFirst, which lets a cut through the strip keep the directory.
    static QByteArray build(QList<Entry> entries, const QByteArray& strip, int pages,
                            quint32 nextOfLastIndex = 0, bool directoriesFirst = false)
    {
        QByteArray out;
        QDataStream stream(&out, QIODevice::WriteOnly);
        stream.setByteOrder(QDataStream::LittleEndian);
        // A directory is a 2-byte count, 12 bytes per entry and a 4-byte link to the next one. The
        // nine entries of page() give 2 + 108 + 4 = 114 bytes.
        const quint32 ifdSize = 2 + 12 * quint32(entries.size()) + 4;
        // With directories in front, the strip follows the 8-byte header and all copies of the
        // directory: for one page of nine entries at 8 + 114 = 122.
        const quint32 stripOffset = directoriesFirst ? 8 + ifdSize * quint32(pages) : 8;
        // Directories have to start at an even offset, so an odd strip is padded. A one-byte strip
        // at 8 puts the first directory at 10, not 9.
        const quint32 firstIfd =
            directoriesFirst ? 8 : stripOffset + quint32(strip.size() + (strip.size() % 2));
        // writeRawData adds nothing of its own, whereas streaming a byte array with << would put a
        // length in front and shift every offset.
        stream.writeRawData("II", 2);
        stream << quint16(42) << firstIfd;
        if (!directoriesFirst) {
            stream.writeRawData(strip.constData(), int(strip.size()));
            if (strip.size() % 2)
                stream << quint8(0);
        }
        // The list was passed by value, so filling in the two open values changes this copy and
        // not the caller's list.
        for (Entry& entry : entries) {
            if (entry.tag == 273)
                entry.value = stripOffset;
            if (entry.tag == 279)
                entry.value = quint32(strip.size());
        }
        // Each page gets the same entries, and so points at the same strip. A thousand pages cost
        // 114 bytes each and need no extra pixel data.
        for (int p = 0; p < pages; ++p) {
            stream << quint16(entries.size());
            for (const Entry& entry : std::as_const(entries)) {
                stream << entry.tag << entry.type << quint32(1);
                // The value field is 4 bytes wide in either case. A SHORT sits in the first two
                // and the rest is zero; a LONG fills all four.
                if (entry.type == 3)
                    stream << quint16(entry.value) << quint16(0);
                else
                    stream << entry.value;
            }
            const bool last = p == pages - 1;
            // With a one-byte strip the directories of three pages lie at 10, 124 and 238. If
            // nextOfLastIndex is 2, the last link becomes 10 + 1 * 114 = 124, a loop back to the
            // second; if it is 0 the link is 0 and the chain ends.
            const quint32 next = last ? (nextOfLastIndex ? firstIfd + (nextOfLastIndex - 1) * ifdSize : 0)
                                      : firstIfd + quint32(p + 1) * ifdSize;
            stream << next;
        }
        // The strip is the last thing in the file and gets no padding here. pageCutShort relies on
        // that when it finds the strip's start by subtracting its size from the file's.
        if (directoriesFirst)
            stream.writeRawData(strip.constData(), int(strip.size()));
        return out;
    }

    // PackBits data for `rows` rows of `rowBytes` identical bytes.
    static QByteArray packBitsRuns(qint64 rowBytes, qint64 rows, char value)
    {
        QByteArray row;
        for (qint64 left = rowBytes; left > 0;) {
            // One PackBits run covers at most 128 bytes. A row of 2500 bytes becomes 19 runs of
            // 128 and one of 68, so 20 pairs or 40 bytes.
            const qint64 run = qMin<qint64>(left, 128);
            // A repeat run is stored as the negative of its length minus one: 128 gives -127, 68
            // gives -67. For a single byte the header is 0, which PackBits reads as "one literal
            // byte follows".
            if (run == 1)
                row.append('\0').append(value); // literal of one byte
            else
                row.append(char(1 - run)).append(value);
            left -= run;
        }
        // Each row is coded by itself, so no run crosses a row end. Zero rows or zero row bytes
        // give an empty strip.
        return row.repeated(rows);
    }
};

} // namespace

// Lets Layout be a column type for addColumn and QFETCH. The macro specialises a Qt template, so
// it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(Pattern)

class TestFaxTiff : public QObject
{
    Q_OBJECT

private:
    // Created with the test object and deleted with it. The helpers overwrite the same few file
    // names in it, so each must return the bytes it needs and not a path.
    QTemporaryDir m_scratch;

    // Writes pages with libtiff into a scratch file and returns the bytes.
    QByteArray libtiffFile(const QList<std::pair<Layout, Picture>>& pages)
    {
        const QString path = m_scratch.filePath(u"fixture.tif"_s);
        QFile::remove(path);
        TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
        if (!tif)
            return {};
        bool ok = true;
        // After the first failure the remaining pages are not attempted, but the handle is still
        // closed below.
        for (const auto& [layout, picture] : pages)
            ok = ok && writeLayout(tif, layout, picture);
        // Closing writes out what is pending, so the file is read back only afterwards.
        TIFFClose(tif);
        return ok ? readFile(path) : QByteArray();
    }

    QByteArray libtiffFile(const Layout& layout, const Picture& picture)
    {
        return libtiffFile({{layout, picture}});
    }

    // Where the encoded data of a strip sits in a file libtiff can open.
    std::pair<qsizetype, qsizetype> firstStrip(const QByteArray& tiff, uint32_t strip = 0)
    {
        // Uses another file name than libtiffFile, so a fixture on disk is not overwritten. The
        // default asks for the first strip, but any index can be passed. On failure both numbers
        // are -1, which callers catch by requiring an offset above 0.
        const QString path = m_scratch.filePath(u"strip.tif"_s);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {-1, -1};
        file.write(tiff);
        // Closed before libtiff opens the path, so that buffered bytes are on disk by then.
        file.close();
        TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
        if (!tif)
            return {-1, -1};
        // The offset counts from the start of the file, and the file is a plain copy of the array.
        // It can therefore be used directly as an index into the caller's bytes.
        const auto span = std::pair(qsizetype(TIFFGetStrileOffset(tif, strip)),
                                    qsizetype(TIFFGetStrileByteCount(tif, strip)));
        TIFFClose(tif);
        return span;
    }

    // Carries a read's results from the worker thread to the test. All fields are copies or
    // values, so nothing in it refers to the thread that made it.
    struct TimedRead
    {
        // Set as the last step of the read. A default-constructed TimedRead thus means "timed
        // out", which is different from a read that finished and was refused.
        bool finished = false;
        QList<FaxTiff::FaxPage> pages;
        QString error;
        QString warning;
    };

    // Reads on a thread of its own, so that a file that makes the decoder
    // loop fails its row instead of blocking the whole run.
    static TimedRead readWithin(const QByteArray& data, std::chrono::seconds limit)
    {
        // The lambda captures the data by value and the thread shares ownership of the task. If
        // the limit passes and the caller leaves, the thread still works only on things it owns.
        auto task = std::make_shared<std::packaged_task<TimedRead()>>([data] {
            TimedRead result;
            result.pages = FaxTiff::readPages(data, &result.error, &result.warning);
            result.finished = true;
            return result;
        });
        std::future<TimedRead> done = task->get_future();
        // Detached, because joining would wait for the very loop this is meant to survive. A
        // future from a packaged_task also does not block when it is destroyed, unlike one from
        // std::async.
        std::thread([task] { (*task)(); }).detach();
        if (done.wait_for(limit) != std::future_status::ready)
            return {};
        return done.get();
    }

    // A picture with about 30 % ink, fixed by its seed. Tests may call it again with the same
    // arguments and get the same rows.
    static Picture randomPicture(int width, int height, quint32 seed)
    {
        QRandomGenerator random(seed);
        Picture rows;
        for (int y = 0; y < height; ++y) {
            QString row;
            for (int x = 0; x < width; ++x)
                row += random.bounded(100) < 30 ? u'#' : u'.';
            rows.append(row);
        }
        return rows;
    }

private slots:
    void initTestCase()
    {
        // QtTest runs this slot before the others and skips them if it fails; most fixtures could
        // not be built without the folder.
        QVERIFY(m_scratch.isValid());
        // libtiff's own complaints while building fixtures would only clutter the log.
        TIFFSetWarningHandler(nullptr);
    }

    void isTiff_data()
    {
        // Lengths are given explicitly in the rows below because the headers contain zero bytes,
        // at which a plain string constructor would stop.
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("expected");
        QTest::newRow("classic little-endian") << QByteArray("II*\0\x08\0\0\0", 8) << true;
        QTest::newRow("classic big-endian") << QByteArray("MM\0*\0\0\0\x08", 8) << true;
        QTest::newRow("BigTIFF little-endian") << QByteArray("II+\0\x08\0\0\0", 8) << true;
        QTest::newRow("BigTIFF big-endian") << QByteArray("MM\0+\0\x08\0\0", 8) << true;
        // Four bytes are enough for isTiff, which judges only byte order and magic number.
        // readPages refuses the same four bytes, as notTiff checks.
        QTest::newRow("magic only") << QByteArray("II*\0", 4) << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("three bytes") << QByteArray("II*", 3) << false;
        // The number 42 is there, but in big-endian order after a little-endian mark. The two
        // parts have to agree.
        QTest::newRow("byte order mixed up") << QByteArray("II\0*\0\0\0\x08", 8) << false;
        QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n", 8) << false;
        QTest::newRow("text") << QByteArray("Hello world") << false;
    }

    void isTiff()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, expected);
        QCOMPARE(FaxTiff::isTiff(data), expected);
    }

    // Widths around 1728 test the row padding: 1728 pixels fill 216 bytes exactly, 1727 leave one
    // spare bit and 1729 need a 217th byte.
    void roundTripG4_data()
    {
        QTest::addColumn<Pattern>("pattern");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("xDpi");
        QTest::addColumn<double>("yDpi");
        QTest::newRow("1x1 black") << Pattern::Black << 1 << 1 << 204.0 << 196.0;
        QTest::newRow("1x1 white") << Pattern::White << 1 << 1 << 204.0 << 196.0;
        QTest::newRow("1 wide, 300 tall") << Pattern::Noise << 1 << 300 << 204.0 << 196.0;
        QTest::newRow("13x7 checker") << Pattern::Checker << 13 << 7 << 204.0 << 196.0;
        QTest::newRow("1727 wide noise") << Pattern::Noise << 1727 << 60 << 204.0 << 196.0;
        QTest::newRow("1728 wide noise") << Pattern::Noise << 1728 << 60 << 204.0 << 196.0;
        QTest::newRow("1729 wide stripes") << Pattern::VerticalStripes << 1729 << 20 << 204.0 << 196.0;
        QTest::newRow("all black page") << Pattern::Black << 1728 << 400 << 204.0 << 196.0;
        QTest::newRow("all white page") << Pattern::White << 1728 << 2156 << 204.0 << 196.0;
        QTest::newRow("normal mode 204x98") << Pattern::Noise << 1728 << 120 << 204.0 << 98.0;
        QTest::newRow("300 dpi checker") << Pattern::Checker << 2550 << 33 << 300.0 << 300.0;
        // Both values are exact in binary, so they can return unchanged even if they pass through
        // single precision.
        QTest::newRow("fractional dpi") << Pattern::Checker << 64 << 64 << 200.5 << 99.25;
        QTest::newRow("fine fax page") << Pattern::FaxText << 0 << 2156 << 204.0 << 196.0;
        QTest::newRow("normal fax page") << Pattern::FaxText << 0 << 1078 << 204.0 << 98.0;
    }

    // Writes an image, reads it back and compares ink, damage count and resolution. A mistake made
    // the same way in writer and reader would cancel out here; writtenTags covers that side by
    // asking libtiff directly.
    void roundTripG4()
    {
        QFETCH(Pattern, pattern);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, xDpi);
        QFETCH(double, yDpi);
        const QImage original = patternImage(pattern, width, height);
        QVERIFY(!original.isNull());

        QString error;
        const QByteArray tiff = FaxTiff::writeG4Page(original, xDpi, yDpi, &error);
        QVERIFY2(!tiff.isEmpty(), qPrintable(error));
        QVERIFY(FaxTiff::isTiff(tiff));

        const QList<FaxTiff::FaxPage> pages = FaxTiff::readPages(tiff, &error);
        QVERIFY2(pages.size() == 1, qPrintable(error));
        const FaxTiff::FaxPage& page = pages.constFirst();
        QCOMPARE(page.image.format(), QImage::Format_Mono);
        // An undamaged file must report 0, so a decoder that raises false alarms fails here even
        // when the pixels are right.
        QCOMPARE(page.damagedRows, 0);
        const QString difference = firstInkDifference(page.image, original);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(page.xDpi, xDpi);
        QCOMPARE(page.yDpi, yDpi);
    }

    // The written file must have exactly the layout fax software expects.
    void writtenTags_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("single pixel") << 1 << 1;
        QTest::newRow("fax width") << 1728 << 90;
        QTest::newRow("odd width") << 1727 << 33;
    }

    void writtenTags()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QString error;
        const QByteArray tiff =
            FaxTiff::writeG4Page(patternImage(Pattern::Noise, width, height), 204.0, 98.0, &error);
        QVERIFY2(!tiff.isEmpty(), qPrintable(error));

        // The file is opened with libtiff and not with readPages, so the tags are judged
        // independently of the reader under test.
        const QString path = m_scratch.filePath(u"written.tif"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(tiff);
        file.close();
        TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
        QVERIFY(tif);
        // The variable's type must match the tag, because TIFFGetField writes through an untyped
        // pointer argument: 16 bits here, 32 bits or float in the two lambdas below. An absent tag
        // yields -1, which equals none of the expected values.
        const auto tag16 = [tif](ttag_t tag) {
            uint16_t value = 0;
            return TIFFGetField(tif, tag, &value) ? int(value) : -1;
        };
        const auto tag32 = [tif](ttag_t tag) {
            uint32_t value = 0;
            return TIFFGetField(tif, tag, &value) ? qint64(value) : -1;
        };
        const auto tagFloat = [tif](ttag_t tag) {
            float value = 0;
            return TIFFGetField(tif, tag, &value) ? double(value) : -1.0;
        };
        // Everything is collected before the file is closed, and compared after that. A failing
        // QCOMPARE returns from the function at once and would otherwise leave the handle open.
        const int compression = tag16(TIFFTAG_COMPRESSION);
        const int photometric = tag16(TIFFTAG_PHOTOMETRIC);
        const int fillOrder = tag16(TIFFTAG_FILLORDER);
        const int bits = tag16(TIFFTAG_BITSPERSAMPLE);
        const int unit = tag16(TIFFTAG_RESOLUTIONUNIT);
        const qint64 rowsPerStrip = tag32(TIFFTAG_ROWSPERSTRIP);
        const qint64 imageWidth = tag32(TIFFTAG_IMAGEWIDTH);
        const qint64 strips = qint64(TIFFNumberOfStrips(tif));
        const double xRes = tagFloat(TIFFTAG_XRESOLUTION);
        const double yRes = tagFloat(TIFFTAG_YRESOLUTION);
        const int directories = TIFFNumberOfDirectories(tif);
        TIFFClose(tif);

        QCOMPARE(compression, int(COMPRESSION_CCITTFAX4));
        QCOMPARE(photometric, int(PHOTOMETRIC_MINISWHITE));
        QCOMPARE(fillOrder, int(FILLORDER_MSB2LSB));
        QCOMPARE(bits, 1);
        QCOMPARE(unit, int(RESUNIT_INCH));
        // RowsPerStrip equal to the height, together with the strip count below, pins the page to
        // a single strip.
        QCOMPARE(rowsPerStrip, qint64(height));
        QCOMPARE(imageWidth, qint64(width));
        QCOMPARE(strips, qint64(1));
        QCOMPARE(xRes, 204.0);
        QCOMPARE(yRes, 98.0);
        QCOMPARE(directories, 1);
    }

    // The same image must give the same bytes twice, so nothing that varies between calls, such as
    // uninitialised padding, may get into the file.
    void writeIsDeterministic()
    {
        const QImage image = patternImage(Pattern::Noise, 300, 200);
        QString error;
        const QByteArray first = FaxTiff::writeG4Page(image, 204, 196, &error);
        QVERIFY2(!first.isEmpty(), qPrintable(error));
        QCOMPARE(FaxTiff::writeG4Page(image, 204, 196, &error), first);
    }

    // Which pixels of non-fax images come out black.
    void writeThreshold_data()
    {
        // Each row pairs a source image in another format with the pixels that must come out black
        // after writing and reading.
        QTest::addColumn<QImage>("source");
        QTest::addColumn<QString>("expected");

        QImage qtDefaultMono(8, 1, QImage::Format_Mono); // Qt's table: index 0 black, 1 white
        qtDefaultMono.setColorCount(2);
        qtDefaultMono.setColor(0, qRgb(0, 0, 0));
        qtDefaultMono.setColor(1, qRgb(255, 255, 255));
        for (int x = 0; x < 8; ++x)
            qtDefaultMono.setPixel(x, 0, x % 3 == 0 ? 0 : 1);
        QTest::newRow("Format_Mono, index 0 black") << qtDefaultMono << u"#..#..#."_s;

        // This format stores pixels from the lowest bit up, and ten pixels reach into a second
        // byte. Pixel 9 therefore shows whether bit order and partial bytes are handled.
        QImage lsb(10, 1, QImage::Format_MonoLSB);
        lsb.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        lsb.fill(0);
        lsb.setPixel(0, 0, 1);
        lsb.setPixel(3, 0, 1);
        lsb.setPixel(9, 0, 1);
        QTest::newRow("Format_MonoLSB") << lsb << u"#..#.....#"_s;

        QImage grey(8, 1, QImage::Format_Grayscale8);
        // The levels close in on the middle: 127 is the last black one and 128 the first white
        // one, the same border as in isInk.
        const int levels[] = {0, 60, 126, 127, 128, 129, 200, 255};
        for (int x = 0; x < 8; ++x)
            grey.setPixel(x, 0, qRgb(levels[x], levels[x], levels[x]));
        QTest::newRow("grey levels around 50%") << grey << u"####...."_s;

        QImage colours(6, 1, QImage::Format_RGB32);
        // With qGray's weights of 11, 16 and 5 out of 32, red is 87 and blue 39, both below 128.
        // Yellow is 215 and cyan 167, so they turn white.
        const QRgb rgb[] = {qRgb(255, 0, 0),   qRgb(0, 0, 255),  qRgb(255, 255, 0),
                            qRgb(0, 255, 255), qRgb(40, 40, 40), qRgb(250, 250, 250)};
        for (int x = 0; x < 6; ++x)
            colours.setPixel(x, 0, rgb[x]);
        QTest::newRow("colours by luminance") << colours << u"##..#."_s;

        QImage alpha(4, 1, QImage::Format_ARGB32);
        // All four pixels are black and differ only in opacity. Over white, alpha 200 leaves a
        // grey of 55 and becomes ink, alpha 60 leaves 195 and becomes paper, and alpha 0 is plain
        // white although its colour value is 0.
        alpha.setPixel(0, 0, qRgba(0, 0, 0, 255));
        alpha.setPixel(1, 0, qRgba(0, 0, 0, 0));
        alpha.setPixel(2, 0, qRgba(0, 0, 0, 200));
        alpha.setPixel(3, 0, qRgba(0, 0, 0, 60));
        QTest::newRow("alpha over white paper") << alpha << u"#.#."_s;

        QImage indexed(3, 1, QImage::Format_Indexed8);
        // The index itself says nothing about brightness: index 1 is dark red (grey 44) and
        // becomes ink, while 0 and 2 are yellow and white. Treating any non-zero index as black
        // would give a wrong last pixel.
        indexed.setColorTable({qRgb(255, 255, 0), qRgb(128, 0, 0), qRgb(255, 255, 255)});
        indexed.setPixel(0, 0, 1);
        indexed.setPixel(1, 0, 0);
        indexed.setPixel(2, 0, 2);
        QTest::newRow("indexed 8-bit") << indexed << u"#.."_s;
    }

    // Passes the written bytes straight to the reader. If writing fails the reader gets an empty
    // array and returns no page, so the page count check covers both steps.
    void writeThreshold()
    {
        QFETCH(QImage, source);
        QFETCH(QString, expected);
        QString error;
        const QList<FaxTiff::FaxPage> pages =
            FaxTiff::readPages(FaxTiff::writeG4Page(source, 204, 196, &error), &error);
        QVERIFY2(pages.size() == 1, qPrintable(error));
        QCOMPARE(pictureOf(pages.constFirst().image), Picture{expected});
    }

    // Non-bilevel images are converted in bands of rows; a full page of grey
    // must come through without seams.
    void writeGreyPage()
    {
        const QImage page = patternImage(Pattern::FaxText, 0, 2156);
        const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
        // Checks the premise of the test: only a source that is not bilevel goes through the band
        // conversion.
        QCOMPARE(grey.format(), QImage::Format_Grayscale8);
        QString error;
        const QList<FaxTiff::FaxPage> pages =
            FaxTiff::readPages(FaxTiff::writeG4Page(grey, 204, 196, &error), &error);
        QVERIFY2(pages.size() == 1, qPrintable(error));
        const QString difference = firstInkDifference(pages.constFirst().image, page);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void writeRejects_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<double>("xDpi");
        QTest::addColumn<double>("yDpi");
        // A valid image for the rows in which only the resolution is wrong, so the refusal can
        // have no other cause.
        const QImage ok = patternImage(Pattern::Checker, 8, 8);
        QTest::newRow("null image") << QImage() << 204.0 << 196.0;
        QTest::newRow("zero x resolution") << ok << 0.0 << 196.0;
        QTest::newRow("negative y resolution") << ok << 204.0 << -98.0;
        // NaN is neither below nor equal to 0, so a plain "not positive" test written as x <= 0
        // would let it through.
        QTest::newRow("NaN resolution") << ok << std::nan("") << 196.0;
        QTest::newRow("infinite resolution") << ok << 204.0 << HUGE_VAL;
        // One pixel over the writer's limit. The reader's limit is lower, 20000, and is tested in
        // pageSizeLimits.
        QTest::newRow("wider than 30000") << patternImage(Pattern::White, 30001, 1) << 204.0 << 196.0;
    }

    void writeRejects()
    {
        QFETCH(QImage, image);
        QFETCH(double, xDpi);
        QFETCH(double, yDpi);
        QString error;
        QVERIFY(FaxTiff::writeG4Page(image, xDpi, yDpi, &error).isEmpty());
        QVERIFY(!error.isEmpty());
        // The error pointer is optional: a refusal must also work when the caller passes none.
        QVERIFY(FaxTiff::writeG4Page(image, xDpi, yDpi, nullptr).isEmpty());
    }

    // Compressions, fill orders, photometrics and pixel layouts written by
    // libtiff itself; every one must come back with the same black pixels.
    void pixelLayouts_data()
    {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<QImage::Format>("format");
        // Covers the three fields the bilevel rows vary; all others keep the defaults of Layout,
        // including strips of three rows.
        const auto bilevel = [](uint16_t compression, uint16_t photometric, uint16_t fillOrder) {
            Layout layout;
            layout.compression = compression;
            layout.photometric = photometric;
            layout.fillOrder = fillOrder;
            return layout;
        };
        QTest::newRow("uncompressed MinIsWhite")
            << bilevel(COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB) << QImage::Format_Mono;
        QTest::newRow("uncompressed MinIsBlack")
            << bilevel(COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, FILLORDER_MSB2LSB) << QImage::Format_Mono;
        QTest::newRow("uncompressed MinIsWhite FillOrder 2")
            << bilevel(COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE, FILLORDER_LSB2MSB) << QImage::Format_Mono;
        QTest::newRow("PackBits MinIsBlack FillOrder 2")
            << bilevel(COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, FILLORDER_LSB2MSB)
            << QImage::Format_Mono;
        QTest::newRow("LZW MinIsWhite")
            << bilevel(COMPRESSION_LZW, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB) << QImage::Format_Mono;
        QTest::newRow("Modified Huffman")
            << bilevel(COMPRESSION_CCITTRLE, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB)
            << QImage::Format_Mono;
        QTest::newRow("G3 1-D") << bilevel(COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB)
                                << QImage::Format_Mono;
        QTest::newRow("G3 1-D FillOrder 2")
            << bilevel(COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, FILLORDER_LSB2MSB)
            << QImage::Format_Mono;
        Layout g3TwoD = bilevel(COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB);
        // 2-D coding describes a row by its differences from the row above. The fill bits pad each
        // end-of-line code so that it ends on a byte boundary.
        g3TwoD.group3Options = GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS;
        QTest::newRow("G3 2-D with EOL fill") << g3TwoD << QImage::Format_Mono;
        Layout g3MinIsBlack = bilevel(COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISBLACK, FILLORDER_MSB2LSB);
        g3MinIsBlack.group3Options = GROUP3OPT_2DENCODING;
        QTest::newRow("G3 2-D MinIsBlack") << g3MinIsBlack << QImage::Format_Mono;
        QTest::newRow("G4 FillOrder 2")
            << bilevel(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, FILLORDER_LSB2MSB)
            << QImage::Format_Mono;
        Layout oneStrip = bilevel(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB);
        // More rows per strip than the picture has, so everything lands in one strip. The other G4
        // strip row splits 21 rows into seven strips, each coded from a fresh start.
        oneStrip.rowsPerStrip = 1000;
        QTest::newRow("G4 one strip") << oneStrip << QImage::Format_Mono;

        Layout tiled = bilevel(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB);
        tiled.tiled = true;
        QTest::newRow("tiled G4") << tiled << QImage::Format_Mono;

        // The row stores a copy of the layout, so the same variable can be changed and used again
        // for the next row.
        Layout palette1 = bilevel(COMPRESSION_NONE, PHOTOMETRIC_PALETTE, FILLORDER_MSB2LSB);
        QTest::newRow("1-bit palette, black first") << palette1 << QImage::Format_Mono;
        palette1.paletteInkFirst = false;
        QTest::newRow("1-bit palette, white first") << palette1 << QImage::Format_Mono;

        // The grey variants build on each other: each block changes only some fields and keeps the
        // rest. Reordering the rows would change what they test.
        Layout grey;
        grey.bitsPerSample = 8;
        grey.photometric = PHOTOMETRIC_MINISBLACK;
        QTest::newRow("grey 8-bit") << grey << QImage::Format_RGB32;
        grey.photometric = PHOTOMETRIC_MINISWHITE;
        grey.compression = COMPRESSION_LZW;
        QTest::newRow("grey 8-bit MinIsWhite LZW") << grey << QImage::Format_RGB32;
        grey.photometric = PHOTOMETRIC_MINISBLACK;
        grey.compression = COMPRESSION_NONE;
        // At 4 bits two pixels share a byte, so this row goes through packRow's bit packing and
        // not through appendPixel.
        grey.bitsPerSample = 4;
        QTest::newRow("grey 4-bit") << grey << QImage::Format_RGB32;
        grey.bitsPerSample = 16;
        grey.compression = COMPRESSION_ADOBE_DEFLATE;
        QTest::newRow("grey 16-bit Deflate") << grey << QImage::Format_RGB32;

        Layout rgb;
        rgb.bitsPerSample = 8;
        rgb.samplesPerPixel = 3;
        rgb.photometric = PHOTOMETRIC_RGB;
        rgb.compression = COMPRESSION_PACKBITS;
        QTest::newRow("RGB PackBits") << rgb << QImage::Format_RGB32;
        rgb.tiled = true;
        QTest::newRow("RGB tiled") << rgb << QImage::Format_RGB32;
        rgb.tiled = false;
        rgb.samplesPerPixel = 4;
        // Alpha is counted as the fourth sample, and its presence changes the expected format to
        // ARGB32.
        rgb.alpha = true;
        QTest::newRow("RGBA") << rgb << QImage::Format_ARGB32;

        Layout palette8;
        palette8.bitsPerSample = 8;
        palette8.photometric = PHOTOMETRIC_PALETTE;
        QTest::newRow("8-bit palette") << palette8 << QImage::Format_RGB32;
    }

    // Builds the file with libtiff, reads it with FaxTiff and compares the result with the source
    // picture. The format check comes first, because it decides whether the exact colours are
    // checked as well.
    void pixelLayouts()
    {
        QFETCH(Layout, layout);
        QFETCH(QImage::Format, format);
        // 40x21 leaves partial tiles and a short last strip.
        const Picture picture = randomPicture(40, 21, 7);
        const QByteArray tiff = libtiffFile(layout, picture);
        QVERIFY2(!tiff.isEmpty(), "libtiff could not write the test file");

        QString error;
        const QList<FaxTiff::FaxPage> pages = FaxTiff::readPages(tiff, &error);
        QVERIFY2(pages.size() == 1, qPrintable(error));
        const QImage& image = pages.constFirst().image;
        QCOMPARE(image.format(), format);
        QCOMPARE(pictureOf(image), picture);
        if (format != QImage::Format_Mono) {
            // Nothing should have been lost on the way: pure black and white.
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb expected = picture.at(y).at(x) == u'#' ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                    // qRgb sets alpha to 255, so for the RGBA row this also proves that the pixels
                    // came back fully opaque. Unlike isInk, a nearly black pixel does not pass.
                    QCOMPARE(image.pixel(x, y), expected);
                }
            }
        }
    }

    void orientation_data()
    {
        QTest::addColumn<bool>("bilevel");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<Picture>("expected");
        // The stored picture is a corner with a long and a short arm. It has no symmetry, so all
        // eight results differ and a flip cannot be mistaken for a rotation. The last four turn
        // 6x4 into 4x6.
        const QList<std::pair<int, Picture>> cases = {
            {ORIENTATION_TOPLEFT, {u"###..."_s, u"#....."_s, u"......"_s, u"......"_s}},
            {ORIENTATION_TOPRIGHT, {u"...###"_s, u".....#"_s, u"......"_s, u"......"_s}},
            {ORIENTATION_BOTRIGHT, {u"......"_s, u"......"_s, u".....#"_s, u"...###"_s}},
            {ORIENTATION_BOTLEFT, {u"......"_s, u"......"_s, u"#....."_s, u"###..."_s}},
            {ORIENTATION_LEFTTOP, {u"##.."_s, u"#..."_s, u"#..."_s, u"...."_s, u"...."_s, u"...."_s}},
            {ORIENTATION_RIGHTTOP, {u"..##"_s, u"...#"_s, u"...#"_s, u"...."_s, u"...."_s, u"...."_s}},
            {ORIENTATION_RIGHTBOT, {u"...."_s, u"...."_s, u"...."_s, u"...#"_s, u"...#"_s, u"..##"_s}},
            {ORIENTATION_LEFTBOT, {u"...."_s, u"...."_s, u"...."_s, u"#..."_s, u"#..."_s, u"##.."_s}},
        };
        // Each case is run for a bilevel and a grey page, because the two kinds come back in
        // different image formats and each must honour the tag.
        for (const auto& [orientation, expected] : cases) {
            QTest::addRow("bilevel, orientation %d", orientation) << true << orientation << expected;
            QTest::addRow("grey, orientation %d", orientation) << false << orientation << expected;
        }
    }

    void orientation()
    {
        QFETCH(bool, bilevel);
        QFETCH(int, orientation);
        QFETCH(Picture, expected);
        Layout layout;
        layout.orientation = uint16_t(orientation);
        if (bilevel) {
            layout.compression = COMPRESSION_CCITTFAX4;
        } else {
            layout.bitsPerSample = 8;
            layout.photometric = PHOTOMETRIC_MINISBLACK;
        }
        // The stored rows are the same for every case; only the tag differs. They equal the
        // expected picture of the top-left case, where nothing moves.
        const Picture stored = {u"###..."_s, u"#....."_s, u"......"_s, u"......"_s};
        QString error;
        const QList<FaxTiff::FaxPage> pages = FaxTiff::readPages(libtiffFile(layout, stored), &error);
        QVERIFY2(pages.size() == 1, qPrintable(error));
        QCOMPARE(pictureOf(pages.constFirst().image), expected);
        // Turning the page sideways swaps what the resolutions apply to.
        const bool sideways = orientation >= ORIENTATION_LEFTTOP;
        // The file says 200 by 100, the defaults of Layout. For orientations 5 to 8 the stored
        // rows become columns, so the page must report 100 by 200.
        QCOMPARE(pages.constFirst().xDpi, sideways ? 100.0 : 200.0);
        QCOMPARE(pages.constFirst().yDpi, sideways ? 200.0 : 100.0);
    }

    void resolution_data()
    {
        QTest::addColumn<float>("xResolution");
        QTest::addColumn<float>("yResolution");
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("xDpi");
        QTest::addColumn<double>("yDpi");
        QTest::newRow("inches, normal mode") << 204.0f << 98.0f << int(RESUNIT_INCH) << 204.0 << 98.0;
        // A negative value makes writeLayout leave the tag out, here and in the rows below.
        QTest::newRow("unit tag missing means inches") << 300.0f << 300.0f << -1 << 300.0 << 300.0;
        // Pixels per centimetre times 2.54: 80 becomes 203.2 dpi and 77 becomes 195.58.
        QTest::newRow("centimetres") << 80.0f << 77.0f << int(RESUNIT_CENTIMETER) << 80.0f * 2.54
                                     << 77.0f * 2.54;
        // Without a unit the numbers give only a ratio and no physical size, so both axes fall
        // back to 204 by 196.
        QTest::newRow("no unit: x to y ratio only") << 2.0f << 1.0f << int(RESUNIT_NONE) << 204.0 << 196.0;
        QTest::newRow("no resolution tags") << -1.0f << -1.0f << -1 << 204.0 << 196.0;
        // The fallback applies to each axis separately: x takes the default of 204 while y keeps
        // the 98 from the file.
        QTest::newRow("only y resolution") << -1.0f << 98.0f << int(RESUNIT_INCH) << 204.0 << 98.0;
        QTest::newRow("zero x resolution") << 0.0f << 98.0f << int(RESUNIT_INCH) << 204.0 << 98.0;
        QTest::newRow("absurd resolution") << 1.0e9f << 196.0f << int(RESUNIT_INCH) << 204.0 << 196.0;
    }

    // The picture's content does not matter here. It only has to be a valid page, so that nothing
    // but the resolution tags decides the result.
    void resolution()
    {
        QFETCH(float, xResolution);
        QFETCH(float, yResolution);
        QFETCH(int, unit);
        QFETCH(double, xDpi);
        QFETCH(double, yDpi);
        Layout layout;
        layout.compression = COMPRESSION_CCITTFAX4;
        layout.xResolution = xResolution;
        layout.yResolution = yResolution;
        layout.resolutionUnit = unit;
        QString error;
        const QList<FaxTiff::FaxPage> pages =
            FaxTiff::readPages(libtiffFile(layout, randomPicture(20, 10, 3)), &error);
        QVERIFY2(pages.size() == 1, qPrintable(error));
        QCOMPARE(pages.constFirst().xDpi, xDpi);
        QCOMPARE(pages.constFirst().yDpi, yDpi);
    }

    // Three pages of different size, depth and colour in one file. Any setting carried over from
    // one directory to the next would spoil the format or the pixels of a later page.
    void mixedPages()
    {
        Layout fax;
        fax.compression = COMPRESSION_CCITTFAX4;
        Layout grey;
        grey.bitsPerSample = 8;
        grey.photometric = PHOTOMETRIC_MINISBLACK;
        Layout rgb;
        rgb.bitsPerSample = 8;
        rgb.samplesPerPixel = 3;
        rgb.photometric = PHOTOMETRIC_RGB;
        const Picture first = randomPicture(33, 12, 1);
        const Picture second = randomPicture(17, 40, 2);
        const Picture third = randomPicture(5, 5, 3);
        QString error;
        const QList<FaxTiff::FaxPage> pages =
            FaxTiff::readPages(libtiffFile({{fax, first}, {grey, second}, {rgb, third}}), &error);
        QVERIFY2(pages.size() == 3, qPrintable(error));
        QCOMPARE(pages.at(0).image.format(), QImage::Format_Mono);
        QCOMPARE(pages.at(1).image.format(), QImage::Format_RGB32);
        QCOMPARE(pages.at(2).image.format(), QImage::Format_RGB32);
        QCOMPARE(pictureOf(pages.at(0).image), first);
        QCOMPARE(pictureOf(pages.at(1).image), second);
        QCOMPARE(pictureOf(pages.at(2).image), third);
    }

    // Files built by hand whose page sizes sit on either side of the limits.
    // Their strips hold valid PackBits data, so a size refusal is the only
    // reason a read can fail.
    void pageSizeLimits_data()
    {
        QTest::addColumn<quint32>("width");
        QTest::addColumn<quint32>("height");
        QTest::addColumn<quint16>("bitsPerSample");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("width 0") << 0u << 10u << quint16(1) << false;
        QTest::newRow("height 0") << 10u << 0u << quint16(1) << false;
        QTest::newRow("width 20000") << 20000u << 2u << quint16(1) << true;
        QTest::newRow("width 20001") << 20001u << 2u << quint16(1) << false;
        QTest::newRow("height 20001") << 2u << 20001u << quint16(1) << false;
        // 400 million pixels are allowed for a bilevel page, which is far more than the limit that
        // stops the grey page below.
        QTest::newRow("20000 x 20000 bilevel") << 20000u << 20000u << quint16(1) << true;
        QTest::newRow("30000 x 2, once accepted") << 30000u << 2u << quint16(1) << false;
        // 8000 x 7000 is 56 million pixels. Both sides are well under 20000, so only the limit on
        // the area can refuse it.
        QTest::newRow("grey page over 50 Mpixel") << 8000u << 7000u << quint16(8) << false;
        // The largest width the tag can hold. Rounding it up to bytes in 32 bits would wrap to a
        // tiny row size: adding 7 gives 6.
        QTest::newRow("width 4294967295") << 0xffffffffu << 1u << quint16(1) << false;
    }

    void pageSizeLimits()
    {
        QFETCH(quint32, width);
        QFETCH(quint32, height);
        QFETCH(quint16, bitsPerSample);
        QFETCH(bool, accepted);
        // Strip data is made for at most 40000 columns and rows, so the row with the huge width
        // does not need gigabytes. The cap lies above the accepted size, so accepted pages still
        // get complete data.
        const qint64 rowBytes = (qint64(qMin(width, 40000u)) * bitsPerSample + 7) / 8;
        const qint64 rows = qMin(height, 40000u);
        const QByteArray strip = HandMadeTiff::packBitsRuns(rowBytes, rows, '\0');
        const QByteArray tiff = HandMadeTiff::build(
            HandMadeTiff::page(width, height, bitsPerSample, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS),
            strip, 1);
        QString error;
        const QList<FaxTiff::FaxPage> pages = FaxTiff::readPages(tiff, &error);
        if (accepted) {
            QVERIFY2(pages.size() == 1, qPrintable(error));
            QCOMPARE(pages.constFirst().image.size(), QSize(int(width), int(height)));
            // Only the top left 64x2 pixels are counted, which is enough to see that data was
            // decoded; scanning 400 million pixels would be slow. The accepted pages all have at
            // least two rows and 64 columns.
            QCOMPARE(inkCount(pages.constFirst().image.copy(0, 0, 64, 2)),
                     qint64(64 * 2)); // MinIsBlack zeros
        } else {
            QVERIFY(pages.isEmpty());
            QVERIFY(!error.isEmpty());
        }
    }

    void pageCountLimit_data()
    {
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("1000 pages") << 1000 << true;
        QTest::newRow("1001 pages") << 1001 << false;
    }

    void pageCountLimit()
    {
        QFETCH(int, pageCount);
        QFETCH(bool, accepted);
        // The single byte 0x81 is 10000001 in binary. With MinIsWhite a set bit is black, so each
        // page reads "#......#".
        const QByteArray tiff =
            HandMadeTiff::build(HandMadeTiff::page(8, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE),
                                QByteArray(1, '\x81'), pageCount);
        QString error;
        const QList<FaxTiff::FaxPage> pages = FaxTiff::readPages(tiff, &error);
        if (accepted) {
            QVERIFY2(pages.size() == pageCount, qPrintable(error));
            QCOMPARE(pictureOf(pages.constLast().image), Picture{u"#......#"_s});
        } else {
            // A document that is too long is refused as a whole and not cut down to its first 1000
            // pages.
            QVERIFY(pages.isEmpty());
            QVERIFY(!error.isEmpty());
        }
    }

    // The first page alone is the first page of the whole read; the pages
    // after it are not read, so a document refused for its length still
    // shows its first page.
    void firstPageOnly_data()
    {
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<bool>("wholeAccepted");
        QTest::newRow("three pages") << 3 << true;
        QTest::newRow("1001 pages") << 1001 << false;
    }

    void firstPageOnly()
    {
        QFETCH(int, pageCount);
        QFETCH(bool, wholeAccepted);
        const QByteArray tiff =
            HandMadeTiff::build(HandMadeTiff::page(8, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE),
                                QByteArray(1, '\x81'), pageCount);
        QString error;
        // Must succeed for 1001 pages as well, where readPages below returns nothing. That shows
        // the page count is no condition for showing the first page.
        const FaxTiff::FaxPage first = FaxTiff::readFirstPage(tiff, &error);
        QVERIFY2(!first.image.isNull(), qPrintable(error));
        QCOMPARE(pictureOf(first.image), Picture{u"#......#"_s});
        const QList<FaxTiff::FaxPage> pages = FaxTiff::readPages(tiff, &error);
        QCOMPARE(pages.size(), wholeAccepted ? pageCount : 0);
        // Where both calls succeed they must agree in the whole image, not only in the ink
        // pattern.
        if (wholeAccepted)
            QCOMPARE(pages.constFirst().image, first.image);

        QVERIFY(FaxTiff::readFirstPage(QByteArray("II*\0", 4), &error).image.isNull());
        QVERIFY(!error.isEmpty());
    }

    // Directory chains that loop back must end, not hang, and the file is
    // refused: its page count is not to be trusted.
    void directoryLoops_data()
    {
        // The second column is the number, counted from 1, of the directory the last link points
        // to; build() turns it into an offset.
        QTest::addColumn<int>("pages");
        QTest::addColumn<quint32>("lastPointsTo");
        QTest::newRow("directory pointing at itself") << 1 << 1u;
        QTest::newRow("third directory back to the first") << 3 << 1u;
        QTest::newRow("third directory back to the second") << 3 << 2u;
    }

    void directoryLoops()
    {
        QFETCH(int, pages);
        QFETCH(quint32, lastPointsTo);
        const QByteArray tiff =
            HandMadeTiff::build(HandMadeTiff::page(8, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE),
                                QByteArray(1, '\x81'), pages, lastPointsTo);
        QString error;
        // Nothing is returned, although the pages before the loop could be decoded on their own.
        QVERIFY(FaxTiff::readPages(tiff, &error).isEmpty());
        // The wording is checked so that the refusal is known to come from loop detection and not
        // from some other check on the file.
        QVERIFY2(error.contains(u"loops"_s), qPrintable(error));

        // The same chain without the loop is a good file.
        const QByteArray ended =
            HandMadeTiff::build(HandMadeTiff::page(8, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE),
                                QByteArray(1, '\x81'), pages);
        QVERIFY2(FaxTiff::readPages(ended, &error).size() == pages, qPrintable(error));
    }

    // Damage to the directories or the strip bookkeeping. A broken directory
    // after a page ends the document there, with a warning (a transmission
    // that stopped); a page whose data cannot be found at all, or is in an
    // unknown compression, fails the document.
    void damagedStructure_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("pagesKept"); // 0: refused
        QTest::addColumn<int>("damagedRows");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<QString>("firstRow");
        const QString picture = u"#......#"_s;
        // The file has 238 bytes: header and padded strip up to 10, the first directory from 10
        // and the second from 124.
        const auto twoPages = [] {
            return HandMadeTiff::build(HandMadeTiff::page(8, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE),
                                       QByteArray(1, '\x81'), 2);
        };
        // The offset of the first directory is stored in bytes 4 to 7 of the header.
        const auto firstIfd = [](const QByteArray& data) {
            return qFromLittleEndian<quint32>(data.constData() + 4);
        };
        // The link follows the entries. For the first directory at 10 with nine entries it lies at
        // 10 + 2 + 108 = 120.
        const auto nextPointerOfFirst = [&](const QByteArray& data) {
            const quint32 ifd = firstIfd(data);
            return ifd + 2 + 12 * qFromLittleEndian<quint16>(data.constData() + ifd);
        };

        QByteArray pastTheEnd = twoPages();
        qToLittleEndian<quint32>(0x7fffff00u, pastTheEnd.data() + nextPointerOfFirst(pastTheEnd));
        QTest::newRow("second directory offset past the end") << pastTheEnd << 1 << 0 << true << picture;

        QByteArray cutShort = twoPages();
        // Takes 30 of the second directory's 114 bytes. Its count still says nine entries, but the
        // file ends inside the seventh.
        cutShort.chop(30);
        QTest::newRow("second directory cut short") << cutShort << 1 << 0 << true << picture;

        QByteArray countTooBig = twoPages();
        // The second directory starts right after the 4-byte link of the first, at 120 + 4 = 124,
        // and begins with its entry count.
        const quint32 second = nextPointerOfFirst(countTooBig) + 4;
        qToLittleEndian<quint16>(0xfff0u, countTooBig.data() + second);
        QTest::newRow("second directory claims 65520 entries") << countTooBig << 1 << 0 << true << picture;

        // (A byte count that is merely too small is not enough: libtiff then
        // recomputes it from the page size, as long as the file is long enough.)
        // The strip starts at the last byte of the file (a zero): two rows,
        // data for one, so the second row is missing.
        QByteArray beyondEnd = HandMadeTiff::build(
            HandMadeTiff::page(8, 2, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE), QByteArray(1, '\x81'), 1);
        // An entry's value lies 8 bytes into it, after tag, type and count. The sixth entry's
        // value is therefore at 10 + 2 + 60 + 8 = 80. The last byte it is pointed at belongs to
        // the closing link, which is 0, so the first row decodes as white.
        qToLittleEndian<quint32>(quint32(beyondEnd.size() - 1),
                                 beyondEnd.data() + firstIfd(beyondEnd) + 2 + 12 * 5 + 8);
        QTest::newRow("strip runs past the end of the file") << beyondEnd << 1 << 1 << false << u"........"_s;

        // Only the first page's offset is changed. The second page is intact, yet the expected
        // result is a refusal of the whole document.
        QByteArray stripOffset = twoPages();
        // The strip offset is the sixth entry's value (tag 273).
        qToLittleEndian<quint32>(0x00ffff00u, stripOffset.data() + firstIfd(stripOffset) + 2 + 12 * 5 + 8);
        QTest::newRow("strip offset past the end") << stripOffset << 0 << 0 << false << QString();

        // The strip itself is readable, so the compression number is the only thing wrong with
        // this file.
        QTest::newRow("unknown compression")
            << HandMadeTiff::build(HandMadeTiff::page(8, 1, 1, PHOTOMETRIC_MINISWHITE, 12345),
                                   QByteArray(1, '\x81'), 1)
            << 0 << 0 << false << QString();
    }

    void damagedStructure()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, pagesKept);
        QFETCH(int, damagedRows);
        QFETCH(bool, warned);
        QFETCH(QString, firstRow);
        QString error;
        QString warning;
        const QList<FaxTiff::FaxPage> pages = FaxTiff::readPages(data, &error, &warning);
        // For a refused file only the error matters; the other columns hold placeholders and are
        // not checked.
        if (pagesKept == 0) {
            QVERIFY2(pages.isEmpty(), qPrintable(u"%1 pages"_s.arg(pages.size())));
            QVERIFY(!error.isEmpty());
            return;
        }
        QVERIFY2(pages.size() == pagesKept, qPrintable(error));
        QCOMPARE(pages.constFirst().damagedRows, damagedRows);
        QCOMPARE(pictureOf(pages.constFirst().image).constFirst(), firstRow);
        // True when the warning is empty exactly if none was expected, so an unexpected warning
        // fails as much as an absent one.
        QVERIFY2(warning.isEmpty() != warned, qPrintable(warning));
        if (warned)
            QVERIFY2(warning.contains(u"after page 1"_s), qPrintable(warning));
    }

    // Received pages with damaged lines: the page is kept, the damaged rows
    // are counted, and the rows the damage did not reach are unchanged.
    void damagedLines_data()
    {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<int>("damagedRow");
        QTest::addColumn<int>("maxDamaged");      // rows the damage may reach
        QTest::addColumn<bool>("resynchronises"); // rows after the damage come back
        QTest::addColumn<bool>("cutShort");       // the row's codes end early, else garbled
        Layout g3;
        g3.compression = COMPRESSION_CCITTFAX3;
        g3.group3Options = GROUP3OPT_FILLBITS;
        // Equal to the picture's height, so all rows share one strip and damage in one row could
        // reach every later one.
        g3.rowsPerStrip = 40;
        QTest::newRow("G3 1-D, one row of codes garbled") << g3 << 17 << 2 << true << false;
        QTest::newRow("G3 1-D, first row garbled") << g3 << 0 << 2 << true << false;
        QTest::newRow("G3 1-D, last row garbled") << g3 << 39 << 1 << true << false;
        // Premature end of line: only that row is lost.
        QTest::newRow("G3 1-D, one row cut short") << g3 << 17 << 1 << true << true;
        // Counted as stored, in rows, though the tag makes them columns.
        Layout turned = g3;
        // Uses the same damage as the row it is built from. The count must not depend on how the
        // page is turned for display.
        turned.orientation = ORIENTATION_LEFTTOP;
        QTest::newRow("G3 1-D, one row garbled, turned by its orientation tag") << turned << 17 << 2 << true << false;
        Layout g3TwoD = g3;
        g3TwoD.group3Options = GROUP3OPT_FILLBITS | GROUP3OPT_2DENCODING;
        // Rows 17 to 39 are 40 - 17 = 23 rows. In 2-D coding a row may depend on the one above it,
        // so the damage is allowed to run to the end.
        QTest::newRow("G3 2-D, one row of codes garbled") << g3TwoD << 17 << 23 << false << false;
    }

    // Encodes a known picture, damages the codes of one row in place and checks the rows on both
    // sides of it. The file length and the directory stay as they were, so only the decoder has to
    // cope.
    void damagedLines()
    {
        QFETCH(Layout, layout);
        QFETCH(int, damagedRow);
        QFETCH(int, maxDamaged);
        QFETCH(bool, resynchronises);
        QFETCH(bool, cutShort);
        const Picture picture = randomPicture(96, 40, 77);
        QByteArray tiff = libtiffFile(layout, picture);
        QVERIFY(!tiff.isEmpty());
        const auto [offset, size] = firstStrip(tiff);
        QVERIFY(offset > 0 && size > 0);

        // The rows above the damaged one encode to the same bytes on their
        // own, so their strip ends where the damaged row's codes begin: after
        // its end-of-line code, which with fill bits ends within two bytes.
        const qsizetype codesStart =
            damagedRow == 0 ? offset + 2
                            : offset + firstStrip(libtiffFile(layout, picture.mid(0, damagedRow))).second + 2;
        QVERIFY(codesStart + 3 < offset + size);
        if (cutShort) {
            // Zeros from two bytes in up to the row's end merge with the next
            // row's end-of-line code.
            const qsizetype codesEnd =
                offset + firstStrip(libtiffFile(layout, picture.mid(0, damagedRow + 1))).second;
            // Makes sure that at least three bytes are zeroed; with fewer the row might not be
            // noticeably shorter.
            QVERIFY(codesEnd > codesStart + 4);
            for (qsizetype i = codesStart + 2; i < codesEnd; ++i)
                tiff[i] = '\0';
        } else {
            // XOR with a non-zero value changes every byte it is applied to, whatever was there.
            // Writing a constant could by chance leave a byte as it was.
            for (qsizetype i = codesStart; i < codesStart + 3; ++i)
                tiff[i] = char(tiff.at(i) ^ 0x5a);
        }

        QString error;
        const QList<FaxTiff::FaxPage> pages = FaxTiff::readPages(tiff, &error);
        QVERIFY2(pages.size() == 1, qPrintable(error));
        const FaxTiff::FaxPage& page = pages.constFirst();
        // At least one row has to be reported, so damage that is silently passed over fails, and
        // so does a count beyond what the damage can reach.
        QVERIFY2(page.damagedRows >= 1 && page.damagedRows <= maxDamaged,
                 qPrintable(QString::number(page.damagedRows)));
        QCOMPARE(page.storedRows, int(picture.size()));
        // For a turned page the row comparisons below would not fit, since rows and columns have
        // changed places. The count and the width are enough here.
        if (layout.orientation != ORIENTATION_TOPLEFT) {
            // The stored rows are the image's columns.
            QCOMPARE(page.image.width(), int(picture.size()));
            return;
        }
        const Picture decoded = pictureOf(page.image);
        QCOMPARE(decoded.mid(0, damagedRow), picture.mid(0, damagedRow));
        if (resynchronises) {
            // The damaged rows are taken to be consecutive from damagedRow on. With row 17 hit and
            // 2 counted, rows 19 to 39 must equal the original.
            const int clean = damagedRow + page.damagedRows;
            QCOMPARE(decoded.mid(clean), picture.mid(clean));
        }
    }

    // Pages that are not bilevel are decoded strip by strip: a strip that
    // fails is white and counted, the others are kept.
    void damagedColourStrip_data()
    {
        QTest::addColumn<Layout>("layout");
        Layout rgb;
        rgb.bitsPerSample = 8;
        rgb.samplesPerPixel = 3;
        rgb.photometric = PHOTOMETRIC_RGB;
        // Deflate data carries a checksum, so damage is always noticed.
        rgb.compression = COMPRESSION_ADOBE_DEFLATE;
        QTest::newRow("RGB, Deflate") << rgb;
        // Shares the Deflate compression with the RGB layout, so the checksum argument holds for
        // it too.
        Layout grey = rgb;
        grey.samplesPerPixel = 1;
        grey.photometric = PHOTOMETRIC_MINISBLACK;
        QTest::newRow("greyscale, Deflate") << grey;
    }

    void damagedColourStrip()
    {
        QFETCH(Layout, layout);
        const Picture picture = randomPicture(24, 30, 9); // strips of 3 rows
        QByteArray tiff = libtiffFile(layout, picture);
        QVERIFY(!tiff.isEmpty());
        // With three rows per strip, strip 5 covers rows 15 to 17 of the ten strips. There are
        // good strips before and after it.
        const auto [offset, size] = firstStrip(tiff, 5);
        QVERIFY(offset > 0 && size > 4);
        // Changes the second half of the strip and leaves its beginning readable. The expected
        // result is still that all three rows are white, so a strip decoded in part is not shown
        // in part.
        for (qsizetype i = offset + size / 2; i < offset + size; ++i)
            tiff[i] = char(tiff.at(i) ^ 0x33);

        QString error;
        const QList<FaxTiff::FaxPage> pages = FaxTiff::readPages(tiff, &error);
        QVERIFY2(pages.size() == 1, qPrintable(error));
        const FaxTiff::FaxPage& page = pages.constFirst();
        QCOMPARE(page.damagedRows, 3);
        const Picture decoded = pictureOf(page.image);
        QCOMPARE(decoded.mid(0, 15), picture.mid(0, 15));
        // Exactly the three rows of the damaged strip are paper; the comparisons around it show
        // that its neighbours were decoded.
        QCOMPARE(decoded.mid(15, 3), Picture(3, QString(24, u'.')));
        QCOMPARE(decoded.mid(18), picture.mid(18));
    }

    // A page whose data stops in the middle of its strip, as when a call
    // drops: the rows that arrived are kept, the rest are white and counted.
    void pageCutShort_data()
    {
        QTest::addColumn<QByteArray>("strip");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<quint16>("compression");
        QTest::addColumn<double>("keep");
        QTest::addColumn<int>("expectedDamage"); // -1: whatever the codec decodes
        QString error;
        const QImage text = patternImage(Pattern::FaxText, 0, 1078);
        const QByteArray g4 = FaxTiff::writeG4Page(text, 204, 98, &error);
        // The strip is taken out of the written file and wrapped again in pageCutShort, because
        // writeG4Page puts the directory at the end, where a cut would lose it.
        const auto [offset, size] = firstStrip(g4);
        const QByteArray g4Strip = g4.mid(offset, size);
        for (double keep : {0.25, 0.5, 0.9}) {
            QTest::addRow("G4 fax page, %g of the strip", keep)
                << g4Strip << text.size() << quint16(COMPRESSION_CCITTFAX4) << keep << -1;
        }
        // 40 rows of 2 bytes; 41 bytes leave 20 whole rows and half a row.
        QByteArray raw;
        // The row number is kept in the low bits of the first byte, so all 40 rows differ and a
        // shifted row is noticed. The high bit and the last bit make both edge columns black.
        for (int y = 0; y < 40; ++y)
            raw.append(char(0x80 | y)).append('\x01');
        QTest::newRow("uncompressed, cut inside row 20")
            << raw << QSize(16, 40) << quint16(COMPRESSION_NONE) << 41.0 / 80.0 << 20;
    }

    void pageCutShort()
    {
        QFETCH(QByteArray, strip);
        QFETCH(QSize, size);
        QFETCH(quint16, compression);
        QFETCH(double, keep);
        QFETCH(int, expectedDamage);
        QVERIFY(!strip.isEmpty());
        // The last argument puts the directory in front of the strip, so that cutting the end of
        // the file removes only pixel data.
        const QByteArray whole =
            HandMadeTiff::build(HandMadeTiff::page(quint32(size.width()), quint32(size.height()), 1,
                                                   PHOTOMETRIC_MINISWHITE, compression),
                                strip, 1, 0, true);
        QString error;
        // The uncut file must read without damage. Otherwise the comparison below would be against
        // a bad reference, and the damage could not be blamed on the cut.
        const QList<FaxTiff::FaxPage> reference = FaxTiff::readPages(whole, &error);
        QVERIFY2(reference.size() == 1 && reference.constFirst().damagedRows == 0, qPrintable(error));

        const qsizetype stripOffset = whole.size() - strip.size();
        // The share applies to the strip and not to the file, so header and directory are kept
        // whole. For the uncompressed row 41 of 80 bytes remain.
        const QByteArray cut = whole.left(stripOffset + qsizetype(double(strip.size()) * keep));
        const QList<FaxTiff::FaxPage> pages = FaxTiff::readPages(cut, &error);
        QVERIFY2(pages.size() == 1, qPrintable(error));
        const FaxTiff::FaxPage& page = pages.constFirst();
        QCOMPARE(page.image.size(), size);
        if (expectedDamage >= 0)
            QCOMPARE(page.damagedRows, expectedDamage);
        QVERIFY2(page.damagedRows > 0 && page.damagedRows < size.height(),
                 qPrintable(QString::number(page.damagedRows)));
        // Data ends once and does not resume, so the damaged rows are those at the bottom: 40 rows
        // with 20 damaged leave rows 0 to 19 as good.
        const int good = size.height() - page.damagedRows;
        QCOMPARE(pictureOf(page.image.copy(0, 0, size.width(), good)),
                 pictureOf(reference.constFirst().image.copy(0, 0, size.width(), good)));
        // The row the data stopped in may hold what was decoded of it.
        QCOMPARE(inkCount(page.image.copy(0, good + 1, size.width(), size.height() - good - 1)), qint64(0));
    }

    void notTiff_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("plain text") << QByteArray("This is not an image at all.");
        QTest::newRow("magic only") << QByteArray("II*\0", 4);
        // A directory offset of 0 means that the file has no directory, so there is no page to
        // read.
        QTest::newRow("header without directory") << QByteArray("II*\0\0\0\0\0", 8);
        // The big-endian offset is 0x1000, or 4096, in a file of 8 bytes.
        QTest::newRow("directory offset past the end") << QByteArray("MM\0*\0\0\x10\0", 8);
        QTest::newRow("BigTIFF header only") << QByteArray("II+\0\x08\0\0\0", 8);
        QByteArray noise(4096, '\0');
        QRandomGenerator random(99);
        for (char& c : noise)
            c = char(random.bounded(256));
        // The first four bytes are made a valid start, so the noise gets past the format check and
        // reaches the code that parses directories.
        noise.replace(0, 4, QByteArray("II*\0", 4));
        QTest::newRow("TIFF magic, then noise") << noise;
    }

    void notTiff()
    {
        QFETCH(QByteArray, data);
        QString error;
        QVERIFY(FaxTiff::readPages(data, &error).isEmpty());
        QVERIFY(!error.isEmpty());
        // As with the writer, passing no error pointer must be allowed for a refused file.
        QVERIFY(FaxTiff::readPages(data, nullptr).isEmpty());
    }

    // Whole files cut short. Ours end with the directory, so a cut loses it
    // and nothing can be shown; testfax4.tiff keeps its directory in front,
    // so a cut only loses the bottom of the page.
    void truncated_data()
    {
        QTest::addColumn<QByteArray>("whole");
        QTest::addColumn<double>("keep");
        QTest::addColumn<bool>("pageKept");
        QString error;
        const QByteArray written =
            FaxTiff::writeG4Page(patternImage(Pattern::FaxText, 0, 2156), 204, 196, &error);
        const QByteArray realFile = readFile(imagesDir() + u"/libtiff_testfax4.tiff"_s);
        // The last share removes only a thousandth of the file; even so the written file must lose
        // its page and the other one must report damage.
        for (double keep : {0.1, 0.5, 0.9, 0.999}) {
            QTest::addRow("written G4 page, %g kept", keep) << written << keep << false;
            if (!realFile.isEmpty())
                QTest::addRow("testfax4.tiff, %g kept", keep) << realFile << keep << true;
        }
    }

    void truncated()
    {
        QFETCH(QByteArray, whole);
        QFETCH(double, keep);
        QFETCH(bool, pageKept);
        QVERIFY(!whole.isEmpty());
        QString error;
        // Read first, to show that the whole file is good and to have the rows to compare with.
        const QList<FaxTiff::FaxPage> reference = FaxTiff::readPages(whole, &error);
        QVERIFY2(reference.size() == 1, qPrintable(error));
        const QByteArray cut = whole.left(qsizetype(double(whole.size()) * keep));
        // Guards against a share that rounds to the full length, in which case nothing would be
        // tested.
        QVERIFY(cut.size() < whole.size());
        // The same variable served the reference read; cleared, it can only hold text from the
        // read of the cut file.
        error.clear();
        const QList<FaxTiff::FaxPage> pages = FaxTiff::readPages(cut, &error);
        if (!pageKept) {
            QVERIFY(pages.isEmpty());
            QVERIFY(!error.isEmpty());
            return;
        }
        QVERIFY2(pages.size() == 1, qPrintable(error));
        const QImage& image = pages.constFirst().image;
        const QImage& full = reference.constFirst().image;
        QCOMPARE(image.size(), full.size());
        const int damaged = pages.constFirst().damagedRows;
        QVERIFY2(damaged > 0 && damaged < image.height(), qPrintable(QString::number(damaged)));
        const int good = image.height() - damaged;
        QVERIFY(image.copy(0, 0, image.width(), good) == full.copy(0, 0, full.width(), good));
        // Starts one row below the first damaged one, since that row may be partly decoded. Of the
        // damaged rows this leaves one fewer to be checked.
        QCOMPARE(inkCount(image.copy(0, good + 1, image.width(), damaged - 1)), qint64(0));
    }

    // Page count, size and resolution of the shared real-world files.
    void realFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<double>("xDpi");
        QTest::addColumn<double>("yDpi");
        QTest::addColumn<bool>("textPage"); // mostly white with some ink
        QTest::addColumn<QVersionNumber>("needsLibtiff");

        const QVersionNumber any;
        // Names each row after its file, so a failure shows which file it was. The last argument
        // is needed only for files that older libtiff releases cannot decode.
        const auto row = [&](const char* file, QList<QSize> sizes, double x, double y, bool text,
                             QVersionNumber needs = QVersionNumber()) {
            QTest::newRow(file) << QString::fromLatin1(file) << sizes << x << y << text << needs;
        };
        // Without resolution tags the fax default applies.
        row("tm_group3_1d.tif", {{6, 4}}, 204, 196, false);
        row("tm_group3_1d_fill.tif", {{6, 4}}, 204, 196, false);
        row("tm_group3_2d.tif", {{6, 4}}, 204, 196, false);
        row("tm_group3_2d_fill.tif", {{6, 4}}, 204, 196, false);
        row("tm_group3_2d_lsb2msb.tif", {{6, 4}}, 204, 196, false);
        row("tm_group4.tif", {{6, 4}}, 204, 196, false);
        row("tm_G32DS.tif", {{2464, 3248}}, 300, 300, true);
        row("tm_packbits-fillorder-2.tif", {{3508, 2481}}, 300, 300, true);
        row("pillow_g4-multi.tiff", {{3307, 4677}, {3307, 4677}, {3307, 4677}}, 400, 400, true);
        row("pillow_g4-fillorder-test.tif", {{218, 84}}, 300, 300, true);
        // Stored as 37.79 pixels/cm (4294967295/113653537).
        row("pillow_hopper_g4.tif", {{128, 128}}, 4294967295.0 / 113653537.0 * 2.54,
            4294967295.0 / 113653537.0 * 2.54, false);
        row("pillow_pport_g4.tif", {{2548, 3296}}, 200, 200, true);
        // Stored 88x590 with Orientation 6; upright it is 590 wide.
        row("pillow_g4_orientation_6.tif", {{590, 88}}, 96, 96, true);
        row("pillow_compression.tif", {{10, 10}, {10, 10}}, 100, 100, false);
        // XResolution 0/1 in the file is unusable, hence the default.
        row("pillow_multipage.tiff", {{10, 10}, {10, 10}, {20, 20}}, 204, 196, false);
        row("libtiff_testfax3_bug54_1dnoEOL.tif", {{1728, 2320}}, 300, 300, true, QVersionNumber(4, 7, 1));
        row("libtiff_testfax4.tiff", {{2453, 3369}}, 300, 300, true);
        row("libtiff_miniswhite-1c-1b.tiff", {{157, 151}}, 204, 196, false);
    }

    void realFiles()
    {
        QFETCH(QString, file);
        QFETCH(QList<QSize>, sizes);
        QFETCH(double, xDpi);
        QFETCH(double, yDpi);
        QFETCH(bool, textPage);
        QFETCH(QVersionNumber, needsLibtiff);
        DORVEX_REQUIRE_SHARED_IMAGES(imagesDir());
        const QByteArray data = readFile(imagesDir() + u'/' + file);
        QVERIFY2(!data.isEmpty(), qPrintable(file));

        QString error;
        const QList<FaxTiff::FaxPage> pages = FaxTiff::readPages(data, &error);
        // A null version means that any library will do. Otherwise the version found at run time
        // decides which of the two outcomes is the correct one.
        if (!needsLibtiff.isNull() && runtimeLibtiffVersion() < needsLibtiff) {
            // Older libtiff cannot decode this stream; it must say so, not show a blank page.
            QVERIFY(pages.isEmpty());
            QVERIFY(!error.isEmpty());
            return;
        }
        QVERIFY2(!pages.isEmpty(), qPrintable(error));
        QCOMPARE(pages.size(), sizes.size());
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const FaxTiff::FaxPage& page = pages.at(i);
            QCOMPARE(page.image.size(), sizes.at(i));
            QCOMPARE(page.damagedRows, 0);
            // Resolutions are stored as fractions and may be converted from centimetres, so a
            // small tolerance replaces an exact comparison.
            QVERIFY(qAbs(page.xDpi - xDpi) < 0.01);
            QVERIFY(qAbs(page.yDpi - yDpi) < 0.01);
            if (textPage) {
                // Inverted black and white would turn these ratios around.
                const double ratio = inkRatio(page.image);
                // The lower limit only excludes blank pages: on 2464x3248 pixels it is about 400
                // black ones. An inverted page with less than 30 % ink would show more than 70 %
                // and fail the upper limit.
                QVERIFY2(ratio > 0.00005 && ratio < 0.3, qPrintable(QString::number(ratio)));
                QCOMPARE(page.image.format(), QImage::Format_Mono);
            }
        }
    }

    // The six TwelveMonkeys files encode one 6x4 picture with different
    // codecs and fill orders.
    void samePictureEveryCodec_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* file : {"tm_group3_1d.tif", "tm_group3_1d_fill.tif", "tm_group3_2d.tif",
                                 "tm_group3_2d_fill.tif", "tm_group3_2d_lsb2msb.tif", "tm_group4.tif"})
            QTest::newRow(file) << QString::fromLatin1(file);
    }

    // One expected picture serves every file, so a codec or fill order that is handled differently
    // from the rest stands out by name.
    void samePictureEveryCodec()
    {
        QFETCH(QString, file);
        DORVEX_REQUIRE_SHARED_IMAGES(imagesDir());
        QString error;
        const QList<FaxTiff::FaxPage> pages = FaxTiff::readPages(readFile(imagesDir() + u'/' + file), &error);
        QVERIFY2(pages.size() == 1, qPrintable(error));
        const Picture expected = {u"...#.."_s, u"...#.."_s, u"...#.."_s, u"..##.."_s};
        QCOMPARE(pictureOf(pages.constFirst().image), expected);
    }

    void knownPictures()
    {
        DORVEX_REQUIRE_SHARED_IMAGES(imagesDir());
        QString error;
        // Page 1 of compression.tif is a diagonal line; page 2 is not bilevel.
        QList<FaxTiff::FaxPage> pages =
            FaxTiff::readPages(readFile(imagesDir() + u"/pillow_compression.tif"_s), &error);
        QVERIFY2(pages.size() == 2, qPrintable(error));
        // Row i has i white pixels, one black and 9 - i white ones, ten in all: a line from the
        // top left to the bottom right.
        Picture diagonal;
        for (int i = 0; i < 10; ++i)
            diagonal.append(QString(i, u'.') + u'#' + QString(9 - i, u'.'));
        QCOMPARE(pictureOf(pages.at(0).image), diagonal);
        QCOMPARE(pages.at(1).image.format(), QImage::Format_RGB32);

        // multipage.tiff: 1-bit palette pages whose entry 0 (used by every
        // pixel) is green, red and blue; colours, not black and white.
        pages = FaxTiff::readPages(readFile(imagesDir() + u"/pillow_multipage.tiff"_s), &error);
        QVERIFY2(pages.size() == 3, qPrintable(error));
        // isInk would call all three black, as their greys are 64, 87 and 39. The colours are
        // therefore compared directly and not through pictureOf.
        const QRgb colours[] = {qRgb(0, 128, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)};
        for (int i = 0; i < 3; ++i) {
            const QImage& image = pages.at(i).image;
            // Two opposite corners are sampled, which is enough for pages filled with one colour.
            QCOMPARE(image.pixel(0, 0), colours[i]);
            QCOMPARE(image.pixel(image.width() - 1, image.height() - 1), colours[i]);
        }

        // The orientation file holds one line of text starting at the left
        // edge; read the wrong way round, the ink would hug the right edge.
        pages = FaxTiff::readPages(readFile(imagesDir() + u"/pillow_g4_orientation_6.tif"_s), &error);
        QVERIFY2(pages.size() == 1, qPrintable(error));
        const QImage& upright = pages.constFirst().image;
        // The upright page is 590 pixels wide. Ink in the left 20 columns and none in the right
        // 100 rules out a page turned by 180 degrees or mirrored left to right.
        QVERIFY(inkCount(upright.copy(0, 0, 20, upright.height())) > 0);
        QCOMPARE(inkCount(upright.copy(upright.width() - 100, 0, 100, upright.height())), qint64(0));
    }

    // Files their projects keep as crash and denial-of-service regressions:
    // each gives a picture or a clear refusal, within a time limit.
    void malformedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("recoveredSize"); // invalid: must be rejected
        // Checked only for files that are recovered; rows with an invalid size carry a 0 that
        // nothing reads.
        QTest::addColumn<int>("damagedRows");
        // Declares 6 rows, holds data for 4.
        QTest::newRow("tm_ccitt_tolessrows.tif") << u"tm_ccitt_tolessrows.tif"_s << QSize(6, 6) << 2;
        // Only the byte count is wrong: libtiff recomputes it from the file
        // size (with a warning) and the G4 data then decodes to the last row
        // without any complaint, so the page is complete.
        QTest::newRow("tm_CCITT-G4-300dpi-StripByteCounts0.tif")
            << u"tm_CCITT-G4-300dpi-StripByteCounts0.tif"_s << QSize(2480, 3507) << 0;
        // Modified Huffman data tagged as G3: not one row decodes.
        QTest::newRow("tm_incorrect-compression-rle-as-g3.tif")
            << u"tm_incorrect-compression-rle-as-g3.tif"_s << QSize() << 0;
        // Bad code words from row 24 on; in G4 each row is coded against the
        // one above, so every row from there to the end is damaged.
        QTest::newRow("pillow_crash-0da013a1.tif")
            << u"pillow_crash-0da013a13571cc8eb457a39fee8db18f8a3c7127.tif"_s << QSize(218, 84) << 60;
        // 65535 pixels wide.
        QTest::newRow("pillow_libtiff_segfault.tif") << u"pillow_libtiff_segfault.tif"_s << QSize() << 0;
        QTest::newRow("pillow_oom-22581.tif")
            << u"pillow_oom-225817ca0f8c663be7ab4b9e717b02c661e66834.tif"_s << QSize() << 0;
        QTest::newRow("pillow_seek_too_large.tif") << u"pillow_seek_too_large.tif"_s << QSize() << 0;
        QTest::newRow("libtiff_testfax3_bug_513.tiff") << u"libtiff_testfax3_bug_513.tiff"_s << QSize() << 0;
    }

    void malformedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QSize, recoveredSize);
        QFETCH(int, damagedRows);
        DORVEX_REQUIRE_SHARED_IMAGES(imagesDir());
        const QByteArray data = readFile(imagesDir() + u'/' + file);
        QVERIFY(!data.isEmpty());
        const TimedRead read = readWithin(data, std::chrono::seconds(30));
        // Comes first, because a read that timed out has no pages and no error text, and would
        // otherwise fail later with a misleading message.
        QVERIFY2(read.finished, "the read did not end within 30 seconds");
        if (recoveredSize.isValid()) {
            QVERIFY2(read.pages.size() == 1, qPrintable(read.error));
            const FaxTiff::FaxPage& page = read.pages.constFirst();
            QCOMPARE(page.image.size(), recoveredSize);
            QCOMPARE(page.damagedRows, damagedRows);
            const double ratio = inkRatio(page.image);
            // A recovered page must show a plausible amount of ink, so a page that has the right
            // size but is blank or nearly all black does not count as recovered.
            QVERIFY2(ratio > 0.001 && ratio < 0.3, qPrintable(QString::number(ratio)));
        } else {
            QVERIFY2(read.pages.isEmpty(), qPrintable(file));
            QVERIFY(!read.error.isEmpty());
        }
    }

    // Files in other formats, some of them with damaged content of their own. None may be taken
    // for a TIFF.
    void otherFormatsRejected_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* file :
             {"libtiff_miniswhite-1c-1b.g3", "pillow_hopper.png", "pillow_hopper.jpg", "pillow_hopper.gif",
              "pillow_hopper.bmp", "pillow_pal1.bmp", "pillow_01r_00.pcx", "pillow_pil184.pcx",
              "pillow_p_4_planes.pcx", "pillow_odd_stride.pcx", "pillow_200x32_rgb_tl_rle.tga",
              "pillow_200x32_p_bl_raw.tga", "pillow_cross_scan_line_truncated.tga",
              "pillow_truncated_jpeg.jpg"})
            QTest::newRow(file) << QString::fromLatin1(file);
    }

    void otherFormatsRejected()
    {
        QFETCH(QString, file);
        DORVEX_REQUIRE_SHARED_IMAGES(imagesDir());
        const QByteArray data = readFile(imagesDir() + u'/' + file);
        QVERIFY(!data.isEmpty());
        // Both entry points are tested: the quick check must say no, and readPages must refuse by
        // itself when a caller has not asked isTiff first.
        QVERIFY(!FaxTiff::isTiff(data));
        QString error;
        QVERIFY(FaxTiff::readPages(data, &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }

    // Random damage to valid files: every outcome must be a clean failure
    // or a sane page that owns up to its damage; crashes and hangs are caught
    // by the test runner (and by a sanitizer build).
    void damagedBytes_data()
    {
        // The three originals cover different decoders: G4 in one strip, 2-D Group 3 over several
        // strips, and a document that mixes a bilevel page with a colour one.
        QTest::addColumn<QByteArray>("original");
        QString error;
        QTest::newRow("written G4 page")
            << FaxTiff::writeG4Page(patternImage(Pattern::Noise, 240, 80), 204, 98, &error);
        Layout g3;
        g3.compression = COMPRESSION_CCITTFAX3;
        g3.group3Options = GROUP3OPT_2DENCODING;
        QTest::newRow("G3 2-D, several strips") << libtiffFile(g3, randomPicture(64, 30, 5));
        Layout packBits;
        packBits.compression = COMPRESSION_PACKBITS;
        Layout rgb;
        rgb.bitsPerSample = 8;
        rgb.samplesPerPixel = 3;
        rgb.photometric = PHOTOMETRIC_RGB;
        rgb.compression = COMPRESSION_LZW;
        QTest::newRow("PackBits and LZW RGB pages")
            << libtiffFile({{packBits, randomPicture(50, 20, 6)}, {rgb, randomPicture(20, 20, 8)}});
    }

    void damagedBytes()
    {
        QFETCH(QByteArray, original);
        QVERIFY(!original.isEmpty());
        // A fixed seed gives the same 400 rounds on each run, so a failure can be repeated.
        QRandomGenerator random(20240611);
        int noticed = 0;
        for (int round = 0; round < 400; ++round) {
            // Every round starts from the good file, so damage does not add up and each failure
            // depends on its own few bytes.
            QByteArray damaged = original;
            // One to six bytes are overwritten. A new value may equal the old one or land where it
            // does no harm, so not every round can be expected to be noticed.
            const int hits = 1 + int(random.bounded(6));
            for (int i = 0; i < hits; ++i)
                damaged[qsizetype(random.bounded(quint32(damaged.size())))] = char(random.bounded(256));
            QString error;
            QString warning;
            const QList<FaxTiff::FaxPage> pages = FaxTiff::readPages(damaged, &error, &warning);
            if (pages.isEmpty()) {
                QVERIFY2(!error.isEmpty(), "a failed read must explain itself");
                ++noticed;
                continue;
            }
            // Damage may be owned up to in two ways: as a warning about the document or as a row
            // count on one of its pages.
            bool damageReported = !warning.isEmpty();
            for (const FaxTiff::FaxPage& page : pages) {
                QVERIFY(!page.image.isNull());
                QVERIFY(page.image.width() <= FaxTiff::kMaxDimension);
                QVERIFY(page.image.height() <= FaxTiff::kMaxDimension);
                QVERIFY(page.xDpi > 0 && page.yDpi > 0);
                // A returned page must keep at least one good row. If nothing decodes, the page
                // belongs among the refusals, not among the results.
                QVERIFY(page.damagedRows >= 0 && page.damagedRows < page.image.height());
                damageReported = damageReported || page.damagedRows > 0;
            }
            noticed += damageReported ? 1 : 0;
        }
        // Sanity check of the damage itself: many of the rounds must break
        // the file, and the reader must say so.
        QVERIFY2(noticed > 40, qPrintable(QString::number(noticed)));
    }

    // Damage is tracked per call: a damaged file being read on one thread
    // must never spoil a good file read at the same time on another, nor
    // change the damage counted for itself.
    void concurrentReads()
    {
        DORVEX_REQUIRE_SHARED_IMAGES(imagesDir());
        const QByteArray good = readFile(imagesDir() + u"/tm_G32DS.tif"_s);
        const QByteArray bad =
            readFile(imagesDir() + u"/pillow_crash-0da013a13571cc8eb457a39fee8db18f8a3c7127.tif"_s);
        QVERIFY(!good.isEmpty() && !bad.isEmpty());
        QString error;
        // Both references are read before any thread starts, so they show what each file gives
        // when nothing else is running.
        const QList<FaxTiff::FaxPage> reference = FaxTiff::readPages(good, &error);
        QVERIFY2(reference.size() == 1, qPrintable(error));
        QCOMPARE(reference.constFirst().damagedRows, 0);
        const QList<FaxTiff::FaxPage> badReference = FaxTiff::readPages(bad, &error);
        QVERIFY2(badReference.size() == 1, qPrintable(error));
        QVERIFY(badReference.constFirst().damagedRows > 0);

        // The threads only count differences. A failing QCOMPARE inside the lambda would merely
        // return from the lambda, so the counts are checked on the test's own thread after the
        // joins.
        std::atomic<int> goodMismatches = 0;
        std::atomic<int> badMismatches = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // Everything but t is captured by reference, which is sound because the threads are
            // joined before those locals end. t needs a copy since the loop goes on changing it.
            threads.emplace_back([&, t] {
                // Threads 1 and 3 read the damaged file 200 times, 0 and 2 the good one 6 times.
                // The good page has about 8 million pixels and the damaged one about 18000, so the
                // unequal counts help the two kinds of reads overlap.
                for (int i = 0; i < (t % 2 ? 200 : 6); ++i) {
                    QString threadError;
                    const bool readingBad = t % 2;
                    const QList<FaxTiff::FaxPage>& expected = readingBad ? badReference : reference;
                    const QList<FaxTiff::FaxPage> pages =
                        FaxTiff::readPages(readingBad ? bad : good, &threadError);
                    // The page count is tested first, as constFirst() on an empty list is not
                    // allowed. Image and damage count must both match, because a wrongly credited
                    // error could change the count alone.
                    if (pages.size() != 1 || pages.constFirst().image != expected.constFirst().image ||
                        pages.constFirst().damagedRows != expected.constFirst().damagedRows)
                        ++(readingBad ? badMismatches : goodMismatches);
                }
            });
        }
        // Joining has to come before the counters are read; it also keeps the captured locals
        // alive for as long as any thread uses them.
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(goodMismatches.load(), 0);
        QCOMPARE(badMismatches.load(), 0);
    }
};

// Supplies main() and runs the slots. The class with Q_OBJECT lives in a .cpp file, so its moc
// file has to be included below, after the class is complete.
QTEST_MAIN(TestFaxTiff)
#include "TestFaxTiff.moc"
