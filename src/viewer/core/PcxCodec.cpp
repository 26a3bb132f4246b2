/*
 * Reads PCX pictures of four layouts into QImages and writes pictures as 1-bit PCX. The reader
 * checks signature, window, page budget, layout and line length from the header, then whether the
 * data could fill the picture, and only then allocates. After that it takes one scan line of all
 * planes at a time, expanded by RleLines or copied raw, and unpacks it by layout. The writer goes
 * the other way, packing each line on its own, so its runs never cross a line end. Both invert the
 * bits, because the file's 1 is white and the display's 1 is black.
 */
#include "PcxCodec.h"

#include "BitmapDepth.h"
#include "MonoBits.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

constexpr uchar kManufacturer = 0x0a;
// The two top bits mark a run and the six below hold its length, so kMaxRun serves both as the
// longest run and as the mask for the count.
constexpr uchar kRunMarker = 0xc0;
constexpr int kMaxRun = 63;
// Marker byte in front of the 256-colour palette that closes 8-bit files.
constexpr uchar kPaletteMarker = 0x0c;
// The marker byte and 256 red, green and blue triples: 769 bytes, counted back from the end of the
// file.
constexpr int kTrailingPaletteSize = 1 + 256 * 3;

// Assembles the value from little-endian bytes whatever the machine's byte order. The result is 0
// to 65535, so it fits an int without a sign problem.
quint16 word(const uchar* header, int offset)
{
    return qFromLittleEndian<quint16>(header + offset);
}

// The palette EGA cards start with, for 16-colour files of version 3,
// which carry none.
QRgb egaColour(int index)
{
    const int low = (index & 8) ? 0x55 : 0;
    const int high = (index & 8) ? 0xff : 0xaa;
    // Bits 4, 2 and 1 switch red, green and blue; bit 8 raises both levels. Index 12 gives (0xff,
    // 0x55, 0x55).
    const auto level = [&](int bit) { return (index & bit) ? high : low; };
    // The one exception to the rule, which would give a dark yellow: EGA shows brown here, with
    // green halved.
    if (index == 6)
        return qRgb(0xaa, 0x55, 0);
    return qRgb(level(4), level(2), level(1));
}

bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// Expands the scan data one scan line at a time. A run may cross the end of
// a scan line (older writers do that): what is left of it goes on into the
// next line; one that runs past the end of the picture is cut there.
class RleLines
{
public:
    // Keeps only a pointer, so the data must outlive this object.
    RleLines(const uchar* data, qsizetype size) : m_data(data), m_size(size) {}

    // Fills the next count bytes; false when the data ends first.
    bool next(uchar* out, qsizetype count)
    {
        qsizetype at = 0;
        while (at < count) {
            // A run is fetched only when the last one is used up; m_pending and m_byte survive
            // between calls, which carries a run into the next line.
            if (m_pending == 0) {
                if (m_from >= m_size)
                    return false;
                uchar byte = m_data[m_from++];
                qsizetype run = 1;
                // A byte without the marker stands for itself, once. A marker with count 0 leaves
                // nothing pending, so the loop simply reads on.
                if ((byte & kRunMarker) == kRunMarker) {
                    run = byte & kMaxRun;
                    if (m_from >= m_size)
                        return false;
                    byte = m_data[m_from++];
                }
                m_byte = byte;
                m_pending = run;
                continue;
            }
            // Takes no more than the line still needs. With 10 bytes pending and 4 wanted, 4 are
            // written and 6 wait for the next call.
            const qsizetype n = qMin(m_pending, count - at);
            std::memset(out + at, m_byte, size_t(n));
            at += n;
            m_pending -= n;
        }
        return true;
    }

private:
    const uchar* m_data;
    qsizetype m_size;
    qsizetype m_from = 0;
    qsizetype m_pending = 0;
    uchar m_byte = 0;
};

} // namespace

// Needs nothing but the header, so the size is known without decoding. The result is an invalid
// QSize for other data or a reversed window, and the page budget is not applied here.
QSize PcxCodec::headerSize(const QByteArray& data)
{
    if (!isPcx(data))
        return {};
    const auto* header = reinterpret_cast<const uchar*>(data.constData());
    const int xMin = word(header, 4);
    const int yMin = word(header, 6);
    const int xMax = word(header, 8);
    const int yMax = word(header, 10);
    if (xMax < xMin || yMax < yMin)
        return {};
    // The window's corners are both inside the picture, hence the 1: from 0 to 1727 is 1728
    // pixels. read() computes its size the same way, and the two must agree.
    return QSize(xMax - xMin + 1, yMax - yMin + 1);
}

bool PcxCodec::isPcx(const QByteArray& data)
{
    // Comes first because the tests below, and the header reads in headerSize() and read() after
    // this check, rely on a full header being there.
    if (data.size() < kHeaderSize)
        return false;
    const auto* header = reinterpret_cast<const uchar*>(data.constData());
    const uchar version = header[1];
    return header[0] == kManufacturer && (version == 0 || (version >= 2 && version <= 5)) && header[2] <= 1;
}

QImage PcxCodec::read(const QByteArray& data, QString* error)
{
    if (!isPcx(data)) {
        fail(error, tr("Not a PCX file."));
        return {};
    }
    const auto* header = reinterpret_cast<const uchar*>(data.constData());
    const int version = header[1];
    const bool rle = header[2] == 1;
    const int bitsPerPixel = header[3];
    const int xMin = word(header, 4);
    const int yMin = word(header, 6);
    const int xMax = word(header, 8);
    const int yMax = word(header, 10);
    const int planes = header[65];
    const int bytesPerLine = word(header, 66);

    if (xMax < xMin || yMax < yMin) {
        fail(error, tr("The picture window is empty."));
        return {};
    }
    const int width = xMax - xMin + 1;
    const int height = yMax - yMin + 1;
    // The sides come straight from the file and can reach 65536 each, so the budget is checked
    // before they size any memory.
    if (!PageBudget::fits(width, height)) {
        fail(error, PageBudget::tooLargeText(width, height));
        return {};
    }
    // The four layouts exclude one another. One bit in 2, 3 or 4 planes gives 4, 8 or 16 colours.
    const bool mono = bitsPerPixel == 1 && planes == 1;
    const bool planar16 = bitsPerPixel == 1 && planes >= 2 && planes <= 4;
    const bool indexed256 = bitsPerPixel == 8 && planes == 1;
    const bool rgb = bitsPerPixel == 8 && planes == 3;
    if (!mono && !planar16 && !indexed256 && !rgb) {
        fail(error, tr("Unsupported layout: %1 bits in %2 planes.").arg(bitsPerPixel).arg(planes));
        return {};
    }
    // The loops below read width pixels from each plane without further checks and depend on this.
    // At 1 bit, 1728 pixels need 216 bytes; 215 give only 1720 and are refused.
    if (qint64(bytesPerLine) * 8 < qint64(width) * bitsPerPixel) {
        fail(error, tr("A scan line of %1 bytes cannot hold %2 pixels.").arg(bytesPerLine).arg(width));
        return {};
    }

    // Counted in 64 bits, since the line length is the file's own figure and may be far larger
    // than the width calls for.
    const qint64 lineBytes = qint64(bytesPerLine) * planes;
    const qint64 total = lineBytes * height;
    const qsizetype available = data.size() - kHeaderSize;
    // Two bytes of RLE give at most 63 bytes, one byte of raw data one: data
    // that cannot fill the picture is refused before the memory is taken.
    if ((rle && total > qint64(available) * kMaxRun / 2 + kMaxRun) || (!rle && total > available)) {
        fail(error, tr("The scan data is truncated."));
        return {};
    }
    const auto* body = header + kHeaderSize;
    RleLines runs(body, available);
    // One scan line of all planes at a time: the picture is the only
    // allocation the size of the page.
    QByteArray lineBuffer(qsizetype(lineBytes), Qt::Uninitialized);
    auto* line = reinterpret_cast<uchar*>(lineBuffer.data());
    qsizetype rawAt = 0;
    const auto nextLine = [&]() -> bool {
        if (rle)
            return runs.next(line, lineBytes);
        // Needs no check of its own: for raw data the test above has shown that all lines fit in
        // what is available.
        std::memcpy(line, body + rawAt, size_t(lineBytes));
        rawAt += lineBytes;
        return true;
    };
    // The early test is only an upper bound for run-length data, so a line can still come up
    // short. The partly filled picture is then dropped and a null image returned.
    const auto truncated = [&] {
        fail(error, tr("The scan data is truncated."));
        return QImage();
    };

    QImage image;
    if (mono) {
        image = MonoBits::blank(width, height);
        if (image.isNull()) {
            fail(error, tr("Out of memory for a %1 x %2 picture.").arg(width).arg(height));
            return {};
        }
        const int widthBytes = (width + 7) / 8;
        for (int y = 0; y < height; ++y) {
            if (!nextLine())
                return truncated();
            // In the file a set bit is white; the page display's bit 1 is black.
            uchar* to = image.scanLine(y);
            for (int i = 0; i < widthBytes; ++i)
                to[i] = uchar(~line[i]);
        }
        // Bits past the right edge are paper, whatever the file holds there.
        if (width % 8) {
            // Keeps the pixels that belong to the picture, counted from the high bit. For a width
            // of 1725 five remain in the last byte, so the mask is 0xf8.
            const uchar keep = uchar(0xff << (8 - width % 8));
            for (int y = 0; y < height; ++y)
                image.scanLine(y)[widthBytes - 1] &= keep;
        }
    } else if (planar16) {
        image = QImage(width, height, QImage::Format_Indexed8);
        if (image.isNull()) {
            fail(error, tr("Out of memory for a %1 x %2 picture.").arg(width).arg(height));
            return {};
        }
        QList<QRgb> table;
        // One entry for each value the planes can form, at most 16, read as triples from offset 16
        // of the header.
        for (int i = 0; i < (1 << planes); ++i) {
            const uchar* rgbEntry = header + 16 + 3 * i;
            table.append(version == 3 ? egaColour(i) : qRgb(rgbEntry[0], rgbEntry[1], rgbEntry[2]));
        }
        image.setColorTable(table);
        for (int y = 0; y < height; ++y) {
            if (!nextLine())
                return truncated();
            uchar* to = image.scanLine(y);
            for (int x = 0; x < width; ++x) {
                int index = 0;
                // Each plane gives one bit of the index, the first plane the lowest. Bits 1, 0, 1
                // in planes 0, 1, 2 make index 5.
                for (int p = 0; p < planes; ++p)
                    index |= MonoBits::bit(line + p * bytesPerLine, x) << p;
                to[x] = uchar(index);
            }
        }
    } else if (indexed256) {
        image = QImage(width, height, QImage::Format_Indexed8);
        if (image.isNull()) {
            fail(error, tr("Out of memory for a %1 x %2 picture.").arg(width).arg(height));
            return {};
        }
        QList<QRgb> table;
        const qsizetype paletteAt = data.size() - kTrailingPaletteSize;
        // All three conditions must hold: a version that has this palette, room for it behind the
        // header, and the marker where it should start. Otherwise the pixel values are taken as
        // shades of grey.
        if (version >= 5 && paletteAt >= kHeaderSize && uchar(data.at(paletteAt)) == kPaletteMarker) {
            const auto* entries = reinterpret_cast<const uchar*>(data.constData()) + paletteAt + 1;
            for (int i = 0; i < 256; ++i)
                table.append(qRgb(entries[3 * i], entries[3 * i + 1], entries[3 * i + 2]));
        } else {
            for (int i = 0; i < 256; ++i)
                table.append(qRgb(i, i, i));
        }
        image.setColorTable(table);
        for (int y = 0; y < height; ++y) {
            if (!nextLine())
                return truncated();
            // Copies the pixels only; padding at the end of the file's line stays behind.
            std::memcpy(image.scanLine(y), line, size_t(width));
        }
    } else {
        image = QImage(width, height, QImage::Format_RGB32);
        if (image.isNull()) {
            fail(error, tr("Out of memory for a %1 x %2 picture.").arg(width).arg(height));
            return {};
        }
        for (int y = 0; y < height; ++y) {
            if (!nextLine())
                return truncated();
            auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
            // The line holds all the red bytes, then the green, then the blue, each part
            // bytesPerLine long.
            for (int x = 0; x < width; ++x)
                to[x] = qRgb(line[x], line[bytesPerLine + x], line[2 * bytesPerLine + x]);
        }
    }

    const int xDpi = word(header, 12);
    const int yDpi = word(header, 14);
    // Set only when both are given; with a 0 in either, the image keeps the resolution QImage gave
    // it. 204 dpi becomes 8031 dots per metre.
    if (xDpi > 0 && yDpi > 0) {
        image.setDotsPerMeterX(int(std::lround(xDpi / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(yDpi / 0.0254)));
    }
    return image;
}

QByteArray PcxCodec::writeMono(const QImage& source)
{
    // Any depth is accepted. A null result is passed on as empty data, which
    // PageDisplay::saveAsPcx() takes as having no picture.
    const QImage image = BitmapDepth::toMonochrome(source, false);
    if (image.isNull())
        return {};
    const int width = image.width();
    const int height = image.height();
    // Scan lines hold an even number of bytes.
    const int bytesPerLine = (width + 15) / 16 * 2;

    // The zero fill also sets the window's top-left corner to (0, 0), so only the last column and
    // row are written below.
    QByteArray out(kHeaderSize, '\0');
    auto* header = reinterpret_cast<uchar*>(out.data());
    header[0] = kManufacturer;
    header[1] = 5;
    header[2] = 1;
    header[3] = 1;
    qToLittleEndian<quint16>(quint16(width - 1), header + 8);
    qToLittleEndian<quint16>(quint16(height - 1), header + 10);
    const auto dpi = [](int dotsPerMeter) {
        // At least 1, because read() takes 0 as no resolution. 8031 dots per metre gives 204
        // again.
        return quint16(qBound(1, int(std::lround(dotsPerMeter * 0.0254)), 65535));
    };
    qToLittleEndian<quint16>(dpi(image.dotsPerMeterX()), header + 12);
    qToLittleEndian<quint16>(dpi(image.dotsPerMeterY()), header + 14);
    // Palette entry 0 black, entry 1 white.
    std::memset(header + 16 + 3, 0xff, 3);
    header[65] = 1;
    qToLittleEndian<quint16>(quint16(bytesPerLine), header + 66);
    header[68] = 1;

    QByteArray line(bytesPerLine, '\0');
    const int widthBytes = (width + 7) / 8;
    // The bits of the last byte that lie beyond the width. For 17 pixels one bit is used, so this
    // is 0x7f; for a multiple of 8 there are none.
    const uchar padding = width % 8 ? uchar(0xff >> (width % 8)) : 0;
    for (int y = 0; y < height; ++y) {
        const uchar* from = image.constScanLine(y);
        auto* to = reinterpret_cast<uchar*>(line.data());
        for (int i = 0; i < widthBytes; ++i)
            to[i] = uchar(~from[i]);
        // Bits past the right edge are written white.
        if (padding)
            to[widthBytes - 1] |= padding;
        // Rounding up to an even length can leave one more byte, as with 17 pixels: 3 bytes of
        // picture in a line of 4. It is written white too.
        std::memset(to + widthBytes, 0xff, size_t(bytesPerLine - widthBytes));

        for (int i = 0; i < bytesPerLine;) {
            const uchar byte = to[i];
            int run = 1;
            // Stops at the end of the line and at the longest run the count can hold; a longer
            // stretch goes out as several runs.
            while (i + run < bytesPerLine && run < kMaxRun && to[i + run] == byte)
                ++run;
            // A single byte with both top bits set would be read as a marker, so it is written as
            // a run of one: 0xff becomes 0xc1 0xff. Twenty zero bytes become 0xd4 0x00.
            if (run > 1 || (byte & kRunMarker) == kRunMarker)
                out.append(char(kRunMarker | run));
            out.append(char(byte));
            i += run;
        }
    }
    return out;
}
