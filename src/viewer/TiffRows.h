#pragma once

#include "TiffIo.h"

#include <QImage>
#include <QString>

// The pixel data of one page, as far as it decodes: the rows of a striped
// bilevel page one by one, any other page a strip or a row of tiles at a
// time, with the rows that failed or were missing counted as damaged.
namespace TiffRows {

// Clears the padding bits after the last pixel of every row so that images
// with the same pixels also have the same bytes.
void clearMonoPadding(QImage& image);

// Shortens the byte counts of strips (or tiles) that run past the end of the
// file to the bytes that are there, so that a page cut short decodes as far
// as its data goes.
void shortenStripsPastTheEnd(TIFF* tif, qint64 fileSize);

// A single-sample 1-bit striped page as Format_Mono, in stored row order;
// *damagedRows counts the rows libtiff complained about or could not
// deliver, and in Group 4 data the rest of a strip after a damaged row.
// Null, with *why set, when the page's memory cannot be had.
QImage readBilevelRows(TIFF* tif, TiffIo::TiffHandle& handle, int width, int height, bool blackIsZero,
                       int* damagedRows, QString* why);

// Any other page through libtiff's RGBA interface, in stored row order; a
// band that fails is white and counted in *damagedRows.
QImage readThroughRgba(TIFF* tif, TiffIo::TiffHandle& handle, int width, int height, int orientation,
                       bool* hasAlpha, int* damagedRows, QString* why);

} // namespace TiffRows
