/*
 * Picks a decoder for a page record from a table of format codes and returns one picture or a
 * reason for failing. Whichever path decode() takes, a failure leaves the local picture null, so a
 * single check at the end separates Decoded from Unreadable. Only the TIFF path looks at the
 * resolution, and it may double the rows.
 */
#include "PageDecoder.h"

#include "FaxTiff.h"
#include "PcxCodec.h"
#include "TgaReader.h"

#include <QBuffer>
#include <QImageReader>

#include <cstring>

using namespace Qt::StringLiterals;

// The PCX and TGA readers must refuse pictures at the same size as this class, because decode()
// does not measure their results again; the TIFF and Qt paths compare with kMaxSide here.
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
    // The name handed to QImageReader; null for entries that do not go through Qt.
    const char* qtFormat;
};

constexpr FormatCode kFormatCodes[] = {
    {u"TIF", Decoder::Tiff, nullptr}, {u"JPG", Decoder::Qt, "jpeg"},    {u"PCD", Decoder::None, nullptr},
    {u"PNG", Decoder::Qt, "png"},     {u"GIF", Decoder::Qt, "gif"},     {u"PCX", Decoder::Pcx, nullptr},
    {u"TGA", Decoder::Tga, nullptr},  {u"EPS", Decoder::None, nullptr}, {u"BMP", Decoder::Qt, "bmp"},
    {u"DXF", Decoder::None, nullptr},
};

// The result points into the constant table, so it stays valid and is not to be freed; null means
// the code is not listed.
const FormatCode* findCode(QStringView code)
{
    for (const FormatCode& known : kFormatCodes) {
        if (code.compare(known.code, Qt::CaseInsensitive) == 0)
            return &known;
    }
    return nullptr;
}

QImage readWithQt(const QByteArray& bytes, const char* format, QString* error)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The format code decides, not the content: a PNG stored as "JPG" is unreadable.
    reader.setAutoDetectImageFormat(false);
    // The size is asked for before read(), so an oversized picture is refused without being
    // decoded. A size the reader cannot tell comes back as -1 x -1, passes this test and leaves
    // the decision to read().
    const QSize size = reader.size();
    if (size.width() > PageDecoder::kMaxSide || size.height() > PageDecoder::kMaxSide) {
        *error = PageDecoder::tr("The picture is too large (%1 x %2).").arg(size.width()).arg(size.height());
        return {};
    }
    QImage image = reader.read();
    if (image.isNull())
        *error = reader.errorString();
    return image;
}

} // namespace

bool PageDecoder::isNormalResolution(double xDpi, double yDpi)
{
    // 204 x 98 dpi passes, as 98 lies between 81.6 and 122.4; 204 x 196 does not. A resolution of
    // zero or less counts as not normal, so such a page keeps its rows.
    return xDpi > 0 && yDpi > 0 && yDpi >= 0.4 * xDpi && yDpi <= 0.6 * xDpi;
}

QImage PageDecoder::doubleRows(const QImage& image)
{
    // The limit applies to the rows before doubling. Here and when memory runs out the caller gets
    // the picture back undoubled rather than a null one.
    if (image.isNull() || image.height() > kMaxSide)
        return image;
    QImage doubled(image.width(), image.height() * 2, image.format());
    if (doubled.isNull())
        return image;
    // A new QImage does not inherit the colour table, and without it the copied indices would have
    // no colours.
    doubled.setColorTable(image.colorTable());
    doubled.setDotsPerMeterX(image.dotsPerMeterX());
    doubled.setDotsPerMeterY(image.dotsPerMeterY() * 2);
    // The two pictures may pad their rows differently; the smaller length keeps each copy inside
    // both buffers.
    const size_t rowBytes = size_t(qMin(image.bytesPerLine(), doubled.bytesPerLine()));
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(doubled.scanLine(2 * y), image.constScanLine(y), rowBytes);
        std::memcpy(doubled.scanLine(2 * y + 1), image.constScanLine(y), rowBytes);
    }
    return doubled;
}

PageDecoder::Result PageDecoder::decode(QStringView formatCode, const QByteArray& bytes, QImage* image,
                                        QString* error)
{
    // The decoders write their reason here, so they have a valid target even when the caller
    // passes a null error pointer.
    QString reason;
    const FormatCode* code = findCode(formatCode);
    if (!code || code->decoder == Decoder::None) {
        if (error)
            error->clear();
        return Result::UnknownFormat;
    }

    QImage decoded;
    switch (code->decoder) {
    case Decoder::Tiff: {
        // The display shows the first image: the pages after it are not decoded.
        const FaxTiff::FaxPage first = FaxTiff::readFirstPage(bytes, &reason);
        if (first.image.isNull())
            break;
        if (first.image.width() > kMaxSide || first.image.height() > kMaxSide) {
            reason =
                tr("The picture is too large (%1 x %2).").arg(first.image.width()).arg(first.image.height());
            break;
        }
        decoded = isNormalResolution(first.xDpi, first.yDpi) ? doubleRows(first.image) : first.image;
        break;
    }
    case Decoder::Qt:
        decoded = readWithQt(bytes, code->qtFormat, &reason);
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
    *image = decoded;
    return Result::Decoded;
}
