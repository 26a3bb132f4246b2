/*
 * Maps annotation points between two views of one page by undoing the first view's turn, scaling
 * to the second's pixels and applying the second's turn. carried() gets that map from between(),
 * which builds it from turning().
 */
#include "AnnotationFrame.h"

#include "PageDisplay.h"

#include <QPointF>

#include <cmath>

QSize AnnotationFrame::unturned() const
{
    return turn % 180 == 90 ? page.transposed() : page;
}

namespace AnnotationFrames {

int normalTurn(qint64 degrees)
{
    // The % operator keeps the sign, hence the added 360: -90 stays -90, then becomes 270.
    return int(((degrees % 360) + 360) % 360);
}

QTransform turning(QSize unturned, int degrees)
{
    const int turn = normalTurn(degrees);
    const QSize turned = PageDisplay::turnedSize(unturned, turn);
    // The left factor applies first: centre to origin, turn, then centre of the turned box. At 90
    // degrees a 100x200 page's corner (0,0) lands on (200,0).
    return QTransform::fromTranslate(-unturned.width() / 2.0, -unturned.height() / 2.0) *
           QTransform().rotate(turn) * QTransform::fromTranslate(turned.width() / 2.0, turned.height() / 2.0);
}

QTransform between(const AnnotationFrame& from, const AnnotationFrame& to)
{
    // An empty source page would make the scale below divide by zero.
    if (!from.isValid() || !to.isValid() || from == to)
        return {};
    const QSize fromPage = from.unturned();
    const QSize toPage = to.unturned();
    // Back to the page as stored, onto the other decoding's pixels, and
    // turned as the other frame is.
    return turning(fromPage, from.turn).inverted() *
           QTransform::fromScale(double(toPage.width()) / fromPage.width(),
                                 double(toPage.height()) / fromPage.height()) *
           turning(toPage, to.turn);
}

QList<AnnotationObject> carried(const QList<AnnotationObject>& objects, const AnnotationFrame& from,
                                const AnnotationFrame& to)
{
    const QTransform map = between(from, to);
    if (map.isIdentity())
        return objects;
    const auto limited = [](double v) {
        constexpr double limit = AnnotationObject::MaxCoordinate;
        // Bounded before rounding, since lround() has no defined result beyond the range of long.
        return int(std::lround(qBound(-limit, v, limit)));
    };
    QList<AnnotationObject> out = objects;
    for (AnnotationObject& object : out) {
        for (QPoint& p : object.points) {
            const QPointF q = map.map(QPointF(p));
            p = QPoint(limited(q.x()), limited(q.y()));
        }
    }
    return out;
}

} // namespace AnnotationFrames
