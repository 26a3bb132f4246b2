#pragma once

#include "FaxTiff.h"
#include "TiffIo.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// The walk through a TIFF's directories (pages): the chain checked for a
// loop, and the page of the directory libtiff stands on read with its
// size, resolution and orientation.
namespace TiffPages {

// Whether the chain of directories comes back to one it has already passed.
bool directoryChainLoops(const QByteArray& data);

// A resolution tag in dots per inch, or fallback when it is missing or unusable.
double resolutionTag(TIFF* tif, ttag_t tag, uint16_t unit, double fallback);

// Turns an image in stored row order upright as the Orientation tag says
// (5 to 8 turn it sideways and swap the resolutions); null when memory runs out.
QImage applyOrientation(const QImage& stored, int orientation, double* xDpi, double* yDpi);

// Reads the directory libtiff is positioned on, within budgetBytes of
// decoded image. Returns false with *why set, or with the handle's
// diagnostics holding the libtiff error.
bool readCurrentPage(TiffIo::TiffHandle& handle, qint64 budgetBytes, FaxTiff::FaxPage* page, QString* why);

} // namespace TiffPages
