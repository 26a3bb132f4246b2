#pragma once

#include <QImage>

// The viewer's 1-bit pictures: Format_Mono rows, most significant bit first,
// bit 1 black over the colour table {white, black}. The small bit helpers
// that the codecs, the page display and the demo pages share.
namespace MonoBits {

inline constexpr QRgb kWhite = 0xffffffffu;
inline constexpr QRgb kBlack = 0xff000000u;

// Pixel x of a Format_Mono row: 0 or 1.
inline int bit(const uchar* line, int x)
{
    return (line[x >> 3] >> (7 - (x & 7))) & 1;
}

// Pixel x of a Format_MonoLSB row: 0 or 1.
inline int bitLsb(const uchar* line, int x)
{
    return (line[x >> 3] >> (x & 7)) & 1;
}

// Sets pixel x of a Format_Mono row (black in a black-on-white picture).
inline void set(uchar* line, int x)
{
    line[x >> 3] |= uchar(0x80 >> (x & 7));
}

// A white black-on-white picture; null when its memory cannot be had.
inline QImage blank(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    if (!image.isNull()) {
        image.setColorTable({kWhite, kBlack});
        image.fill(0);
    }
    return image;
}

// The colour a pixel shows on white paper: its alpha blended onto white.
inline QRgb onWhite(QRgb pixel)
{
    const int alpha = qAlpha(pixel);
    if (alpha == 255)
        return pixel;
    const auto blend = [alpha](int channel) { return (channel * alpha + 255 * (255 - alpha) + 127) / 255; };
    return qRgb(blend(qRed(pixel)), blend(qGreen(pixel)), blend(qBlue(pixel)));
}

} // namespace MonoBits
