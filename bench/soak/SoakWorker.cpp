// soak_worker: one dispatcher's workstation in the life-cycle soak.
//   soak_worker DATA_PATH SERVER_OR_EMPTY LOGIN SEED WORK_DIR [--once purge] [--pause-us N]
// Until WORK_DIR/STOP appears it reads the fax list as the console shows it
// and does one thing at a time: dispatches a fax to some groups and users,
// marks a selection of faxes deleted, or purges. With --once purge it purges
// once and ends. Each step is written to WORK_DIR/LOGIN.log (see WorkerLog)
// as a "begin" line before it and an "end" line after it, so that the soak
// can tell which step a kill broke off, and count the work done.
#include "Dispatch.h"
#include "FakePlatform.h"
#include "ListRefresh.h"
#include "MarkDeleted.h"
#include "Purge.h"
#include "Table.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// The windows around the work: nothing shown; a pending-messages call may
// pause a moment, as a busy workstation does between its writes.
class QuietUi : public DispatchUi, public MarkListUi, public PurgeUi
{
public:
    QuietUi(QRandomGenerator& rng, int pauseUs) : m_rng(rng), m_pauseUs(pauseUs) {}
    void setStatusText(const QString&) override {}
    void setBusyCursor(bool) override {}
    void processMessages() override
    {
        if (m_pauseUs > 0)
            QThread::usleep(m_rng.bounded(m_pauseUs));
    }
    void refreshList() override {}
    void clearSelection() override {}
    void checkNewFaxes() override {}
    void setPurgeFull(bool) override {}

private:
    QRandomGenerator& m_rng;
    int m_pauseUs;
};

// A row of the fax list as the console's grid holds it.
struct Listed
{
    qint64 recno = 0;
    qint64 faxId = 0;
    QString status;
};

// One workstation: its connection, its dice and its log.
class Workstation
{
public:
    Workstation(Database& db, const QString& login, quint64 seed, const QString& logPath, int pauseUs)
        : m_db(db), m_me{login, u"Soak "_s + login}, m_rng(seed), m_ui(m_rng, pauseUs), m_log(logPath)
    {
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            throw DbError(u"cannot write %1"_s.arg(logPath));
        write(u"start"_s);
    }

    // One step chosen at random: half of them dispatches, a third markings,
    // the rest purges, so that faxes keep passing from "A" to "D".
    void step()
    {
        QList<Listed> list;
        try {
            list = readList();
        } catch (const DbError& e) {
            write(u"note database error reading the list: "_s + QString(e.message()).replace(u'\n', u' '));
            m_db.engine().setErrorCode(0);
            QThread::msleep(50);
            return;
        }
        // The dispatcher looks at the list a moment: it may be stale when
        // he acts on it.
        QThread::usleep(m_rng.bounded(5000));
        const int dice = m_rng.bounded(100);
        if (list.isEmpty() || dice >= 80)
            purge(list);
        else if (dice < 48)
            dispatch(pick(list, {u"A"_s, u"A"_s, u"C"_s, u"C"_s, u"B"_s}));
        else
            mark(list);
    }

    void purge(const QList<Listed>& list)
    {
        QStringList waiting; // what this purge may touch, as the list showed it
        for (const Listed& l : list) {
            if (l.status == u"C"_s)
                waiting << QString::number(l.faxId);
        }
        write(u"begin purge "_s + waiting.join(u' '));
        try {
            Table faxes(m_db, u"FAXMN"_s);
            faxes.open();
            Table pages(m_db, u"FAXIMG"_s);
            pages.open();
            pages.selectTag(u"FAXNAME"_s);
            ListRefresh flags;
            FakeMessageBoxes boxes; // answers the confirmation Yes
            FakeSound sound;
            Purge p(m_db, faxes, pages, flags, boxes, sound, m_ui);
            const Purge::Result r = p.run();
            noteBoxes(boxes);
            write(u"end purge %1 %2"_s
                      .arg(r == Purge::Result::Completed ? u"Completed"_s
                           : r == Purge::Result::Failed  ? u"Failed"_s
                                                         : u"Skipped"_s)
                      .arg(p.purged()));
        } catch (const DbError& e) {
            endWithError(u"purge"_s, e);
        }
    }

private:
    QList<Listed> readList()
    {
        QList<Listed> list;
        Table t(m_db, u"FAXMN"_s, u"FaxMain"_s);
        t.open();
        t.selectTag(u"RTDISP"_s);
        t.readFields({u"FAXID"_s, u"STATUS"_s});
        for (bool more = t.first(); more; more = t.next())
            list.append({t.recNo(), t.field(u"FAXID"_s).asInteger(), t.text(u"STATUS"_s)});
        return list;
    }

    // A fax of one of the statuses, drawn first; any fax when none has it.
    Listed pick(const QList<Listed>& list, const QStringList& statuses)
    {
        const QString wanted = statuses[m_rng.bounded(int(statuses.size()))];
        QList<Listed> some;
        for (const Listed& l : list) {
            if (l.status == wanted)
                some.append(l);
        }
        const QList<Listed>& from = some.isEmpty() ? list : some;
        return from[m_rng.bounded(int(from.size()))];
    }

    template <typename T> QList<T> drawSome(const QList<T>& from, int atMost)
    {
        QList<T> chosen;
        const int n = std::min<int>(int(from.size()), 1 + m_rng.bounded(atMost));
        while (chosen.size() < n) {
            const T& t = from[m_rng.bounded(int(from.size()))];
            if (!chosen.contains(t))
                chosen.append(t);
        }
        return chosen;
    }

    void dispatch(const Listed& fax)
    {
        write(u"begin dispatch %1"_s.arg(fax.faxId));
        try {
            SystemSettings settings;
            FakeMessageBoxes boxes;
            FakeSound sound;
            Dispatch d(m_db, settings, m_me, boxes, sound, m_ui);
            const SlipChoices choices = d.fill();
            if (!d.open(fax.faxId)) {
                write(u"end dispatch %1 Gone 0 0"_s.arg(fax.faxId));
                return;
            }
            RoutingSlip slip = d.slip();
            if (choices.groupsEnabled && m_rng.bounded(100) < 75)
                slip.groups = drawSome(choices.groups, 2);
            if (choices.usersEnabled && (slip.groups.isEmpty() || m_rng.bounded(100) < 50))
                slip.users = drawSome(choices.users, 3);
            slip.notes = u"soak "_s + m_me.login;
            const Dispatch::Result r = d.dispatch(slip);
            noteBoxes(boxes);
            write(u"end dispatch %1 %2 %3 %4"_s.arg(fax.faxId)
                      .arg(r == Dispatch::Result::Completed ? u"Completed"_s
                           : r == Dispatch::Result::Failed  ? u"Failed"_s
                                                            : u"Refused"_s)
                      .arg(d.newCopies())
                      .arg(d.earlierCopies()));
        } catch (const DbError& e) {
            endWithError(u"dispatch %1"_s.arg(fax.faxId), e);
        }
    }

    void mark(const QList<Listed>& list)
    {
        QList<qint64> selection;
        QStringList ids;
        for (int i = 0, n = 1 + m_rng.bounded(3); i < n; ++i) {
            const Listed l = pick(list, {u"B"_s, u"B"_s, u"A"_s, u"C"_s, u"C"_s});
            if (!selection.contains(l.recno)) {
                selection.append(l.recno);
                ids << QString::number(l.faxId);
            }
        }
        write(u"begin mark "_s + ids.join(u' '));
        try {
            Table faxes(m_db, u"FAXMN"_s, u"FaxMain"_s);
            faxes.open();
            faxes.selectTag(u"RTDISP"_s);
            ListRefresh flags;
            FakeMessageBoxes boxes;
            FakeSound sound;
            MarkDeleted marking(faxes, flags, m_me, boxes, sound, m_ui);
            const int marked = marking.fromList(selection);
            noteBoxes(boxes);
            write(u"end mark %1"_s.arg(marked));
        } catch (const DbError& e) {
            endWithError(u"mark"_s, e);
        }
    }

    void noteBoxes(const FakeMessageBoxes& boxes)
    {
        for (const QString& text : boxes.texts(MessageBoxes::Kind::Error))
            write(u"note error box: "_s + QString(text).replace(u'\n', u' '));
        for (const QString& text : boxes.texts(MessageBoxes::Kind::Warning))
            write(u"note warning box: "_s + QString(text).replace(u'\n', u' '));
    }

    void endWithError(const QString& what, const DbError& e)
    {
        write(u"note database error: "_s + QString(e.message()).replace(u'\n', u' '));
        write(u"end %1 Error"_s.arg(what));
        m_db.engine().setErrorCode(0);
    }

    void write(const QString& line) { m_log.write((line + u'\n').toUtf8()); }

    Database& m_db;
    Dispatcher m_me;
    QRandomGenerator m_rng;
    QuietUi m_ui;
    QFile m_log;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList a = app.arguments();
    bool once = false;
    int pauseUs = 0;
    for (qsizetype i = 6; i + 1 < a.size(); i += 2) {
        if (a[i] == u"--once"_s && a[i + 1] == u"purge"_s)
            once = true;
        else if (a[i] == u"--pause-us"_s)
            pauseUs = a[i + 1].toInt();
    }
    if (a.size() < 6) {
        QTextStream(stderr) << "usage: soak_worker DATA_PATH SERVER LOGIN SEED WORK_DIR [--once purge]\n";
        return 2;
    }
    const QString login = a[3];
    const QString workDir = a[5];
    try {
        Engine engine;
        engine.setServerId(a[2]);
        Database db(engine);
        db.setDataPath(a[1]);
        db.open();
        Workstation station(db, login, a[4].toULongLong(), workDir + u'/' + login + u".log"_s, pauseUs);
        if (once) {
            station.purge({});
            return 0;
        }
        const QString stopFile = workDir + u"/STOP"_s;
        while (!QFile::exists(stopFile))
            station.step();
        return 0;
    } catch (const DbError& e) {
        // Reaches here only when the database cannot be opened at all.
        QTextStream(stderr) << login << ": " << e.message() << "\n";
        return 1;
    }
}
