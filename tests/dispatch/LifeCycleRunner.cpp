// Another workstation of the life-cycle tests, in a process of its own:
//   LifeCycleRunner dispatch DATA_PATH SERVER_OR_EMPTY START_MS LOGIN FAX_ID GROUP
//     waits until START_MS (milliseconds since the epoch), then dispatches the
//     fax to the group and prints "<result> <new> <earlier> <error boxes>";
//   LifeCycleRunner mark DATA_PATH SERVER_OR_EMPTY START_MS LOGIN FIRST_ID LAST_ID
//     waits until START_MS, then marks the faxes FIRST_ID to LAST_ID deleted
//     as one selection, as the dispatcher LOGIN, and prints the number marked;
//   LifeCycleRunner purge DATA_PATH SERVER_OR_EMPTY [START_MS]
//     waits until START_MS when given, then purges every fax marked deleted
//     and prints the number purged.
// Exits 1 on a failure that reaches it.
#include "Dispatch.h"
#include "FakePlatform.h"
#include "ListRefresh.h"
#include "MarkDeleted.h"
#include "Purge.h"
#include "Table.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

class QuietUi : public DispatchUi, public MarkListUi, public PurgeUi
{
public:
    void setStatusText(const QString&) override {}
    void setBusyCursor(bool) override {}
    void processMessages() override {}
    void refreshList() override {}
    void clearSelection() override {}
    void checkNewFaxes() override {}
    void setPurgeFull(bool) override {}
};

// Both workstations start the same work at the same moment.
void waitUntil(const QString& startMs)
{
    const qint64 wait = startMs.toLongLong() - QDateTime::currentMSecsSinceEpoch();
    if (wait > 0)
        QThread::msleep(ulong(wait));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 4) {
        QTextStream(stderr) << "usage: LifeCycleRunner dispatch|purge DATA_PATH SERVER ...\n";
        return 2;
    }
    try {
        Engine engine;
        engine.setServerId(a[3]);
        Database db(engine);
        db.setDataPath(a[2]);
        db.open();
        FakeMessageBoxes boxes;
        FakeSound sound;
        QuietUi ui;
        if (a[1] == u"dispatch"_s && a.size() == 8) {
            waitUntil(a[4]);
            SystemSettings settings;
            Dispatch d(db, settings, Dispatcher{a[5], a[5]}, boxes, sound, ui);
            d.fill();
            if (!d.open(a[6].toLongLong()))
                return 1;
            RoutingSlip slip = d.slip();
            slip.groups = {a[7]};
            const Dispatch::Result r = d.dispatch(slip);
            QTextStream(stdout) << (r == Dispatch::Result::Completed ? "Completed" : "NotCompleted") << ' '
                                << d.newCopies() << ' ' << d.earlierCopies() << ' '
                                << boxes.texts(MessageBoxes::Kind::Error).size() << "\n";
            return 0;
        }
        if (a[1] == u"mark"_s && a.size() == 8) {
            Table list(db, u"FAXMN"_s, u"FaxMain"_s);
            list.open();
            list.selectTag(u"FAXID"_s);
            QList<qint64> selection;
            for (bool more = list.seek(a[6].toLongLong());
                 more && list.field(u"FAXID"_s).asInteger() <= a[7].toLongLong(); more = list.next())
                selection.append(list.recNo());
            list.selectTag(u"RTDISP"_s);
            ListRefresh flags;
            MarkDeleted marking(list, flags, Dispatcher{a[5], a[5]}, boxes, sound, ui);
            waitUntil(a[4]);
            QTextStream(stdout) << marking.fromList(selection) << "\n";
            return 0;
        }
        if (a[1] == u"purge"_s) {
            if (a.size() > 4)
                waitUntil(a[4]);
            Table list(db, u"FAXMN"_s);
            list.open();
            Table pages(db, u"FAXIMG"_s);
            pages.open();
            pages.selectTag(u"FAXNAME"_s);
            ListRefresh flags;
            Purge purge(db, list, pages, flags, boxes, sound, ui);
            purge.run();
            QTextStream(stdout) << purge.purged() << "\n";
            return 0;
        }
        return 2;
    } catch (const DbError& e) {
        QTextStream(stderr) << e.message() << "\n";
        return 1;
    }
}
