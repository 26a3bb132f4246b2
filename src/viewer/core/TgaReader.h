#pragma once

#include "PageBudget.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QSize>
#include <QString>

// Reads Truevision TGA pictures held in memory: true colour, greyscale and
// colour-mapped, raw or RLE, either origin, with or without the version 2
// footer. Pixel decoding is stb_image's; before it runs, the header is
// checked and the pixel data is walked so that a file cut short is refused
// (the decoder would otherwise fill the rest with black), and sizes over
// the page budget (PageBudget) are refused before any memory is taken. The
// decoder's pixels become the picture in place: one page-sized allocation.
class TgaReader
{
    Q_DECLARE_TR_FUNCTIONS(TgaReader)

public:
    static constexpr int kMaxSide = PageBudget::kMaxSide;

    // The picture's size as its header gives it; empty for data too short
    // to hold a header.
    static QSize headerSize(const QByteArray& data);

    // Format_ARGB32 on success; a null image and *error (when not null) on failure.
    static QImage read(const QByteArray& data, QString* error);
};
