// Times the fax life cycle on a database of many faxes: dispatching one fax
// to a group of 1,000 members (every tenth out of the office), marking 1,000
// selected faxes deleted, and purging 1,000 faxes of 3 pages with 2 copies
// each; each beside the same reads and writes as hand-made SQL through the
// same driver, one statement per record as the program posts them, with the
// same locks: each fax marked or purged in a transaction that locks its
// record and reads its state first, the dispatch's post likewise, a copy
// inserted only while its fax is not purged, an absent recipient's copy and
// e-mail job in one transaction.
//   bench_dispatch [--faxes 1000000] [--engine sqlite|pg] [--server HOST:PORT] [--runs 3]
//                  [--only dispatch|mark|purge]
// Each figure is the best of its runs, ours and the hand-made one taken in
// turns; the records are put back between runs, outside the timing.
#include "BenchData.h"
#include "BenchHarness.h"
#include "Database.h"
#include "DbFormat.h"
#include "Dispatch.h"
#include "Engine.h"
#include "ListRefresh.h"
#include "MarkDeleted.h"
#include "MessageBoxes.h"
#include "PageName.h"
#include "Purge.h"
#include "SchemaCreator.h"
#include "Sound.h"
#include "Table.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTime>

#include <algorithm>
#include <ctime>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Buffered, so the helpers that end the program flush it before std::exit, and row() flushes after
// each figure.
QTextStream out(stdout);
constexpr int kMembers = 1000;
// Members 10, 20, up to 1,000 are out, so a dispatch to all 1,000 must leave 1,000 copies and
// 1,000 / 10 = 100 e-mail jobs.
constexpr int kOutEvery = 10;
constexpr int kMarked = 1000;
constexpr int kPages = 3;
const QString kDispatcher = u"DISPATCH"_s;

// Every question answered Yes; anything else is shown, as it should not come.
class YesBoxes : public MessageBoxes
{
public:
    Answer ask(Kind kind, Buttons buttons, const QString& text) override
    {
        // Yes lets an operation go on past its confirmation without a person at the keyboard.
        // Information boxes pass in silence, and other boxes are printed because they may explain
        // a figure that is off.
        if (buttons == Buttons::YesNo)
            return Answer::Yes;
        if (kind != Kind::Information)
            out << "  (box: " << text << ")\n";
        return Answer::Ok;
    }
};

class SilentSound : public Sound
{
public:
    void defaultBeep() override {}
    void speakerBeep() override {}
    bool playFile(const QString&) override { return false; }
};

// The windows' part: pending messages are run, as the console runs them.
class BenchUi : public DispatchUi, public MarkListUi, public PurgeUi
{
public:
    void setStatusText(const QString&) override {}
    void setBusyCursor(bool) override {}
    // Runs inside the timed work whenever the program calls it, so its cost is part of our figure;
    // the hand-made side has nothing like it.
    void processMessages() override { QCoreApplication::processEvents(); }
    void refreshList() override {}
    void clearSelection() override {}
    void checkNewFaxes() override {}
    void setPurgeFull(bool) override {}
};

// The processor time this process spent, in the program and in the
// kernel for it: on a shared host the wall clock also counts the time
// other machines had the processor, and that comes and goes between runs.
double processorMs()
{
    timespec t{};
    // Counts this process alone. With SQLite the engine's work is in it, as the engine runs in the
    // process; with PostgreSQL the server's work is not, only the client's share.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // Seconds and nanoseconds both become milliseconds: 2 s and 500,000,000 ns give 2000 + 500 =
    // 2500.
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A run's wall-clock and processor time; a figure keeps the best of each.
struct Timing
{
    // Starts far above any real time, so the first run replaces it. A run that returns an empty
    // Timing, as dispatchOurs does for a fax it can't open, therefore never becomes the best.
    double wall = 1e300;
    double processor = 1e300;
    // The two minima are taken apart and may come from different runs: 10 ms wall with 8 ms
    // processor, then 12 and 7, keep 10 and 7.
    void keepBest(const Timing& run)
    {
        wall = std::min(wall, run.wall);
        processor = std::min(processor, run.processor);
    }
};

Timing elapsedMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    // Read before the timer starts and again after the timer is read, since a braced list is
    // evaluated left to right. The processor span thus encloses the wall-clock span, and both
    // enclose the work.
    const double processor = processorMs();
    timer.start();
    work();
    return {double(timer.nsecsElapsed()) / 1e6, processorMs() - processor};
}

// Statements sent to the engine in the last run of each side.
struct Statements
{
    quint64 ours = 0;
    quint64 hand = 0;
};

// A ratio above 1 means the program took longer than the hand-made SQL: 120 ms against 100 ms
// prints 1.20. The widths must agree with the headings main() prints: 10 and " ms" make 13, 8 and
// " x" make 10.
void row(const QString& what, const Timing& ours, const Timing& hand, Statements statements)
{
    out << what.leftJustified(46) << QString::number(ours.wall, 'f', 1).rightJustified(10) << " ms"
        << QString::number(hand.wall, 'f', 1).rightJustified(10) << " ms"
        << QString::number(ours.wall / hand.wall, 'f', 2).rightJustified(8) << " x"
        << QString::number(ours.processor, 'f', 1).rightJustified(10) << " ms"
        << QString::number(hand.processor, 'f', 1).rightJustified(10) << " ms"
        << QString::number(ours.processor / hand.processor, 'f', 2).rightJustified(8) << " x"
        << QString::number(statements.ours).rightJustified(9) << QString::number(statements.hand).rightJustified(9)
        << "\n";
    out.flush();
}

// Ends the program on failure, so callers use the query without a test. Preparing is not counted
// in s_handStatements; whether its time counts depends on whether the caller prepares inside
// handMs().
QSqlQuery prepare(Database& db, const QString& sql)
{
    QSqlQuery q(db.connection());
    if (!q.prepare(sql)) {
        out << "prepare failed: " << q.lastError().text() << "\n" << sql << "\n";
        out.flush();
        std::exit(1);
    }
    return q;
}

// Grows over the whole program, set-up included; handMs() takes the difference around one run, so
// it need not be reset.
quint64 s_handStatements = 0;

// Values go to the question marks by position, so the list must follow the order in the SQL text.
// A statement without parameters takes an empty list.
void run(QSqlQuery& q, const QVariantList& values)
{
    ++s_handStatements;
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec()) {
        out << "statement failed: " << q.lastError().text() << "\n" << q.lastQuery() << "\n";
        out.flush();
        std::exit(1);
    }
}

// A transaction by hand as the program's take the write lock: the embedded
// engine's database lock at its start, a row lock on the server.
void begin(QSqlDatabase& db, bool server)
{
    // BEGIN and COMMIT count as statements too, so a short transaction around one update is three.
    ++s_handStatements;
    QSqlQuery q(db);
    // A plain BEGIN in SQLite would take the write lock only at the first write, after the state
    // had been read. IMMEDIATE takes it first, so the state that was read still holds when the
    // updates follow.
    if (!q.exec(server ? u"BEGIN"_s : u"BEGIN IMMEDIATE"_s)) {
        out << "BEGIN failed: " << q.lastError().text() << "\n";
        out.flush();
        std::exit(1);
    }
}
void commit(QSqlDatabase& db)
{
    ++s_handStatements;
    QSqlQuery q(db);
    if (!q.exec(u"COMMIT"_s)) {
        out << "COMMIT failed: " << q.lastError().text() << "\n";
        out.flush();
        std::exit(1);
    }
}

class Bench
{
public:
    Bench(Database& db, qint64 faxes, int runs) : m_db(db), m_faxes(faxes), m_runs(runs) {}

    // Must run once before any figure: it adds the group and the faxes to work on, then opens the
    // tables and fills the selection that mark() and purge() use.
    void setUp()
    {
        // About 9,000 rows go in as one transaction: three for each of 1,000 members, and for each
        // of 1,000 faxes its record, two copies and three pages. A commit for each row would make
        // the set-up far slower.
        m_db.transaction([&] {
            // Only the purge's thousand faxes are to be marked deleted.
            BenchData::exec(m_db, u"UPDATE \"FAXMN\" SET \"STATUS\" = 'B', \"DELETED\" = 0 WHERE \"STATUS\" = 'C'"_s);
            BenchData::exec(m_db, u"INSERT INTO \"FAXCF\" (\"FAXUNIT\") VALUES ('UNIT')"_s);
            BenchData::exec(m_db, u"INSERT INTO \"FAXGRP\" (\"GROUP\") VALUES ('EVERYONE')"_s);
            QSqlQuery usr = prepare(m_db, u"INSERT INTO \"FAXUSR\" (\"USER\", \"FULLNAME\") VALUES (?, ?)"_s);
            QSqlQuery ug = prepare(m_db, u"INSERT INTO \"FAXUG\" (\"GROUP\", \"USER\") VALUES ('EVERYONE', ?)"_s);
            QSqlQuery ee = prepare(
                m_db, u"INSERT INTO \"FAXEE\" (\"SHORTN\", \"STATUS\", \"REMOTE\") VALUES (?, ?, ?)"_s);
            for (int i = 1; i <= kMembers; ++i) {
                const QString login = u"MEMBER%1"_s.arg(i, 4, 10, QChar(u'0'));
                run(usr, {login, u"Member Number %1"_s.arg(i)});
                run(ug, {login});
                const bool away = i % kOutEvery == 0;
                run(ee, {login, away ? u"O"_s : u"I"_s, away ? login.toLower() + u"@example.com"_s : u""_s});
            }
            // The faxes to mark and purge, after the others: 3 pages and 2
            // copies each.
            QSqlQuery mn = prepare(m_db, u"INSERT INTO \"FAXMN\" (\"FAXID\", \"RECDATE\", \"PAGES\", \"STATUS\", "
                                         "\"ROUTED\", \"ROUTEDBY\", \"FAXNAME\", \"NOTES\") VALUES "
                                         "(?, '20261201', ?, 'B', 1, 'DISPATCH', ?, 'Delivery notes')"_s);
            QSqlQuery rt = prepare(m_db, u"INSERT INTO \"FAXRT\" (\"FAXID\", \"STATUS\", \"SHORTN\", \"LONGN\", "
                                         "\"ROUTEDBY\", \"RTDATE\", \"RTTIME\") VALUES (?, ?, ?, 'User Name', "
                                         "'DISPATCH', '20261201', '10:20:00')"_s);
            QSqlQuery img = prepare(
                m_db, u"INSERT INTO \"FAXIMG\" (\"FAXNAME\", \"IMAGE\", \"ITYPE\") VALUES (?, ?, 'TIF')"_s);
            for (int i = 1; i <= kMarked; ++i) {
                // With 1,000,000 faxes these are 1,100,001 to 1,101,000, the highest numbers in
                // the table, so "FAXID >= firstMarked()" picks exactly them.
                const qint64 id = firstMarked() + i - 1;
                const QString name = u"LIFE%1"_s.arg(i);
                run(mn, {id, kPages, name});
                // The two copies start in different states only here; putBack() sets both to one
                // state before each run of marking or purging.
                run(rt, {id, u"A"_s, u"ANN"_s});
                run(rt, {id, u"B"_s, u"BOB"_s});
                // Named through PageName::forPage, as purgeByHand() looks them up. The length is
                // passed with the bytes because the literal holds a zero byte that would otherwise
                // end it early.
                for (int p = 1; p <= kPages; ++p)
                    run(img, {PageName::forPage(name, p), QByteArray("II*\0page", 8)});
            }
        });
        // Comes after the load so that the engine's planner has statistics on the new rows too,
        // for both sides alike.
        BenchData::exec(m_db, u"ANALYZE"_s);
        m_list = std::make_unique<Table>(m_db, u"FAXMN"_s, u"FaxMain"_s);
        m_list->open();
        m_list->selectTag(u"RTDISP"_s);
        m_pages = std::make_unique<Table>(m_db, u"FAXIMG"_s, u"FaxImage"_s);
        m_pages->open();
        m_pages->selectTag(u"FAXNAME"_s);
        QSqlQuery q(m_db.connection());
        // The selection holds record numbers, not fax numbers, since marking takes its faxes by
        // RECNO_. The order by FAXID gives both sides the same sequence of faxes.
        q.exec(u"SELECT \"RECNO_\" FROM \"FAXMN\" WHERE \"FAXID\" >= %1 ORDER BY \"FAXID\""_s.arg(firstMarked()));
        while (q.next())
            m_selection.append(q.value(0).toLongLong());
    }

    // Each side gets a fresh fax in each run, because a member who already holds a copy is passed
    // over and a second dispatch of the same fax would do almost nothing. Three runs add six
    // faxes, all numbered below those of mark() and purge().
    void dispatch()
    {
        Timing ours;
        Timing hand;
        for (int r = 0; r < m_runs; ++r) {
            ours.keepBest(dispatchOurs(newFax()));
            hand.keepBest(dispatchByHand(newFax()));
        }
        row(u"dispatch to a group of %1 (%2 e-mail jobs)"_s.arg(kMembers).arg(kMembers / kOutEvery), ours, hand, m_statements);
    }

    // Both sides start from the same state through putBack() and are held to the same result by
    // check(), so neither gains by doing less work unnoticed.
    void mark()
    {
        Timing ours;
        Timing hand;
        for (int r = 0; r < m_runs; ++r) {
            putBack(u"B"_s);
            // Making the MarkDeleted object is inside the timing, as preparing the statements is
            // for markByHand().
            ours.keepBest(oursMs([&] {
                MarkDeleted marking(*m_list, m_flags, Dispatcher{kDispatcher, u"Dina Dispatcher"_s}, m_boxes,
                                    m_sound, m_ui);
                if (marking.fromList(m_selection) != kMarked)
                    out << "  (marking did not take every fax)\n";
            }));
            // Marking changes the fax and its copies but leaves the pages alone, so no page may be
            // marked yet.
            check(u"C"_s, u"C"_s, 0);
            putBack(u"B"_s);
            hand.keepBest(handMs([&] { markByHand(); }));
            check(u"C"_s, u"C"_s, 0);
        }
        row(u"mark %1 selected faxes deleted"_s.arg(kMarked), ours, hand, m_statements);
    }

    void purge()
    {
        Timing ours;
        Timing hand;
        for (int r = 0; r < m_runs; ++r) {
            // Starts from C, the state that marking leaves, so purge() needs no earlier mark() and
            // can run alone.
            putBack(u"C"_s);
            ours.keepBest(oursMs([&] {
                Purge purge(m_db, *m_list, *m_pages, m_flags, m_boxes, m_sound, m_ui);
                if (purge.run() != Purge::Result::Completed || purge.purged() != kMarked)
                    out << "  (the purge did not take every fax)\n";
            }));
            // Here 3 x 1,000 = 3,000 pages must be marked, besides every fax and copy standing in
            // D.
            check(u"D"_s, u"D"_s, kPages * kMarked);
            putBack(u"C"_s);
            hand.keepBest(handMs([&] { purgeByHand(); }));
            check(u"D"_s, u"D"_s, kPages * kMarked);
        }
        row(u"purge %1 faxes, %2 pages and 2 copies each"_s.arg(kMarked).arg(kPages), ours, hand, m_statements);
    }

private:
    Timing oursMs(const std::function<void()>& work)
    {
        const quint64 before = m_db.statementsRun();
        const Timing ms = elapsedMs(work);
        // Assigned, not added up, so the row shows one run's statements. The database's own
        // counter is used, which takes in whatever the program sends through it during the work.
        m_statements.ours = m_db.statementsRun() - before;
        return ms;
    }
    Timing handMs(const std::function<void()>& work)
    {
        const quint64 before = s_handStatements;
        const Timing ms = elapsedMs(work);
        m_statements.hand = s_handStatements - before;
        return ms;
    }

    // Leaves 100,000 numbers for newFax() in between. With 1,000,000 faxes the dispatched ones
    // start at 1,000,001 and these at 1,100,001; if the first reached the second, check() would
    // count them as well. At two faxes a run that takes more than 50,000 runs.
    qint64 firstMarked() const { return m_faxes + 100001; }

    // Adds an undispatched fax in state A and returns its number. It is called as an argument of
    // the dispatch functions, so the insert is done before their clocks start.
    qint64 newFax()
    {
        const qint64 id = m_faxes + 1 + m_dispatched++;
        QSqlQuery q = prepare(m_db, u"INSERT INTO \"FAXMN\" (\"FAXID\", \"RECDATE\", \"PAGES\", \"STATUS\", "
                                    "\"FAXNAME\") VALUES (?, '20261220', 2, 'A', ?)"_s);
        run(q, {id, u"NEW%1"_s.arg(id)});
        return id;
    }

    qint64 count(const QString& sql)
    {
        QSqlQuery q(m_db.connection());
        // -1 can't equal any expected count, so a query that fails shows up as a mismatch in the
        // checks.
        if (!q.exec(sql) || !q.next())
            return -1;
        return q.value(0).toLongLong();
    }

    void checkDispatched(qint64 faxId)
    {
        const qint64 copies = count(u"SELECT COUNT(*) FROM \"FAXRT\" WHERE \"FAXID\" = %1"_s.arg(faxId));
        const qint64 jobs = count(u"SELECT COUNT(*) FROM \"FAXPR\" WHERE \"FAXID\" = %1"_s.arg(faxId));
        const qint64 fax = count(u"SELECT COUNT(*) FROM \"FAXMN\" WHERE \"FAXID\" = %1 AND \"STATUS\" = 'B'"_s.arg(faxId));
        // A mismatch is only printed; the run's time still goes into the figure, so a line in
        // brackets above a row means the row can't be relied on.
        if (copies != kMembers || jobs != kMembers / kOutEvery || fax != 1)
            out << "  (fax " << faxId << ": " << copies << " copies, " << jobs << " e-mail jobs)\n";
    }

    Timing dispatchOurs(qint64 faxId)
    {
        SystemSettings settings;
        Dispatch d(m_db, settings, Dispatcher{kDispatcher, u"Dina Dispatcher"_s}, m_boxes, m_sound, m_ui);
        // Filling and opening come before the clock; only the call of dispatch() is timed.
        d.fill();
        if (!d.open(faxId)) {
            out << "  (fax " << faxId << " not found)\n";
            // An empty Timing is 1e300 in both fields, which keepBest() passes over.
            return {};
        }
        // Starts from the slip of the opened fax and changes only the groups and the notes, so the
        // other fields are as the program set them.
        RoutingSlip slip = d.slip();
        slip.groups = {u"EVERYONE"_s};
        slip.notes = u"Please see page 2.\nUrgent."_s;
        const Timing ms = oursMs([&] {
            if (d.dispatch(slip) != Dispatch::Result::Completed)
                out << "  (dispatch did not complete)\n";
        });
        d.close();
        checkDispatched(faxId);
        return ms;
    }

    // What the program reads and writes for a dispatch, written by hand: the
    // fax record, the group's members, and for each member the look-up of
    // a copy, the full name, the copy, the personnel record and the e-mail
    // job of one who is out.
    Timing dispatchByHand(qint64 faxId)
    {
        // The statements are prepared before handMs(), so this figure holds only their execution.
        // In markByHand() and purgeByHand() preparing is inside the timing.
        QSqlQuery fax = prepare(m_db, u"SELECT \"RECNO_\", \"FAXNAME\", \"PAGES\", \"CLIMAT\", \"SENDER\" FROM "
                                      "\"FAXMN\" WHERE \"FAXID\" = ?"_s);
        QSqlQuery post = prepare(m_db, u"UPDATE \"FAXMN\" SET \"CLIMAT\" = ?, \"SENDER\" = ?, \"STATUS\" = 'B', "
                                       "\"ROUTED\" = 1, \"ROUTEDBY\" = ? WHERE \"RECNO_\" = ?"_s);
        const bool server = m_db.isPostgres();
        // A QSqlDatabase is a handle on the connection, not a second connection, so begin() and
        // commit() on it enclose the statements prepared above and below.
        QSqlDatabase raw = m_db.connection();
        // SQLite has no FOR UPDATE and needs none, as BEGIN IMMEDIATE already holds its write
        // lock. On the server this clause is what keeps other writers off the record until the
        // commit.
        QSqlQuery lock = prepare(m_db, u"SELECT \"STATUS\" FROM \"FAXMN\" WHERE \"RECNO_\" = ?"_s +
                                           (server ? u" FOR UPDATE"_s : QString()));
        QSqlQuery members = prepare(
            m_db, u"SELECT \"USER\" FROM \"FAXUG\" WHERE \"GROUP\" = ? ORDER BY \"GROUP\", \"RECNO_\""_s);
        QSqlQuery held = prepare(m_db, u"SELECT 1 FROM \"FAXRT\" WHERE \"FAXID\" = ? AND \"SHORTN\" = ?"_s);
        QSqlQuery name = prepare(m_db, u"SELECT \"FULLNAME\" FROM \"FAXUSR\" WHERE \"USER\" = ?"_s);
        // A copy only while its fax is not purged, checked in the insert.
        QSqlQuery copy = prepare(m_db, u"INSERT INTO \"FAXRT\" (\"FAXID\", \"STATUS\", \"SHORTN\", \"LONGN\", "
                                       "\"ROUTEDBY\", \"RTDATE\", \"RTTIME\", \"PRINTCNT\", \"NOTES\") SELECT "
                                       "?, 'A', ?, ?, ?, ?, ?, 0, ? WHERE EXISTS (SELECT 1 FROM \"FAXMN\" WHERE "
                                       "\"RECNO_\" = ? AND \"STATUS\" <> 'D'"_s +
                                           (server ? u" FOR SHARE)"_s : u")"_s));
        QSqlQuery person = prepare(m_db, u"SELECT \"STATUS\", \"REMOTE\" FROM \"FAXEE\" WHERE \"SHORTN\" = ?"_s);
        QSqlQuery job = prepare(m_db, u"INSERT INTO \"FAXPR\" (\"STATUS\", \"FAXID\", \"FAXNAME\", \"SHORTN\", "
                                      "\"LONGN\", \"PAGES\", \"PQUEUE\", \"DATEIN\", \"TIMEIN\") VALUES "
                                      "('M', ?, ?, ?, ?, ?, ?, ?, ?)"_s);
        // Six statements deal with the fax and the group, four with each member, and three more
        // with each absent one: 6 + 4,000 + 300 = 4,306 for a group of 1,000 with 100 out.
        const Timing ms = handMs([&] {
            run(fax, {faxId});
            // Leaves only the lambda; checkDispatched() still runs afterwards and reports the fax.
            if (!fax.next())
                return;
            const qint64 recno = fax.value(0).toLongLong();
            const QString faxName = fax.value(1).toString();
            const qint64 pages = fax.value(2).toLongLong();
            // A NULL reads as an empty string here, so NULL and empty both become N/A.
            const QString climat = fax.value(3).toString().isEmpty() ? u"N/A"_s : fax.value(3).toString();
            const QString sender = fax.value(4).toString().isEmpty() ? u"N/A"_s : fax.value(4).toString();
            // An unfinished SELECT would keep SQLite's read transaction open across the BEGIN that
            // follows.
            fax.finish();
            begin(raw, server);
            run(lock, {recno});
            lock.finish();
            run(post, {climat, sender, kDispatcher, recno});
            // The fax is committed before the first copy, so its lock is not held through the
            // loop. That is why each copy tests the state of the fax again in its own insert.
            commit(raw);
            run(members, {u"EVERYONE"_s});
            // The members are read to the end first, so no read of the group is open while the
            // loop starts and commits transactions.
            QStringList users;
            while (members.next())
                users << members.value(0).toString();
            const QString notes = u"Please see page 2.Urgent."_s;
            const QString today = DbFormat::storedDate(QDate::currentDate());
            for (const QString& login : std::as_const(users)) {
                run(held, {faxId, login});
                const bool holds = held.next();
                held.finish();
                // One who already holds a copy gets neither a second copy nor a job.
                if (holds)
                    continue;
                run(person, {login});
                // Hides the output stream of the same name until the end of the loop body, so
                // nothing can be printed in here. A member without a personnel record counts as
                // present.
                const bool out = person.next() && person.value(0).toString() == u"O"_s;
                const QString remote = out ? person.value(1).toString() : QString();
                person.finish();
                run(name, {login});
                const QString fullName = name.next() ? name.value(0).toString() : u"Unknown"_s;
                name.finish();
                // An absent recipient's copy and job are stored together.
                if (out)
                    begin(raw, server);
                // For a member who is present this insert stands alone and commits by itself. The
                // last value, recno, belongs to the EXISTS test and not to a column; if the fax is
                // in D, the statement succeeds and inserts no row.
                run(copy, {faxId, login, fullName, kDispatcher, today, DbFormat::timeText(QTime::currentTime()),
                           notes, recno});
                if (out) {
                    run(job, {faxId, faxName, kDispatcher, u"Dina Dispatcher"_s, pages, remote, today,
                              DbFormat::timeText(QTime::currentTime())});
                    commit(raw);
                }
            }
        });
        checkDispatched(faxId);
        return ms;
    }

    // The thousand faxes and their copies back in one state, their notes
    // and pages as they were.
    void putBack(const QString& status)
    {
        const QString first = QString::number(firstMarked());
        m_db.transaction([&] {
            // The notes must be reset because marking appends to them: left alone, they would grow
            // from run to run and later runs would write longer records. DELETED follows the
            // state, 1 for C and 0 otherwise.
            BenchData::exec(m_db, u"UPDATE \"FAXMN\" SET \"STATUS\" = '%1', \"DELETED\" = %2, \"NOTES\" = "
                                  "'Delivery notes' WHERE \"FAXID\" >= %3"_s.arg(status)
                                      .arg(status == u"C"_s ? 1 : 0)
                                      .arg(first));
            BenchData::exec(m_db, u"UPDATE \"FAXRT\" SET \"STATUS\" = '%1', \"DELETED\" = '' WHERE \"FAXID\" >= %2"_s
                                      .arg(status, first));
            // arg() replaces only a percent sign with a digit after it, so the one in LIKE stays a
            // wildcard. The byte literal is spelled as each engine wants it.
            BenchData::exec(m_db, u"UPDATE \"FAXIMG\" SET \"DELMARK_\" = 0, \"IMAGE\" = %1 WHERE \"FAXNAME\" "
                                  "LIKE 'LIFE%'"_s.arg(m_db.isPostgres() ? u"'\\x4949'::bytea"_s : u"x'4949'"_s));
        });
        // The updates above went past m_list, so it is refreshed before the program works through
        // it again.
        m_list->refresh();
    }

    void check(const QString& fax, const QString& copies, int markedPages)
    {
        const QString first = QString::number(firstMarked());
        const qint64 f = count(u"SELECT COUNT(*) FROM \"FAXMN\" WHERE \"FAXID\" >= %1 AND \"STATUS\" = '%2'"_s.arg(
            first, fax));
        const qint64 c = count(u"SELECT COUNT(*) FROM \"FAXRT\" WHERE \"FAXID\" >= %1 AND \"STATUS\" = '%2'"_s.arg(
            first, copies));
        const qint64 p = count(u"SELECT COUNT(*) FROM \"FAXIMG\" WHERE \"FAXNAME\" LIKE 'LIFE%' AND \"DELMARK_\" = 1"_s);
        const qint64 all = count(u"SELECT COUNT(*) FROM \"FAXRT\" WHERE \"FAXID\" >= %1"_s.arg(first));
        // The total finds copies that the count by state misses: 2,000 copies in C but 2,001 in
        // all means one was added in another state.
        if (f != kMarked || c != 2 * kMarked || p != markedPages || all != 2 * kMarked)
            out << "  (" << f << " faxes " << fax << ", " << c << " copies " << copies << " of " << all << ", "
                << p << " pages marked)\n";
    }

    // Marking by hand: for each selected fax its record, its copies one by
    // one, and the fax record with the note.
    void markByHand()
    {
        // Eight statements a fax with its two copies: the fax, BEGIN, the locked read, the list of
        // copies, two updates, the post and COMMIT, so 8,000 for the selection.
        QSqlQuery fax = prepare(m_db, u"SELECT \"FAXID\", \"NOTES\" FROM \"FAXMN\" WHERE \"RECNO_\" = ?"_s);
        QSqlQuery copies = prepare(
            m_db, u"SELECT \"RECNO_\", \"DELETED\" FROM \"FAXRT\" WHERE \"FAXID\" = ? ORDER BY \"RECNO_\""_s);
        QSqlQuery copy = prepare(m_db, u"UPDATE \"FAXRT\" SET \"STATUS\" = 'C', \"DELETED\" = ? WHERE \"RECNO_\" = ?"_s);
        QSqlQuery forced = prepare(m_db, u"INSERT INTO \"FAXRT\" (\"FAXID\", \"SHORTN\", \"LONGN\", \"ROUTEDBY\", "
                                         "\"DELETED\", \"RTDATE\", \"RTTIME\", \"PRINTCNT\", \"STATUS\") VALUES "
                                         "(?, ?, 'Dorvex ROUTER', ?, ?, ?, ?, 0, 'C')"_s);
        QSqlQuery post = prepare(m_db, u"UPDATE \"FAXMN\" SET \"STATUS\" = 'C', \"DELETED\" = 1, \"NOTES\" = ? "
                                       "WHERE \"RECNO_\" = ?"_s);
        // Each fax whole under its record's lock, a purged one left alone.
        const bool server = m_db.isPostgres();
        QSqlDatabase raw = m_db.connection();
        QSqlQuery lock = prepare(m_db, u"SELECT \"STATUS\", \"NOTES\" FROM \"FAXMN\" WHERE \"RECNO_\" = ?"_s +
                                           (server ? u" FOR UPDATE"_s : QString()));
        const QString today = DbFormat::storedDate(QDate::currentDate());
        for (qint64 recno : std::as_const(m_selection)) {
            // Only the fax number is taken from this read. State and notes are read again under
            // the lock, as they may have changed in between.
            run(fax, {recno});
            if (!fax.next())
                continue;
            const qint64 faxId = fax.value(0).toLongLong();
            fax.finish();
            begin(raw, server);
            run(lock, {recno});
            if (!lock.next() || lock.value(0).toString() == u"D"_s) {
                lock.finish();
                // The transaction must end on this path too, or the next fax's BEGIN would come
                // inside an open one, which SQLite refuses.
                commit(raw);
                continue;
            }
            // Taken before finish(), which discards the row.
            QString notes = lock.value(1).toString();
            lock.finish();
            run(copies, {faxId});
            // The copies are gathered first, so the updates of FAXRT don't run under an open read
            // of the same table.
            QList<std::pair<qint64, QString>> found;
            while (copies.next())
                found.append({copies.value(0).toLongLong(), copies.value(1).toString()});
            // A copy that already has a deletion date keeps it; an empty one gets today's. After
            // putBack() all are empty.
            for (const auto& [copyRecno, deleted] : std::as_const(found))
                run(copy, {deleted.isEmpty() ? today : deleted, copyRecno});
            // A fax without copies gets one in state C under the dispatcher's name. The faxes of
            // this benchmark have two each, so the insert is not part of the figure.
            if (found.isEmpty())
                run(forced, {faxId, kDispatcher, kDispatcher, today, today, DbFormat::timeText(QTime::currentTime())});
            // The length is tested before the note is added, so the result may pass the limit by
            // the length of the note; notes already at the limit stay as they are.
            if (notes.size() < MarkDeleted::NoteLimit)
                notes += MarkDeleted::forcedNote();
            run(post, {notes, recno});
            commit(raw);
        }
    }

    // Purging by hand: the faxes marked deleted, for each its copies one by
    // one, its pages emptied and marked, and the fax record.
    void purgeByHand()
    {
        // Through the index of the faxes marked deleted, as the purge reads them.
        QSqlQuery faxes = prepare(m_db, u"SELECT \"RECNO_\", \"FAXID\", \"FAXNAME\", \"PAGES\" FROM \"FAXMN\" "
                                        "WHERE \"TK_RTDELETED\" IS NOT NULL ORDER BY \"TK_RTDELETED\""_s);
        QSqlQuery copies = prepare(m_db, u"SELECT \"RECNO_\" FROM \"FAXRT\" WHERE \"FAXID\" = ? ORDER BY \"RECNO_\""_s);
        QSqlQuery copy = prepare(m_db, u"UPDATE \"FAXRT\" SET \"STATUS\" = 'D' WHERE \"RECNO_\" = ?"_s);
        QSqlQuery page = prepare(m_db, u"SELECT \"RECNO_\" FROM \"FAXIMG\" WHERE \"FAXNAME\" = ? AND \"DELMARK_\" = 0"_s);
        // Emptying and marking are two updates of the same row, so each page costs three
        // statements with its look-up. A fax with 3 pages and 2 copies comes to 16, and 1,000
        // faxes with the first list to 16,001.
        QSqlQuery empty = prepare(m_db, u"UPDATE \"FAXIMG\" SET \"IMAGE\" = ? WHERE \"RECNO_\" = ?"_s);
        QSqlQuery mark = prepare(m_db, u"UPDATE \"FAXIMG\" SET \"DELMARK_\" = 1 WHERE \"RECNO_\" = ?"_s);
        QSqlQuery post = prepare(m_db, u"UPDATE \"FAXMN\" SET \"STATUS\" = 'D' WHERE \"RECNO_\" = ?"_s);
        // Each fax whole under its record's lock, while it is still in "C".
        const bool server = m_db.isPostgres();
        QSqlDatabase raw = m_db.connection();
        QSqlQuery lock = prepare(m_db, u"SELECT \"STATUS\", \"FAXNAME\", \"PAGES\" FROM \"FAXMN\" WHERE \"RECNO_\" = ?"_s +
                                           (server ? u" FOR UPDATE"_s : QString()));
        run(faxes, {});
        struct Fax
        {
            qint64 recno;
            qint64 id;
            QString name;
            qint64 pages;
        };
        // Read to the end before any update, as the loop changes the same table and the very state
        // these faxes were chosen by.
        QList<Fax> list;
        while (faxes.next())
            list.append({faxes.value(0).toLongLong(), faxes.value(1).toLongLong(), faxes.value(2).toString(),
                         faxes.value(3).toLongLong()});
        faxes.finish();
        for (const Fax& f : std::as_const(list)) {
            begin(raw, server);
            run(lock, {f.recno});
            // The list was read without a lock, so a fax may have left C since; such a fax is
            // passed over with nothing changed.
            if (!lock.next() || lock.value(0).toString() != u"C"_s) {
                lock.finish();
                commit(raw);
                continue;
            }
            lock.finish();
            run(copies, {f.id});
            QList<qint64> recnos;
            while (copies.next())
                recnos.append(copies.value(0).toLongLong());
            for (qint64 r : std::as_const(recnos))
                run(copy, {r});
            // Page numbers start at 1 and run to the count in the record. A page that is absent or
            // already marked is not found and is skipped, and the rest go on.
            for (int n = 1; n <= f.pages; ++n) {
                run(page, {PageName::forPage(f.name, n)});
                if (!page.next())
                    continue;
                const qint64 r = page.value(0).toLongLong();
                page.finish();
                run(empty, {QByteArray("0"), r});
                run(mark, {r});
            }
            // Posted last but in the same transaction, so a fax never stands in D with its copies
            // or pages half done.
            run(post, {f.recno});
            commit(raw);
        }
    }

    Database& m_db;
    qint64 m_faxes;
    int m_runs;
    qint64 m_dispatched = 0;
    // Null until setUp(), which opens both tables only after the rows are loaded.
    std::unique_ptr<Table> m_list;
    std::unique_ptr<Table> m_pages;
    QList<qint64> m_selection;
    ListRefresh m_flags;
    YesBoxes m_boxes;
    SilentSound m_sound;
    BenchUi m_ui;
    Statements m_statements;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption faxesOption(u"faxes"_s, u"Faxes in the database."_s, u"n"_s, u"1000000"_s);
    const QCommandLineOption onlyOption(u"only"_s, u"One operation: dispatch, mark or purge."_s, u"name"_s);
    const BenchHarness::Options runOptions(u"3"_s);
    parser.addOptions({faxesOption, onlyOption});
    runOptions.addTo(parser);
    parser.process(app);
    const qint64 faxes = parser.value(faxesOption).toLongLong();
    const QString only = parser.value(onlyOption);
    // Tested before the database is built, so a mistyped name doesn't cost the wait for a million
    // faxes.
    if (!only.isEmpty() && only != u"dispatch"_s && only != u"mark"_s && only != u"purge"_s) {
        out << "--only: dispatch, mark or purge, not " << only << "\n";
        return 1;
    }
    const std::optional<BenchHarness::Run> run = runOptions.read(parser);
    // read() has already printed the reason.
    if (!run)
        return 1;

    BenchHarness::RunDatabase data(*run, u"dvxdispatch"_s,
                                   [&](Database& db) { BenchData::populate(db, faxes); });
    {
        // The inner block ends the Bench, and with it the open tables, before data closes and
        // drops the database they belong to.
        Bench bench(data.db(), faxes, run->runs);
        // Comes after the build, so its time is not in the seconds printed below.
        bench.setUp();
        out << run->engineName() << ": " << faxes << " faxes built in " << data.buildSeconds()
            << " s; best of " << run->runs << " runs each\n";
        // Each heading spans one group of figures in row(): 13 + 13 + 10 = 36.
        out << QString().leftJustified(46) << QString(u"wall clock"_s).rightJustified(36)
            << QString(u"processor time"_s).rightJustified(36) << "\n";
        out << QString(u"operation"_s).leftJustified(46) << QString(u"ours"_s).rightJustified(13)
            << QString(u"hand SQL"_s).rightJustified(13) << QString(u"ratio"_s).rightJustified(10)
            << QString(u"ours"_s).rightJustified(13) << QString(u"hand SQL"_s).rightJustified(13)
            << QString(u"ratio"_s).rightJustified(10)
            << QString(u"stmts"_s).rightJustified(9) << QString(u"by hand"_s).rightJustified(9) << "\n";
        // Each operation prepares its own starting state, so any one of them can run without the
        // others.
        if (only.isEmpty() || only == u"dispatch"_s)
            bench.dispatch();
        if (only.isEmpty() || only == u"mark"_s)
            bench.mark();
        if (only.isEmpty() || only == u"purge"_s)
            bench.purge();
    }
    return 0;
}
