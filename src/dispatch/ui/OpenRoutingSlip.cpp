/*
 * Runs one modal routing slip for the fax at the viewer's cursor, then brings the viewer up to
 * date. The slip is built and opened under the hourglass, and its record number is kept so that
 * the cursor can go back there once the dialog has closed and the table is refreshed. Exceptions
 * before and after the dialog end in an error box.
 */
#include "OpenRoutingSlip.h"

#include "MessageBoxes.h"
#include "TTransForm.h"
#include "Table.h"
#include "ViewerSession.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace {

// The hourglass for as long as it lives.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

QString faxGoneText()
{
    return u"Sorry. This fax can no longer be found."_s;
}

void openRoutingSlip(const SlipContext& c, ViewerSession& viewer, QWidget* parent)
{
    Table* faxCursor = viewer.faxCursor();
    if (!faxCursor || !faxCursor->hasRecord())
        return;
    const qint64 faxId = faxCursor->field(u"FAXID"_s).asInteger();
    std::unique_ptr<TTransForm> slip;
    qint64 recno = 0;
    try {
        auto wait = std::make_unique<WaitCursor>();
        slip = std::make_unique<TTransForm>(c.db, c.settings, c.dispatcher, c.boxes, c.sound, c.layoutPath,
                                            c.refreshList, parent);
        if (!slip->open(faxId, c.colours)) {
            // Takes the hourglass down before the error box appears rather than after it.
            wait.reset();
            c.boxes.error(faxGoneText());
            return;
        }
        // Read now, because closing the slip also closes its work tables.
        recno = slip->work().recNo();
    } catch (const std::exception& e) {
        // The general error report.
        c.boxes.error(QString::fromUtf8(e.what()));
        return;
    }
    slip->exec();

    WaitCursor wait;
    ViewerSession::setAfterDispatch(Dispatch::completed());
    try {
        faxCursor->refresh();
        faxCursor->goTo(recno);
        viewer.updateStatusLine();
    } catch (const std::exception& e) {
        c.boxes.error(QString::fromUtf8(e.what()));
    }
    slip.reset();
}
