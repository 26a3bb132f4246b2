#pragma once

#include "AnnotationObject.h"
#include "AnnotationText.h"

#include <QList>
#include <QObject>
#include <QUndoStack>

// The annotations of the page on display: its objects in drawing order (the
// last on top), the selection, and the undo history of the dispatcher's
// changes. Every change (add, move, delete, change) is a command on the undo
// stack, so undo and redo restore the objects exactly; OnAnnoDone() follows
// each finished change, undo and redo included. Loading and clearing replace
// the page and start a new history; they are not changes.
//
// Every object held keeps the limits of AnnotationObject and AnnotationText,
// so the text save() gives always loads back.
class AnnotationDocument : public QObject
{
    Q_OBJECT

public:
    explicit AnnotationDocument(QObject* parent = nullptr);
    ~AnnotationDocument() override;

    int count() const { return int(m_objects.size()); }
    const AnnotationObject& object(int index) const { return m_objects.at(index); }
    const QList<AnnotationObject>& objects() const { return m_objects; }
    QUndoStack* undoStack() { return &m_undo; }

    // Changes. Each returns false, and pushes nothing, when the result would
    // break a limit, when no index given is valid, or when nothing would change.
    bool add(const AnnotationObject& object);
    bool move(const QList<int>& indexes, QPoint delta);
    bool remove(const QList<int>& indexes);
    // Replaces one object: its colour, width, text, geometry or all of them.
    bool change(int index, const AnnotationObject& replacement);
    bool moveSelected(QPoint delta) { return move(m_selection, delta); }
    bool removeSelected() { return remove(m_selection); }

    // The selection, ascending indexes. It is not part of the page's history.
    const QList<int>& selection() const { return m_selection; }
    void select(int index, bool extend = false);
    void clearSelection();
    // The topmost object at pagePoint, or -1.
    int objectAt(QPoint pagePoint, int tolerance) const;

    // The frame the objects lie on: the page as it is shown. A text drawn on
    // another frame is carried onto it when loaded, and save() records it.
    const AnnotationFrame& frame() const { return m_frame; }
    void setFrame(const AnnotationFrame& frame) { m_frame = frame; }
    // The page turned or shown otherwise: every object carried onto the new
    // frame. Like a load it is not a change and starts a new history; the
    // selection stays.
    void moveToFrame(const AnnotationFrame& frame);

    // No objects, no selection, no history. The frame stays.
    void clear();
    // Replaces the objects with those of a stored text. Anything but Loaded
    // leaves the document empty; lastLoad() keeps the answer so that the
    // caller can tell a foreign text it must not overwrite.
    AnnotationLoad load(const QString& text);
    AnnotationLoad lastLoad() const { return m_lastLoad; }
    QString save() const { return AnnotationText::write(m_objects, m_frame); }

signals:
    void OnAnnoDone();
    void selectionChanged();

private:
    friend class AnnotationCommand;

    bool fits(const AnnotationObject& object, qsizetype pointsFreed) const;
    QList<int> validIndexes(const QList<int>& indexes) const;
    void setSelection(QList<int> indexes);

    // Called by the commands only.
    void insertAt(const QList<int>& indexes, const QList<AnnotationObject>& objects);
    void takeAt(const QList<int>& indexes);
    void replaceAt(const QList<int>& indexes, const QList<AnnotationObject>& objects);
    void finish(const QList<int>& selected);

    QList<AnnotationObject> m_objects;
    QList<int> m_selection;
    qsizetype m_points = 0;
    QUndoStack m_undo;
    AnnotationLoad m_lastLoad = AnnotationLoad::Empty;
    AnnotationFrame m_frame;
};
