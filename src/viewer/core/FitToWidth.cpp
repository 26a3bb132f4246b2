#include "FitToWidth.h"

#include "AreaScale.h"
#include "PageBudget.h"

namespace FitToWidth {

int tenths(QSize bitmap)
{
    if (bitmap.width() <= 0 || bitmap.height() < 0)
        return 0;
    const qint64 permille = qint64(bitmap.height()) * 1000 / bitmap.width();
    return int(permille / 100);
}

namespace {

// clientWidth wide and clientWidth * tenths / 10 high; empty without a width
// on either side.
QSize sizeAt(QSize bitmap, int clientWidth, int tenths)
{
    if (bitmap.width() <= 0 || clientWidth <= 0)
        return {};
    return QSize(clientWidth, int(qint64(clientWidth) * tenths / 10));
}

} // namespace

QSize fittedSize(QSize bitmap, int clientWidth)
{
    return sizeAt(bitmap, clientWidth, tenths(bitmap));
}

QImage fit(const QImage& bitmap, int clientWidth)
{
    return fit(bitmap, clientWidth, tenths(bitmap.size()));
}

QImage fit(const QImage& bitmap, int clientWidth, int tenths)
{
    const QSize size = sizeAt(bitmap.size(), clientWidth, tenths);
    if (bitmap.isNull() || size.isEmpty() || !PageBudget::fits(size))
        return {};
    // Scaling by area keeps the thin strokes of a fax page readable when it
    // shrinks; a stretched copy of a 1-bit page is grey at its edges. The
    // page as loaded (1-bit, or sixteen colours) is scaled from its own
    // pixels, never widened whole to grey or colour first.
    QImage fitted;
    switch (bitmap.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        fitted = AreaScale::scaled(bitmap, size, AreaScale::Output::Grey);
        break;
    case QImage::Format_Indexed8:
        fitted = AreaScale::scaled(bitmap, size, AreaScale::Output::Colour);
        break;
    default:
        fitted = bitmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        break;
    }
    if (fitted.isNull())
        return {};
    fitted.setDotsPerMeterX(bitmap.dotsPerMeterX());
    fitted.setDotsPerMeterY(bitmap.dotsPerMeterY());
    return fitted;
}

} // namespace FitToWidth
