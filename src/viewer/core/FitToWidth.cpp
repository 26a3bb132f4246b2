#include "FitToWidth.h"

#include <QPainter>

namespace FitToWidth {

int tenths(QSize bitmap)
{
    if (bitmap.width() <= 0 || bitmap.height() < 0)
        return 0;
    const qint64 permille = qint64(bitmap.height()) * 1000 / bitmap.width();
    return int(permille / 100);
}

QSize fittedSize(QSize bitmap, int clientWidth)
{
    if (bitmap.width() <= 0 || clientWidth <= 0)
        return {};
    return QSize(clientWidth, int(qint64(clientWidth) * tenths(bitmap) / 10));
}

QImage fit(const QImage& bitmap, int clientWidth)
{
    const QSize size = fittedSize(bitmap.size(), clientWidth);
    if (bitmap.isNull() || size.isEmpty())
        return {};
    // Smooth scaling keeps the thin strokes of a fax page readable when it
    // shrinks; a stretched copy of a 1-bit page is grey at its edges.
    QImage source = bitmap;
    if (source.format() == QImage::Format_Mono || source.format() == QImage::Format_MonoLSB)
        source = source.convertToFormat(QImage::Format_Grayscale8);
    else if (source.format() == QImage::Format_Indexed8)
        source = source.convertToFormat(QImage::Format_RGB32);
    QImage fitted = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    fitted.setDotsPerMeterX(bitmap.dotsPerMeterX());
    fitted.setDotsPerMeterY(bitmap.dotsPerMeterY());
    return fitted;
}

} // namespace FitToWidth
