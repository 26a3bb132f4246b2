#include "TiffPages.h"

#include "MonoBits.h"
#include "TiffRows.h"

#include <QPoint>
#include <QSet>
#include <QtEndian>
#include <QtNumeric>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace TiffIo;
using namespace TiffRows;

namespace TiffPages {

// Turns an image in stored row order into the upright image the Orientation
// tag describes (for 5 to 8 the page turns sideways, so the resolutions swap).
// Returns a null image only when memory runs out. Done pixel by pixel for
// both formats, which keeps the padding bits of bilevel rows defined.
QImage applyOrientation(const QImage& stored, int orientation, double* xDpi, double* yDpi)
{
    if (orientation <= ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT)
        return stored;
    const int w = stored.width();
    const int h = stored.height();
    const bool sideways = orientation >= ORIENTATION_LEFTTOP;
    if (sideways)
        std::swap(*xDpi, *yDpi);
    // Where the pixel shown at (x, y) is stored.
    const auto source = [orientation, w, h](int x, int y) -> QPoint {
        switch (orientation) {
        case ORIENTATION_TOPRIGHT:
            return {w - 1 - x, y};
        case ORIENTATION_BOTRIGHT:
            return {w - 1 - x, h - 1 - y};
        case ORIENTATION_BOTLEFT:
            return {x, h - 1 - y};
        case ORIENTATION_LEFTTOP:
            return {y, x};
        case ORIENTATION_RIGHTTOP:
            return {y, h - 1 - x};
        case ORIENTATION_RIGHTBOT:
            return {w - 1 - y, h - 1 - x};
        default: // ORIENTATION_LEFTBOT
            return {w - 1 - y, x};
        }
    };
    const int outWidth = sideways ? h : w;
    const int outHeight = sideways ? w : h;

    if (stored.format() == QImage::Format_Mono) {
        QImage result = MonoBits::blank(outWidth, outHeight);
        if (result.isNull())
            return result;
        for (int y = 0; y < outHeight; ++y) {
            uchar* line = result.scanLine(y);
            for (int x = 0; x < outWidth; ++x) {
                const QPoint from = source(x, y);
                if (MonoBits::bit(stored.constScanLine(from.y()), from.x()))
                    MonoBits::set(line, x);
            }
        }
        return result;
    }
    QImage result(outWidth, outHeight, stored.format());
    if (result.isNull())
        return result;
    for (int y = 0; y < outHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < outWidth; ++x) {
            const QPoint from = source(x, y);
            line[x] = reinterpret_cast<const QRgb*>(stored.constScanLine(from.y()))[from.x()];
        }
    }
    return result;
}

double resolutionTag(TIFF* tif, ttag_t tag, uint16_t unit, double fallback)
{
    float value = 0.0f;
    if (!TIFFGetField(tif, tag, &value) || !std::isfinite(value) || value <= 0.0f)
        return fallback;
    double dpi = value;
    if (unit == RESUNIT_CENTIMETER)
        dpi *= 2.54;
    else if (unit != RESUNIT_INCH)
        return fallback; // RESUNIT_NONE only gives the ratio of x to y
    // Anything outside this range is a broken tag rather than a real scanner.
    if (dpi < 1.0 || dpi > 100000.0)
        return fallback;
    return dpi;
}

// Whether the chain of directories (pages) comes back to one it has already
// passed. libtiff notices such a loop too, but only as a warning after it has
// handed out the pages again; a file built like that is refused. Offsets that
// point outside the file end the walk: libtiff reports those itself.
bool directoryChainLoops(const QByteArray& data)
{
    const bool little = data.startsWith("II");
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const qint64 size = data.size();
    const auto read = [&](qint64 at, int width) -> quint64 {
        if (width == 2)
            return little ? qFromLittleEndian<quint16>(bytes + at) : qFromBigEndian<quint16>(bytes + at);
        if (width == 4)
            return little ? qFromLittleEndian<quint32>(bytes + at) : qFromBigEndian<quint32>(bytes + at);
        return little ? qFromLittleEndian<quint64>(bytes + at) : qFromBigEndian<quint64>(bytes + at);
    };
    if (size < 8)
        return false;
    const bool big = read(2, 2) == 43;
    const int offsetWidth = big ? 8 : 4;
    const int countWidth = big ? 8 : 2;
    const int entryWidth = big ? 20 : 12;
    if (big && size < 16)
        return false;
    quint64 offset = read(big ? 8 : 4, offsetWidth);
    QSet<quint64> seen;
    while (offset != 0 && seen.size() <= FaxTiff::kMaxPages) {
        if (seen.contains(offset))
            return true;
        seen.insert(offset);
        if (offset > quint64(size - countWidth))
            return false;
        const quint64 entries = read(qint64(offset), countWidth);
        const quint64 next = offset + quint64(countWidth) + entries * quint64(entryWidth);
        if (entries > quint64(size) || next > quint64(size - offsetWidth))
            return false;
        offset = read(qint64(next), offsetWidth);
    }
    return false;
}

// Reads the directory libtiff is positioned on. Returns false with *why set,
// or with the handle's diagnostics holding the libtiff error.
bool readCurrentPage(TiffHandle& handle, qint64 budgetBytes, FaxTiff::FaxPage* page, QString* why)
{
    TIFF* tif = handle.tiff();
    uint32_t width = 0;
    uint32_t height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)) {
        *why = FaxTiff::tr("The page has no image size.");
        return false;
    }
    if (width == 0 || height == 0 || width > uint32_t(FaxTiff::kMaxDimension) ||
        height > uint32_t(FaxTiff::kMaxDimension)) {
        *why = FaxTiff::tr("Unsupported page size %1 x %2.").arg(width).arg(height);
        return false;
    }
    const qint64 pixels = qint64(width) * height;

    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsCODECConfigured(compression)) {
        *why = FaxTiff::tr("The page uses compression %1, which cannot be decoded.").arg(compression);
        return false;
    }

    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    uint16_t photometric = PHOTOMETRIC_MINISWHITE; // what fax files mean when they omit it
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    if (orientation < ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT)
        orientation = ORIENTATION_TOPLEFT;

    bool bilevel = bitsPerSample == 1 && samplesPerPixel == 1 &&
                   (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
    bool blackIsZero = photometric == PHOTOMETRIC_MINISBLACK;
    if (bitsPerSample == 1 && samplesPerPixel == 1 && photometric == PHOTOMETRIC_PALETTE) {
        // Two-colour palettes are bilevel only when the colours are black and
        // white; anything else (a solid green page, say) keeps its colours.
        uint16_t* red = nullptr;
        uint16_t* green = nullptr;
        uint16_t* blue = nullptr;
        if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) {
            const auto level = [&](int i) -> int {
                // libtiff hands out 16-bit entries; some writers store 8-bit values in them.
                const bool eightBit = red[0] < 256 && red[1] < 256 && green[0] < 256 && green[1] < 256 &&
                                      blue[0] < 256 && blue[1] < 256;
                const int shift = eightBit ? 0 : 8;
                const int r = red[i] >> shift, g = green[i] >> shift, b = blue[i] >> shift;
                if (r <= 16 && g <= 16 && b <= 16)
                    return 0;
                if (r >= 239 && g >= 239 && b >= 239)
                    return 1;
                return -1;
            };
            const int first = level(0);
            const int second = level(1);
            if (first >= 0 && second >= 0 && first != second) {
                bilevel = true;
                blackIsZero = first == 0;
            }
        }
    }
    const bool stripBilevel = bilevel && !TIFFIsTiled(tif);

    const qint64 pageBytes = stripBilevel ? (qint64(width) + 7) / 8 * height : pixels * 4;
    if (!stripBilevel && pixels > FaxTiff::kMaxColourPixelsPerPage) {
        *why = FaxTiff::tr("The page is too large for a colour or greyscale page (%1 x %2).")
                   .arg(width)
                   .arg(height);
        return false;
    }
    if (pageBytes > budgetBytes) {
        *why = FaxTiff::tr("The document needs too much memory to display.");
        return false;
    }

    shortenStripsPastTheEnd(tif, handle.inputSize());
    QImage stored;
    int damagedRows = 0;
    if (stripBilevel) {
        stored = readBilevelRows(tif, handle, int(width), int(height), blackIsZero, &damagedRows, why);
    } else {
        bool hasAlpha = false;
        stored =
            readThroughRgba(tif, handle, int(width), int(height), orientation, &hasAlpha, &damagedRows, why);
        if (bilevel && !stored.isNull()) {
            // Tiled bilevel pages: libtiff expanded them to black and white
            // RGBA, so the red channel alone tells the two apart.
            QImage mono = MonoBits::blank(int(width), int(height));
            if (!mono.isNull()) {
                for (int y = 0; y < mono.height(); ++y) {
                    const auto* line = reinterpret_cast<const QRgb*>(stored.constScanLine(y));
                    uchar* out = mono.scanLine(y);
                    for (int x = 0; x < mono.width(); ++x) {
                        if (qRed(line[x]) < 128)
                            MonoBits::set(out, x);
                    }
                }
            }
            stored = mono;
            if (stored.isNull())
                *why = FaxTiff::tr("Out of memory for a %1 x %2 page.").arg(width).arg(height);
        }
    }
    if (stored.isNull()) {
        if (why->isEmpty() && !handle.diagnostics().failed())
            *why = FaxTiff::tr("The page could not be decoded.");
        return false;
    }
    if (damagedRows >= int(height)) {
        *why = FaxTiff::tr("No row of the page could be decoded.");
        return false;
    }

    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    double xDpi = resolutionTag(tif, TIFFTAG_XRESOLUTION, unit, FaxTiff::kDefaultXDpi);
    double yDpi = resolutionTag(tif, TIFFTAG_YRESOLUTION, unit, FaxTiff::kDefaultYDpi);

    page->image = applyOrientation(stored, orientation, &xDpi, &yDpi);
    if (page->image.isNull()) {
        *why = FaxTiff::tr("Out of memory for a %1 x %2 page.").arg(width).arg(height);
        return false;
    }
    page->xDpi = xDpi;
    page->yDpi = yDpi;
    page->damagedRows = damagedRows;
    page->storedRows = int(height);
    return true;
}

} // namespace TiffPages
