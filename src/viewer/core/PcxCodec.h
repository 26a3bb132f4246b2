#pragma once

#include "PageBudget.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QSize>
#include <QString>

// Reads and writes PCX pictures held in memory.
//
// Reading takes the common layouts: 1 bit in 1 to 4 planes (black and white,
// up to 16 colours from the header palette), 8 bits in 1 plane (256 colours
// from the palette at the end of the file, grey when there is none) and
// 8 bits in 3 planes (24-bit colour); RLE or uncompressed. The input is
// treated as hostile: every offset is checked, sizes over the page budget
// (PageBudget) are refused before any pixel memory is allocated, the scan
// data is expanded one line at a time into the picture, and a file whose
// scan data ends early is refused rather than shown half empty. Runs that cross scan lines and odd
// bytes-per-line values are tolerated, as many writers produce them.
//
// Black-and-white pictures come back as QImage::Format_Mono with bit 1 black
// and the colour table {white, black}; 1-bit multi-plane and 8-bit pictures as
// Format_Indexed8, 24-bit ones as Format_RGB32.
//
// Writing produces a version 5, 1-plane, 1-bit RLE file (0 black, 1 white).
class PcxCodec
{
    Q_DECLARE_TR_FUNCTIONS(PcxCodec)

public:
    static constexpr int kHeaderSize = 128;
    static constexpr int kMaxSide = PageBudget::kMaxSide;

    // On failure returns a null image and, if error is not null, the reason.
    static QImage read(const QByteArray& data, QString* error);

    // Thresholds colour and grey pictures at 50% luminance; transparent
    // pixels count as white. Returns an empty array for a null image.
    static QByteArray writeMono(const QImage& image);

    // The picture's size as its header gives it; empty when the data is
    // not PCX or the window is empty.
    static QSize headerSize(const QByteArray& data);

    // True when the data starts with the PCX manufacturer byte and a known
    // version and encoding.
    static bool isPcx(const QByteArray& data);
};
