/*
 * Holds the page bitmap and the view onto it. A load runs from PageDecoder through BitmapDepth
 * into setBitmap(), and rotate() ends there too, so both announce a new picture with
 * bitmapChanged(). Zooming, scrolling and resizing leave the bitmap alone and emit viewChanged().
 * Scroll positions are in zoomed pixels, so a change of bitmap, zoom or viewport moves their
 * limits; the methods that make one call clampScroll() before they signal, except for the reset to
 * the top-left corner.
 */
#include "PageDisplay.h"

#include "MonoBits.h"
#include "PcxCodec.h"

#include <QPainter>
#include <QSaveFile>
#include <QTransform>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Quarter turns of a 1-bit picture, bit by bit: Qt's own rotation would go
// through pixel() and setPixel() for every pixel of the page.
QImage turnMono(const QImage& source, int degrees)
{
    // Format_MonoLSB stores its bits in the opposite order; converting it first lets the loop
    // below work with one order.
    const QImage image =
        source.format() == QImage::Format_Mono ? source : source.convertToFormat(QImage::Format_Mono);
    const int width = image.width();
    const int height = image.height();
    const bool quarter = degrees != 180;
    QImage out(quarter ? height : width, quarter ? width : height, QImage::Format_Mono);
    if (out.isNull())
        return {};
    out.setColorTable(image.colorTable());
    // New image memory is not initialised. The loop writes only the 1 bits, so the rest must be 0
    // beforehand.
    out.fill(0);
    // A quarter turn swaps the axes, so the two resolutions change places with them.
    out.setDotsPerMeterX(quarter ? image.dotsPerMeterY() : image.dotsPerMeterX());
    out.setDotsPerMeterY(quarter ? image.dotsPerMeterX() : image.dotsPerMeterY());
    for (int y = 0; y < height; ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            if (!MonoBits::bit(row, x))
                continue;
            int toX = 0;
            int toY = 0;
            // On a page 10 wide and 20 high, the top-left pixel (0, 0) goes to (19, 0) at 90
            // degrees, the top right of the turned page, to (9, 19) at 180 and to (0, 9) at 270.
            switch (degrees) {
            case 90:
                toX = height - 1 - y;
                toY = x;
                break;
            case 180:
                toX = width - 1 - x;
                toY = height - 1 - y;
                break;
            default: // 270
                toX = y;
                toY = width - 1 - x;
                break;
            }
            MonoBits::set(out.scanLine(toY), toX);
        }
    }
    return out;
}

// A turn by any angle, the corners it opens filled white.
QImage turnFreely(const QImage& image, int degrees)
{
    // The alpha channel leaves the opened corners transparent, so drawing the result over white
    // paper fills them and blends the smoothed edges.
    const QImage turned = image.convertToFormat(QImage::Format_ARGB32)
                              .transformed(QTransform().rotate(degrees), Qt::SmoothTransformation);
    QImage paper(turned.size(), QImage::Format_RGB32);
    if (paper.isNull())
        return {};
    paper.fill(Qt::white);
    paper.setDotsPerMeterX(image.dotsPerMeterX());
    paper.setDotsPerMeterY(image.dotsPerMeterY());
    QPainter painter(&paper);
    painter.drawImage(0, 0, turned);
    painter.end();
    return paper;
}

} // namespace

PageDisplay::PageDisplay(QObject* parent) : QObject(parent) {}

PageDecoder::Result PageDisplay::loadFromMemory(QStringView formatCode, const QByteArray& bytes,
                                                QString* error)
{
    QImage decoded;
    const PageDecoder::Result result = PageDecoder::decode(formatCode, bytes, &decoded, error);
    if (result != PageDecoder::Result::Decoded)
        return result;
    // Converted into a local first, so running out of memory here leaves the bitmap on display
    // unchanged.
    const QImage converted = BitmapDepth::convert(decoded, m_imageReadRes, m_imageDither);
    if (converted.isNull()) {
        if (error)
            *error = tr("Out of memory for a %1 x %2 page.").arg(decoded.width()).arg(decoded.height());
        return PageDecoder::Result::Unreadable;
    }
    setBitmap(converted);
    return result;
}

void PageDisplay::setBitmap(const QImage& bitmap)
{
    m_bitmap = bitmap;
    clampScroll();
    Q_EMIT bitmapChanged();
}

void PageDisplay::rotate(int degrees)
{
    // The % operator keeps the sign, so 360 is added before the second remainder: -90 becomes 270,
    // and -450 does too.
    const int turn = ((degrees % 360) + 360) % 360;
    if (turn == 0 || m_bitmap.isNull())
        return;
    QImage turned;
    if (turn % 90 == 0) {
        const bool oneBit =
            m_bitmap.format() == QImage::Format_Mono || m_bitmap.format() == QImage::Format_MonoLSB;
        turned = oneBit ? turnMono(m_bitmap, turn) : m_bitmap.transformed(QTransform().rotate(turn));
    } else {
        turned = turnFreely(m_bitmap, turn);
        // Bring the turned page back to the depth it had.
        if (BitmapDepth::bitsPerPixel(m_bitmap) == 1)
            turned = BitmapDepth::toMonochrome(turned, false);
        else if (m_bitmap.format() == QImage::Format_Indexed8 &&
                 m_bitmap.colorTable() == BitmapDepth::sixteenColourPalette())
            turned = BitmapDepth::toSixteenColours(turned, false);
    }
    if (turned.isNull())
        return;
    setBitmap(turned);
}

bool PageDisplay::zoomBy(double factor)
{
    const double zoom = m_zoom * factor;
    // This also refuses a factor that is zero, negative or not a number, so m_zoom stays positive
    // and can be divided by below.
    if (!std::isfinite(zoom) || zoom >= kMaxZoom || zoom <= kMinZoom)
        return false;
    // The centre is taken in unzoomed picture pixels and needs the old zoom, so it comes before
    // m_zoom changes. With a viewport 400 wide, scroll 100 and zoom 1 the centre is 300; doubling
    // the zoom gives scroll 300 * 2 - 200 = 400.
    const double centreX = (m_scroll.x() + m_viewport.width() / 2.0) / m_zoom;
    const double centreY = (m_scroll.y() + m_viewport.height() / 2.0) / m_zoom;
    m_zoom = zoom;
    m_scroll = QPoint(int(std::lround(centreX * zoom - m_viewport.width() / 2.0)),
                      int(std::lround(centreY * zoom - m_viewport.height() / 2.0)));
    clampScroll();
    Q_EMIT viewChanged();
    return true;
}

void PageDisplay::normalView()
{
    m_zoom = 1.0;
    // No clamping is needed, since (0, 0) is within the limits at any size.
    m_scroll = QPoint();
    Q_EMIT viewChanged();
}

QPoint PageDisplay::maximumScroll() const
{
    const auto limit = [this](int picture, int viewport) {
        // Rounding up keeps a partly covered last pixel in reach: 101 pixels at zoom 0.5 count as
        // 51, so a viewport of 40 can scroll by 11 and one of 60 not at all.
        const double zoomed = std::ceil(picture * m_zoom);
        return int(qMax(0.0, zoomed - viewport));
    };
    return QPoint(limit(m_bitmap.width(), m_viewport.width()), limit(m_bitmap.height(), m_viewport.height()));
}

void PageDisplay::setScrollPosition(QPoint position)
{
    m_scroll = position;
    clampScroll();
    Q_EMIT viewChanged();
}

void PageDisplay::scrollHome()
{
    setScrollPosition(QPoint());
}

void PageDisplay::setViewportSize(QSize size)
{
    // An invalid size has negative sides, which would push the scroll limit past the picture's
    // edge.
    m_viewport = size.isValid() ? size : QSize(0, 0);
    clampScroll();
    Q_EMIT viewChanged();
}

void PageDisplay::setReduceDither(int method)
{
    if (method >= 0 && method <= 3)
        m_reduceDither = method;
}

bool PageDisplay::saveAsPcx(const QString& fileName, QString* error) const
{
    const QByteArray data = PcxCodec::writeMono(m_bitmap);
    if (data.isEmpty()) {
        if (error)
            *error = tr("There is no picture to save.");
        return false;
    }
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // or short write leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

void PageDisplay::clampScroll()
{
    const QPoint limit = maximumScroll();
    // qBound needs a lower bound no greater than the upper; maximumScroll() ensures this by never
    // going below 0.
    m_scroll = QPoint(qBound(0, m_scroll.x(), limit.x()), qBound(0, m_scroll.y(), limit.y()));
}
