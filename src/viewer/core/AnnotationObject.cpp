/*
 * Builds annotation objects of each kind and answers questions about them: whether they keep the
 * limits, what area they cover and whether a point touches them. All geometry lives in the point
 * list: a pen stroke has one or more points, each other kind exactly two, which are end points or
 * opposite corners. The builders check nothing, so a caller must ask isValid() before keeping an
 * object, as AnnotationDocument does when adding, changing or moving.
 */
#include "AnnotationObject.h"

#include <QDateTime>
#include <QLineF>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Alpha given to a highlighter colour that comes without one: dark enough to
// see on white, light enough to read the fax through it.
constexpr int HighlighterAlpha = 96;

// Sets only what all kinds share; text and textHeight keep their defaults until note() fills them.
AnnotationObject make(AnnotationKind kind, const QList<QPoint>& points, const QColor& colour, int width)
{
    AnnotationObject object;
    object.kind = kind;
    object.points = points;
    object.colour = colour;
    object.penWidth = width;
    return object;
}

// Distance from p to the nearest point of the segment, not of the endless line through a and b.
double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double lengthSquared = QPointF::dotProduct(ab, ab);
    // Both ends coincide, as in a line drawn without moving; the division below would be by zero.
    if (lengthSquared == 0.0)
        return QLineF(p, a).length();
    // t is the place along the segment, 0 at a and 1 at b. For a (0,0), b (10,0) and p (13,4), 130
    // / 100 is clamped to 1, so the distance is measured to b and is 5.
    const double t = std::clamp(QPointF::dotProduct(p - a, ab) / lengthSquared, 0.0, 1.0);
    return QLineF(p, a + t * ab).length();
}

} // namespace

AnnotationObject AnnotationObject::pen(const QList<QPoint>& points, const QColor& colour, int width)
{
    return make(AnnotationKind::Pen, points, colour, width);
}

AnnotationObject AnnotationObject::line(QPoint from, QPoint to, const QColor& colour, int width)
{
    return make(AnnotationKind::Line, {from, to}, colour, width);
}

AnnotationObject AnnotationObject::arrow(QPoint from, QPoint to, const QColor& colour, int width)
{
    return make(AnnotationKind::Arrow, {from, to}, colour, width);
}

AnnotationObject AnnotationObject::rectangle(const QRect& box, const QColor& colour, int width)
{
    return make(AnnotationKind::Rectangle, {box.topLeft(), box.bottomRight()}, colour, width);
}

AnnotationObject AnnotationObject::highlighter(const QRect& box, const QColor& colour)
{
    QColor translucent = colour;
    // Only a fully opaque colour is changed; one that already carries some transparency keeps its
    // alpha.
    if (translucent.alpha() == 255)
        translucent.setAlpha(HighlighterAlpha);
    return make(AnnotationKind::Highlighter, {box.topLeft(), box.bottomRight()}, translucent, 0);
}

AnnotationObject AnnotationObject::note(const QRect& box, const QString& text, const QColor& colour,
                                        int frameWidth, int textHeight)
{
    AnnotationObject object =
        make(AnnotationKind::Note, {box.topLeft(), box.bottomRight()}, colour, frameWidth);
    object.text = text;
    object.textHeight = textHeight;
    return object;
}

AnnotationObject AnnotationObject::stamp(const QRect& box, const QString& text, const QColor& colour,
                                         int frameWidth, int textHeight)
{
    // A stamp has the same fields as a note and differs only in kind.
    AnnotationObject object = note(box, text, colour, frameWidth, textHeight);
    object.kind = AnnotationKind::Stamp;
    return object;
}

// Without an AM/PM marker in the format, h counts from 0 to 23, so seven past two in the afternoon
// reads 14:07.
QString AnnotationObject::stampText(const QDateTime& when, const QString& login)
{
    // The program's short date format is m/d/yyyy throughout.
    return when.toString(u"M/d/yyyy h:mm"_s) + u' ' + login;
}

bool AnnotationObject::isValid() const
{
    const qsizetype count = points.size();
    // The conditional picks the rule by kind: a range for the pen, exactly two points for the
    // rest. hits() relies on this when it reads points[0] and points[1].
    if (kind == AnnotationKind::Pen ? (count < 1 || count > MaxPenPoints) : count != 2)
        return false;
    for (const QPoint& p : points) {
        if (std::abs(p.x()) > MaxCoordinate || std::abs(p.y()) > MaxCoordinate)
            return false;
    }
    // A width of 0 passes only for kinds that needsStroke() does not name.
    if (!colour.isValid() || penWidth < (needsStroke(kind) ? 1 : 0) || penWidth > MaxPenWidth)
        return false;
    // An empty text is accepted here, but the height must still be in range.
    if (hasText(kind))
        return text.size() <= MaxTextLength && textHeight >= MinTextHeight && textHeight <= MaxTextHeight;
    // Kinds without text must not carry any leftover text or height.
    return text.isEmpty() && textHeight == 0;
}

// The corners may be stored in any order. Since QRect counts both corners as inside, (30,40) and
// (10,20) give a box 21 wide and 21 high, starting at (10,20).
QRect AnnotationObject::box() const
{
    if (points.isEmpty())
        return {};
    int left = points.first().x(), right = left, top = points.first().y(), bottom = top;
    for (const QPoint& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool AnnotationObject::hits(QPoint pagePoint, int tolerance) const
{
    if (points.isEmpty())
        return false;
    // Half the pen width lies on each side of the path: tolerance 3 and width 5 reach 5.5. Boxes
    // have whole coordinates, so there it is rounded up to 6.
    const double reach = tolerance + penWidth / 2.0;
    switch (kind) {
    case AnnotationKind::Pen: {
        // A single dot has no segment, so the loop below would never find it.
        if (points.size() == 1)
            return QLineF(pagePoint, points.first()).length() <= reach;
        for (qsizetype i = 1; i < points.size(); ++i) {
            if (distanceToSegment(pagePoint, points[i - 1], points[i]) <= reach)
                return true;
        }
        return false;
    }
    case AnnotationKind::Line:
    case AnnotationKind::Arrow:
        return distanceToSegment(pagePoint, points[0], points[1]) <= reach;
    case AnnotationKind::Rectangle:
    case AnnotationKind::Highlighter:
    case AnnotationKind::Note:
    case AnnotationKind::Stamp:
        // A box is picked anywhere inside, so an empty rectangle is easy to grab.
        return box()
            .adjusted(-int(std::ceil(reach)), -int(std::ceil(reach)), int(std::ceil(reach)),
                      int(std::ceil(reach)))
            .contains(pagePoint);
    }
    // Reached only when kind holds a value outside the enumeration.
    return false;
}

// Works on a copy and does not check the limits; AnnotationDocument::move() tests the result.
AnnotationObject AnnotationObject::translated(QPoint delta) const
{
    AnnotationObject moved = *this;
    for (QPoint& p : moved.points)
        p += delta;
    return moved;
}

// The name goes into the undo text, as in "Add rect". An unknown kind gives a null string.
QString annotationKindName(AnnotationKind kind)
{
    switch (kind) {
    case AnnotationKind::Pen:
        return u"pen"_s;
    case AnnotationKind::Line:
        return u"line"_s;
    case AnnotationKind::Arrow:
        return u"arrow"_s;
    case AnnotationKind::Rectangle:
        return u"rect"_s;
    case AnnotationKind::Highlighter:
        return u"highlight"_s;
    case AnnotationKind::Note:
        return u"note"_s;
    case AnnotationKind::Stamp:
        return u"stamp"_s;
    }
    return {};
}
