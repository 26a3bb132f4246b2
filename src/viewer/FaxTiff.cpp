/*
 * Decodes TIFF bytes held in memory into page images, and encodes one image as a Group 4 TIFF. The
 * readers test the signature first, and those that walk several directories also refuse a looping
 * chain, before a TiffHandle is opened on the bytes; opening puts libtiff on the first directory
 * and TIFFReadDirectory moves it on. The writer packs the image into bits, sets the tags, encodes
 * one strip, writes the directory and closes the handle. No state outlives a call: errors gather
 * in the handle's diagnostics, which are consulted besides libtiff's return values.
 */
#include "FaxTiff.h"

#include "MonoBits.h"
#include "TiffIo.h"
#include "TiffPages.h"
#include "TiffRows.h"

#include <QStringDecoder>

#include <tiffio.h>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace TiffIo;
using namespace TiffPages;
using namespace TiffRows;

namespace {

// Luminance of a colour as seen on white paper, 0 (black) to 255 (white).
inline int paperLuminance(QRgb colour)
{
    const int alpha = qAlpha(colour);
    // Blends the grey value onto white by alpha; the 127 rounds to nearest instead of down. Black
    // at alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127, which the threshold of 128 takes as
    // black, while black at alpha 127 gives 128 and stays white.
    return (qGray(colour) * alpha + 255 * (255 - alpha) + 127) / 255;
}

// Packs an arbitrary image into MinIsWhite rows (bit 1 = black, MSB first).
QByteArray toMinIsWhiteBits(const QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    // Rows are packed to whole bytes, not to the 32-bit boundary of QImage scan lines, so rows
    // cannot be copied as blocks. A width of 1728 takes 216 bytes and 1729 takes 217.
    const qsizetype rowBytes = (qsizetype(width) + 7) / 8;
    // Zero means white here, so the loops below set black pixels only, and the unused bits at the
    // end of a row stay white.
    QByteArray bits(rowBytes * height, '\0');
    auto* out = reinterpret_cast<uchar*>(bits.data());

    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB) {
        // Decide per colour index; a missing table means Qt's default black/white.
        QList<QRgb> table = image.colorTable();
        if (table.size() < 2)
            table = {MonoBits::kBlack, MonoBits::kWhite};
        // Colour is judged by the table entry and not by the bit value, so an image whose index 0
        // is white and one whose index 0 is black both come out with bit 1 as black.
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
        // At a width of 20000, a band of 256 rows takes about 20 MB as ARGB32, where 20000 full
        // rows would take 1.6 GB. A null band means the memory was not there; the empty result
        // tells writeG4Page() so.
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
    // The length is given explicitly because the signatures contain a zero byte, which would
    // otherwise end the string early.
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
    // With one page wanted, the loop stops before it moves to the second directory, so damage
    // there cannot affect the result. A looping chain still refuses the file.
    const QList<FaxPage> pages = readSomePages(tiffData, 1, error, nullptr);
    return pages.isEmpty() ? FaxPage() : pages.first();
}

// Leaves *header untouched when it returns false. Sizes above kMaxDimension are reported and not
// refused, so a true result does not mean that the page can be decoded.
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
    // For example, a page stored as 2156 x 1728 at 196 x 204 dpi is reported as 1728 x 2156 at 204
    // x 196 dpi.
    if (sideways) {
        std::swap(width, height);
        std::swap(xDpi, yDpi);
    }
    // The tags are unsigned 32-bit values; clamping keeps a width of 3000000000 from turning into
    // a negative int.
    const auto side = [](uint32_t value) { return int(qMin<uint32_t>(value, uint32_t(INT_MAX))); };
    header->size = QSize(side(width), side(height));
    header->xDpi = xDpi;
    header->yDpi = yDpi;
    return true;
}

QList<FaxTiff::FaxPage> FaxTiff::readSomePages(const QByteArray& tiffData, int wanted, QString* error,
                                               QString* warning)
{
    // Returning through this drops the pages decoded so far, so a page that fails refuses the
    // whole document.
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return QList<FaxPage>();
    };
    // Cleared before the first check, so that a failed call does not leave an earlier warning
    // behind.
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
        // Reached with 1000 pages only after a further directory was read, so a document of
        // exactly kMaxPages pages passes and the next page refuses it.
        if (pages.size() >= kMaxPages)
            return fail(tr("The document has more than %1 pages.").arg(kMaxPages));
        FaxPage page;
        QString why;
        const bool ok = readCurrentPage(handle, budget, &page, &why);
        // Tested before ok, so that libtiff's own message wins over the general reason. Reports
        // made inside a DecodingScope are only counted and do not show up here.
        if (handle.diagnostics().failed())
            return fail(tr("Page %1 is damaged: %2").arg(pages.size() + 1).arg(handle.errorText()));
        if (!ok)
            return fail(tr("Page %1: %2").arg(pages.size() + 1).arg(why));
        // The budget shrinks by what each image really occupies: a 1728 x 2156 page with 32-bit
        // pixels takes 14902272 bytes of the 1 GiB, the same page as Format_Mono 465696.
        budget -= page.image.sizeInBytes();
        pages.append(page);
        // When wanted equals kMaxPages the loop must go on, or a page beyond the limit would be
        // dropped silently instead of refused above.
        if (pages.size() >= wanted && wanted < kMaxPages)
            break;

        // Returns 0 both at the end of the chain and on a broken directory;
        // only the diagnostics tell the two apart.
        if (!TIFFReadDirectory(handle.tiff()))
            break;
    }
    // Errors from decoding a page have already returned above, so an error found here comes from
    // the last TIFFReadDirectory.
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
    // The isfinite tests are needed for NaN, which compares false with everything and would slip
    // through the range checks.
    if (!std::isfinite(xDpi) || !std::isfinite(yDpi) || xDpi <= 0.0 || yDpi <= 0.0 || xDpi > 100000.0 ||
        yDpi > 100000.0)
        return fail(tr("Invalid resolution %1 x %2 dpi.").arg(xDpi).arg(yDpi));

    QByteArray bits = toMinIsWhiteBits(image);
    // The image is not null, so it has at least one byte of bits; empty can only mean a failed
    // conversion.
    if (bits.isEmpty())
        return fail(tr("Out of memory while converting the image."));

    // Must be declared before the handle: on an early return the handle's destructor closes the
    // TIFF, which may still write into this buffer.
    QByteArray output;
    TiffHandle handle(&output);
    if (!handle.open("w"))
        return fail(tr("Could not start the TIFF file: %1").arg(handle.errorText()));
    TIFF* tif = handle.tiff();
    const auto width = uint32_t(image.width());
    const auto height = uint32_t(image.height());
    // TIFFSetField takes variable arguments, so the casts must match the type libtiff expects for
    // each tag. Compression has to come before T6OPTIONS, a tag that exists only once the fax
    // codec is chosen. RowsPerStrip equal to the height makes the page a single strip.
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
    // Closing can still write, and TIFFClose returns nothing, so the diagnostics are checked once
    // more before the buffer is handed out.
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
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in this conversion to QString, so hasError() means something only after
    // it. The bytes C3 BC decode as one letter, ü; a lone FC is invalid UTF-8 and becomes ü
    // through Latin-1.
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
            // The text belongs to libtiff and is copied into a QString before the next directory
            // is read.
            if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text) && text)
                info.description = descriptionText(text).trimmed();
        }
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        // Asking another codec's page for these tags only earns a warning.
        if (compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
            compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTRLEW) {
            // TIFFGetField writes through the pointer, so the variable's width must be the tag's:
            // 32 bits for the two line counts, 16 for CleanFaxData.
            uint32_t bad = 0;
            if (TIFFGetField(tif, TIFFTAG_BADFAXLINES, &bad)) {
                info.hasBadLineTags = true;
                // Pages with 3, 0 and 5 bad lines give 8. The tag's presence sets the flag even
                // when its value is 0.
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
                // Starting from -1, a value of 0 still registers, which keeps it apart from a
                // missing tag; pages with 0, 2 and 1 give 2.
                info.cleanFaxData = std::max(info.cleanFaxData, int(clean));
            }
        }
        // The end of the chain and a broken directory look alike here; either way the values
        // gathered so far are returned without an error.
        if (!TIFFReadDirectory(tif))
            break;
    }
    return info;
}
