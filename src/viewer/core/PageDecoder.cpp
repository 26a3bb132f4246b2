/*
 * Decodes the stored bytes of one page into a picture for display. The format code alone selects
 * the decoder from a table; the content is not used to guess another. A page is measured against
 * the page budget by the size its header claims, so that an oversized one is refused before its
 * pixels are decoded, and TIFF and Qt pictures are measured again once decoded. Fax pages with
 * about half the vertical resolution get their rows doubled, and the budget counts the doubled
 * height.
 */
#include "PageDecoder.h"

#include "FaxTiff.h"
#include "PcxCodec.h"
#include "TgaReader.h"

#include <QBuffer>
#include <QImageReader>

#include <climits>
#include <cstring>

using namespace Qt::StringLiterals;

static_assert(PcxCodec::kMaxSide == PageDecoder::kMaxSide && TgaReader::kMaxSide == PageDecoder::kMaxSide);

namespace {

enum class Decoder
{
    None,
    Tiff,
    Qt,
    Tga,
    Pcx,
};

struct FormatCode
{
    QStringView code;
    Decoder decoder;
    const char* qtFormat;
};

// PCD, EPS and DXF are known codes without a decoder; decode() answers them with UnknownFormat,
// like a code that is not listed.
constexpr FormatCode kFormatCodes[] = {
    {u"TIF", Decoder::Tiff, nullptr}, {u"JPG", Decoder::Qt, "jpeg"},    {u"PCD", Decoder::None, nullptr},
    {u"PNG", Decoder::Qt, "png"},     {u"GIF", Decoder::Qt, "gif"},     {u"PCX", Decoder::Pcx, nullptr},
    {u"TGA", Decoder::Tga, nullptr},  {u"EPS", Decoder::None, nullptr}, {u"BMP", Decoder::Qt, "bmp"},
    {u"DXF", Decoder::None, nullptr},
};

const FormatCode* findCode(QStringView code)
{
    for (const FormatCode& known : kFormatCodes) {
        if (code.compare(known.code, Qt::CaseInsensitive) == 0)
            return &known;
    }
    return nullptr;
}

// A picture at the page budget as 32-bit pixels, in whole megabytes: what
// Qt's readers may allocate for one page (a picture of 64-bit pixels at the
// budget is refused by the reader).
constexpr int kQtAllocationLimitMb = int((PageBudget::kMaxPixels * 4 + (1 << 20) - 1) >> 20);

// shown can be set even when no picture comes back: decode() compares it with the budget to tell a
// page that is too large from one that is unreadable.
QImage readWithQt(const QByteArray& bytes, const char* format, QString* error, QSize* shown)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The format code decides, not the content: a PNG stored as "JPG" is unreadable.
    reader.setAutoDetectImageFormat(false);
    // This is a static setting of QImageReader, so it also holds for other readers in the process.
    reader.setAllocationLimit(kQtAllocationLimitMb);
    const QSize size = reader.size();
    if (size.isValid()) {
        *shown = size;
        if (!PageBudget::fits(size)) {
            *error = PageBudget::tooLargeText(size.width(), size.height());
            return {};
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        *error = reader.errorString();
        return {};
    }
    // A header that told nothing, or told less than the picture holds.
    *shown = image.size();
    if (!PageBudget::fits(image.size())) {
        *error = PageBudget::tooLargeText(image.width(), image.height());
        return {};
    }
    return image;
}

} // namespace

// Both values must be above zero. A fax at 204 x 98 dpi has the ratio 0.48 and counts as normal;
// at 204 x 196 it is 0.96 and does not.
bool PageDecoder::isNormalResolution(double xDpi, double yDpi)
{
    return xDpi > 0 && yDpi > 0 && yDpi >= 0.4 * xDpi && yDpi <= 0.6 * xDpi;
}

// Source row y is copied to rows 2y and 2y + 1, and the vertical resolution doubles as well, so
// the page keeps its physical height. The budget is checked in 64 bits before the height is
// doubled as an int.
QImage PageDecoder::doubleRows(const QImage& image)
{
    if (image.isNull() || !PageBudget::fits(image.width(), qint64(image.height()) * 2))
        return {};
    QImage doubled(image.width(), image.height() * 2, image.format());
    if (doubled.isNull())
        return image;
    doubled.setColorTable(image.colorTable());
    doubled.setDotsPerMeterX(image.dotsPerMeterX());
    doubled.setDotsPerMeterY(image.dotsPerMeterY() * 2);
    // Rows of the two pictures may be padded differently; the shorter length keeps the copy inside
    // both.
    const size_t rowBytes = size_t(qMin(image.bytesPerLine(), doubled.bytesPerLine()));
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(doubled.scanLine(2 * y), image.constScanLine(y), rowBytes);
        std::memcpy(doubled.scanLine(2 * y + 1), image.constScanLine(y), rowBytes);
    }
    return doubled;
}

// image must not be null and is written only with Result::Decoded, while error and shownSize may
// be null. shownSize stays empty for UnknownFormat and Unreadable.
PageDecoder::Result PageDecoder::decode(QStringView formatCode, const QByteArray& bytes, QImage* image,
                                        QString* error, QSize* shownSize)
{
    QString reason;
    QSize shown;
    if (shownSize)
        *shownSize = QSize();
    const FormatCode* code = findCode(formatCode);
    if (!code || code->decoder == Decoder::None) {
        if (error)
            error->clear();
        return Result::UnknownFormat;
    }

    // The size the header claims, as the page would be shown: a page over
    // the budget is refused before its pixels are decoded.
    switch (code->decoder) {
    case Decoder::Tiff: {
        FaxTiff::PageHeader header;
        // A header that cannot be read leaves shown empty, which skips the early check below and
        // lets the full read decide. The doubled height is capped at INT_MAX so that it cannot
        // wrap to a negative value and pass as empty.
        if (FaxTiff::readFirstPageHeader(bytes, &header)) {
            shown = header.size;
            if (isNormalResolution(header.xDpi, header.yDpi))
                shown.setHeight(int(qMin<qint64>(qint64(shown.height()) * 2, INT_MAX)));
        }
        break;
    }
    case Decoder::Tga:
        shown = TgaReader::headerSize(bytes);
        break;
    case Decoder::Pcx:
        shown = PcxCodec::headerSize(bytes);
        break;
    case Decoder::Qt:
    case Decoder::None:
        break;
    }
    const auto tooLarge = [&](QSize size) {
        if (shownSize)
            *shownSize = size;
        if (error)
            *error = PageBudget::tooLargeText(size.width(), size.height());
        return Result::TooLarge;
    };
    if (!shown.isEmpty() && !PageBudget::fits(shown))
        return tooLarge(shown);

    QImage decoded;
    switch (code->decoder) {
    case Decoder::Tiff: {
        // The display shows the first image: the pages after it are not decoded.
        const FaxTiff::FaxPage first = FaxTiff::readFirstPage(bytes, &reason);
        if (first.image.isNull())
            break;
        // Worked out again from the decoded page, as the header check may have been skipped.
        const bool normal = isNormalResolution(first.xDpi, first.yDpi);
        const QSize size(first.image.width(), first.image.height() * (normal ? 2 : 1));
        if (!PageBudget::fits(size))
            return tooLarge(size);
        decoded = normal ? doubleRows(first.image) : first.image;
        if (decoded.isNull())
            reason = tr("Out of memory for a %1 x %2 page.").arg(size.width()).arg(size.height());
        break;
    }
    case Decoder::Qt:
        decoded = readWithQt(bytes, code->qtFormat, &reason, &shown);
        if (decoded.isNull() && !shown.isEmpty() && !PageBudget::fits(shown))
            return tooLarge(shown);
        break;
    case Decoder::Tga:
        decoded = TgaReader::read(bytes, &reason);
        break;
    case Decoder::Pcx:
        decoded = PcxCodec::read(bytes, &reason);
        break;
    case Decoder::None:
        break;
    }

    if (decoded.isNull()) {
        if (error)
            *error = reason.isEmpty() ? tr("The image data cannot be read.") : reason;
        return Result::Unreadable;
    }
    if (shownSize)
        *shownSize = decoded.size();
    *image = decoded;
    return Result::Decoded;
}
