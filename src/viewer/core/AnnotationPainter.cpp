/*
 * Draws annotation objects by scaling the painter to page pixels and picking a drawing routine by
 * kind. The list paint() hands each object to the single one, which saves the painter, draws and
 * restores it, so the font, pen and brush set by the helpers last for one object only.
 * textBoxSize() measures with the same font and margin helpers that the drawing uses, so a change
 * to either affects both.
 */
#include "AnnotationPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

QRectF boxOf(const AnnotationObject& object)
{
    // The corners may come in either order: (200,100) and (10,10) give a box at (10,10), 190 wide
    // and 90 high.
    return QRectF(QPointF(object.points.at(0)), QPointF(object.points.at(1))).normalized();
}

QPen strokePen(const AnnotationObject& object, Qt::PenJoinStyle join)
{
    return QPen(object.colour, object.penWidth, Qt::SolidLine, Qt::RoundCap, join);
}

void paintArrow(QPainter& painter, const AnnotationObject& object)
{
    const QPointF from = object.points.at(0);
    const QPointF tip = object.points.at(1);
    const QLineF line(from, tip);
    const qreal length = line.length();
    // With both ends on one point there is no direction, and the division below would be by zero.
    if (length == 0.0)
        return;
    // A short arrow is all head. Pen width 2 gives a full head of 16: from (10,10) to (210,10) the
    // base is at x 194, the shaft ends at 202 and the head's back corners are (194,18) and
    // (194,2).
    const qreal headLength = std::min(AnnotationPainter::arrowHeadLength(object.penWidth), length);
    const QPointF direction = (tip - from) / length;
    const QPointF normal(-direction.y(), direction.x());
    const QPointF base = tip - direction * headLength;

    // The shaft stops inside the head, so that a wide pen does not poke out
    // past the tip.
    painter.setPen(QPen(object.colour, object.penWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(from, base + direction * (headLength / 2));

    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(base + normal * (headLength / 2));
    head.lineTo(base - normal * (headLength / 2));
    head.closeSubpath();
    painter.fillPath(head, object.colour);
}

QFont textFont(const QFont& base, int textHeight, bool bold)
{
    QFont font = base;
    // A size in pixels, not points, lets the letters scale with the painter's transform like the
    // rest of the object, whatever the device's resolution.
    font.setPixelSize(textHeight);
    font.setBold(bold);
    return font;
}

qreal textMargin(int penWidth, int textHeight)
{
    return penWidth + textHeight / 4.0;
}

void paintText(QPainter& painter, const AnnotationObject& object, const QRectF& box, Qt::Alignment alignment,
               bool bold)
{
    painter.setFont(textFont(painter.font(), object.textHeight, bold));
    painter.setPen(object.colour);
    const qreal margin = textMargin(object.penWidth, object.textHeight);
    QTextOption option(alignment);
    // A word wider than the box is broken inside rather than run past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.drawText(box.adjusted(margin, margin, -margin, -margin), object.text, option);
}

void paintFrame(QPainter& painter, const AnnotationObject& object, const QRectF& box)
{
    // Qt draws a pen of width 0 as a one-pixel line, so an object without a frame has to skip the
    // drawing.
    if (object.penWidth <= 0)
        return;
    painter.setPen(strokePen(object, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
}

} // namespace

QSize AnnotationPainter::textBoxSize(const QFont& base, const QString& text, int textHeight, int penWidth,
                                     bool bold)
{
    const QFontMetricsF fm(textFont(base, textHeight, bold));
    const QSizeF lines = fm.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, text).size();
    const qreal margin = textMargin(penWidth, textHeight);
    // A pixel more each way for the rounding of the box to whole pixels.
    return QSize(int(std::ceil(lines.width() + 2 * margin)) + 2,
                 int(std::ceil(lines.height() + 2 * margin)) + 2);
}

qreal AnnotationPainter::arrowHeadLength(int penWidth)
{
    return 3.0 * penWidth + 10.0;
}

void AnnotationPainter::paint(QPainter& painter, const AnnotationObject& object, qreal scale)
{
    if (!object.isValid())
        return;
    painter.save();
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);

    switch (object.kind) {
    case AnnotationKind::Pen:
        painter.setPen(strokePen(object, Qt::RoundJoin));
        // A polyline of one point has no segment to draw; the round cap makes the point a dot as
        // wide as the pen.
        if (object.points.size() == 1)
            painter.drawPoint(object.points.first());
        else
            painter.drawPolyline(object.points.constData(), int(object.points.size()));
        break;
    case AnnotationKind::Line:
        painter.setPen(strokePen(object, Qt::RoundJoin));
        painter.drawLine(object.points.at(0), object.points.at(1));
        break;
    case AnnotationKind::Arrow:
        paintArrow(painter, object);
        break;
    case AnnotationKind::Rectangle:
        paintFrame(painter, object, boxOf(object));
        break;
    case AnnotationKind::Highlighter:
        // The colour's own alpha lets the page show through.
        painter.fillRect(boxOf(object), object.colour);
        break;
    case AnnotationKind::Note: {
        const QRectF box = boxOf(object);
        // The fill has to come first, or it would cover the frame and the text.
        painter.fillRect(box, Qt::white); // readable over the fax's own print
        paintFrame(painter, object, box);
        paintText(painter, object, box, Qt::AlignLeft | Qt::AlignTop, false);
        break;
    }
    case AnnotationKind::Stamp: {
        const QRectF box = boxOf(object);
        paintFrame(painter, object, box);
        paintText(painter, object, box, Qt::AlignCenter, true);
        break;
    }
    }
    painter.restore();
}

void AnnotationPainter::paint(QPainter& painter, const QList<AnnotationObject>& objects, qreal scale)
{
    for (const AnnotationObject& object : objects)
        paint(painter, object, scale);
}
