#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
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
class PageDecoder
{
    Q_DECLARE_TR_FUNCTIONS(PageDecoder)

public:
    enum class Result
    {
        Decoded,
        UnknownFormat,
        Unreadable,
    };

    // Larger pictures are refused, whatever the decoder would allow.
    static constexpr int kMaxSide = 20000;

    // On Decoded *image holds the picture as the decoder gave it (any
    // format); otherwise *image is left alone and *error (when not null)
    // says why, empty for an unknown code. The code is compared without
    // regard to case.
    static Result decode(QStringView formatCode, const QByteArray& bytes, QImage* image, QString* error);

    // True for a resolution of normal fax mode: the vertical resolution is
    // between 40% and 60% of the horizontal.
    static bool isNormalResolution(double xDpi, double yDpi);

    // Every row twice, the vertical resolution doubled to match.
    static QImage doubleRows(const QImage& image);
};
