#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class QDateTime;

// The kinds of mark a dispatcher can put on a page.
enum class AnnotationKind
{
    Pen,         // freehand stroke through its points
    Line,        // from the first point to the second
    Arrow,       // a line with its head at the second point
    Rectangle,   // outline of the box between the two points
    Highlighter, // translucent filled box, no outline
    Note,        // framed box on white with wrapped text
    Stamp,       // framed date/user text, no fill
};

// One annotation object in page pixel coordinates. Pen strokes keep every
// point; all other kinds have exactly two: the line's ends or the box's
// opposite corners, as drawn (not normalized). Only notes and stamps carry
// text and a letter height.
//
// The limits below hold for every object of a document, so that any page
// the viewer saves loads back; the text reader enforces the same ones.
struct AnnotationObject
{
    static constexpr int MaxCoordinate = 100000; // either sign
    static constexpr int MaxPenWidth = 200;
    static constexpr int MinTextHeight = 4;
    static constexpr int MaxTextHeight = 1000;
    static constexpr int MaxTextLength = 4000; // UTF-16 units of one note
    static constexpr int MaxPenPoints = 20000;

    AnnotationKind kind = AnnotationKind::Line;
    QList<QPoint> points;
    QColor colour = Qt::red;
    int penWidth = 2;
    QString text;
    int textHeight = 0;

    static bool hasText(AnnotationKind kind)
    {
        return kind == AnnotationKind::Note || kind == AnnotationKind::Stamp;
    }
    // Kinds drawn with an outline must have a pen width of at least 1; a
    // highlighter has none, a note or stamp may go without a frame.
    static bool needsStroke(AnnotationKind kind)
    {
        return kind == AnnotationKind::Pen || kind == AnnotationKind::Line || kind == AnnotationKind::Arrow ||
               kind == AnnotationKind::Rectangle;
    }

    static AnnotationObject pen(const QList<QPoint>& points, const QColor& colour, int width);
    static AnnotationObject line(QPoint from, QPoint to, const QColor& colour, int width);
    static AnnotationObject arrow(QPoint from, QPoint to, const QColor& colour, int width);
    static AnnotationObject rectangle(const QRect& box, const QColor& colour, int width);
    // Without an alpha of its own the colour is made translucent.
    static AnnotationObject highlighter(const QRect& box, const QColor& colour);
    static AnnotationObject note(const QRect& box, const QString& text, const QColor& colour, int frameWidth,
                                 int textHeight);
    static AnnotationObject stamp(const QRect& box, const QString& text, const QColor& colour, int frameWidth,
                                  int textHeight);
    // The stamp's text: date in the program's short format, time and login.
    static QString stampText(const QDateTime& when, const QString& login);

    // Whether the object keeps every limit and has its kind's point count.
    bool isValid() const;
    // The box between the two points of a box kind, or the points' bounds.
    QRect box() const;
    // Whether pagePoint picks the object: within tolerance pixels of its
    // stroke, or anywhere inside its box for the box kinds.
    bool hits(QPoint pagePoint, int tolerance) const;
    // The object moved by delta, limits not checked.
    AnnotationObject translated(QPoint delta) const;

    friend bool operator==(const AnnotationObject& a, const AnnotationObject& b)
    {
        // Colours compare by their 8-bit ARGB value, the form the page text keeps.
        return a.kind == b.kind && a.points == b.points && a.colour.rgba() == b.colour.rgba() &&
               a.penWidth == b.penWidth && a.text == b.text && a.textHeight == b.textHeight;
    }
};

// The text of the kind as the page text writes it ("pen", "rect", ...).
QString annotationKindName(AnnotationKind kind);
