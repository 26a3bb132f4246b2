#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QString>

// Reads Truevision TGA pictures held in memory: true colour, greyscale and
// colour-mapped, raw or RLE, either origin, with or without the version 2
// footer. Pixel decoding is stb_image's; before it runs, the header is
// checked and the pixel data is walked so that a file cut short is refused
// (the decoder would otherwise fill the rest with black), and sizes over
// kMaxSide are refused before any memory is taken.
class TgaReader
{
    Q_DECLARE_TR_FUNCTIONS(TgaReader)

public:
    static constexpr int kMaxSide = 20000;

    // Format_ARGB32 on success; a null image and *error (when not null) on failure.
    static QImage read(const QByteArray& data, QString* error);
};
