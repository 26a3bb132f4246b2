#pragma once

#include <QImage>
#include <QSize>

// Fitting a page to the width of the display. The height does not follow
// the exact ratio: it is the display width times the height-to-width ratio
// cut to tenths, in integer arithmetic (a 1000 x 1273 page has the ratio
// 1.2 and shows 1.2 times as high as it is wide).
namespace FitToWidth {

// ((height * 1000) / width) / 100, the ratio in tenths; 0 for no width.
int tenths(QSize bitmap);
// The size of the fitted bitmap: clientWidth wide, clientWidth * tenths / 10
// high; empty when either has no width.
QSize fittedSize(QSize bitmap, int clientWidth);
// The whole picture stretched onto a new bitmap of fittedSize(), scaled by
// area (AreaScale) from the page's own pixels: grey for a 1-bit page, RGB32
// for an indexed one. A null image when the picture or the width is empty
// (the fit needs both), or when the fitted bitmap would be over the page
// budget (a very tall, narrow page fitted to a wide window).
QImage fit(const QImage& bitmap, int clientWidth);
// The same with the ratio given: a bitmap fitted before is fitted again at
// the ratio it was fitted with. Worked out anew from the fitted bitmap, its
// height cut to tenths a second time, the ratio may come out a tenth lower.
QImage fit(const QImage& bitmap, int clientWidth, int tenths);

} // namespace FitToWidth
