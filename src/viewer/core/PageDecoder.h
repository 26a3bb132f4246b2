#pragma once

#include "PageBudget.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringView>

// Turns the image bytes of a page record into a picture, by the record's
// format code. Decoders: TIFF through FaxTiff (the first page of a multi-page
// file), JPEG, PNG, GIF (the first frame) and BMP through Qt's readers, TGA
// and PCX through our own readers. The codes "PCD", "EPS" and "DXF" are known
// to the viewer but have no decoder here; they count as unknown.
//
// A fax page in normal resolution (about half as many lines per inch down
// as dots across, e.g. 204 x 98 dpi) has every row doubled, so that it shows
// in its true proportions wherever it is drawn pixel for pixel.
//
// Every page keeps to the page budget (PageBudget) at the size it is shown,
// rows doubled: the size is read from the picture's header first, and a page
// over the budget is refused as TooLarge before any pixel is decoded.
class PageDecoder
{
    Q_DECLARE_TR_FUNCTIONS(PageDecoder)

public:
    enum class Result
    {
        Decoded,
        UnknownFormat,
        Unreadable,
        TooLarge, // over the page budget: *error is PageBudget::tooLargeText()
    };

    // Larger pictures are refused, whatever the decoder would allow.
    static constexpr int kMaxSide = PageBudget::kMaxSide;

    // On Decoded *image holds the picture as the decoder gave it (any
    // format); otherwise *image is left alone and *error (when not null)
    // says why, empty for an unknown code. *shownSize (when not null) is
    // the size the page has as shown, rows doubled, when the header gave it
    // (always for TooLarge), else empty. The code is compared without regard
    // to case.
    static Result decode(QStringView formatCode, const QByteArray& bytes, QImage* image, QString* error,
                         QSize* shownSize = nullptr);

    // True for a resolution of normal fax mode: the vertical resolution is
    // between 40% and 60% of the horizontal.
    static bool isNormalResolution(double xDpi, double yDpi);

    // Every row twice, the vertical resolution doubled to match; a null
    // image when the doubled page would be over the page budget.
    static QImage doubleRows(const QImage& image);
};
