/*
 * Runs MarkDeleted against a small set of stored faxes and reads the records back to see what the
 * marking wrote. Qt Test calls init() before each test function and each data row, so every case
 * starts from the same faxes. A test first places the list, queues an answer or installs a hook,
 * then calls fromList() or fromViewer(), and compares statuses, copies, message boxes and flags
 * afterwards. The object under test works on the fixture's own list, flags and recording UI, which
 * is how the tests see the state it leaves behind. fromList() takes record numbers, so m_recno
 * translates the fax ids used in the tests.
 */
#include "DbFormat.h"
#include "FakePlatform.h"
#include "LifeCycleFixture.h"
#include "ListRefresh.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// Plays the viewer window for fromViewer() and keeps what it is told. The cursor must be set
// before the run, because showFirstPage() reads through it without a null check.
class RecordingViewer : public MarkViewerUi
{
public:
    QStringList statusLines;
    QStringList captions;
    int afterDispatchCleared = 0;
    int firstPagesShown = 0;
    qint64 shownFaxId = 0;
    // Not owned: it points at the table that the test keeps on its stack.
    Table* cursor = nullptr;

    void setStatusLine(const QString& text) override { statusLines.append(text); }
    void processMessages() override {}
    void setPageCaption(const QString& text) override { captions.append(text); }
    void clearAfterDispatch() override { ++afterDispatchCleared; }
    void showFirstPage() override
    {
        ++firstPagesShown;
        // Read at the moment of the call, so the test learns which fax the viewer's table stood on
        // when its page was shown.
        shownFaxId = cursor->field(u"FAXID"_s).asInteger();
    }
};

} // namespace

// Marking faxes deleted from the list and from the viewer, once per engine.
// Faxes: 10 never dispatched; 20 dispatched with copies ANN (new), BOB
// (viewed) and CAROL (deleted by her on 12/10/2026); 30 dispatched, no copy;
// 40 already marked deleted.
class TestMarkDeleted : public SiteTest
{
    Q_OBJECT

private:
    // Held by pointer so that cleanup() can destroy it at a chosen point, ahead of the site.
    std::unique_ptr<Table> m_list;
    RecordingUi m_ui;
    ListRefresh m_flags;
    // Holds the record number that addFax() returned for each id.
    QHash<qint64, qint64> m_recno; // by fax id

    // Builds a new object on every call, but over the same list, flags and UI, so tests can
    // inspect those after the run and also from a hook during it.
    MarkDeleted marking()
    {
        return MarkDeleted(*m_list, m_flags, Dispatcher{u"DISPATCH1"_s, u"Dina"_s}, m_boxes, m_sound, m_ui);
    }
    // Uses the same text form as the DELETED and RTDATE fields, so dates compare as plain strings.
    QString today() const { return DbFormat::storedDate(QDate::currentDate()); }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        setUpSite();
        // One test object serves all functions and rows, so the recordings, flags and record
        // numbers of the previous case have to be dropped here.
        m_ui = RecordingUi();
        m_flags = ListRefresh();
        m_recno.clear();
        m_recno.insert(10, m_data->addFax(10, u"A"_s));
        m_recno.insert(20, m_data->addFax(20, u"B"_s));
        m_recno.insert(30, m_data->addFax(30, u"B"_s));
        m_recno.insert(40, m_data->addFax(40, u"C"_s));
        m_data->addCopy(20, u"ANN"_s, u"A"_s);
        m_data->addCopy(20, u"BOB"_s, u"B"_s);
        // CAROL's copy carries a fixed date of its own, so everyCopyToDeleted() can tell a date
        // that was kept from one that was written today.
        m_data->addCopy(20, u"CAROL"_s, u"C"_s, u"20261210"_s);
        m_list = openList();
    }
    void cleanup()
    {
        // The table goes first, since the site it was opened on is torn down next.
        m_list.reset();
        tearDownSite();
    }

    void neverDispatchedGetsOneForcedDeletionRecord()
    {
        MarkDeleted m = marking();
        // With an empty selection fromList() takes the fax that the list stands on, so the list is
        // moved to fax 10 first.
        QVERIFY(m_list->goTo(m_recno[10]));
        QCOMPARE(m.fromList({}), 1);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Confirmation),
                 QStringList{u"Mark this fax (Fax ID:10)\nand all dispatched copies as Deleted?"_s});
        QCOMPARE(m_sound.defaultBeeps, 1);

        QList<Record> copies = m_data->copiesOf(10);
        QCOMPARE(copies.size(), 1);
        // The size check above leaves the test when it fails, so first() is not reached with an
        // empty list.
        const Record& r = copies.first();
        QCOMPARE(r.value(u"SHORTN"_s), u"DISPATCH1"_s);
        QCOMPARE(r.value(u"LONGN"_s), u"Dorvex ROUTER"_s);
        QCOMPARE(r.value(u"ROUTEDBY"_s), u"DISPATCH1"_s);
        QCOMPARE(r.value(u"DELETED"_s), today());
        QCOMPARE(r.value(u"RTDATE"_s), today());
        // The exact time cannot be predicted, so the test asks just that one was written.
        QVERIFY(!r.value(u"RTTIME"_s).isEmpty());
        QCOMPARE(r.value(u"PRINTCNT"_s), u"0"_s);
        QCOMPARE(r.value(u"STATUS"_s), u"C"_s);
        Record fax = m_data->fax(10);
        QCOMPARE(fax.value(u"STATUS"_s), u"C"_s);
        QCOMPARE(fax.value(u"DELETED"_s), u"1"_s);
        // Spelled out here to pin the wording; the other tests take the text from forcedNote(). It
        // starts with a space because it is appended to whatever the notes hold.
        QCOMPARE(fax.value(u"NOTES"_s), u" (Forced Deletion by Dispatcher)"_s);

        // Again through a selection: the forced-deletion record is its copy now.
        QCOMPARE(m.fromList({m_recno[10]}), 1);
        // A selection is confirmed by its count, even a count of one, while the highlighted fax
        // above is confirmed by its id.
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Confirmation).last(), u"Mark 1 faxes for Deletion?"_s);
        QCOMPARE(m_data->holders(10), QStringList{u"DISPATCH1:C"_s});
        // Marking a fax that is already "C" appends the note once more, though it adds no second
        // forced-deletion record.
        QCOMPARE(m_data->fax(10).value(u"NOTES"_s), MarkDeleted::forcedNote().repeated(2));
    }

    void everyCopyToDeleted()
    {
        MarkDeleted m = marking();
        QCOMPARE(m.fromList({m_recno[20]}), 1);
        // Keyed by user, so the checks below do not depend on the order in which the copies come
        // back.
        QHash<QString, QString> dates;
        for (const Record& r : m_data->copiesOf(20)) {
            QCOMPARE(r.value(u"STATUS"_s), u"C"_s);
            dates.insert(r.value(u"SHORTN"_s), r.value(u"DELETED"_s));
        }
        // ANN, BOB and CAROL give three keys; a forced-deletion record would add DISPATCH1 as a
        // fourth.
        QCOMPARE(dates.size(), 3); // no forced-deletion record
        QCOMPARE(dates.value(u"ANN"_s), today());
        QCOMPARE(dates.value(u"BOB"_s), today());
        // Her copy was "C" before the run, so its earlier date must survive.
        QCOMPARE(dates.value(u"CAROL"_s), u"20261210"_s);
    }

    // Pins the length limit from both sides. The note is 32 characters long, so 139 characters
    // grow to 171, while notes of 140 are left exactly as they were, with no part of the note
    // added.
    void notes_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("noted");
        QTest::newRow("139 characters receive the note") << 139 << true;
        QTest::newRow("140 characters stay") << 140 << false;
        QTest::newRow("180 characters stay") << 180 << false;
    }
    void notes()
    {
        QFETCH(int, length);
        QFETCH(bool, noted);
        const QString notes = QString(u'n').repeated(length);
        // Added for this test alone, so its record number is passed on directly and does not go
        // through m_recno.
        const qint64 recno = m_data->addFax(50, u"B"_s, 0, notes);
        MarkDeleted m = marking();
        m.fromList({recno});
        QCOMPARE(m_data->fax(50).value(u"NOTES"_s), noted ? notes + MarkDeleted::forcedNote() : notes);
    }

    void whatIsMarked_data()
    {
        QTest::addColumn<QList<qint64>>("selected"); // fax ids; empty: the highlighted one
        QTest::addColumn<qint64>("highlighted");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("boxes");
        // A selection is cleared after Yes and after No alike; for the highlighted fax there is
        // none to clear.
        QTest::addColumn<int>("selectionCleared");
        QTest::addColumn<QStringList>("statuses"); // of faxes 10, 20, 30, 40 afterwards
        QTest::newRow("No for three selected") << QList<qint64>{10, 20, 30} << qint64(10) << false << 1 << 1
                                               << QStringList{u"A"_s, u"B"_s, u"B"_s, u"C"_s};
        // Fax 10 is highlighted but not selected and keeps "A": a selection takes the place of the
        // highlighted fax. Fax 40 is "C" before and after.
        QTest::newRow("Yes for three selected, the highlighted left")
            << QList<qint64>{20, 30, 40} << qint64(10) << true << 1 << 1
            << QStringList{u"A"_s, u"C"_s, u"C"_s, u"C"_s};
        QTest::newRow("highlighted fax answered No") << QList<qint64>{} << qint64(30) << false << 1 << 0
                                                     << QStringList{u"A"_s, u"B"_s, u"B"_s, u"C"_s};
        // The answer is never asked for here, so the Yes in this row has no effect.
        QTest::newRow("highlighted fax already deleted: not a word")
            << QList<qint64>{} << qint64(40) << true << 0 << 0 << QStringList{u"A"_s, u"B"_s, u"B"_s, u"C"_s};
    }
    void whatIsMarked()
    {
        QFETCH(QList<qint64>, selected);
        QFETCH(qint64, highlighted);
        QFETCH(bool, yes);
        QFETCH(int, boxes);
        QFETCH(int, selectionCleared);
        QFETCH(QStringList, statuses);
        QList<qint64> selection;
        for (qint64 id : selected)
            selection << m_recno[id];
        // The list is placed in every row, also where a selection is given, to show that its
        // position does not matter then.
        QVERIFY(m_list->goTo(m_recno[highlighted]));
        m_boxes.answers = {yes ? MessageBoxes::Answer::Yes : MessageBoxes::Answer::No};
        MarkDeleted m = marking();
        m.fromList(selection);
        QCOMPARE(m_boxes.calls.size(), boxes);
        QCOMPARE(m_ui.selectionsCleared, selectionCleared);
        QStringList after;
        for (qint64 id : {10, 20, 30, 40})
            after << m_data->fax(id).value(u"STATUS"_s);
        QCOMPARE(after, statuses);
        // A run that was declined or had nothing to mark must not have touched the status line,
        // not even to clear it.
        if (!yes || boxes == 0)
            QVERIFY(m_ui.statuses.isEmpty());
    }

    void listUsableAfterwards()
    {
        MarkDeleted m = marking();
        // Given against the order of the ids; the list must end on its first fax whatever was
        // marked last.
        m.fromList({m_recno[30], m_recno[20]});
        // The empty text at the end takes the progress message off the status line again.
        QCOMPARE(m_ui.statuses, (QStringList{u"Deleting selected records..."_s, QString()}));
        QCOMPARE(m_ui.cursors, (QList<bool>{true, false}));
        QCOMPARE(m_ui.newFaxChecks, 1);
        QCOMPARE(m_ui.selectionsCleared, 1);
        QVERIFY(!m_flags.listBusy);
        QVERIFY(!m_list->controlsDisabled());
        // The list stands on its first fax: the new one.
        QCOMPARE(m_list->field(u"FAXID"_s).asInteger(), 10);
        QCOMPARE(m_t->engine().errorCode(), 0);
        // And reads whole records again, as the list window's commands expect.
        QVERIFY(m_list->next());
        // Sampled after next(), so fetching the record itself is not counted. Reading two fields
        // must then run no further statement, which would fail if the list still loaded part of
        // each record.
        const quint64 before = m_t->db().statementsRun();
        m_list->text(u"SENDER"_s);
        m_list->text(u"FAXNAME"_s);
        QCOMPARE(m_t->db().statementsRun(), before);
    }

    void busyDuringTheRun()
    {
        // Both flags start at the opposite of what is expected, so the test also fails when the
        // hook is not called during the run.
        bool busy = false;
        bool followed = true;
        m_ui.onProcess = [&] {
            busy = m_flags.listBusy;
            followed = !m_list->controlsDisabled();
        };
        MarkDeleted m = marking();
        m.fromList({m_recno[20]});
        QVERIFY(busy);
        QVERIFY(!followed);
    }

    // A lock refused (another workstation holds it) at one step of a fax:
    // the fax is tried again whole; when every attempt is refused it is
    // passed over without a message, untouched, and the run goes on with the
    // next fax.
    void postRefused_data()
    {
        QTest::addColumn<QList<qint64>>("faxIds");
        QTest::addColumn<int>("atPump");            // refuse after this message pump; 0: none
        QTest::addColumn<qint64>("faxPostRefused"); // this fax's record is refused; 0: none
        QTest::addColumn<int>("refusals");
        QTest::addColumn<QStringList>("holders");  // of the first fax
        QTest::addColumn<QStringList>("statuses"); // of the faxes
        // The same as init() stores. In the rows where the second copy is refused at every
        // attempt, the first copy's change must therefore have been undone as well.
        const QStringList untouched{u"ANN:A"_s, u"BOB:B"_s, u"CAROL:C"_s};
        const QStringList marked{u"ANN:C"_s, u"BOB:C"_s, u"CAROL:C"_s};
        // This many refusals use up all attempts, whereas a single one lets the next attempt
        // succeed.
        const int every = Database::LockAttempts;
        QTest::newRow("second copy, every attempt") << QList<qint64>{20} << 3 << qint64(0) << every << untouched
                                                    << QStringList{u"B"_s};
        QTest::newRow("second copy, once") << QList<qint64>{20} << 3 << qint64(0) << 1 << marked
                                           << QStringList{u"C"_s};
        QTest::newRow("fax without copies, every attempt")
            << QList<qint64>{10} << 1 << qint64(0) << every << QStringList{} << QStringList{u"A"_s};
        // The forced-deletion record is not lost to a lock that is let go.
        QTest::newRow("fax without copies, once")
            << QList<qint64>{10} << 1 << qint64(0) << 1 << QStringList{u"DISPATCH1:C"_s} << QStringList{u"C"_s};
        // The refusals are spent on fax 20, so fax 30 finds its lock free and is marked.
        QTest::newRow("fax record, every attempt, the next fax still marked")
            << QList<qint64>{20, 30} << 0 << qint64(20) << every << untouched << QStringList{u"B"_s, u"C"_s};
        QTest::newRow("fax record, once") << QList<qint64>{20, 30} << 0 << qint64(20) << 1 << marked
                                          << QStringList{u"C"_s, u"C"_s};
    }
    void postRefused()
    {
        QFETCH(QList<qint64>, faxIds);
        QFETCH(int, atPump);
        QFETCH(qint64, faxPostRefused);
        QFETCH(int, refusals);
        QFETCH(QStringList, holders);
        QFETCH(QStringList, statuses);
        int pumps = 0;
        // The count is raised before it is compared, so the first pump is 1 and a row with atPump
        // 0 refuses nothing here.
        m_ui.onProcess = [&] {
            if (++pumps == atPump)
                m_t->db().refuseNextLocks(refusals);
        };
        // Arms the refusal a single time. Without it each new attempt at the same fax would arm it
        // again, and the "once" rows could not succeed. No fax here has id 0, so that value
        // matches none.
        bool refused = false;
        m_list->setBeforePost([&](Table& t) {
            if (t.field(u"FAXID"_s).asInteger() == faxPostRefused && !refused) {
                refused = true;
                m_t->db().refuseNextLocks(refusals);
            }
            return true;
        });
        QList<qint64> selection;
        for (qint64 id : faxIds)
            selection << m_recno[id];
        MarkDeleted m = marking();
        m.fromList(selection);
        QCOMPARE(m_boxes.calls.size(), 1); // the confirmation only
        QCOMPARE(m_data->holders(faxIds.first()), holders);
        QStringList after;
        for (qint64 id : faxIds)
            after << m_data->fax(id).value(u"STATUS"_s);
        QCOMPARE(after, statuses);
        // Fax 30 had no copy, so its forced-deletion record proves that the run went on.
        if (faxIds.size() > 1)
            QCOMPARE(m_data->holders(faxIds[1]), QStringList{u"DISPATCH1:C"_s});
        // The note is appended once, whatever the attempts.
        if (statuses.first() == u"C"_s)
            QCOMPARE(m_data->fax(faxIds.first()).value(u"NOTES"_s).trimmed(), MarkDeleted::forcedNote().trimmed());
        QVERIFY(!m_flags.listBusy);
        QCOMPARE(m_t->engine().errorCode(), 0);
    }

    void unexpectedErrorLeavesTheListUsable()
    {
        // Without the copy table the run meets an error that is no refused lock, and this one must
        // reach the caller.
        m_t->db().exec(u"DROP TABLE \"FAXRT\""_s);
        MarkDeleted m = marking();
        QVERIFY_THROWS_EXCEPTION(DbError, m.fromList({m_recno[20]}));
        QCOMPARE(m_data->fax(20).value(u"STATUS"_s), u"B"_s);
        QVERIFY(!m_flags.listBusy);
        QVERIFY(!m_list->controlsDisabled());
        // The closing steps must run although an exception is on its way out: the new-fax check,
        // the cleared status line and the released list.
        QCOMPARE(m_ui.newFaxChecks, 1);
        QCOMPARE(m_ui.statuses.last(), QString());
    }

    // In a scope of 10 to 30, fax 20 has a successor and fax 30 has none, which gives the two
    // cases.
    void fromViewer_data()
    {
        QTest::addColumn<qint64>("onFax");
        QTest::addColumn<qint64>("shownAfter");
        QTest::newRow("the following fax is shown") << qint64(20) << qint64(30);
        QTest::newRow("the last fax stays shown") << qint64(30) << qint64(30);
    }
    void fromViewer()
    {
        QFETCH(qint64, onFax);
        QFETCH(qint64, shownAfter);
        // The viewer's order here: faxes 10, 20 and 30.
        Table viewerFaxes(m_t->db(), u"FAXMN"_s, u"ViewerFaxes"_s);
        viewerFaxes.open();
        viewerFaxes.selectTag(u"FAXID"_s);
        // Leaves fax 40 out and so makes 30 the last fax. The scope is given in fax ids and
        // therefore follows the choice of the FAXID order.
        viewerFaxes.setScope(10, 30);
        QVERIFY(viewerFaxes.seek(onFax));
        RecordingViewer viewer;
        // The same table that fromViewer() moves, so the viewer sees the position that the run has
        // reached.
        viewer.cursor = &viewerFaxes;
        MarkDeleted m = marking();
        m.fromViewer(viewerFaxes, viewer);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Confirmation),
                 QStringList{MarkDeleted::confirmOneText(onFax)}); // asked once
        QCOMPARE(m_data->fax(onFax).value(u"STATUS"_s), u"C"_s);
        QCOMPARE(viewer.statusLines, QStringList{u" . . . Deleting Fax.  Please wait . . ."_s});
        QCOMPARE(viewer.captions, QStringList{u"...Working..."_s});
        QCOMPARE(viewer.afterDispatchCleared, 2);
        QCOMPARE(viewer.firstPagesShown, 1);
        QCOMPARE(viewer.shownFaxId, shownAfter);
        QVERIFY(!m.viewerRequest());
        // The list returns to its first fax even though the run was started from another table.
        QCOMPARE(m_list->field(u"FAXID"_s).asInteger(), 10);
        QCOMPARE(m_sound.defaultBeeps, 1);
    }

    // Fax 40 deleted, or purged since the list or the viewer read it.
    void fromViewerAlreadyDeleted_data()
    {
        QTest::addColumn<bool>("purged");
        QTest::newRow("deleted") << false;
        QTest::newRow("purged") << true;
    }
    void fromViewerAlreadyDeleted()
    {
        QFETCH(bool, purged);
        // Changes the stored status directly, so no copy or note is written along with it.
        if (purged)
            m_t->db().exec(u"UPDATE \"FAXMN\" SET \"STATUS\" = 'D' WHERE \"FAXID\" = 40"_s);
        Table viewerFaxes(m_t->db(), u"FAXMN"_s);
        viewerFaxes.open();
        viewerFaxes.selectTag(u"FAXID"_s);
        QVERIFY(viewerFaxes.seek(40));
        RecordingViewer viewer;
        viewer.cursor = &viewerFaxes;
        MarkDeleted m = marking();
        m.fromViewer(viewerFaxes, viewer);
        QCOMPARE(m_sound.defaultBeeps, 1);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Information), QStringList{u"Fax is already deleted"_s});
        // One box in all: the information replaces the question.
        QCOMPARE(m_boxes.calls.size(), 1);
        QCOMPARE(viewer.firstPagesShown, 0);
        QCOMPARE(viewerFaxes.field(u"FAXID"_s).asInteger(), 40);
        // Fax 40 has no copy, so a marking that went through would show up here as a
        // forced-deletion record.
        QCOMPARE(m_data->holders(40), QStringList{});
    }

    // From the list a purged fax highlighted is passed over like a deleted
    // one: not a word, nothing written.
    void highlightedPurgedFax()
    {
        // Done after init() opened the list, so the status changes behind an open table.
        m_t->db().exec(u"UPDATE \"FAXMN\" SET \"STATUS\" = 'D' WHERE \"FAXID\" = 30"_s);
        QVERIFY(m_list->goTo(m_recno[30]));
        QCOMPARE(marking().fromList({}), 0);
        QVERIFY(m_boxes.calls.isEmpty());
        QCOMPARE(m_data->fax(30).value(u"STATUS"_s), u"D"_s);
        // Fax 30 started without a copy, so a record here would mean that it had been marked after
        // all.
        QCOMPARE(m_data->holders(30), QStringList{});
    }
};

// The class is declared in a source file, so the generated moc code is included below, after the
// full class definition.
QTEST_GUILESS_MAIN(TestMarkDeleted)
#include "TestMarkDeleted.moc"
