#pragma once

#include "AnnotationObject.h"

#include <QList>

class QFont;
class QPainter;
class QSize;
class QString;

// Draws annotation objects onto any paint device: the page display at its
// zoom, and the print program at the printer's resolution. Objects are in
// page pixels; scale is device pixels per page pixel, applied on top of the
// painter's own transform (so a caller may translate first, to centre the
// page). The painter's state is left as it was.
namespace AnnotationPainter {

void paint(QPainter& painter, const AnnotationObject& object, qreal scale);
// In order, so later objects lie on top.
void paint(QPainter& painter, const QList<AnnotationObject>& objects, qreal scale);

// The arrow head's length along the line, in page pixels, for a pen width.
qreal arrowHeadLength(int penWidth);

// The box a note's or stamp's text needs to be drawn whole on one line per
// line of text, in the painter's font (base) at the object's letter height,
// bold for a stamp, with the margins and frame the painter leaves.
QSize textBoxSize(const QFont& base, const QString& text, int textHeight, int penWidth, bool bold);

} // namespace AnnotationPainter
