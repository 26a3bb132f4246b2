/*
 * Holds one page as a picture, with the zoom and scroll it is viewed at. A load decodes into a
 * local image, converts it to the read resolution and hands it to setBitmap(), which records the
 * page size and passes the picture on to setFittedBitmap(). Turns go one of three ways: bit by bit
 * for 1-bit quarter turns, through Qt for other quarter turns, and through a sampler working in
 * bands for the remaining angles. Zoom, scroll, viewport and bitmap changes all lead to
 * maximumScroll(), which depends on the bitmap, the zoom and the viewport, so the scroll is
 * clamped again when one of them changes.
 */
#include "PageDisplay.h"

#include "MonoBits.h"
#include "PageBudget.h"
#include "PcxCodec.h"

#include <QSaveFile>
#include <QTransform>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

// Quarter turns of a 1-bit picture, bit by bit: Qt's own rotation would go
// through pixel() and setPixel() for every pixel of the page.
QImage turnMono(const QImage& source, int degrees)
{
    // MonoBits::bit() needs the leftmost pixel in the high bit, so MonoLSB pictures are converted
    // first.
    const QImage image =
        source.format() == QImage::Format_Mono ? source : source.convertToFormat(QImage::Format_Mono);
    const int width = image.width();
    const int height = image.height();
    // Turns by 90 and 270 swap the sides; 180 keeps them. The callers pass no other angle.
    const bool quarter = degrees != 180;
    QImage out(quarter ? height : width, quarter ? width : height, QImage::Format_Mono);
    if (out.isNull())
        return {};
    // The bits are moved without being interpreted, so the colour table has to go with them to
    // keep their meaning.
    out.setColorTable(image.colorTable());
    // A new QImage holds uninitialised memory, and the loop below writes set bits only; the clear
    // bits come from this fill.
    out.fill(0);
    // The resolution belongs to the axes: after a quarter turn the old vertical one runs across.
    out.setDotsPerMeterX(quarter ? image.dotsPerMeterY() : image.dotsPerMeterX());
    out.setDotsPerMeterY(quarter ? image.dotsPerMeterX() : image.dotsPerMeterY());
    for (int y = 0; y < height; ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            if (!MonoBits::bit(row, x))
                continue;
            int toX = 0;
            int toY = 0;
            // For a picture 3 wide and 2 high, the top-left pixel (0, 0) goes to (1, 0) at 90
            // degrees, to (2, 1) at 180 and to (0, 2) at 270.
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

// The colours of a picture's pixels on white paper, for the free turn:
// 1-bit, indexed and 32-bit pictures are read where they lie; others are
// brought to 32 bits once.
class PaperPixels
{
public:
    // In the listed formats m_image shares its pixels with the caller's image, so only the
    // conversion in the default case takes memory for a whole page.
    explicit PaperPixels(const QImage& image)
    {
        switch (image.format()) {
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
        case QImage::Format_Indexed8:
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
            m_image = image;
            break;
        default:
            m_image = image.convertToFormat(QImage::Format_ARGB32);
            break;
        }
        m_format = m_image.format();
        // All 256 entries are filled, so an index beyond the picture's own colour table reads as
        // black and never falls outside m_table.
        m_table.fill(MonoBits::kBlack);
        const QList<QRgb> table = m_image.colorTable();
        for (qsizetype i = 0; i < table.size() && i < 256; ++i)
            m_table[size_t(i)] = MonoBits::onWhite(table.at(i));
    }

    bool isNull() const { return m_image.isNull(); }
    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }

    // Does no range check: x and y must lie inside the picture. turnFreely() sees to that in its
    // sample lambda.
    QRgb at(int x, int y) const
    {
        const uchar* line = m_image.constScanLine(y);
        switch (m_format) {
        case QImage::Format_Mono:
            return m_table[size_t(MonoBits::bit(line, x))];
        case QImage::Format_MonoLSB:
            return m_table[size_t(MonoBits::bitLsb(line, x))];
        case QImage::Format_Indexed8:
            return m_table[line[x]];
        case QImage::Format_RGB32:
            // The top byte of an RGB32 pixel is not dependable, so it is set to opaque here.
            return reinterpret_cast<const QRgb*>(line)[x] | 0xff000000u;
        default:
            // Only ARGB32 gets here, since the constructor converts every format without a case of
            // its own.
            return MonoBits::onWhite(reinterpret_cast<const QRgb*>(line)[x]);
        }
    }

private:
    QImage m_image;
    QImage::Format m_format = QImage::Format_Invalid;
    std::array<QRgb, 256> m_table{};
};

// The size of a w x h picture turned by degrees: its bounding box.
QSize boundingSize(QSize size, int degrees)
{
    const double radians = degrees * std::numbers::pi / 180.0;
    const double c = std::abs(std::cos(radians));
    const double s = std::abs(std::sin(radians));
    // Part of a pixel counts as a whole one, but the small allowance keeps a rounding error just
    // above a whole number from adding a row or column. A 100 x 200 picture turned by 30 degrees
    // gives 186.6 x 223.2, so 187 x 224.
    const auto side = [](double value) { return int(std::ceil(value - 1e-6)); };
    return QSize(side(size.width() * c + size.height() * s), side(size.width() * s + size.height() * c));
}

// A turn by any angle, the corners it opens filled white, sampled from the
// page pixel by pixel (bilinear) and built in bands of rows: no copy of the
// whole page at 32 bits. A 1-bit page comes back 1-bit, a sixteen-colour
// page sixteen-colour, anything else as RGB32.
QImage turnFreely(const QImage& image, int degrees)
{
    const QSize size = boundingSize(image.size(), degrees);
    // Both sizes are checked before anything is allocated; the turned box can be over the budget
    // although the page itself is within it.
    if (!PageBudget::fits(size) || !PageBudget::fits(image.size()))
        return {};
    const PaperPixels source(image);
    if (source.isNull())
        return {};
    const bool oneBit = BitmapDepth::bitsPerPixel(image) == 1;
    // The palette must match exactly. An Indexed8 picture with other colours comes back as RGB32.
    const bool sixteen = image.format() == QImage::Format_Indexed8 &&
                         image.colorTable() == BitmapDepth::sixteenColourPalette();
    QImage out;
    if (oneBit)
        out = MonoBits::blank(size.width(), size.height());
    else if (sixteen)
        out = QImage(size, QImage::Format_Indexed8);
    else
        out = QImage(size, QImage::Format_RGB32);
    if (out.isNull())
        return {};
    if (sixteen)
        out.setColorTable(BitmapDepth::sixteenColourPalette());
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());

    // The sine and cosine serve the reverse turn: for each target pixel the loop finds the page
    // point it comes from, so no target pixel is left unset. Both pictures are turned about their
    // centres.
    const double radians = degrees * std::numbers::pi / 180.0;
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    const double fromX = image.width() / 2.0;
    const double fromY = image.height() / 2.0;
    const double toX = size.width() / 2.0;
    const double toY = size.height() / 2.0;
    const int lastX = image.width() - 1;
    const int lastY = image.height() - 1;
    // Neighbours outside the page count as white, which blends the page's edges into the paper and
    // keeps source.at() within range.
    const auto sample = [&](int x, int y) -> QRgb {
        if (x < 0 || y < 0 || x > lastX || y > lastY)
            return MonoBits::kWhite;
        return source.at(x, y);
    };

    // Only this many rows exist at 32 bits in the band at one time; each band is converted to the
    // depth of the result before the next overwrites it.
    constexpr int kBandRows = 64;
    QImage band(size.width(), qMin(kBandRows, size.height()), QImage::Format_RGB32);
    if (band.isNull())
        return {};
    for (int top = 0; top < size.height(); top += kBandRows) {
        const int rows = qMin(kBandRows, size.height() - top);
        for (int r = 0; r < rows; ++r) {
            auto* line = reinterpret_cast<QRgb*>(band.scanLine(r));
            // The 0.5 moves from a pixel's corner to its centre; the 0.5 taken off in sx and sy
            // goes back to pixel indices.
            const double dy = top + r + 0.5 - toY;
            for (int x = 0; x < size.width(); ++x) {
                const double dx = x + 0.5 - toX;
                // The page point that turns to this pixel's centre.
                const double sx = dx * cosine + dy * sine + fromX - 0.5;
                const double sy = -dx * sine + dy * cosine + fromY - 0.5;
                const int x0 = int(std::floor(sx));
                const int y0 = int(std::floor(sy));
                // An index of -1 is let through because its right or lower neighbour, 0, is still
                // on the page. Further out all four neighbours would be white.
                if (x0 < -1 || y0 < -1 || x0 > lastX || y0 > lastY) {
                    line[x] = MonoBits::kWhite;
                    continue;
                }
                // The position between the neighbours, in 256ths, so that the mixing can be done
                // in whole numbers.
                const int fx = int((sx - x0) * 256);
                const int fy = int((sy - y0) * 256);
                const QRgb p00 = sample(x0, y0);
                const QRgb p10 = sample(x0 + 1, y0);
                const QRgb p01 = sample(x0, y0 + 1);
                const QRgb p11 = sample(x0 + 1, y0 + 1);
                // Blends one colour channel across, then down. The two weights multiply to 65536,
                // hence the shift by 16, with half of that added for rounding. With fx 128, fy 0,
                // left 0 and right 255: 255 * 128 * 256 + 32768 is 8388608, which shifts down to
                // 128.
                const auto mix = [&](int shift) {
                    const int top = ((p00 >> shift) & 0xff) * (256 - fx) + ((p10 >> shift) & 0xff) * fx;
                    const int bottom = ((p01 >> shift) & 0xff) * (256 - fx) + ((p11 >> shift) & 0xff) * fx;
                    return ((top * (256 - fy) + bottom * fy) + (1 << 15)) >> 16;
                };
                line[x] = qRgb(mix(16), mix(8), mix(0));
            }
        }
        if (!oneBit && !sixteen) {
            // Source and target rows are both RGB32 and equally wide, so a full target row can be
            // copied.
            for (int r = 0; r < rows; ++r)
                std::memcpy(out.scanLine(top + r), band.constScanLine(r), size_t(out.bytesPerLine()));
            continue;
        }
        // The last band may be shorter, as with 150 rows: 64, 64 and 22. Cutting it keeps rows
        // left over from the band before out of the conversion.
        const QImage part = band.height() == rows ? band : band.copy(0, 0, band.width(), rows);
        const QImage converted =
            oneBit ? BitmapDepth::toMonochrome(part, false) : BitmapDepth::toSixteenColours(part, false);
        if (converted.isNull())
            return {};
        // The two images may pad their rows differently; the smaller length stays inside both.
        const size_t rowBytes = size_t(qMin(out.bytesPerLine(), converted.bytesPerLine()));
        for (int r = 0; r < rows; ++r)
            std::memcpy(out.scanLine(top + r), converted.constScanLine(r), rowBytes);
    }
    return out;
}

} // namespace

PageDisplay::PageDisplay(QObject* parent) : QObject(parent) {}

PageDecoder::Result PageDisplay::loadFromMemory(QStringView formatCode, const QByteArray& bytes,
                                                QString* error, QSize* shownSize)
{
    QImage decoded;
    const PageDecoder::Result result = PageDecoder::decode(formatCode, bytes, &decoded, error, shownSize);
    if (result != PageDecoder::Result::Decoded)
        return result;
    const QImage converted = BitmapDepth::convert(decoded, m_imageReadRes, m_imageDither);
    // The page on display has not been touched yet, so a failed conversion leaves it in place. The
    // failure is reported as Unreadable, with its own text.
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
    // Set before the call below, because that call emits bitmapChanged() and a directly connected
    // slot may ask for pageSize().
    m_pageSize = bitmap.size();
    setFittedBitmap(bitmap);
}

void PageDisplay::setFittedBitmap(const QImage& bitmap)
{
    m_bitmap = bitmap;
    // The new picture may be smaller than the old one, so the scroll is brought into range before
    // listeners hear of the change.
    clampScroll();
    Q_EMIT bitmapChanged();
}

QTransform PageDisplay::pageToBitmap() const
{
    // Without a page or a bitmap the result is the identity, which also avoids a division by zero.
    if (m_pageSize.isEmpty() || m_bitmap.isNull())
        return {};
    return QTransform::fromScale(double(m_bitmap.width()) / m_pageSize.width(),
                                 double(m_bitmap.height()) / m_pageSize.height());
}

bool PageDisplay::rotate(int degrees)
{
    // The remainder of a negative number is negative in C++, so 360 is added: -90 becomes 270, and
    // 450 becomes 90.
    const int turn = ((degrees % 360) + 360) % 360;
    if (turn == 0 || m_bitmap.isNull())
        return true;
    QImage turned;
    if (turn % 90 == 0) {
        const bool oneBit =
            m_bitmap.format() == QImage::Format_Mono || m_bitmap.format() == QImage::Format_MonoLSB;
        turned = oneBit ? turnMono(m_bitmap, turn) : m_bitmap.transformed(QTransform().rotate(turn));
    } else {
        turned = turnFreely(m_bitmap, turn);
    }
    if (turned.isNull())
        return false;
    const QSize page = turnedSize(m_pageSize, turn);
    setFittedBitmap(turned);
    m_pageSize = page;
    return true;
}

QSize PageDisplay::turnedSize(QSize size, int degrees)
{
    // Quarter turns are answered without sines and cosines, so they give exact sides; only other
    // angles need the bounding box.
    const int turn = ((degrees % 360) + 360) % 360;
    if (turn % 180 == 0)
        return size;
    if (turn % 90 == 0)
        return size.transposed();
    return boundingSize(size, turn);
}

bool PageDisplay::zoomBy(double factor)
{
    const double zoom = m_zoom * factor;
    // A NaN would pass both comparisons, so finiteness is tested on its own.
    if (!std::isfinite(zoom) || zoom >= kMaxZoom || zoom <= kMinZoom)
        return false;
    // The centre is worked out in unzoomed picture pixels and needs the old m_zoom, so this comes
    // before the assignment. With a viewport 200 wide, scroll 100 and zoom 1 the centre is 200; at
    // zoom 2 the scroll becomes 200 * 2 - 100 = 300.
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
    // (0, 0) is within the limits at any zoom, so no clamping is needed.
    m_scroll = QPoint();
    Q_EMIT viewChanged();
}

QPoint PageDisplay::maximumScroll() const
{
    const auto limit = [this](int picture, int viewport) {
        // Rounded up so that a partly covered last pixel can be reached: 101 pixels at zoom 0.5
        // count as 51, which leaves a scroll of 11 in a viewport of 40.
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
    // A size with a negative side is taken as 0 x 0, which lets the scroll run over the whole
    // zoomed picture.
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
    // The data is complete in memory before the file is opened, so having no picture never touches
    // the disk.
    const QByteArray data = PcxCodec::writeMono(m_bitmap);
    if (data.isEmpty()) {
        if (error)
            *error = tr("There is no picture to save.");
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves an existing file of that name as it was.
    QSaveFile file(fileName);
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
    // qBound() needs an upper bound no lower than the lower one; maximumScroll() never goes below
    // 0.
    m_scroll = QPoint(qBound(0, m_scroll.x(), limit.x()), qBound(0, m_scroll.y(), limit.y()));
}
