#pragma once

#include "WorkUi.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

class ListRefresh;
class MessageBoxes;
class Sound;
class Table;

// What marking asks of the fax list window besides its progress text.
class MarkListUi : public WorkUi
{
public:
    // The grid's selection is cleared and the grid repaints.
    virtual void clearSelection() = 0;
    // The new-fax check with notify off, which also sets the Purge button's
    // image; the grid repaints.
    virtual void checkNewFaxes() = 0;
};

// What marking from the viewer asks of the viewer.
class MarkViewerUi
{
public:
    virtual ~MarkViewerUi() = default;
    virtual void setStatusLine(const QString& text) = 0;
    virtual void processMessages() = 0;
    virtual void setPageCaption(const QString& text) = 0;
    virtual void clearAfterDispatch() = 0;
    // Loads the first page of the fax the viewer's fax cursor stands on.
    virtual void showFirstPage() = 0;
};

// Marking faxes deleted: the fax record and every copy of it pass to "C";
// a fax without any copy gets the forced-deletion record, so that its
// routing history keeps the deletion. Works on the list window's table
// object and a copy table of its own. Each fax is marked in one transaction
// under its record's lock; a purged fax is left as it is. A fax that cannot
// be written is passed over without a word; whatever happens, the list is
// usable again afterwards and its flags are cleared.
class MarkDeleted
{
public:
    MarkDeleted(Table& list, ListRefresh& flags, Dispatcher dispatcher, MessageBoxes& boxes, Sound& sound,
                MarkListUi& ui);

    // Marking from the list. selection: the record numbers of the selected
    // rows, in the order of the selection; empty for the highlighted fax
    // (the list table's current record). Returns the number of faxes it set
    // out to mark (0 when it asked and was told No, or had nothing to do).
    int fromList(const QList<qint64>& selection);

    // Marking from the viewer for the fax its cursor (a table over the fax
    // table) stands on; afterwards the cursor stands on the fax that
    // followed it, or on the fax itself when it was the last.
    void fromViewer(Table& viewerFaxes, MarkViewerUi& viewer);

    bool viewerRequest() const { return m_viewerRequest; }

    // Called with each fax's id when it has been read and before it is
    // locked; for tests that let another workstation act on it then.
    void setBeforeFax(std::function<void(qint64 faxId)> hook) { m_beforeFax = std::move(hook); }

    static QString forcedNote() { return QStringLiteral(" (Forced Deletion by Dispatcher)"); }
    static constexpr int NoteLimit = 140; // notes this long or longer stay as they are
    static QString routerName() { return QStringLiteral("Dorvex ROUTER"); }
    static QString confirmManyText(int count);
    static QString confirmOneText(qint64 faxId);
    static QString progressText() { return QStringLiteral("Deleting selected records..."); }
    static QString alreadyDeletedText() { return QStringLiteral("Fax is already deleted"); }
    static QString viewerProgressText() { return QStringLiteral(" . . . Deleting Fax.  Please wait . . ."); }
    static QString workingCaption() { return QStringLiteral("...Working..."); }

private:
    void markFax(Table& copies, qint64 recno);
    void appendForced(Table& copies, qint64 faxId, const QDate& today);
    void finish(Table* copies);

    Table& m_list;
    ListRefresh& m_flags;
    Dispatcher m_dispatcher;
    MessageBoxes& m_boxes;
    Sound& m_sound;
    MarkListUi& m_ui;
    bool m_viewerRequest = false;
    std::function<void(qint64)> m_beforeFax;
};
