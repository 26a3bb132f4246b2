#pragma once

#include <QImage>
#include <QSize>

// Scaling a page to another size by area: each new pixel is the average of
// the part of the page it covers, as seen on white paper. Thin strokes of a
// fax page stay readable when it shrinks, and a page that keeps its size
// keeps its pixels exactly.
//
// The page is read one row at a time where it lies: a 1-bit page is never
// widened to grey or colour as a whole, so the memory taken is that of the
// result and a few rows. 1-bit, indexed, grey and 32-bit pictures are read
// directly; any other format one row at a time through Qt's conversion.
namespace AreaScale {

enum class Output
{
    Grey,   // Format_Grayscale8, the luminance of each pixel
    Colour, // Format_RGB32
};

// The picture scaled to size; a null image for a null picture, an empty
// size, or when the result's memory cannot be had.
QImage scaled(const QImage& image, QSize size, Output output);

} // namespace AreaScale
