/*
 * Draws a PageDisplay's bitmap in a scroll area with the annotations over it, and turns mouse
 * drags into changes of the AnnotationDocument. Annotations lie in page pixels and the mouse works
 * in viewport pixels, so pageToViewport() and its inverse toPage() link painting and input. A
 * press sets the drag mode, moves pan the page or extend the stroke, and the release clears the
 * mode and commits the result. A stroke and its draft stay outside the document until
 * finishDrawing() adds an object. The m_syncing flag keeps the scroll bars and the display's
 * scroll position from answering each other in a loop.
 */
#include "TPMultiImage.h"

#include "AnnotationDocument.h"
#include "AnnotationPainter.h"
#include "PageDisplay.h"

#include <QActionGroup>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Viewport pixels, as the dispatcher sees them while drawing.
constexpr int kPickTolerance = 4;
// These sizes become page pixels through toPageLength() when an object is made, so the stored
// value depends on the scale at that moment: at 0.25 viewport pixels to a page pixel, a kLineWidth
// of 2 is stored as 8.
constexpr int kNoteTextHeight = 24;
constexpr int kPenWidth = 3;
constexpr int kLineWidth = 2;

} // namespace

TPMultiImage::TPMultiImage(PageDisplay& display, AnnotationDocument& annotations, QWidget* parent)
    : QAbstractScrollArea(parent), m_display(display), m_annotations(annotations)
{
    setObjectName(u"TPMultiImage"_s);
    // The vertical bar stays, so that the width the page is fitted to does
    // not change when a long page brings it up.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Button);
    viewport()->setAutoFillBackground(true);
    // Lets a click or Tab give the control the keyboard focus, which TRouteForm::helpForFocus()
    // looks at to choose its topic.
    setFocusPolicy(Qt::StrongFocus);
    // syncScrollBars() also repaints, so the display's signals need no update() of their own.
    // Annotation changes do not touch the scroll ranges and just repaint the viewport.
    connect(&m_display, &PageDisplay::bitmapChanged, this, &TPMultiImage::syncScrollBars);
    connect(&m_display, &PageDisplay::viewChanged, this, &TPMultiImage::syncScrollBars);
    connect(&m_annotations, &AnnotationDocument::OnAnnoDone, viewport(), qOverload<>(&QWidget::update));
    connect(&m_annotations, &AnnotationDocument::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    buildMenu();
}

void TPMultiImage::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(u"AnnotationMenu"_s);
    // A QActionGroup is exclusive by default, so checking one tool unchecks the one before.
    auto* tools = new QActionGroup(m_menu);
    const struct
    {
        const char16_t* text;
        Tool tool;
    } entries[] = {{u"&Select and Move", Tool::Select},
                   {u"&Freehand Pen", Tool::Pen},
                   {u"&Line", Tool::Line},
                   {u"&Arrow", Tool::Arrow},
                   {u"&Rectangle", Tool::Rectangle},
                   {u"&Highlighter", Tool::Highlighter},
                   {u"Text &Note", Tool::Note},
                   {u"Date/User S&tamp", Tool::Stamp}};
    for (const auto& e : entries) {
        QAction* a = m_menu->addAction(QString::fromUtf16(e.text));
        a->setCheckable(true);
        a->setChecked(e.tool == m_tool);
        tools->addAction(a);
        // The lambda keeps its own copy of the tool, because it runs long after entries has gone
        // out of scope.
        const Tool tool = e.tool;
        connect(a, &QAction::triggered, this, [this, tool] { m_tool = tool; });
    }
    m_menu->addSeparator();
    connect(m_menu->addAction(u"&Colour..."_s), &QAction::triggered, this, [this] {
        const QColor c = QColorDialog::getColor(m_colour, this, u"Annotation Colour"_s);
        // A cancelled colour dialog returns an invalid QColor; the colour in use then stays.
        if (c.isValid())
            m_colour = c;
    });
    connect(m_menu->addAction(u"&Delete Selected"_s), &QAction::triggered, this,
            [this] { m_annotations.removeSelected(); });
    m_menu->addSeparator();
    // Actions created by the undo stack follow it by themselves: they are enabled while there is a
    // step to undo or redo.
    QAction* undo = m_annotations.undoStack()->createUndoAction(m_menu, u"&Undo"_s);
    QAction* redo = m_annotations.undoStack()->createRedoAction(m_menu, u"&Redo"_s);
    m_menu->addAction(undo);
    m_menu->addAction(redo);
}

void TPMultiImage::setAnnotationsVisible(bool visible)
{
    m_annotationsVisible = visible;
    viewport()->update();
}

void TPMultiImage::setEditAnnotat(bool on)
{
    m_editing = on;
    if (!on) {
        // With the draft gone and the mode back at None, the button release that follows commits
        // nothing. A pan changes just the scroll position, so it may run on until its own release.
        m_hasDraft = false;
        m_stroke.clear();
        if (m_drag != Drag::Pan)
            m_drag = Drag::None;
        m_annotations.clearSelection();
    }
    viewport()->setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
    viewport()->update();
}

// Each axis is settled separately: a picture smaller than the viewport is centred, otherwise the
// scroll position shifts it. A bitmap 1001 wide at zoom 0.5 rounds up to 501; in a viewport 801
// wide its left edge is at 150, and in one 400 wide, scrolled by 60, at -60.
QPoint TPMultiImage::pictureOrigin() const
{
    const double zoom = m_display.zoom();
    const QSize picture(int(std::ceil(m_display.bitmap().width() * zoom)),
                        int(std::ceil(m_display.bitmap().height() * zoom)));
    const QSize area = viewport()->size();
    const QPoint scroll = m_display.scrollPosition();
    const int x = picture.width() < area.width() ? (area.width() - picture.width()) / 2 : -scroll.x();
    const int y = picture.height() < area.height() ? (area.height() - picture.height()) / 2 : -scroll.y();
    return QPoint(x, y);
}

QTransform TPMultiImage::pageToViewport() const
{
    // QTransform products apply from left to right: page to bitmap, then zoom, then the shift. The
    // origin is already in viewport pixels, so shifting before the zoom would scale it wrongly.
    const QPoint origin = pictureOrigin();
    return m_display.pageToBitmap() * QTransform::fromScale(m_display.zoom(), m_display.zoom()) *
           QTransform::fromTranslate(origin.x(), origin.y());
}

QPoint TPMultiImage::toPage(QPoint viewportPoint) const
{
    return pageToViewport().inverted().map(QPointF(viewportPoint)).toPoint();
}

int TPMultiImage::toPageLength(int viewportPixels, int least, int most) const
{
    // The display's scale across the page; the fit stretches both ways alike
    // but for the rounding of the height.
    const double scale = pageToViewport().m11();
    // Without a positive scale the viewport length is used as it is. At scale 0.5, 4 viewport
    // pixels make 8 page pixels; at scale 10 they make 0.4, which rounds to 0 and is raised to
    // least.
    const double length = scale > 0 ? viewportPixels / scale : viewportPixels;
    return int(qBound(double(least), std::round(length), double(most)));
}

void TPMultiImage::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Button));
    const QImage& bitmap = m_display.bitmap();
    if (bitmap.isNull())
        return;
    const double zoom = m_display.zoom();
    const QPoint origin = pictureOrigin();
    // Smoothing is for a shrunken page; from zoom 1 upwards the pixels keep their hard edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom < 1.0);
    painter.drawImage(QRectF(QPointF(origin), QSizeF(bitmap.size()) * zoom), bitmap);
    if (!m_annotationsVisible)
        return;
    const QTransform toViewport = pageToViewport();
    painter.save();
    // From here to restore() the painter takes page pixels, so objects are painted with their
    // stored coordinates.
    painter.setTransform(toViewport, true);
    painter.setRenderHint(QPainter::Antialiasing);
    AnnotationPainter::paint(painter, m_annotations.objects(), 1.0);
    if (m_hasDraft)
        AnnotationPainter::paint(painter, m_draft, 1.0);
    painter.restore();
    // Selection boxes come after restore(), in viewport pixels, so the dashed line stays 1 pixel
    // wide and its gap 3 pixels whatever the zoom.
    if (m_editing) {
        QPen dash(Qt::blue, 1, Qt::DashLine);
        painter.setPen(dash);
        painter.setBrush(Qt::NoBrush);
        for (int index : m_annotations.selection()) {
            const QRectF box = toViewport.mapRect(QRectF(m_annotations.object(index).box()));
            painter.drawRect(box.adjusted(-3, -3, 3, 3));
        }
    }
}

void TPMultiImage::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_display.setViewportSize(viewport()->size());
}

// Copies the display's scroll state into the bars. Changing a bar's value makes Qt call
// scrollContentsBy(), which without the flag would write half-updated values back to the display.
void TPMultiImage::syncScrollBars()
{
    if (m_syncing)
        return;
    m_syncing = true;
    const QPoint limit = m_display.maximumScroll();
    horizontalScrollBar()->setRange(0, limit.x());
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, limit.y());
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    // The values follow the ranges because a scroll bar clamps its value: setting 500 while the
    // maximum is still 300 would leave 300.
    horizontalScrollBar()->setValue(m_display.scrollPosition().x());
    verticalScrollBar()->setValue(m_display.scrollPosition().y());
    m_syncing = false;
    viewport()->update();
}

// The opposite direction, for bars the user moves. While the flag is set, a signal from the
// display makes syncScrollBars() return early, so the repaint is done here.
void TPMultiImage::scrollContentsBy(int, int)
{
    if (m_syncing)
        return;
    m_syncing = true;
    m_display.setScrollPosition(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    m_syncing = false;
    viewport()->update();
}

// ---- mouse ----------------------------------------------------------------------

void TPMultiImage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_dragStart = event->position().toPoint();
    if (!m_editing) {
        const QPoint limit = m_display.maximumScroll();
        // A page that fits the viewport has nowhere to scroll, so no pan starts.
        if (limit.x() > 0 || limit.y() > 0) {
            m_drag = Drag::Pan;
            m_scrollAtStart = m_display.scrollPosition();
            viewport()->setCursor(Qt::ClosedHandCursor);
        }
        return;
    }
    const QPoint at = toPage(m_dragStart);
    if (m_tool == Tool::Select) {
        const int tolerance = toPageLength(kPickTolerance, 1, AnnotationObject::MaxCoordinate);
        const int hit = m_annotations.objectAt(at, tolerance);
        if (hit < 0) {
            m_annotations.clearSelection();
            m_drag = Drag::None;
            return;
        }
        // Pressing an object that is already selected keeps the whole selection, so that several
        // objects can be dragged together.
        if (!m_annotations.selection().contains(hit))
            m_annotations.select(hit, event->modifiers() & Qt::ShiftModifier);
        m_drag = Drag::Move;
        m_moveFrom = at;
        return;
    }
    m_drag = Drag::Draw;
    // The stroke holds the press point from the start, so mouseMoveEvent() can call first() and
    // last() on it.
    m_stroke = {at};
    m_hasDraft = false;
}

void TPMultiImage::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    switch (m_drag) {
    case Drag::None:
    // Nothing moves on screen during the drag; the release applies the whole distance in one
    // moveSelected() call.
    case Drag::Move:
        break;
    case Drag::Pan:
        // Measured from the press, not from the previous move, so steps do not add up errors: from
        // a scroll of 100, a drag of 30 to the right gives 70.
        m_display.setScrollPosition(m_scrollAtStart - (pos - m_dragStart));
        break;
    case Drag::Draw: {
        const QPoint at = toPage(pos);
        if (m_tool == Tool::Pen) {
            // Repeated points are skipped, and a stroke that has reached MaxPenPoints stops
            // growing while the drag goes on.
            if (m_stroke.size() < AnnotationObject::MaxPenPoints && m_stroke.last() != at)
                m_stroke.append(at);
        } else {
            m_stroke = {m_stroke.first(), at};
        }
        const QPoint a = m_stroke.first();
        const QPoint b = m_stroke.last();
        m_draft = draftObject(QRect(a, b).normalized());
        m_hasDraft = true;
        viewport()->update();
        break;
    }
    }
}

void TPMultiImage::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    const Drag drag = m_drag;
    // Reset before the work below, because finishDrawing() may open the note dialog, whose event
    // loop runs before this call returns.
    m_drag = Drag::None;
    if (drag == Drag::Pan) {
        viewport()->setCursor(m_editing ? Qt::CrossCursor : Qt::ArrowCursor);
        return;
    }
    if (drag == Drag::Move) {
        const QPoint delta = toPage(event->position().toPoint()) - m_moveFrom;
        if (!delta.isNull())
            m_annotations.moveSelected(delta);
        return;
    }
    if (drag == Drag::Draw)
        finishDrawing();
}

// Serves both the preview and the stored shape, so the two match. Notes and stamps fall through to
// a gray frame, since their text is made in finishDrawing(). The highlighter is yellow whatever
// m_colour holds.
AnnotationObject TPMultiImage::draftObject(const QRect& box) const
{
    // Widths and letter heights are what the dispatcher sees as they draw,
    // in page pixels at the display's present scale.
    const int pen = toPageLength(kPenWidth, 1, AnnotationObject::MaxPenWidth);
    const int line = toPageLength(kLineWidth, 1, AnnotationObject::MaxPenWidth);
    const QPoint a = m_stroke.isEmpty() ? QPoint() : m_stroke.first();
    const QPoint b = m_stroke.isEmpty() ? QPoint() : m_stroke.last();
    switch (m_tool) {
    case Tool::Pen:
        return AnnotationObject::pen(m_stroke, m_colour, pen);
    case Tool::Line:
        return AnnotationObject::line(a, b, m_colour, line);
    case Tool::Arrow:
        return AnnotationObject::arrow(a, b, m_colour, line);
    case Tool::Rectangle:
        return AnnotationObject::rectangle(box, m_colour, line);
    case Tool::Highlighter:
        return AnnotationObject::highlighter(box, QColor(Qt::yellow));
    case Tool::Note:
    case Tool::Stamp:
    case Tool::Select:
        break;
    }
    return AnnotationObject::rectangle(box, Qt::gray, toPageLength(1, 1, AnnotationObject::MaxPenWidth));
}

// Adds at most one object for the stroke. A plain click gives a box of 1 by 1, as QRect counts
// both corners, and a stroke of one point; the size checks below drop both.
void TPMultiImage::finishDrawing()
{
    const QPoint a = m_stroke.isEmpty() ? QPoint() : m_stroke.first();
    const QPoint b = m_stroke.isEmpty() ? QPoint() : m_stroke.last();
    // The draft is dropped first, so it no longer shows while the note dialog is open.
    m_hasDraft = false;
    viewport()->update();
    QRect box = QRect(a, b).normalized();
    const AnnotationObject drawn = draftObject(box);
    // A box too small to write in, as the dispatcher sees it, is a click:
    // the note or stamp gets a box of its own.
    const bool clicked = box.width() < toPageLength(40, 1, AnnotationObject::MaxCoordinate) ||
                         box.height() < toPageLength(20, 1, AnnotationObject::MaxCoordinate);
    const int letters = toPageLength(kNoteTextHeight, AnnotationObject::MinTextHeight,
                                     AnnotationObject::MaxTextHeight);
    const int frame = toPageLength(1, 1, AnnotationObject::MaxPenWidth);
    switch (m_tool) {
    case Tool::Select:
        return;
    case Tool::Pen:
        if (m_stroke.size() >= 2)
            m_annotations.add(drawn);
        break;
    case Tool::Line:
    case Tool::Arrow:
        if (a != b)
            m_annotations.add(drawn);
        break;
    case Tool::Rectangle:
    case Tool::Highlighter:
        if (box.width() > 1 && box.height() > 1)
            m_annotations.add(drawn);
        break;
    case Tool::Note: {
        const QString text = askNoteText();
        if (text.isEmpty())
            break;
        // One short side is enough to count as a click, so a drag of 300 by 10 viewport pixels
        // gets this box too. At scale 0.5 it measures 600 by 200 page pixels, with its top-left
        // corner at the press point.
        if (clicked)
            box = QRect(a, QSize(toPageLength(300, 1, AnnotationObject::MaxCoordinate),
                                 toPageLength(100, 1, AnnotationObject::MaxCoordinate)));
        m_annotations.add(AnnotationObject::note(box, text, m_colour, frame, letters));
        break;
    }
    case Tool::Stamp: {
        const QString text = AnnotationObject::stampText(QDateTime::currentDateTime(), m_login);
        const int stampFrame = toPageLength(2, 1, AnnotationObject::MaxPenWidth);
        // A clicked stamp is sized from its text, with the same letter height and frame width that
        // stamp() receives below.
        if (clicked)
            box = QRect(a, AnnotationPainter::textBoxSize(font(), text, letters, stampFrame, true));
        m_annotations.add(AnnotationObject::stamp(box, text, m_colour, stampFrame, letters));
        break;
    }
    }
    m_stroke.clear();
}

QString TPMultiImage::askNoteText()
{
    bool ok = false;
    const QString text = QInputDialog::getMultiLineText(this, u"Text Note"_s, u"Note:"_s, QString(), &ok);
    // Cancelling and entering nothing both give an empty string, on which finishDrawing() adds no
    // note. Longer text is cut to MaxTextLength.
    return ok ? text.left(AnnotationObject::MaxTextLength) : QString();
}

void TPMultiImage::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_editing) {
        // popup() returns at once; the chosen action's handler runs later.
        m_menu->popup(event->globalPos());
        event->accept();
        return;
    }
    // Outside editing the viewer's own menu shows.
    Q_EMIT viewerMenuRequested(event->globalPos());
    event->accept();
}
