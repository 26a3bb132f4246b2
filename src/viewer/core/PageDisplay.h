#pragma once

#include "BitmapDepth.h"
#include "PageDecoder.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringView>
#include <QTransform>

// The viewer's page display without a window: one bitmap (the page as
// shown), a zoom factor and a scroll position, plus the display settings the
// image operations dialog edits.
//
// Guarantees:
// - A load replaces the bitmap only when the data decodes; an unknown format
//   code or unreadable data leave it as it was.
// - Loaded bitmaps are at the read resolution: Format_Mono (bit 1 black,
//   colour table {white, black}) for monochrome, Format_Indexed8 over the 16
//   colours of BitmapDepth for sixteen colours.
// - The zoom factor stays strictly between kMinZoom and kMaxZoom.
// - The scroll position (the top-left corner of the visible part, in pixels
//   of the zoomed picture) never leaves the picture: it lies between (0, 0)
//   and the zoomed picture size less the viewport size, and is (0, 0) along a
//   side where the picture fits the viewport.
class PageDisplay : public QObject
{
    Q_OBJECT

public:
    static constexpr double kMinZoom = 0.075;
    static constexpr double kMaxZoom = 50.0;
    // Copy flag bits, as the image operations dialog shows them.
    static constexpr int kCopyDelete = 1;
    static constexpr int kCopyAnd = 2;
    static constexpr int kCopyOr = 4;
    static constexpr int kCopyAntiAlias = 8;

    explicit PageDisplay(QObject* parent = nullptr);

    // Decodes bytes by format code and makes the first image the bitmap,
    // brought to the read resolution. *shownSize as PageDecoder::decode()
    // gives it: for TooLarge the size the page would have had.
    PageDecoder::Result loadFromMemory(QStringView formatCode, const QByteArray& bytes,
                                       QString* error = nullptr, QSize* shownSize = nullptr);

    const QImage& bitmap() const { return m_bitmap; }
    // A new page: any picture, at any depth; its size is the page's size.
    void setBitmap(const QImage& bitmap);
    // The same page at another size (the fit sets a stretched copy): the
    // page's size stays.
    void setFittedBitmap(const QImage& bitmap);
    // The page in its own pixels, as decoded and turned, whatever size the
    // bitmap shows it at: the frame its annotations lie on.
    QSize pageSize() const { return m_pageSize; }
    // For a page shown by a stand-in picture (one too large to show).
    void setPageSize(QSize size) { m_pageSize = size; }
    // From page pixels to bitmap pixels: the fit's stretch, each way on its own.
    QTransform pageToBitmap() const;
    int bitsPerPixel() const { return BitmapDepth::bitsPerPixel(m_bitmap); }

    // Turns the bitmap, and the page with it, clockwise; any whole number of
    // degrees is taken (negative ones turn back). Quarter turns are exact; other angles leave
    // white corners. A monochrome or sixteen-colour bitmap keeps its depth.
    // False, the bitmap as it was, when the turned page would be over the
    // page budget (a turn that is not a quarter makes the page larger).
    bool rotate(int degrees);
    // The size a picture of the given size has turned clockwise by degrees.
    static QSize turnedSize(QSize size, int degrees);

    double zoom() const { return m_zoom; }
    // Multiplies the zoom factor unless the result would be kMaxZoom or
    // more, or kMinZoom or less. The picture point at the centre of the
    // viewport stays there as far as the scroll limits allow.
    bool zoomBy(double factor);
    // Zoom factor 1 and the scroll position at the top-left corner.
    void normalView();

    QPoint scrollPosition() const { return m_scroll; }
    void setScrollPosition(QPoint position);
    void scrollHome();
    QPoint maximumScroll() const;

    // The size of the area the page is drawn into, which bounds the scroll
    // position; empty until a window says otherwise.
    QSize viewportSize() const { return m_viewport; }
    void setViewportSize(QSize size);

    ReadResolution ImageReadRes() const { return m_imageReadRes; }
    void setImageReadRes(ReadResolution resolution) { m_imageReadRes = resolution; }
    bool ImageDither() const { return m_imageDither; }
    void setImageDither(bool on) { m_imageDither = on; }

    // Kept for the image operations dialog only: no load or drawing step
    // depends on them. Copy flags keep bits 0 to 3; a dither method outside
    // 0 to 3 is ignored.
    int B_W_CopyFlags() const { return m_bwCopyFlags; }
    void setB_W_CopyFlags(int flags) { m_bwCopyFlags = flags & 0x0f; }
    int ReduceDither() const { return m_reduceDither; }
    void setReduceDither(int method);

    // Writes the bitmap as a 1-bit PCX file, whatever the extension of the
    // name. On failure returns false and sets *error when it is not null.
    bool saveAsPcx(const QString& fileName, QString* error = nullptr) const;

Q_SIGNALS:
    void bitmapChanged();
    void viewChanged();

private:
    void clampScroll();

    QImage m_bitmap;
    QSize m_pageSize;
    double m_zoom = 1.0;
    QPoint m_scroll;
    QSize m_viewport{0, 0};
    ReadResolution m_imageReadRes = ReadResolution::Monochrome;
    bool m_imageDither = false;
    int m_bwCopyFlags = kCopyAntiAlias;
    int m_reduceDither = 0;
};
