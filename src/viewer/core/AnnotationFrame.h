#pragma once

#include "AnnotationObject.h"

#include <QList>
#include <QSize>
#include <QTransform>

// The picture a page's annotation points lie on: the page in its own
// pixels (as decoded, before any fit or zoom) turned clockwise by its
// recorded rotation. The same page seen turned otherwise, or decoded at
// another size, has another frame; objects are carried from one to the
// other so that they stay on the same part of the page.
struct AnnotationFrame
{
    QSize page;   // the turned page, in page pixels
    int turn = 0; // degrees clockwise, 0 to 359

    bool isValid() const { return !page.isEmpty(); }
    // The page before its turn. Exact for quarter turns; another angle's
    // bounding box cannot be undone and is taken as the page itself.
    QSize unturned() const;

    friend bool operator==(const AnnotationFrame& a, const AnnotationFrame& b)
    {
        return a.page == b.page && a.turn == b.turn;
    }
};

namespace AnnotationFrames {

// Degrees brought to 0 to 359.
int normalTurn(qint64 degrees);
// From the page as stored (unturned) to the page turned by degrees about its
// centre, into the turned page's bounding box, as the page display turns it.
QTransform turning(QSize unturned, int degrees);
// From one frame's points to another's; identity when either is not valid.
QTransform between(const AnnotationFrame& from, const AnnotationFrame& to);
// The objects carried over: points mapped and rounded, kept within the
// coordinate limits; widths, letter heights and texts as they were. A box
// turned by a quarter stays the box over the same part of the page.
QList<AnnotationObject> carried(const QList<AnnotationObject>& objects, const AnnotationFrame& from,
                                const AnnotationFrame& to);

} // namespace AnnotationFrames
