#include "TiffRows.h"

#include "FaxTiff.h"
#include "MonoBits.h"

#include <QtNumeric>

#include <climits>
#include <cstring>
#include <limits>
#include <vector>

using namespace TiffIo;

namespace TiffRows {

// Clears the padding bits after the last pixel of every row so that images
// with the same pixels also have the same bytes.
void clearMonoPadding(QImage& image)
{
    const int rest = image.width() % 8;
    if (rest == 0)
        return;
    const int lastByte = image.width() / 8;
    const uchar keep = uchar(0xff << (8 - rest));
    for (int y = 0; y < image.height(); ++y)
        image.scanLine(y)[lastByte] &= keep;
}

// Shortens the byte counts of strips (or tiles) that run past the end of the
// file to the bytes that are there, so that a page cut short decodes as far
// as its data goes instead of failing strip by strip. libtiff has no call to
// change them on a file opened for reading, but the array it hands out is the
// one it reads from. Should a later version hand out a copy, nothing breaks:
// such a strip fails to load and its rows count as missing.
void shortenStripsPastTheEnd(TIFF* tif, qint64 fileSize)
{
    const bool tiled = TIFFIsTiled(tif);
    const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    uint64_t* byteCounts = nullptr;
    if (!TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &byteCounts) ||
        !byteCounts)
        return;
    const auto size = uint64_t(fileSize);
    for (uint32_t i = 0; i < count; ++i) {
        // The array has exactly the entries these calls accept; never write past them.
        int offsetError = 0;
        int countError = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &offsetError);
        const uint64_t bytes = TIFFGetStrileByteCountWithErr(tif, i, &countError);
        if (offsetError || countError)
            return;
        const uint64_t available = offset < size ? size - offset : 0;
        if (bytes > available)
            byteCounts[i] = available;
    }
}

// Decodes a single-sample 1-bit striped page into Format_Mono, row by row so
// that a damaged row costs only itself. Counts the rows libtiff complained
// about or could not deliver in *damagedRows. In Group 4 data every row is
// coded against the one above it, so after a damaged row the rest of the
// strip decodes against a wrong reference: those rows count as damaged too,
// even where libtiff finds nothing to complain about.
QImage readBilevelRows(TIFF* tif, TiffHandle& handle, int width, int height, bool blackIsZero,
                       int* damagedRows, QString* why)
{
    const qint64 rowBytes = (qint64(width) + 7) / 8;
    if (TIFFScanlineSize64(tif) != uint64_t(rowBytes)) {
        *why = FaxTiff::tr("Unexpected scanline size for a 1-bit page.");
        return {};
    }
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0 || rowsPerStrip > uint32_t(height))
        rowsPerStrip = uint32_t(height);
    const uint32_t strips = TIFFNumberOfStrips(tif);
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const bool damageRunsOn = compression == COMPRESSION_CCITTFAX4;

    QImage image = MonoBits::blank(width, height);
    if (image.isNull()) {
        *why = FaxTiff::tr("Out of memory for a %1 x %2 page.").arg(width).arg(height);
        return {};
    }
    // White as the file stores it, for rows that never arrive.
    const uchar paper = blackIsZero ? 0xff : 0x00;
    std::vector<uchar> row(static_cast<size_t>(rowBytes));
    TiffDiagnostics& diagnostics = handle.diagnostics();
    DecodingScope decoding(diagnostics);
    int damaged = 0;
    uint32_t damagedStrip = std::numeric_limits<uint32_t>::max();
    for (int y = 0; y < height;) {
        const auto strip = uint32_t(y / qint64(rowsPerStrip));
        const int stripEnd = int(qMin<qint64>(height, (qint64(strip) + 1) * rowsPerStrip));
        if (strip >= strips) {
            // The directory lists fewer strips than the page height needs.
            std::memset(image.scanLine(y), 0, size_t(image.bytesPerLine()) * size_t(height - y));
            damaged += height - y;
            break;
        }
        std::memset(row.data(), paper, row.size());
        const qint64 reportsBefore = diagnostics.decodingReports;
        const bool ok = TIFFReadScanline(tif, row.data(), uint32_t(y), 0) > 0;
        if (!ok && TIFFCurrentStrip(tif) != strip) {
            // The strip itself could not be loaded: all its rows are missing,
            // and asking again row by row would only repeat the failure.
            for (int r = y; r < stripEnd; ++r)
                std::memset(image.scanLine(r), 0, size_t(image.bytesPerLine()));
            damaged += stripEnd - y;
            y = stripEnd;
            continue;
        }
        if (!ok || diagnostics.decodingReports != reportsBefore) {
            ++damaged;
            damagedStrip = strip;
        } else if (damageRunsOn && damagedStrip == strip) {
            ++damaged;
        }
        uchar* line = image.scanLine(y);
        if (blackIsZero) {
            for (qint64 i = 0; i < rowBytes; ++i)
                line[i] = uchar(~row[size_t(i)]);
        } else {
            std::memcpy(line, row.data(), size_t(rowBytes));
        }
        ++y;
    }
    clearMonoPadding(image);
    *damagedRows = damaged;
    return image;
}

// Decodes any other page through libtiff's RGBA interface, in stored row
// order (the orientation is applied afterwards, uniformly for all pages). The
// page is read one strip or one row of tiles at a time; a band that fails is
// white and counted in *damagedRows.
QImage readThroughRgba(TIFF* tif, TiffHandle& handle, int width, int height, int orientation, bool* hasAlpha,
                       int* damagedRows, QString* why)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) {
        *why = FaxTiff::tr("Unsupported page layout: %1").arg(QString::fromUtf8(message));
        return {};
    }
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    *hasAlpha = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0;

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        *why = FaxTiff::tr("Out of memory for a %1 x %2 page.").arg(width).arg(height);
        return {};
    }
    // libtiff wants one contiguous raster; QImage rows of 32-bit pixels have
    // no padding, so the image memory is exactly that.
    Q_ASSERT(image.bytesPerLine() == qsizetype(width) * 4);
    auto* raster = reinterpret_cast<uint32_t*>(image.bits());

    uint32_t band = 0;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
    if (band == 0 || band > uint32_t(height))
        band = uint32_t(height);

    TiffDiagnostics& diagnostics = handle.diagnostics();
    TIFFRGBAImage reader;
    {
        DecodingScope decoding(diagnostics);
        if (!TIFFRGBAImageBegin(&reader, tif, 1, message)) {
            *why = FaxTiff::tr("Unsupported page layout: %1").arg(QString::fromUtf8(message));
            return {};
        }
    }
    // Asking for the file's own orientation makes libtiff skip all flipping.
    reader.req_orientation = uint16_t(orientation);
    int damaged = 0;
    for (int top = 0; top < height; top += int(band)) {
        const int rows = qMin(int(band), height - top);
        reader.row_offset = top;
        reader.col_offset = 0;
        uint32_t* bandStart = raster + qint64(top) * width;
        DecodingScope decoding(diagnostics);
        const qint64 reportsBefore = diagnostics.decodingReports;
        const bool ok = TIFFRGBAImageGet(&reader, bandStart, uint32_t(width), uint32_t(rows)) != 0;
        if (!ok || diagnostics.decodingReports != reportsBefore) {
            std::fill(bandStart, bandStart + qint64(rows) * width, 0xffffffffu);
            damaged += rows;
        }
    }
    TIFFRGBAImageEnd(&reader);

    const qint64 count = qint64(width) * height;
    for (qint64 i = 0; i < count; ++i) {
        const uint32_t abgr = raster[i];
        raster[i] = qRgba(int(TIFFGetR(abgr)), int(TIFFGetG(abgr)), int(TIFFGetB(abgr)), int(TIFFGetA(abgr)));
    }
    *damagedRows = damaged;
    // libtiff premultiplies unassociated alpha itself, hence the source format.
    // Converted where it lies: no second copy of the page.
    return std::move(image).convertToFormat(*hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

} // namespace TiffRows
