#include "ChangeNotice.h"
#include "DatabaseWatch.h"
#include "FakePlatform.h"
#include "FaxListModel.h"
#include "InitFile.h"
#include "TFaxForm.h"
#include "Table.h"
#include "TestDb.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// Another workstation's commit reaching the list window without its refresh
// timer, once per engine: the wake-up runs the timer's tick, under the same
// flags, and a window at the top of its order shows the new fax there.
class TestNewFaxWakeUp : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDb> m_t;
    QTemporaryDir m_programDir;
    FakeMessageBoxes m_boxes;
    FakeSound m_sound;
    FakeNetworkDrives m_drives;
    FakeUserName m_user{u"DISPATCH"_s};
    FakeHelp m_help;

    // Longer than any wait here: a change that shows came by the wake-up.
    static constexpr int NoWakeUpMs = 1500;

    std::unique_ptr<TFaxForm> makeForm()
    {
        auto form = std::make_unique<TFaxForm>(ConsolePlatform{m_boxes, m_sound, m_drives, m_user, m_help},
                                               m_programDir.path(), QStringList{},
                                               m_programDir.filePath(u"DORVEXD.INI"_s));
        if (!form->started())
            return form;
        // The timer stays as it is; here it must not be what shows the fax.
        if (auto* timer = form->findChild<QTimer*>(u"RefreshTimer"_s))
            timer->stop();
        // Shown, so that the grid has room for every row.
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            return nullptr;
        return form;
    }

    // A fax committed through the test's own connection: another workstation.
    void addFax(int id, const QString& status = u"A"_s)
    {
        Table mn(m_t->db(), u"FAXMN"_s);
        mn.open();
        mn.append();
        mn.field(u"FAXID"_s).setInteger(id);
        mn.field(u"STATUS"_s).setString(status);
        QVERIFY(mn.post());
    }

    static QList<int> shownIds(const FaxListModel& m)
    {
        QList<int> ids;
        for (int row = 0; row < m.rowCount(); ++row)
            ids << m.index(row, m.columnOf(u"FAXID"_s)).data().toInt();
        return ids;
    }

    static int currentFaxId(TFaxForm& form)
    {
        return int(form.session()->list->field(u"FAXID"_s).asInteger());
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_boxes = FakeMessageBoxes();
        m_sound = FakeSound();
        Table cf(m_t->db(), u"FAXCF"_s);
        cf.open();
        cf.append();
        cf.field(u"FAXUNIT"_s).setString(u"UNIT"_s);
        cf.field(u"FAXLOGIN"_s).setString(u"LOGIN"_s);
        cf.field(u"FAXPATH"_s).setString(m_programDir.path() + u"/FAXES"_s);
        cf.field(u"REFRESH"_s).setInteger(30);
        QVERIFY(cf.post());
        // Faxes 1-2 new, 3-60 dispatched: more than the window shows.
        for (int id = 1; id <= 60; ++id)
            addFax(id, id <= 2 ? u"A"_s : u"B"_s);
        const QString path =
            TestDb::usePostgres() ? u"/"_s + m_t->db().serverDatabaseName() : m_t->dataPath();
        QVERIFY(InitFile::write(m_programDir.path(), path, m_t->serverId(), nullptr));
    }
    void cleanup() { m_t.reset(); }

    void anotherWorkstationsFaxShowsWithoutTheTimer_data()
    {
        QTest::addColumn<QString>("held");
        QTest::newRow("idle console") << QString();
        QTest::newRow("a dialog has the list") << u"list busy"_s;
        QTest::newRow("a refresh or the purge runs") << u"timer guard"_s;
    }
    void anotherWorkstationsFaxShowsWithoutTheTimer()
    {
        QFETCH(QString, held);
        auto form = makeForm();
        QVERIFY(form && form->started());
        QVERIFY(form->watch()->isWatching());
        // At start the window shows the top of RTDISP, its first fax current.
        QVERIFY(!form->model()->atEnd());
        QCOMPARE(shownIds(*form->model()).mid(0, 4), (QList<int>{2, 1, 60, 59}));
        QCOMPARE(currentFaxId(*form), 2);
        QCOMPARE(form->model()->selectedRecords().size(), 1);
        const QSet<qint64> selected = form->model()->selectedRecords();
        const int beeps = m_sound.defaultBeeps;

        ListRefresh& flags = form->refreshFlags();
        flags.listBusy = held == u"list busy"_s;
        flags.timerGuard = held == u"timer guard"_s;
        addFax(61);
        if (!held.isEmpty()) {
            // Nothing is refreshed while the flag is held, however long.
            QTest::qWait(NoWakeUpMs);
            QCOMPARE(form->newFaxesText(), u"2 New"_s);
            QCOMPARE(shownIds(*form->model()).first(), 2);
            flags.listBusy = false;
            flags.timerGuard = false;
            // The change was kept: it shows as soon as the flag is cleared.
            QCoreApplication::processEvents();
            QCOMPARE(form->newFaxesText(), u"3 New"_s);
        }
        QTRY_COMPARE_WITH_TIMEOUT(form->newFaxesText(), u"3 New"_s, NoWakeUpMs);
        QCOMPARE(m_sound.defaultBeeps, beeps + 1);
        QVERIFY(!flags.timerGuard);
        // The new fax is the top row; the current record and the selection stay.
        QCOMPARE(shownIds(*form->model()).mid(0, 4), (QList<int>{61, 2, 1, 60}));
        QCOMPARE(form->model()->statusAt(0), u"A"_s);
        QCOMPARE(currentFaxId(*form), 2);
        QCOMPARE(form->model()->currentRow(), 1);
        QCOMPARE(form->model()->selectedRecords(), selected);
        QCOMPARE(form->statusText(), QString());
    }

    void changesWhileHeldBackRefreshOnceWhenFreed_data()
    {
        QTest::addColumn<QString>("held");
        QTest::newRow("a dialog has the list") << u"list busy"_s;
        QTest::newRow("a refresh or the purge runs") << u"timer guard"_s;
    }
    void changesWhileHeldBackRefreshOnceWhenFreed()
    {
        QFETCH(QString, held);
        auto form = makeForm();
        QVERIFY(form && form->started());
        ListRefresh& flags = form->refreshFlags();
        (held == u"list busy"_s ? flags.listBusy : flags.timerGuard) = true;
        // Three commits, each seen by the watch on its own.
        QSignalSpy refreshes(form->model(), &QAbstractItemModel::modelReset);
        for (int id = 61; id <= 63; ++id) {
            addFax(id);
            QTest::qWait(2 * DatabaseWatch::PollMs);
        }
        QTest::qWait(NoWakeUpMs);
        QCOMPARE(refreshes.size(), 0);
        QCOMPARE(form->newFaxesText(), u"2 New"_s);
        flags.listBusy = false;
        flags.timerGuard = false;
        QCoreApplication::processEvents();
        QCOMPARE(form->newFaxesText(), u"5 New"_s);
        QCOMPARE(shownIds(*form->model()).mid(0, 4), (QList<int>{63, 62, 61, 2}));
        // One refresh for all of them, and none after it.
        QTest::qWait(NoWakeUpMs);
        QCOMPARE(refreshes.size(), 1);
        QCOMPARE(currentFaxId(*form), 2);
    }

    void wakeUpRefreshStartsTheTimersIntervalAgain()
    {
        auto form = makeForm();
        QVERIFY(form && form->started());
        auto* timer = form->findChild<QTimer*>(u"RefreshTimer"_s);
        QVERIFY(timer);
        // The console's own timer, running, at an interval short enough to
        // watch (a coarse timer keeps within 5% of it).
        timer->start(3000);
        QSignalSpy ticks(timer, &QTimer::timeout);
        QTest::qWait(2000);
        addFax(61);
        QTRY_COMPARE_WITH_TIMEOUT(form->newFaxesText(), u"3 New"_s, NoWakeUpMs);
        // The wake-up's refresh counts as the timer's: its next tick is a
        // whole interval away, not where the old interval ended.
        QTest::qWait(1500);
        QCOMPARE(ticks.size(), 0);
        QVERIFY(timer->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(ticks.size(), 1, 2500);
    }

    void windowScrolledDownKeepsItsTopRow()
    {
        auto form = makeForm();
        QVERIFY(form && form->started());
        QVERIFY(form->model()->scrollBy(5));
        QVERIFY(!form->model()->atStart());
        const QList<int> shown = shownIds(*form->model());
        addFax(61);
        QTRY_COMPARE_WITH_TIMEOUT(form->newFaxesText(), u"3 New"_s, NoWakeUpMs);
        // Only a window at the top follows the top; this one stays put.
        QCOMPARE(shownIds(*form->model()), shown);
        QCOMPARE(currentFaxId(*form), 2);
    }

    void aChangeThatAddsNoNewFaxStillRefreshes()
    {
        auto form = makeForm();
        QVERIFY(form && form->started());
        // Another workstation dispatches fax 1: the count falls, silently.
        {
            Table mn(m_t->db(), u"FAXMN"_s);
            mn.open();
            mn.selectTag(u"FAXID"_s);
            QVERIFY(mn.seek(1));
            mn.edit();
            mn.field(u"STATUS"_s).setString(u"B"_s);
            QVERIFY(mn.post());
        }
        const int beeps = m_sound.defaultBeeps;
        QTRY_COMPARE_WITH_TIMEOUT(form->newFaxesText(), u"1 New"_s, NoWakeUpMs);
        QCOMPARE(m_sound.defaultBeeps, beeps);
    }

    void schemaCreatesTheServersChangeNotice()
    {
        if (!TestDb::usePostgres())
            QSKIP("the embedded engine is asked, not told");
        QVERIFY(ChangeNotice::exists(m_t->db()));
    }

    void serverDatabaseWithoutTheNoticeRefreshesOnTheTimer()
    {
        if (!TestDb::usePostgres())
            QSKIP("the embedded engine is asked, not told");
        // A database made before the notice existed.
        m_t->db().exec(u"DROP TRIGGER \"FAXMN_NOTIFY_\" ON \"FAXMN\""_s);
        QVERIFY(!ChangeNotice::exists(m_t->db()));
        auto form = makeForm();
        QVERIFY(form && form->started());
        addFax(61);
        QTest::qWait(NoWakeUpMs);
        QCOMPARE(form->newFaxesText(), u"2 New"_s);
        form->RefreshTimerTimer();
        QCOMPARE(form->newFaxesText(), u"3 New"_s);
        QCOMPARE(form->statusText(), QString());
    }

    void brokenServerConnectionIsRegainedByItself_data()
    {
        QTest::addColumn<QString>("found");
        QTest::newRow("by the watch's check") << u"watch"_s;
        QTest::newRow("by the timer's tick") << u"timer"_s;
        QTest::newRow("by a wake-up") << u"wake-up"_s;
    }
    void brokenServerConnectionIsRegainedByItself()
    {
        if (!TestDb::usePostgres())
            QSKIP("the embedded engine has no server connection");
        QFETCH(QString, found);
        auto form = makeForm();
        QVERIFY(form && form->started());
        auto* timer = form->findChild<QTimer*>(u"RefreshTimer"_s);
        QVERIFY(timer);
        timer->start(); // the console's own timer, as it runs
        QVERIFY(m_t->endSession(*form->session()->db));
        addFax(61); // its notice went to the ended session
        if (found == u"timer"_s)
            form->RefreshTimerTimer();
        else if (found == u"wake-up"_s)
            form->DatabaseChanged();
        QTRY_COMPARE_WITH_TIMEOUT(form->newFaxesText(), u"3 New"_s, 2 * DatabaseWatch::CheckMs + 1000);
        QCOMPARE(shownIds(*form->model()).mid(0, 3), (QList<int>{61, 2, 1}));
        QCOMPARE(currentFaxId(*form), 2);
        QCOMPARE(form->statusText(), QString());
        QVERIFY(m_boxes.calls.isEmpty());
        // Listening again: a fax committed now wakes the list at once.
        QTRY_VERIFY_WITH_TIMEOUT(!form->watch()->isLost(), 2 * DatabaseWatch::CheckMs + 1000);
        QTest::qWait(DatabaseWatch::CheckMs + 500); // the watch has checked the new connection
        timer->stop();
        addFax(62);
        QTRY_COMPARE_WITH_TIMEOUT(form->newFaxesText(), u"4 New"_s, NoWakeUpMs);
    }

    void serverRestartIsWeatheredByTheConsole()
    {
        const QString reason = TestDb::restartUnavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
        auto form = makeForm();
        QVERIFY(form && form->started());
        QVERIFY(TestDb::restartServer());
        addFax(61); // after the restart, through a connection of its own made anew
        QTRY_COMPARE_WITH_TIMEOUT(form->newFaxesText(), u"3 New"_s, 2 * DatabaseWatch::CheckMs + 1000);
        QCOMPARE(shownIds(*form->model()).mid(0, 3), (QList<int>{61, 2, 1}));
        QCOMPARE(currentFaxId(*form), 2);
        QCOMPARE(form->statusText(), QString());
        QVERIFY(m_boxes.calls.isEmpty());
        QTest::qWait(DatabaseWatch::CheckMs + 500); // the watch has checked the new connection
        addFax(62);
        QTRY_COMPARE_WITH_TIMEOUT(form->newFaxesText(), u"4 New"_s, NoWakeUpMs);
    }

    void serverAwayKeepsTheTimerAndSaysSoUntilItIsBack()
    {
        if (!TestDb::usePostgres())
            QSKIP("the embedded engine has no server connection");
        auto form = makeForm();
        QVERIFY(form && form->started());
        auto* timer = form->findChild<QTimer*>(u"RefreshTimer"_s);
        QVERIFY(timer);
        timer->start(); // the console's own timer, as it runs
        QVERIFY(form->model()->scrollBy(1));
        const QList<int> shown = shownIds(*form->model());
        // No new connection is let in: to the console the server is away.
        QVERIFY(m_t->allowConnections(false));
        QVERIFY(m_t->endSession(*form->session()->db));
        QTRY_COMPARE_WITH_TIMEOUT(form->statusText(), DatabaseWatch::lostText(),
                                  2 * DatabaseWatch::CheckMs + 1000);
        QVERIFY(form->watch()->isLost());
        QVERIFY(timer->isActive());
        // The timer's refreshes and the watch's tries fail quietly; the
        // note stays and the window keeps what it showed.
        for (int tick = 0; tick < 3; ++tick) {
            form->RefreshTimerTimer();
            QCOMPARE(form->statusText(), DatabaseWatch::lostText());
            QVERIFY(!form->refreshFlags().timerGuard);
        }
        QTest::qWait(DatabaseWatch::CheckMs + 500);
        QCOMPARE(form->statusText(), DatabaseWatch::lostText());
        QCOMPARE(shownIds(*form->model()), shown);
        QVERIFY(m_boxes.calls.isEmpty());
        QVERIFY(timer->isActive());

        addFax(61); // committed while the console is away
        QVERIFY(m_t->allowConnections(true));
        // The watch connects again by itself, within its check, and the
        // list catches up without the timer.
        timer->stop();
        QTRY_COMPARE_WITH_TIMEOUT(form->statusText(), QString(), 2 * DatabaseWatch::CheckMs + 1000);
        QVERIFY(!form->watch()->isLost());
        QCOMPARE(form->newFaxesText(), u"3 New"_s);
        QCOMPARE(shownIds(*form->model()), shown); // scrolled down: it stays put
        QCOMPARE(currentFaxId(*form), 2);
        QVERIFY(m_boxes.calls.isEmpty());
        addFax(62);
        QTRY_COMPARE_WITH_TIMEOUT(form->newFaxesText(), u"4 New"_s, NoWakeUpMs);
    }
};

QTEST_MAIN(TestNewFaxWakeUp)
#include "TestNewFaxWakeUp.moc"
