#include "FaxTiff.h"

#include "MonoBits.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPoint>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>
#include <QtEndian>
#include <QtNumeric>

#include <tiffio.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// libtiff may not allocate more than this in one go while reading a file; it
// keeps a forged directory from asking for gigabytes before we get to look at
// the page size.
constexpr tmsize_t kMaxLibtiffAlloc = tmsize_t(256) * 1024 * 1024;

// A single G4 page can never come near this; it only stops a runaway writer.
constexpr qint64 kMaxWrittenBytes = qint64(512) * 1024 * 1024;

// Collects what libtiff reports for one open handle. While pixel data is
// decoded, every report (premature end of data, wrong line length, a bad code
// word, a strip that cannot be read) means the row being decoded is damaged,
// so reports are only counted there; the decoder goes on with the next row.
// Elsewhere errors fail the read and warnings (unknown tags and the like) are
// kept for information.
struct TiffDiagnostics
{
    QStringList errors;
    QStringList warnings;
    bool decoding = false;
    qint64 decodingReports = 0;

    bool failed() const { return !errors.isEmpty(); }

    void report(bool isError, const char* module, const char* fmt, va_list ap)
    {
        if (decoding) {
            ++decodingReports;
            return;
        }
        char text[1024];
        std::vsnprintf(text, sizeof text, fmt, ap);
        QString message = QString::fromUtf8(text).trimmed();
        if (module && *module)
            message = QString::fromUtf8(module) + u": "_s + message;
        // A broken file can repeat the same complaint many times.
        QStringList& list = isError ? errors : warnings;
        if (list.size() < 20)
            list.append(message);
    }
};

// The client handle libtiff passes to our I/O callbacks: a view on the
// caller's bytes when reading, a growing buffer when writing.
struct MemoryStream
{
    const char* readData = nullptr;
    qint64 readSize = 0;
    QByteArray* writeBuffer = nullptr;
    qint64 pos = 0;
    TiffDiagnostics* diagnostics = nullptr;

    qint64 size() const { return writeBuffer ? writeBuffer->size() : readSize; }
    qint64 seekLimit() const { return writeBuffer ? kMaxWrittenBytes : readSize; }
};

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    if (count <= 0 || stream->pos >= stream->size())
        return 0;
    const qint64 available = stream->size() - stream->pos;
    const qint64 n = qMin<qint64>(count, available);
    const char* source = stream->writeBuffer ? stream->writeBuffer->constData() : stream->readData;
    std::memcpy(buffer, source + stream->pos, size_t(n));
    stream->pos += n;
    return tmsize_t(n);
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    if (!stream->writeBuffer || count < 0)
        return -1;
    qint64 end = 0;
    if (qAddOverflow<qint64>(stream->pos, count, &end) || end > kMaxWrittenBytes)
        return -1;
    QByteArray& out = *stream->writeBuffer;
    // libtiff may seek past the end before writing; the gap is padding and is
    // zero-filled so that the same page always produces the same bytes.
    if (end > out.size())
        out.append(end - out.size(), '\0');
    std::memcpy(out.data() + stream->pos, buffer, size_t(count));
    stream->pos = end;
    return count;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    const auto failure = static_cast<toff_t>(-1);
    qint64 base = 0;
    switch (whence) {
    case SEEK_SET:
        if (offset > toff_t(std::numeric_limits<qint64>::max()))
            return failure;
        break;
    case SEEK_CUR:
        base = stream->pos;
        break;
    case SEEK_END:
        base = stream->size();
        break;
    default:
        return failure;
    }
    // Relative seeks arrive as unsigned values that are really signed deltas.
    qint64 target = 0;
    if (qAddOverflow<qint64>(base, static_cast<qint64>(offset), &target) || target < 0 ||
        target > stream->seekLimit())
        return failure;
    stream->pos = target;
    return toff_t(target);
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return toff_t(static_cast<MemoryStream*>(handle)->size());
}

int mapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

int errorHandlerR(TIFF*, void* userData, const char* module, const char* fmt, va_list ap)
{
    static_cast<TiffDiagnostics*>(userData)->report(true, module, fmt, ap);
    return 1; // handled: keep libtiff from also printing to stderr
}

int warningHandlerR(TIFF*, void* userData, const char* module, const char* fmt, va_list ap)
{
    static_cast<TiffDiagnostics*>(userData)->report(false, module, fmt, ap);
    return 1;
}

// Per-handle handlers catch everything libtiff reports through TIFFErrorExtR.
// Messages that still go through the old process-wide channel carry our
// MemoryStream as client data; the registry tells those apart from other
// libtiff users in the process, whose messages are passed on untouched.
struct LegacyHandlerRegistry
{
    QMutex mutex;
    QSet<const void*> streams;
    TIFFErrorHandlerExt previousError = nullptr;
    TIFFErrorHandlerExt previousWarning = nullptr;

    static LegacyHandlerRegistry& instance()
    {
        static LegacyHandlerRegistry registry;
        return registry;
    }

    static void dispatch(bool isError, thandle_t client, const char* module, const char* fmt, va_list ap)
    {
        auto& self = instance();
        TIFFErrorHandlerExt previous = nullptr;
        {
            QMutexLocker locker(&self.mutex);
            if (client && self.streams.contains(client)) {
                // The owning thread is inside a libtiff call on this stream, so it is alive.
                static_cast<MemoryStream*>(client)->diagnostics->report(isError, module, fmt, ap);
                return;
            }
            previous = isError ? self.previousError : self.previousWarning;
        }
        if (previous)
            previous(client, module, fmt, ap);
    }

    static void onError(thandle_t client, const char* module, const char* fmt, va_list ap)
    {
        dispatch(true, client, module, fmt, ap);
    }

    static void onWarning(thandle_t client, const char* module, const char* fmt, va_list ap)
    {
        dispatch(false, client, module, fmt, ap);
    }

    static void install()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            auto& self = instance();
            QMutexLocker locker(&self.mutex);
            self.previousError = TIFFSetErrorHandlerExt(&LegacyHandlerRegistry::onError);
            self.previousWarning = TIFFSetWarningHandlerExt(&LegacyHandlerRegistry::onWarning);
        });
    }

    void add(const void* stream)
    {
        QMutexLocker locker(&mutex);
        streams.insert(stream);
    }

    void remove(const void* stream)
    {
        QMutexLocker locker(&mutex);
        streams.remove(stream);
    }
};

// Owns one libtiff handle over a MemoryStream together with its diagnostics,
// and guarantees the handle is closed and unregistered on every exit path.
class TiffHandle
{
public:
    explicit TiffHandle(const QByteArray& input)
    {
        m_stream.readData = input.constData();
        m_stream.readSize = input.size();
        m_stream.diagnostics = &m_diagnostics;
    }

    explicit TiffHandle(QByteArray* output)
    {
        m_stream.writeBuffer = output;
        m_stream.diagnostics = &m_diagnostics;
    }

    ~TiffHandle()
    {
        close();
        LegacyHandlerRegistry::instance().remove(&m_stream);
    }

    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;

    bool open(const char* mode)
    {
        LegacyHandlerRegistry::install();
        LegacyHandlerRegistry::instance().add(&m_stream);

        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (!options)
            return false;
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibtiffAlloc);
        TIFFOpenOptionsSetErrorHandlerExtR(options, &errorHandlerR, &m_diagnostics);
        TIFFOpenOptionsSetWarningHandlerExtR(options, &warningHandlerR, &m_diagnostics);
        m_tiff = TIFFClientOpenExt("memory", mode, &m_stream, &readProc, &writeProc, &seekProc, &closeProc,
                                   &sizeProc, &mapProc, &unmapProc, options);
        TIFFOpenOptionsFree(options);
        return m_tiff != nullptr && !m_diagnostics.failed();
    }

    void close()
    {
        if (m_tiff) {
            TIFFClose(m_tiff);
            m_tiff = nullptr;
        }
    }

    TIFF* tiff() const { return m_tiff; }
    TiffDiagnostics& diagnostics() { return m_diagnostics; }
    qint64 inputSize() const { return m_stream.readSize; }

    QString errorText() const
    {
        if (!m_diagnostics.errors.isEmpty())
            return m_diagnostics.errors.constFirst();
        return {};
    }

private:
    MemoryStream m_stream;
    TiffDiagnostics m_diagnostics;
    TIFF* m_tiff = nullptr;
};

// Marks the span in which libtiff is decoding pixels (see TiffDiagnostics).
class DecodingScope
{
public:
    explicit DecodingScope(TiffDiagnostics& diagnostics) : m_diagnostics(diagnostics)
    {
        m_diagnostics.decoding = true;
    }
    ~DecodingScope() { m_diagnostics.decoding = false; }

    DecodingScope(const DecodingScope&) = delete;
    DecodingScope& operator=(const DecodingScope&) = delete;

private:
    TiffDiagnostics& m_diagnostics;
};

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

// Luminance of a colour as seen on white paper, 0 (black) to 255 (white).
inline int paperLuminance(QRgb colour)
{
    const int alpha = qAlpha(colour);
    return (qGray(colour) * alpha + 255 * (255 - alpha) + 127) / 255;
}

// Packs an arbitrary image into MinIsWhite rows (bit 1 = black, MSB first).
QByteArray toMinIsWhiteBits(const QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    const qsizetype rowBytes = (qsizetype(width) + 7) / 8;
    QByteArray bits(rowBytes * height, '\0');
    auto* out = reinterpret_cast<uchar*>(bits.data());

    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB) {
        // Decide per colour index; a missing table means Qt's default black/white.
        QList<QRgb> table = image.colorTable();
        if (table.size() < 2)
            table = {MonoBits::kBlack, MonoBits::kWhite};
        const bool indexBlack[2] = {paperLuminance(table.at(0)) < 128, paperLuminance(table.at(1)) < 128};
        const bool lsbFirst = image.format() == QImage::Format_MonoLSB;
        for (int y = 0; y < height; ++y) {
            const uchar* line = image.constScanLine(y);
            uchar* row = out + y * rowBytes;
            for (int x = 0; x < width; ++x) {
                const bool bit = lsbFirst ? MonoBits::bitLsb(line, x) : MonoBits::bit(line, x);
                if (indexBlack[bit ? 1 : 0])
                    MonoBits::set(row, x);
            }
        }
        return bits;
    }

    // Converted band by band: a full-page ARGB32 copy of a large image could
    // need gigabytes.
    constexpr int kBandRows = 256;
    for (int top = 0; top < height; top += kBandRows) {
        const int rows = qMin(kBandRows, height - top);
        const QImage band = image.copy(0, top, width, rows).convertToFormat(QImage::Format_ARGB32);
        if (band.isNull())
            return {};
        for (int y = 0; y < rows; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(band.constScanLine(y));
            uchar* row = out + (top + y) * rowBytes;
            for (int x = 0; x < width; ++x) {
                if (paperLuminance(line[x]) < 128)
                    MonoBits::set(row, x);
            }
        }
    }
    return bits;
}

} // namespace

bool FaxTiff::isTiff(const QByteArray& data)
{
    if (data.size() < 4)
        return false;
    const QByteArrayView head(data.constData(), 4);
    return head == QByteArrayView("II*\0", 4) || head == QByteArrayView("MM\0*", 4) ||
           head == QByteArrayView("II+\0", 4) || head == QByteArrayView("MM\0+", 4);
}

QList<FaxTiff::FaxPage> FaxTiff::readPages(const QByteArray& tiffData, QString* error, QString* warning)
{
    return readSomePages(tiffData, kMaxPages, error, warning);
}

FaxTiff::FaxPage FaxTiff::readFirstPage(const QByteArray& tiffData, QString* error)
{
    const QList<FaxPage> pages = readSomePages(tiffData, 1, error, nullptr);
    return pages.isEmpty() ? FaxPage() : pages.first();
}

bool FaxTiff::readFirstPageHeader(const QByteArray& tiffData, PageHeader* header)
{
    if (!isTiff(tiffData))
        return false;
    TiffHandle handle(tiffData);
    if (!handle.open("rm"))
        return false;
    TIFF* tif = handle.tiff();
    uint32_t width = 0;
    uint32_t height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
        return false;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    double xDpi = resolutionTag(tif, TIFFTAG_XRESOLUTION, unit, kDefaultXDpi);
    double yDpi = resolutionTag(tif, TIFFTAG_YRESOLUTION, unit, kDefaultYDpi);
    // As applyOrientation() turns the page: the sideways orientations swap
    // the sides and the resolutions.
    const bool sideways = orientation >= ORIENTATION_LEFTTOP && orientation <= ORIENTATION_LEFTBOT;
    if (sideways) {
        std::swap(width, height);
        std::swap(xDpi, yDpi);
    }
    const auto side = [](uint32_t value) { return int(qMin<uint32_t>(value, uint32_t(INT_MAX))); };
    header->size = QSize(side(width), side(height));
    header->xDpi = xDpi;
    header->yDpi = yDpi;
    return true;
}

QList<FaxTiff::FaxPage> FaxTiff::readSomePages(const QByteArray& tiffData, int wanted, QString* error,
                                               QString* warning)
{
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return QList<FaxPage>();
    };
    if (warning)
        warning->clear();
    if (tiffData.isEmpty())
        return fail(tr("The file is empty."));
    if (!isTiff(tiffData))
        return fail(tr("The file is not a TIFF image."));
    if (directoryChainLoops(tiffData))
        return fail(tr("The TIFF file is damaged: its chain of pages loops back on itself."));

    TiffHandle handle(tiffData);
    // 'm': no memory mapping, all reads go through readProc.
    if (!handle.open("rm")) {
        const QString reason = handle.errorText();
        return fail(reason.isEmpty() ? tr("The TIFF file could not be opened.")
                                     : tr("The TIFF file could not be opened: %1").arg(reason));
    }

    QList<FaxPage> pages;
    qint64 budget = kMaxTotalImageBytes;
    for (;;) {
        if (pages.size() >= kMaxPages)
            return fail(tr("The document has more than %1 pages.").arg(kMaxPages));
        FaxPage page;
        QString why;
        const bool ok = readCurrentPage(handle, budget, &page, &why);
        if (handle.diagnostics().failed())
            return fail(tr("Page %1 is damaged: %2").arg(pages.size() + 1).arg(handle.errorText()));
        if (!ok)
            return fail(tr("Page %1: %2").arg(pages.size() + 1).arg(why));
        budget -= page.image.sizeInBytes();
        pages.append(page);
        if (pages.size() >= wanted && wanted < kMaxPages)
            break;

        // Returns 0 both at the end of the chain and on a broken directory;
        // only the diagnostics tell the two apart.
        if (!TIFFReadDirectory(handle.tiff()))
            break;
    }
    if (handle.diagnostics().failed() && warning) {
        // The pages read so far are whole; only what follows them is lost,
        // as when a transmission ends in the middle of a page's directory.
        *warning = tr("The directory after page %1 is damaged; any later pages are lost: %2")
                       .arg(pages.size())
                       .arg(handle.errorText());
    }
    return pages;
}

QByteArray FaxTiff::writeG4Page(const QImage& image, double xDpi, double yDpi, QString* error)
{
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return QByteArray();
    };
    if (image.isNull())
        return fail(tr("There is no image to write."));
    if (image.width() > kMaxDimension || image.height() > kMaxDimension)
        return fail(
            tr("The image is too large for a fax page (%1 x %2).").arg(image.width()).arg(image.height()));
    if (!std::isfinite(xDpi) || !std::isfinite(yDpi) || xDpi <= 0.0 || yDpi <= 0.0 || xDpi > 100000.0 ||
        yDpi > 100000.0)
        return fail(tr("Invalid resolution %1 x %2 dpi.").arg(xDpi).arg(yDpi));

    QByteArray bits = toMinIsWhiteBits(image);
    if (bits.isEmpty())
        return fail(tr("Out of memory while converting the image."));

    QByteArray output;
    TiffHandle handle(&output);
    if (!handle.open("w"))
        return fail(tr("Could not start the TIFF file: %1").arg(handle.errorText()));
    TIFF* tif = handle.tiff();
    const auto width = uint32_t(image.width());
    const auto height = uint32_t(image.height());
    const bool fieldsOk = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) &&
                          TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) &&
                          TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1)) &&
                          TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1)) &&
                          TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX4)) &&
                          TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE)) &&
                          TIFFSetField(tif, TIFFTAG_FILLORDER, uint16_t(FILLORDER_MSB2LSB)) &&
                          TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG)) &&
                          TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height) &&
                          TIFFSetField(tif, TIFFTAG_T6OPTIONS, uint32_t(0)) &&
                          TIFFSetField(tif, TIFFTAG_XRESOLUTION, double(xDpi)) &&
                          TIFFSetField(tif, TIFFTAG_YRESOLUTION, double(yDpi)) &&
                          TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
    if (!fieldsOk || handle.diagnostics().failed())
        return fail(tr("Could not set up the TIFF page: %1").arg(handle.errorText()));

    if (TIFFWriteEncodedStrip(tif, 0, bits.data(), bits.size()) < 0 || handle.diagnostics().failed())
        return fail(tr("Could not encode the page: %1").arg(handle.errorText()));
    if (!TIFFWriteDirectory(tif) || handle.diagnostics().failed())
        return fail(tr("Could not finish the TIFF file: %1").arg(handle.errorText()));
    handle.close();
    if (handle.diagnostics().failed())
        return fail(tr("Could not finish the TIFF file: %1").arg(handle.errorText()));
    return output;
}

// ImageDescription is ASCII by the format's rules; fax servers write the
// station's id as they got it, in UTF-8 or in a one-byte code page. UTF-8 is
// taken where the whole text is valid UTF-8, Latin-1 otherwise.
QString FaxTiff::descriptionText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

FaxTiff::ReceiveInfo FaxTiff::readReceiveInfo(const QByteArray& tiffData)
{
    ReceiveInfo info;
    if (!isTiff(tiffData) || directoryChainLoops(tiffData))
        return info;
    TiffHandle handle(tiffData);
    if (!handle.open("rm"))
        return info;
    TIFF* tif = handle.tiff();
    for (int page = 0; page < kMaxPages; ++page) {
        if (page == 0) {
            const char* text = nullptr;
            if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text) && text)
                info.description = descriptionText(text).trimmed();
        }
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        // Asking another codec's page for these tags only earns a warning.
        if (compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
            compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTRLEW) {
            uint32_t bad = 0;
            if (TIFFGetField(tif, TIFFTAG_BADFAXLINES, &bad)) {
                info.hasBadLineTags = true;
                info.badLines += bad;
            }
            uint32_t consecutive = 0;
            if (TIFFGetField(tif, TIFFTAG_CONSECUTIVEBADFAXLINES, &consecutive)) {
                info.hasBadLineTags = true;
                info.consecutiveBadLines = std::max<qint64>(info.consecutiveBadLines, consecutive);
            }
            uint16_t clean = 0;
            if (TIFFGetField(tif, TIFFTAG_CLEANFAXDATA, &clean)) {
                info.hasBadLineTags = true;
                info.cleanFaxData = std::max(info.cleanFaxData, int(clean));
            }
        }
        if (!TIFFReadDirectory(tif))
            break;
    }
    return info;
}
