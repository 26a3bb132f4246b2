#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QString>

// Reads and writes fax page images held in memory as TIFF, on top of libtiff.
//
// Guarantees:
// - Input is treated as hostile: any error libtiff reports while opening the
//   file, reading a directory or decoding a page makes readPages() fail as a
//   whole (empty list and a message); it never hands out a partially decoded
//   page. Warnings raised while pixel data is decoded count as errors;
//   warnings about the directory (unknown tags, a byte count libtiff had to
//   recompute, a directory chain looping back) do not. Absurd page sizes and
//   page counts are refused before any pixel memory is allocated.
// - Black-and-white pages (1-bit MinIsWhite, MinIsBlack, or a two-entry
//   black/white palette) come back as QImage::Format_Mono whose bit 1 means
//   black and whose colour table is {white, black}, whatever fill order or
//   compression the file used. Other pages come back as QImage::Format_RGB32,
//   or Format_ARGB32 when they carry alpha. The TIFF
//   Orientation tag is applied, so images are upright and xDpi/yDpi describe
//   the image as returned.
// - All I/O goes through the QByteArray; no temporary files are created.
// - Every call has its own libtiff handle and error state, so calls may run in
//   parallel on different threads.
class FaxTiff
{
    Q_DECLARE_TR_FUNCTIONS(FaxTiff)

public:
    struct FaxPage
    {
        QImage image;
        double xDpi = 0.0;
        double yDpi = 0.0;
    };

    // Used when a file carries no usable resolution: standard fax fine mode.
    static constexpr double kDefaultXDpi = 204.0;
    static constexpr double kDefaultYDpi = 196.0;

    static constexpr int kMaxDimension = 30000;
    static constexpr qint64 kMaxPixelsPerPage = 200'000'000;
    // Pages that go through libtiff's RGBA reader (colour, grey, tiled
    // bilevel) take 4 bytes per pixel while decoding, so they get a tighter
    // limit than striped bilevel pages.
    static constexpr qint64 kMaxColourPixelsPerPage = 50'000'000;
    static constexpr int kMaxPages = 1000;
    // Upper bound for the decoded images of one document taken together.
    static constexpr qint64 kMaxTotalImageBytes = qint64(1) << 30;

    // Decodes every page (directory) of a TIFF. On failure returns an empty
    // list and, if error is not null, a human-readable reason in *error.
    static QList<FaxPage> readPages(const QByteArray& tiffData, QString* error);

    // Encodes one page as a single-strip CCITT Group 4 TIFF (MinIsWhite,
    // FillOrder 1, resolution in inches). Images that are not 1-bit are
    // thresholded at 50% luminance, transparent pixels count as white.
    // Returns an empty array on failure and sets *error if it is not null.
    static QByteArray writeG4Page(const QImage& image, double xDpi, double yDpi, QString* error);

    // True when the data starts with a classic or BigTIFF header signature.
    static bool isTiff(const QByteArray& data);
};
