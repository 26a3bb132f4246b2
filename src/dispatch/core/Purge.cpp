#include "Purge.h"

#include "FaxTiff.h"
#include "PageName.h"
#include "PageRecords.h"
#include "RotationRecorder.h"

#include "Database.h"
#include "ListRefresh.h"
#include "MessageBoxes.h"
#include "Sound.h"
#include "Table.h"

#include <QSet>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

Purge::Purge(Database& db, Table& list, Table& pages, ListRefresh& flags, MessageBoxes& boxes, Sound& sound,
             PurgeUi& ui)
    : m_db(db), m_list(list), m_pages(pages), m_flags(flags), m_boxes(boxes), m_sound(sound), m_ui(ui)
{
}

QString Purge::pageName(const QString& faxName, int page)
{
    // Named as the viewer names them, cut to the field's width as stored.
    return PageName::forPage(faxName, page);
}

Purge::Result Purge::run()
{
    m_sound.defaultBeep();
    if (m_flags.timerGuard)
        return Result::Skipped;
    // Set before the question, so that a second purge command arriving while the box is open is
    // skipped. Both the No answer and cleanUp() release it.
    m_flags.timerGuard = true;
    if (!m_boxes.confirm(confirmText())) {
        m_flags.timerGuard = false;
        return Result::Skipped;
    }

    m_flags.listBusy = true;
    m_ui.setStatusText(progressText());
    m_list.disableControls();
    m_ui.setBusyCursor(true);
    m_ui.processMessages();

    const auto cleanUp = [this] {
        m_ui.setPurgeFull(false);
        m_list.first();
        m_list.refresh();
        if (m_list.controlsDisabled())
            m_list.enableControls();
        m_flags.listBusy = false;
        m_ui.setBusyCursor(false);
        m_ui.setStatusText(QString());
        m_flags.timerGuard = false;
    };
    Result result = Result::Failed;
    try {
        result = purge();
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
    return result;
}

// The hook runs ahead of the post, so one that throws leaves the change unposted.
void Purge::write(Table& table)
{
    if (m_beforeWrite)
        m_beforeWrite(table.def().alias);
    table.post();
}

bool Purge::purgeFax(Table& faxMain, Table& faxRT, qint64 recno, qint64 faxId)
{
    // One fax is one unit: under its record's lock, and only while it is
    // still marked deleted, its copies, its pages and its own "D" are
    // written together or not at all. A refused lock starts the fax afresh.
    // An edit a refused attempt left is dropped once the transaction is
    // rolled back (the engine reads nothing more inside an aborted one).
    // The page table is the list window's and outlives the purge: nothing
    // refused may be posted by a later move.
    const auto settle = [&] { Table::cancelEdits({&faxMain, &faxRT, &m_pages}); };
    bool purged = false;
    try {
        m_db.transaction([&] {
            settle();
            purged = false;
            // What the tag showed may be older than the lock: the state, the
            // name and the page count come from the record as it now stands.
            const std::optional<QVariantList> fax =
                m_db.lockRecord(faxMain.def().alias, recno, {u"STATUS"_s, u"FAXNAME"_s, u"PAGES"_s});
            if (!fax || fax->at(0).toString().trimmed() != u"C"_s)
                return;
            if (faxRT.seek(faxId)) {
                do {
                    faxRT.edit();
                    faxRT.field(u"STATUS"_s).setString(u"D"_s);
                    write(faxRT);
                } while (faxRT.next() && faxRT.field(u"FAXID"_s).asInteger() == faxId);
            }

            const QString faxName = fax->at(1).toString();
            const qint64 pages = fax->at(2).toLongLong();
            // Page 1 to the page count, a missing page passed over. A count
            // beyond what any fax holds is not believed: the fax's page
            // records are walked by name instead, the count only bounding
            // them, so that billions cost no more than the records there are.
            QList<int> numbers;
            if (pages <= FaxTiff::kMaxPages) {
                for (int n = 1; n <= pages; ++n)
                    numbers.append(n);
            } else {
                numbers = PageRecords::numbers(m_db, faxName);
            }
            for (const int n : std::as_const(numbers)) {
                if (n > pages)
                    break;
                const QString name = pageName(faxName, n);
                // Only the record of exactly this name: page 100's look-up
                // must not take page 1000.
                if (!RotationRecorder::seekPage(m_pages, name))
                    continue;
                m_pages.edit();
                m_pages.field(u"IMAGE"_s).setBytes("0");
                write(m_pages);
                if (m_beforeWrite)
                    m_beforeWrite(m_pages.def().alias);
                m_pages.markDeleted();
            }

            faxMain.edit();
            faxMain.field(u"STATUS"_s).setString(u"D"_s);
            write(faxMain);
            purged = true;
        });
    } catch (...) {
        settle();
        throw;
    }
    return purged;
}

Purge::Result Purge::purge()
{
    m_purged = 0;
    Engine& engine = m_db.engine();
    auto faxMain = std::make_unique<Table>(m_db, u"FAXMN"_s, u"FaxMain"_s, m_tableOwner);
    try {
        faxMain->open();
        faxMain->selectTag(u"RTDELETED"_s);
        faxMain->readFields({u"FAXID"_s});
        faxMain->first();
    } catch (const DbError&) {
        m_boxes.error(faxMainFailedText());
        engine.setErrorCode(0);
        return Result::Failed;
    }
    engine.setErrorCode(0);
    auto faxRT = std::make_unique<Table>(m_db, u"FAXRT"_s, u"FaxRT"_s, m_tableOwner);
    try {
        faxRT->open();
        faxRT->selectTag(u"FAXID"_s);
        faxRT->readFields({u"FAXID"_s});
        faxRT->first();
    } catch (const DbError&) {
        faxMain.reset();
        m_boxes.error(faxRTFailedText());
        engine.setErrorCode(0);
        return Result::Failed;
    }

    // A fax found in "C" that another workstation took out of it before its
    // turn (dispatched it again, or purged it) is passed over; it may still
    // be read at the top of the tag while that change is on its way.
    QSet<qint64> passedOver;
    while (!faxMain->eof()) {
        if (!faxMain->first())
            break;
        while (passedOver.contains(faxMain->recNo())) {
            if (!faxMain->next())
                break;
        }
        if (faxMain->eof() || !faxMain->hasRecord())
            break;
        // The copy table is placed by the seek below alone.
        // A blank fax id reads as 0 here.
        const qint64 faxId = faxMain->field(u"FAXID"_s).asInteger();
        if (faxId == 0)
            break;
        const qint64 recno = faxMain->recNo();
        if (m_beforeFax)
            m_beforeFax(faxId);
        if (purgeFax(*faxMain, *faxRT, recno, faxId))
            ++m_purged;
        else
            passedOver.insert(recno);
    }
    faxRT.reset();
    faxMain.reset();
    engine.setErrorCode(0);
    return Result::Completed;
}
