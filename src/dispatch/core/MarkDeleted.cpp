#include "MarkDeleted.h"

#include "Database.h"
#include "DbFormat.h"
#include "ListRefresh.h"
#include "MessageBoxes.h"
#include "Sound.h"
#include "Table.h"

#include <QDate>
#include <QTime>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

MarkDeleted::MarkDeleted(Table& list, ListRefresh& flags, Dispatcher dispatcher, MessageBoxes& boxes,
                         Sound& sound, MarkListUi& ui)
    : m_list(list), m_flags(flags), m_dispatcher(std::move(dispatcher)), m_boxes(boxes), m_sound(sound),
      m_ui(ui)
{
}

QString MarkDeleted::confirmManyText(int count)
{
    return u"Mark %1 faxes for Deletion?"_s.arg(count);
}

QString MarkDeleted::confirmOneText(qint64 faxId)
{
    return u"Mark this fax (Fax ID:%1)\nand all dispatched copies as Deleted?"_s.arg(faxId);
}

int MarkDeleted::fromList(const QList<qint64>& selection)
{
    QList<qint64> faxes = selection;
    if (!faxes.isEmpty()) {
        if (!m_boxes.confirm(confirmManyText(int(faxes.size())))) {
            m_ui.clearSelection();
            return 0;
        }
    } else {
        // Deleted, or purged since: nothing to mark.
        if (!m_list.hasRecord() || m_list.text(u"STATUS"_s) > u"B"_s)
            return 0;
        if (!m_viewerRequest) {
            m_sound.defaultBeep();
            if (!m_boxes.confirm(confirmOneText(m_list.field(u"FAXID"_s).asInteger())))
                return 0;
        }
        faxes = {m_list.recNo()};
    }

    m_flags.listBusy = true;
    std::unique_ptr<Table> copies;
    try {
        copies = std::make_unique<Table>(m_list.database(), u"FAXRT"_s, u"FaxRT"_s);
        copies->open();
        copies->selectTag(u"FAXID"_s);
        copies->readFields({u"FAXID"_s, u"DELETED"_s});
        m_ui.setStatusText(progressText());
        m_ui.setBusyCursor(true);
        m_ui.processMessages();
        m_list.disableControls();
        // Each fax is read twice, going there and after its post: for the
        // marking's span the list table reads the fields it uses.
        m_list.readFields({u"FAXID"_s, u"STATUS"_s, u"DELETED"_s, u"NOTES"_s});
        for (qint64 recno : std::as_const(faxes))
            markFax(*copies, recno);
    } catch (...) {
        finish(copies.get());
        throw;
    }
    finish(copies.get());
    return int(faxes.size());
}

void MarkDeleted::markFax(Table& copies, qint64 recno)
{
    Engine& engine = m_list.database().engine();
    if (!m_list.goTo(recno))
        return; // gone since it was selected
    const qint64 faxId = m_list.field(u"FAXID"_s).asInteger();
    if (m_beforeFax)
        m_beforeFax(faxId);
    const QDate today = QDate::currentDate();

    // One fax is one unit under its record's lock: its copies, the
    // forced-deletion record and the fax itself are written together, so
    // that a purge or a dispatch at another workstation sees the fax before
    // or after, never half marked. A purged fax is left as it is. Two
    // dispatchers marking the same fax at once both find no copy; the lock
    // puts their appends one after the other, and the later one finds the
    // earlier's record and adds none. A refused lock starts the fax afresh;
    // one still refused after every attempt passes the fax over.
    Database& db = m_list.database();
    // An edit a refused attempt left is dropped once the transaction is
    // rolled back (the engine reads nothing more inside an aborted one), so
    // that the next attempt starts from the records as stored.
    const auto settle = [&] { Table::cancelEdits({&copies, &m_list}); };
    try {
        db.transaction([&] {
            settle();
            {
                const std::optional<QVariantList> fax =
                    db.lockRecord(m_list.def().alias, recno, {u"STATUS"_s});
                if (!fax || fax->at(0).toString().trimmed() == u"D"_s)
                    return;
                int counted = 0;
                // The seek alone places the copy table: going to its top
                // first would read a record for nothing.
                if (copies.seek(faxId)) {
                    while (!copies.eof() && copies.hasRecord() &&
                           copies.field(u"FAXID"_s).asInteger() == faxId) {
                        ++counted;
                        m_ui.processMessages();
                        copies.edit();
                        copies.field(u"STATUS"_s).setString(u"C"_s);
                        if (copies.field(u"DELETED"_s).isEmpty())
                            copies.field(u"DELETED"_s).setDate(today);
                        copies.post();
                        copies.next();
                    }
                }
                if (counted == 0)
                    appendForced(copies, faxId, today);

                // The notes as they now stand, under the lock.
                m_list.refresh();
                m_list.edit();
                m_list.field(u"STATUS"_s).setString(u"C"_s);
                m_list.field(u"DELETED"_s).setBoolean(true);
                const QString notes = m_list.text(u"NOTES"_s);
                if (notes.size() < NoteLimit)
                    m_list.field(u"NOTES"_s).setString(notes + forcedNote());
                m_list.post();
            }
        });
    } catch (const DbError&) {
        // Passed over without a word, as a refused post is.
        settle();
        engine.setErrorCode(0);
    }
    m_list.refresh();
}

// The record is deleted from the start, with today as both routing and deletion date and the
// dispatcher's login as both user and router. It is posted inside markFax()'s transaction, and
// markFax() cancels the append if the post fails.
void MarkDeleted::appendForced(Table& copies, qint64 faxId, const QDate& today)
{
    copies.append();
    copies.field(u"FAXID"_s).setInteger(faxId);
    copies.field(u"SHORTN"_s).setString(m_dispatcher.login);
    copies.field(u"LONGN"_s).setString(routerName());
    copies.field(u"ROUTEDBY"_s).setString(m_dispatcher.login);
    copies.field(u"DELETED"_s).setDate(today);
    copies.field(u"RTDATE"_s).setDate(today);
    copies.field(u"RTTIME"_s).setString(DbFormat::timeText(QTime::currentTime()));
    copies.field(u"PRINTCNT"_s).setInteger(0);
    copies.field(u"STATUS"_s).setString(u"C"_s);
    copies.post();
}

// Also runs when the preparations stopped half way, so copies may be null and the controls may
// still be enabled. The list reads all its fields again before it moves to its first record, and
// listBusy is released only after that.
void MarkDeleted::finish(Table* copies)
{
    m_list.readEveryField();
    m_ui.clearSelection();
    if (copies)
        copies->close();
    if (m_list.controlsDisabled())
        m_list.enableControls();
    m_ui.checkNewFaxes();
    m_list.first();
    m_ui.setBusyCursor(false);
    m_ui.setStatusText(QString());
    m_flags.listBusy = false;
    m_list.database().engine().setErrorCode(0);
}

void MarkDeleted::fromViewer(Table& viewerFaxes, MarkViewerUi& viewer)
{
    m_sound.defaultBeep();
    if (viewerFaxes.text(u"STATUS"_s) > u"B"_s) { // deleted, or purged since
        m_boxes.information(alreadyDeletedText());
        return;
    }
    if (!m_boxes.confirm(confirmOneText(viewerFaxes.field(u"FAXID"_s).asInteger())))
        return;
    viewer.setStatusLine(viewerProgressText());
    viewer.processMessages();

    const auto afterwards = [&] {
        m_list.refresh();
        m_list.first();
        viewerFaxes.refresh();
        viewer.clearAfterDispatch();
        m_list.database().engine().setErrorCode(0);
        viewer.showFirstPage();
    };
    try {
        const qint64 recno = viewerFaxes.recNo();
        // The list marks its current record: it must stand on this fax.
        const bool onFax = m_list.goTo(recno);
        viewer.setPageCaption(workingCaption());
        viewer.clearAfterDispatch();
        if (!viewerFaxes.next())
            viewerFaxes.goTo(recno); // the last fax: the viewer stays on it
        m_viewerRequest = true;
        try {
            if (onFax)
                fromList({});
        } catch (...) {
            m_viewerRequest = false;
            throw;
        }
        m_viewerRequest = false;
    } catch (...) {
        afterwards();
        throw;
    }
    afterwards();
}
