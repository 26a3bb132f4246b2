/*
 * Edits a page's annotation objects through an undo stack. A public change checks its input,
 * copies the affected objects before and after, and pushes a command; the push itself runs redo(),
 * so the edit is done when the call returns. Commands reach the object list through the private
 * insert, take and replace steps, which keep the running point total in line, and then finish()
 * updates the selection and signals. Loading, clearing and changing the frame bypass the commands
 * and empty the stack, since its stored indexes and copies would no longer match.
 */
#include "AnnotationDocument.h"

#include <QUndoCommand>

#include <algorithm>

using namespace Qt::StringLiterals;

// One change of the document: the objects at some indexes before and after
// it. Nothing before is an addition, nothing after a deletion, both a
// replacement (move or change). The indexes are ascending and refer to the
// document as it is when the side holding objects is in place, which the
// undo stack's order guarantees.
class AnnotationCommand : public QUndoCommand
{
public:
    AnnotationCommand(AnnotationDocument& document, const QString& text, QList<int> indexes,
                      QList<AnnotationObject> before, QList<AnnotationObject> after)
        : QUndoCommand(text), m_document(document), m_indexes(std::move(indexes)),
          m_before(std::move(before)), m_after(std::move(after))
    {
    }

    // Undo is the same step with the sides swapped: an addition runs as apply({}, {object}) and
    // inserts, and its undo runs as apply({object}, {}) and takes the object out again.
    void redo() override { apply(m_before, m_after); }
    void undo() override { apply(m_after, m_before); }

private:
    void apply(const QList<AnnotationObject>& from, const QList<AnnotationObject>& to)
    {
        if (from.isEmpty())
            m_document.insertAt(m_indexes, to);
        else if (to.isEmpty())
            m_document.takeAt(m_indexes);
        else
            m_document.replaceAt(m_indexes, to);
        // What is on the page after the step stays selected.
        m_document.finish(to.isEmpty() ? QList<int>() : m_indexes);
    }

    AnnotationDocument& m_document;
    const QList<int> m_indexes;
    const QList<AnnotationObject> m_before;
    const QList<AnnotationObject> m_after;
};

AnnotationDocument::AnnotationDocument(QObject* parent) : QObject(parent) {}

AnnotationDocument::~AnnotationDocument() = default;

// pointsFreed is what the object being replaced gives back. With 100 points held, swapping a
// 10-point object for a 12-point one is tested as 100 - 10 + 12 = 102.
bool AnnotationDocument::fits(const AnnotationObject& object, qsizetype pointsFreed) const
{
    return object.isValid() &&
           m_points - pointsFreed + object.points.size() <= AnnotationText::MaxTotalPoints;
}

// Drops out-of-range indexes, sorts, and removes duplicates; std::unique needs the sort first.
// With 5 objects, {3, 1, 3, 9} becomes {1, 3}, so no object is moved or deleted twice.
QList<int> AnnotationDocument::validIndexes(const QList<int>& indexes) const
{
    QList<int> valid;
    for (int index : indexes) {
        if (index >= 0 && index < count())
            valid.append(index);
    }
    std::sort(valid.begin(), valid.end());
    valid.erase(std::unique(valid.begin(), valid.end()), valid.end());
    return valid;
}

bool AnnotationDocument::add(const AnnotationObject& object)
{
    if (count() >= AnnotationText::MaxObjects || !fits(object, 0))
        return false;
    // count() is read before the push, so it is the index just past the end and the new object
    // lands on top.
    m_undo.push(new AnnotationCommand(*this, u"Add %1"_s.arg(annotationKindName(object.kind)), {count()}, {},
                                      {object}));
    return true;
}

bool AnnotationDocument::move(const QList<int>& indexes, QPoint delta)
{
    const QList<int> valid = validIndexes(indexes);
    if (valid.isEmpty() || delta.isNull())
        return false;
    QList<AnnotationObject> before, after;
    for (int index : valid) {
        const AnnotationObject moved = m_objects.at(index).translated(delta);
        // All or nothing: one object that would become invalid stops the whole move, before
        // anything is pushed.
        if (!moved.isValid())
            return false;
        before.append(m_objects.at(index));
        after.append(moved);
    }
    m_undo.push(new AnnotationCommand(*this, u"Move"_s, valid, before, after));
    return true;
}

bool AnnotationDocument::remove(const QList<int>& indexes)
{
    const QList<int> valid = validIndexes(indexes);
    if (valid.isEmpty())
        return false;
    QList<AnnotationObject> before;
    for (int index : valid)
        before.append(m_objects.at(index));
    m_undo.push(new AnnotationCommand(*this, u"Delete"_s, valid, before, {}));
    return true;
}

bool AnnotationDocument::change(int index, const AnnotationObject& replacement)
{
    if (index < 0 || index >= count() || !fits(replacement, m_objects.at(index).points.size()))
        return false;
    if (m_objects.at(index) == replacement)
        return false; // nothing to undo
    m_undo.push(new AnnotationCommand(*this, u"Change"_s, {index}, {m_objects.at(index)}, {replacement}));
    return true;
}

void AnnotationDocument::select(int index, bool extend)
{
    if (index < 0 || index >= count())
        return;
    QList<int> selected = extend ? m_selection : QList<int>();
    // Selecting an index already in an extended selection keeps it; this does not toggle.
    if (!selected.contains(index))
        selected.append(index);
    setSelection(selected);
}

void AnnotationDocument::clearSelection()
{
    setSelection({});
}

int AnnotationDocument::objectAt(QPoint pagePoint, int tolerance) const
{
    // Runs backwards because the last object is drawn on top.
    for (int index = count() - 1; index >= 0; --index) {
        if (m_objects.at(index).hits(pagePoint, tolerance))
            return index;
    }
    return -1;
}

void AnnotationDocument::setSelection(QList<int> indexes)
{
    std::sort(indexes.begin(), indexes.end());
    // Both lists are sorted, so the same selection given in another order emits no signal.
    if (indexes == m_selection)
        return;
    m_selection = std::move(indexes);
    emit selectionChanged();
}

void AnnotationDocument::clear()
{
    m_undo.clear();
    m_objects.clear();
    m_points = 0;
    m_lastLoad = AnnotationLoad::Empty;
    setSelection({});
}

AnnotationLoad AnnotationDocument::load(const QString& text)
{
    clear();
    AnnotationText::ReadResult result = AnnotationText::read(text);
    m_lastLoad = result.status;
    if (result.status == AnnotationLoad::Loaded) {
        // Uses the current m_frame as the target, so the frame has to be set before loading.
        m_objects = AnnotationFrames::carried(result.objects, result.frame, m_frame);
        for (const AnnotationObject& object : std::as_const(m_objects))
            m_points += object.points.size();
    }
    return m_lastLoad;
}

void AnnotationDocument::moveToFrame(const AnnotationFrame& frame)
{
    m_objects = AnnotationFrames::carried(m_objects, m_frame, frame);
    m_frame = frame;
    // The commands hold copies placed on the old frame; undoing one would put objects back at the
    // wrong position.
    m_undo.clear();
    // Emitted directly, because the indexes are unchanged and setSelection() would stay silent.
    emit selectionChanged();
}

void AnnotationDocument::insertAt(const QList<int>& indexes, const QList<AnnotationObject>& objects)
{
    // Ascending, so that each object lands at the index it had.
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        m_objects.insert(indexes.at(i), objects.at(i));
        m_points += objects.at(i).points.size();
    }
}

void AnnotationDocument::takeAt(const QList<int>& indexes)
{
    // Descending, so a removal never shifts an index still to come: for {1, 3}, taking 1 first
    // would move object 3 to index 2.
    for (qsizetype i = indexes.size() - 1; i >= 0; --i) {
        m_points -= m_objects.at(indexes.at(i)).points.size();
        m_objects.removeAt(indexes.at(i));
    }
}

void AnnotationDocument::replaceAt(const QList<int>& indexes, const QList<AnnotationObject>& objects)
{
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        // Must come before the assignment, which overwrites the old object's point count.
        m_points += objects.at(i).points.size() - m_objects.at(indexes.at(i)).points.size();
        m_objects[indexes.at(i)] = objects.at(i);
    }
}

void AnnotationDocument::finish(const QList<int>& selected)
{
    // The selection is set first, so receivers of OnAnnoDone() already see the final one.
    setSelection(selected);
    emit OnAnnoDone();
}
