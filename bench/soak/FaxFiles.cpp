/*
 * Draws synthetic black and white pages and stores them as one multi-page fax TIFF through
 * libtiff. write() asks pageImage() for each page in turn and hands its scan lines over unchanged,
 * so the bit order and colour meaning of the picture must agree with the tags set on the page. The
 * first scan line or directory that cannot be written ends the loops.
 */
#include "FaxFiles.h"

#include <QFile>
#include <QImage>

#include <tiffio.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWidth = 432; // a quarter of a fax line, kept small
constexpr int kHeight = 300;

// Bars and a box that differ with the page and the file's pattern, so that
// no two pages of the soak are the same picture.
QImage pageImage(int page, int pattern)
{
    QImage image(kWidth, kHeight, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    // The bar width lies between 8 and 47: pattern 7 gives 8 + 62 % 40 = 30 on page 1 and 8 + 75 %
    // 40 = 43 on page 2.
    const int bar = 8 + (pattern * 7 + page * 13) % 40;
    for (int y = 20; y < kHeight - 20; ++y) {
        for (int x = 20; x < kWidth - 20; ++x) {
            const bool edge = y < 24 || y >= kHeight - 24 || x < 24 || x >= kWidth - 24;
            if (edge || ((x / bar + y / (bar + page)) % 5 == 0))
                image.setPixel(x, y, 1);
        }
    }
    return image;
}

} // namespace

bool FaxFiles::write(const QString& path, int pages, int pattern, const QString& description, QString* error)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif) {
        *error = u"cannot create %1"_s.arg(path);
        return false;
    }
    const QByteArray station = description.toLatin1();
    bool ok = true;
    for (int page = 1; ok && page <= pages; ++page) {
        const QImage image = pageImage(page, pattern);
        // TIFFWriteDirectory() starts a fresh directory, so the tags are set again for every page,
        // and before its first scan line.
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(image.height()));
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 196.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // The page number counts from 0: page 1 of 3 is stored as 0, 3.
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(page - 1), uint16_t(pages));
        if (page == 1 && !station.isEmpty())
            TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, station.constData());
        // Bit 1 is black in both the picture and a MinIsWhite page.
        for (int y = 0; ok && y < image.height(); ++y)
            ok = TIFFWriteScanline(tif, const_cast<uchar*>(image.constScanLine(y)), uint32_t(y), 0) == 1;
        ok = ok && TIFFWriteDirectory(tif) == 1;
    }
    // Closed after a failed write too, since this also frees the handle.
    TIFFClose(tif);
    if (!ok)
        *error = u"libtiff could not write %1"_s.arg(path);
    return ok;
}
