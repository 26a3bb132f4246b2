#pragma once

#include "AnnotationObject.h"

#include <QAbstractScrollArea>
#include <QPoint>
#include <QTransform>

class AnnotationDocument;
class PageDisplay;
class QMenu;

// The image control, the page display on screen: the display's bitmap
// drawn at its zoom, centred where it is smaller than the control, on the
// button-face colour, with scroll bars where it is larger. The scroll bars
// and the display's scroll position are one: moving either moves the other.
//
// Outside annotation editing a left-button drag moves a page larger than the
// control. While editing, mouse input goes to the annotation layer: the
// left button draws with the tool chosen from the layer's own right-click
// menu, or selects and moves objects; each finished change is one change of
// the annotation document.
class TPMultiImage : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum class Tool
    {
        Select,
        Pen,
        Line,
        Arrow,
        Rectangle,
        Highlighter,
        Note,
        Stamp,
    };

    TPMultiImage(PageDisplay& display, AnnotationDocument& annotations, QWidget* parent = nullptr);

    void setAnnotationsVisible(bool visible);
    bool annotationsVisible() const { return m_annotationsVisible; }
    // Switching off ends a drawing in progress, without keeping it.
    void setEditAnnotat(bool on);
    bool EditAnnotat() const { return m_editing; }
    Tool tool() const { return m_tool; }
    void setTool(Tool tool) { m_tool = tool; }
    QColor colour() const { return m_colour; }
    void setColour(const QColor& colour) { m_colour = colour; }
    // The login the date/user stamp carries.
    void setLogin(const QString& login) { m_login = login; }
    // The annotation layer's own menu, shown by a right-click while editing.
    QMenu* annotationMenu() const { return m_menu; }

    // Where the picture's top-left corner lies in the viewport.
    QPoint pictureOrigin() const;
    // From the page's own pixels, where annotations lie, to the viewport:
    // the fit's stretch, the zoom and the picture's place.
    QTransform pageToViewport() const;
    QPoint toPage(QPoint viewportPoint) const;

Q_SIGNALS:
    // A right-click outside annotation editing, for the viewer's menu.
    void viewerMenuRequested(QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void syncScrollBars();
    void buildMenu();
    void finishDrawing();
    // The object the drag so far would make, for the box given.
    AnnotationObject draftObject(const QRect& box) const;
    // A length the dispatcher sees as viewportPixels, in page pixels, kept
    // between least and most.
    int toPageLength(int viewportPixels, int least, int most) const;
    QString askNoteText();

    PageDisplay& m_display;
    AnnotationDocument& m_annotations;
    bool m_annotationsVisible = false;
    bool m_editing = false;
    bool m_syncing = false;
    Tool m_tool = Tool::Pen;
    QColor m_colour = Qt::red;
    QString m_login;
    QMenu* m_menu = nullptr;

    // A drag in progress: panning, drawing or moving the selection.
    enum class Drag
    {
        None,
        Pan,
        Draw,
        Move,
    };
    Drag m_drag = Drag::None;
    QPoint m_dragStart; // viewport pixels
    QPoint m_scrollAtStart;
    QList<QPoint> m_stroke; // page pixels
    QPoint m_moveFrom;      // page pixels
    bool m_hasDraft = false;
    AnnotationObject m_draft;
};
