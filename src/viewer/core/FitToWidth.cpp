#include "FitToWidth.h"

#include <array>
#include <cstring>

namespace FitToWidth {

namespace {

// A 1-bit page as grey levels, eight pixels per table look-up: Qt's own
// conversion goes pixel by pixel through its generic path and costs more
// than the scaling after it.
QImage monoToGrey(const QImage& page)
{
    const QImage mono =
        page.format() == QImage::Format_Mono ? page : page.convertToFormat(QImage::Format_Mono);
    const uchar level0 = uchar(qGray(mono.color(0)));
    const uchar level1 = uchar(mono.colorCount() > 1 ? qGray(mono.color(1)) : 0);
    std::array<std::array<uchar, 8>, 256> spread;
    for (int byte = 0; byte < 256; ++byte)
        for (int bit = 0; bit < 8; ++bit)
            spread[byte][bit] = (byte & (0x80 >> bit)) ? level1 : level0;
    const int width = mono.width();
    QImage grey(width, mono.height(), QImage::Format_Grayscale8);
    if (grey.isNull())
        return {};
    const int whole = width / 8;
    for (int y = 0; y < mono.height(); ++y) {
        const uchar* in = mono.constScanLine(y);
        uchar* out = grey.scanLine(y);
        for (int b = 0; b < whole; ++b)
            std::memcpy(out + b * 8, spread[in[b]].data(), 8);
        for (int x = whole * 8; x < width; ++x)
            out[x] = spread[in[whole]][x - whole * 8];
    }
    return grey;
}

} // namespace

int tenths(QSize bitmap)
{
    if (bitmap.width() <= 0 || bitmap.height() < 0)
        return 0;
    const qint64 permille = qint64(bitmap.height()) * 1000 / bitmap.width();
    return int(permille / 100);
}

namespace {

// clientWidth wide and clientWidth * tenths / 10 high; empty without a width
// on either side.
QSize sizeAt(QSize bitmap, int clientWidth, int tenths)
{
    if (bitmap.width() <= 0 || clientWidth <= 0)
        return {};
    return QSize(clientWidth, int(qint64(clientWidth) * tenths / 10));
}

} // namespace

QSize fittedSize(QSize bitmap, int clientWidth)
{
    return sizeAt(bitmap, clientWidth, tenths(bitmap));
}

QImage fit(const QImage& bitmap, int clientWidth)
{
    return fit(bitmap, clientWidth, tenths(bitmap.size()));
}

QImage fit(const QImage& bitmap, int clientWidth, int tenths)
{
    const QSize size = sizeAt(bitmap.size(), clientWidth, tenths);
    if (bitmap.isNull() || size.isEmpty())
        return {};
    // Smooth scaling keeps the thin strokes of a fax page readable when it
    // shrinks; a stretched copy of a 1-bit page is grey at its edges.
    QImage source = bitmap;
    if (source.format() == QImage::Format_Mono || source.format() == QImage::Format_MonoLSB)
        source = monoToGrey(source);
    else if (source.format() == QImage::Format_Indexed8)
        source = source.convertToFormat(QImage::Format_RGB32);
    QImage fitted = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    fitted.setDotsPerMeterX(bitmap.dotsPerMeterX());
    fitted.setDotsPerMeterY(bitmap.dotsPerMeterY());
    return fitted;
}

} // namespace FitToWidth
