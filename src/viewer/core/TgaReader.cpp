/*
 * Turns TGA bytes into a QImage in two stages. The header fields are checked first, then
 * pixelDataComplete() walks the pixel data, and each failed check ends in a null image with a
 * reason. stb_image then decodes the same bytes, and its buffer is reordered in place and handed
 * to the QImage, which frees it later.
 */
#include "TgaReader.h"

#include <QtEndian>

#include <cstring>
#include <limits>

// The one translation unit that carries the decoder; only its TGA part is
// built, reading from memory only.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 20000
#include <stb_image.h>

// The decoder refuses sides above its own macro, so the build stops when the page budget's limit
// is changed without it.
static_assert(STBI_MAX_DIMENSIONS == TgaReader::kMaxSide);

namespace {

constexpr int kHeaderSize = 18;

bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// True when the pixel data after offset holds count pixels of pixelBytes
// bytes each, in raw or RLE packets.
bool pixelDataComplete(const QByteArray& data, qsizetype offset, qint64 count, int pixelBytes, bool rle)
{
    const qsizetype size = data.size();
    if (!rle)
        return offset <= size && qint64(size - offset) >= count * pixelBytes;
    // Each packet starts with a byte whose low seven bits hold the run less one. With 3-byte
    // pixels, 0x84 stands for 5 pixels and is followed by one pixel of 3 bytes, while 0x04 is
    // followed by 5 pixels, 15 bytes.
    qint64 pixels = 0;
    qsizetype at = offset;
    while (pixels < count) {
        if (at >= size)
            return false;
        const uchar packet = uchar(data.at(at++));
        const int run = (packet & 0x7f) + 1;
        const qsizetype bytes = (packet & 0x80) ? pixelBytes : qsizetype(run) * pixelBytes;
        // A last packet may run past count; its bytes must still be there in full.
        if (size - at < bytes)
            return false;
        at += bytes;
        pixels += run;
    }
    return true;
}

} // namespace

QSize TgaReader::headerSize(const QByteArray& data)
{
    if (data.size() < kHeaderSize)
        return {};
    const auto* header = reinterpret_cast<const uchar*>(data.constData());
    return QSize(qFromLittleEndian<quint16>(header + 12), qFromLittleEndian<quint16>(header + 14));
}

QImage TgaReader::read(const QByteArray& data, QString* error)
{
    // stb_image takes the length as an int, hence the upper bound.
    if (data.size() < kHeaderSize || data.size() > std::numeric_limits<int>::max()) {
        fail(error, tr("Not a TGA file."));
        return {};
    }
    const auto* header = reinterpret_cast<const uchar*>(data.constData());
    const int idLength = header[0];
    const int mapType = header[1];
    const int imageType = header[2];
    const int mapLength = qFromLittleEndian<quint16>(header + 5);
    const int mapEntryBits = header[7];
    const int width = qFromLittleEndian<quint16>(header + 12);
    const int height = qFromLittleEndian<quint16>(header + 14);
    const int pixelBits = header[16];

    // Bit 3 marks RLE, so clearing it maps types 9, 10 and 11 to 1, 2 and 3.
    const int baseType = imageType & ~8;
    if (mapType > 1 || (baseType != 1 && baseType != 2 && baseType != 3)) {
        fail(error, tr("Not a TGA file."));
        return {};
    }
    if (width == 0 || height == 0) {
        fail(error, tr("The picture is empty."));
        return {};
    }
    if (!PageBudget::fits(width, height)) {
        fail(error, PageBudget::tooLargeText(width, height));
        return {};
    }
    if (pixelBits == 0 || pixelBits > 32 || (baseType == 1 && (mapType != 1 || mapLength == 0))) {
        fail(error, tr("Unsupported TGA layout."));
        return {};
    }
    // Sizes in bits are rounded up to whole bytes: 256 map entries of 15 bits take 512 bytes, so
    // without an ID field the pixels start at 18 + 512 = 530.
    const qsizetype mapBytes = mapType == 1 ? qsizetype(mapLength) * ((mapEntryBits + 7) / 8) : 0;
    const qsizetype pixelsAt = kHeaderSize + idLength + mapBytes;
    if (!pixelDataComplete(data, pixelsAt, qint64(width) * height, (pixelBits + 7) / 8,
                           (imageType & 8) != 0)) {
        fail(error, tr("The pixel data is truncated."));
        return {};
    }

    int decodedWidth = 0;
    int decodedHeight = 0;
    int channels = 0;
    // The last argument asks for four channels whatever the file holds, which the in-place
    // conversion below relies on.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(data.constData()),
                                            int(data.size()), &decodedWidth, &decodedHeight, &channels, 4);
    if (!pixels) {
        fail(error, tr("The TGA data cannot be decoded: %1").arg(QString::fromLatin1(stbi_failure_reason())));
        return {};
    }
    // The loop below counts by the header's size, so a decoded buffer of another size must not
    // reach it.
    if (decodedWidth != width || decodedHeight != height) {
        stbi_image_free(pixels);
        fail(error, tr("The TGA data cannot be decoded."));
        return {};
    }
    // Many writers leave the fourth byte of 32-bit pixels at 0 and say so by
    // declaring no alpha bits; such pictures are opaque.
    const bool opaque = pixelBits != 32 || (header[17] & 0x0f) == 0;
    // The decoder's R, G, B, A bytes become ARGB32 words where they lie.
    const qint64 count = qint64(width) * height;
    for (qint64 i = 0; i < count; ++i) {
        stbi_uc* p = pixels + 4 * i;
        const QRgb argb = qRgba(p[0], p[1], p[2], opaque ? 255 : p[3]);
        std::memcpy(p, &argb, sizeof argb);
    }
    QImage image(
        pixels, width, height, qsizetype(width) * 4, QImage::Format_ARGB32,
        [](void* data) { stbi_image_free(data); }, pixels);
    // No image came about to run the cleanup function, so the buffer is still this function's to
    // free.
    if (image.isNull()) {
        stbi_image_free(pixels);
        fail(error, tr("Out of memory for a %1 x %2 picture.").arg(width).arg(height));
        return {};
    }
    return image;
}
