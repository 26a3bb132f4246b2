#pragma once

#include "AnnotationObject.h"

#include <QList>

class QPainter;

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

} // namespace AnnotationPainter
