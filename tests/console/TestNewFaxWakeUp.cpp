#include "ChangeNotice.h"
#include "DatabaseWatch.h"
#include "FakePlatform.h"
#include "FaxListModel.h"
#include "InitFile.h"
#include "TFaxForm.h"
#include "Table.h"
#include "TestDb.h"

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
        }
        // The change was kept: it shows once the flag is cleared.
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

    void lostServerConnectionKeepsTheTimerAndSaysSo()
    {
        if (!TestDb::usePostgres())
            QSKIP("the embedded engine has no server connection");
        auto form = makeForm();
        QVERIFY(form && form->started());
        auto* timer = form->findChild<QTimer*>(u"RefreshTimer"_s);
        QVERIFY(timer);
        timer->start(); // the console's own timer, as it runs
        QSqlQuery pid(form->session()->db->connection());
        QVERIFY(pid.exec(u"SELECT pg_backend_pid()"_s) && pid.next());
        const qint64 backend = pid.value(0).toLongLong();
        pid.finish();
        QSqlQuery kill(m_t->db().connection());
        kill.prepare(u"SELECT pg_terminate_backend(?)"_s);
        kill.addBindValue(backend);
        QVERIFY2(kill.exec() && kill.next() && kill.value(0).toBool(), qPrintable(kill.lastError().text()));
        kill.finish();
        QTRY_COMPARE_WITH_TIMEOUT(form->statusText(), DatabaseWatch::lostText(),
                                  2 * DatabaseWatch::CheckMs + 1000);
        QVERIFY(form->watch()->isLost());
        QVERIFY(timer->isActive());
        // The timer's refresh fails quietly and the note stays.
        form->RefreshTimerTimer();
        QCOMPARE(form->statusText(), DatabaseWatch::lostText());
        QVERIFY(!form->refreshFlags().timerGuard);
    }
};

QTEST_MAIN(TestNewFaxWakeUp)
#include "TestNewFaxWakeUp.moc"
