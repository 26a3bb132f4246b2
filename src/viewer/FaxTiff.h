#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// Reads and writes fax page images held in memory as TIFF, on top of libtiff.
//
// Guarantees:
// - Input is treated as hostile. A received fax often has damaged lines, or
//   ends early when the call drops, so damage inside the pixel data does not
//   lose the page: bilevel pages are decoded row by row and other pages
//   strip by strip, rows libtiff complains about are kept as far as they
//   decoded (a failed strip of a colour page is white), rows missing from
//   the file are white, and FaxPage::damagedRows counts both. A document is refused (empty
//   list and a message) only when it yields no picture to keep: a page
//   without a single good row, a page of zero or absurd size (see
//   kMaxDimension), a compression libtiff cannot decode, a directory chain
//   that loops back, or a file whose first directory cannot be read. A
//   damaged directory after the first page ends the document there, with a
//   warning. Absurd page sizes and page counts are refused before any pixel
//   memory is allocated.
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
        // Rows that decoded with errors or were missing from the file, of
        // the rows the page has as stored (before its orientation tag turns
        // it, which may make them columns of the image).
        int damagedRows = 0;
        int storedRows = 0;
    };

    // Used when a file carries no usable resolution: standard fax fine mode.
    static constexpr double kDefaultXDpi = 204.0;
    static constexpr double kDefaultYDpi = 196.0;

    // No fax or scanned page comes near this on either side; a larger size
    // is a broken or forged header.
    static constexpr int kMaxDimension = 20000;
    // Pages that go through libtiff's RGBA reader (colour, grey, tiled
    // bilevel) take 4 bytes per pixel while decoding, so they get a tighter
    // limit than striped bilevel pages.
    static constexpr qint64 kMaxColourPixelsPerPage = 50'000'000;
    static constexpr int kMaxPages = 1000;
    // Upper bound for the decoded images of one document taken together.
    static constexpr qint64 kMaxTotalImageBytes = qint64(1) << 30;

    // Decodes every page (directory) of a TIFF. On failure returns an empty
    // list and, if error is not null, a human-readable reason in *error.
    // When the directory chain breaks after some pages, those pages are
    // returned and *warning (if not null) says so; otherwise it is cleared.
    static QList<FaxPage> readPages(const QByteArray& tiffData, QString* error, QString* warning = nullptr);
    // Decodes the first page only, as readPages() would give it; the pages
    // after it are not read. A null image on failure, with *error set.
    static FaxPage readFirstPage(const QByteArray& tiffData, QString* error);

    // The first page's size and resolution as readFirstPage() would give
    // them (the Orientation tag applied), read from its directory alone: no
    // pixel is decoded and no pixel memory is taken. False when the file has
    // no readable first directory with an image size.
    struct PageHeader
    {
        QSize size;
        double xDpi = 0.0;
        double yDpi = 0.0;
    };
    static bool readFirstPageHeader(const QByteArray& tiffData, PageHeader* header);

    // Encodes one page as a single-strip CCITT Group 4 TIFF (MinIsWhite,
    // FillOrder 1, resolution in inches). Images that are not 1-bit are
    // thresholded at 50% luminance, transparent pixels count as white.
    // Returns an empty array on failure and sets *error if it is not null.
    static QByteArray writeG4Page(const QImage& image, double xDpi, double yDpi, QString* error);

    // True when the data starts with a classic or BigTIFF header signature.
    static bool isTiff(const QByteArray& data);

    // What a fax server records about a received fax in its TIFF file: the
    // calling station's id in ImageDescription, and per page the bad-line
    // tags of a Class F file (BadFaxLines, CleanFaxData,
    // ConsecutiveBadFaxLines), which libtiff reads on fax-coded pages only.
    struct ReceiveInfo
    {
        QString description;            // the first page's ImageDescription, trimmed
        bool hasBadLineTags = false;    // any page carries one of the three tags
        qint64 badLines = 0;            // BadFaxLines summed over the pages
        qint64 consecutiveBadLines = 0; // the largest ConsecutiveBadFaxLines
        int cleanFaxData = -1;          // the worst CleanFaxData (0 clean, 1 regenerated, 2 unclean); -1 none
    };
    // Reads those tags from every page; damage only ends the reading early.
    static ReceiveInfo readReceiveInfo(const QByteArray& tiffData);
    // An ImageDescription's bytes as text: UTF-8 when they are valid UTF-8,
    // Latin-1 otherwise.
    static QString descriptionText(const QByteArray& bytes);

private:
    // The first pages, up to wanted (kMaxPages: all, refusing more).
    static QList<FaxPage> readSomePages(const QByteArray& tiffData, int wanted, QString* error,
                                        QString* warning);
};
