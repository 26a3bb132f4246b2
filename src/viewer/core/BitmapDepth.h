#pragma once

#include <QImage>
#include <QList>

// The two depths at which the page display holds its bitmap.
enum class ReadResolution
{
    Monochrome,    // 1 bit per pixel
    SixteenColour, // 4 bits per pixel
};

// Brings any picture down to the page display's read resolution.
//
// Monochrome results are QImage::Format_Mono with bit 1 black and the colour
// table {white, black}, the layout fax pages already have, so those pass
// through without a copy. Sixteen-colour results are Format_Indexed8 over the
// fixed palette sixteenColourPalette(), every index below 16. Transparent
// pixels count as white (the page paper). Without dithering each pixel takes
// the nearest value (black below 50% luminance); with dithering the rounding
// error is spread to the neighbours (Floyd-Steinberg), so grey areas keep
// their tone.
class BitmapDepth
{
public:
    static QImage convert(const QImage& image, ReadResolution resolution, bool dither);
    static QImage toMonochrome(const QImage& image, bool dither);
    static QImage toSixteenColours(const QImage& image, bool dither);

    // 1 for 1-bit formats, 4 for an indexed picture of at most 16 colours,
    // otherwise the format's depth; 0 for a null image.
    static int bitsPerPixel(const QImage& image);

    // The 16 colours of the classic PC text palette, black first, white last.
    static const QList<QRgb>& sixteenColourPalette();

    // True for Format_Mono with the colour table {white, black}.
    static bool isBlackOnWhite(const QImage& image);
};
