/*
 * Starts the list form under chosen arguments, fax statuses and drive settings, then checks its
 * visibility, the record a refresh leaves it on, and the drives that closing cancels. Whatever
 * start-up reads is arranged in the fixture before makeForm, because the form has already started
 * when that returns. Refresh and shutdown handlers are called directly, so no test waits for a
 * real timer.
 */
#include "FaxFormFixture.h"
#include "FaxListModel.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

// The list window from start to close: whether it shows after start-up, what
// a refresh does when the current record changed under it, and what closing
// gives back. Once per engine, offscreen.
class TestFaxFormLifecycle : public QObject
{
    Q_OBJECT

private:
    FaxFormFixture m_f;

    // Qt counts a minimized window as visible, so both conditions are needed.
    static bool onScreen(const TFaxForm& form) { return form.isVisible() && !form.isMinimized(); }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_f.setUp();
    }
    // Runs after each row, failed ones included. The form is local to the test function, so it is
    // gone before the database is released.
    void cleanup() { m_f.t.reset(); }

    void showsUnlessHiddenWithoutNewFaxes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("newFaxes");
        QTest::addColumn<bool>("shown");
        QTest::newRow("M with new faxes") << QStringList{u"M"_s} << true << true;
        QTest::newRow("m with new faxes") << QStringList{u"m"_s} << true << true;
        // The one row that expects a hidden window: it takes both the M parameter and a count of
        // zero.
        QTest::newRow("M without new faxes stays hidden") << QStringList{u"M"_s} << false << false;
        QTest::newRow("no parameter, no new faxes") << QStringList{} << false << true;
        QTest::newRow("a login, no new faxes") << QStringList{u"jsmith"_s} << false << true;
    }
    void showsUnlessHiddenWithoutNewFaxes()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, newFaxes);
        QFETCH(bool, shown);
        // Status B takes faxes 1 and 2 out of the new-fax count, which drops from 2 to 0. This
        // must come before makeForm, since the count is taken during start-up.
        if (!newFaxes) {
            m_f.setStatus(1, u"B"_s);
            m_f.setStatus(2, u"B"_s);
        }
        auto form = m_f.makeForm(args);
        QVERIFY(form->started());
        QCOMPARE(form->lastCheck().count, newFaxes ? 2 : 0);
        QVERIFY(!form->isVisible()); // start-up runs hidden
        form->showAfterStartup();
        QCOMPARE(onScreen(*form), shown);
    }

    void refreshAfterAnotherWorkstationChangedTheCurrentFax_data()
    {
        // "change" names the edit made behind the form's back; the other two columns give the fax
        // and status the list must stand on after the refresh. Fax 2 with status A is the first
        // record.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("status");
        // The list is on fax 3 (dispatched, fourth in RTDISP order).
        QTest::newRow("status emptied: back to the first record") << u"empty"_s << 2 << u"A"_s;
        QTest::newRow("status below A: back to the first record") << u"below"_s << 2 << u"A"_s;
        QTest::newRow("fax id gone: back to the first record") << u"noid"_s << 2 << u"A"_s;
        QTest::newRow("marked deleted: stays on the fax") << u"deleted"_s << 3 << u"C"_s;
    }
    void refreshAfterAnotherWorkstationChangedTheCurrentFax()
    {
        QFETCH(QString, change);
        QFETCH(int, current);
        QFETCH(QString, status);
        auto form = m_f.makeForm();
        QVERIFY(form->started());
        Table& list = *form->session()->list;
        // The list is moved directly and not through the grid, so the model is told to follow
        // before the refresh is tried.
        QVERIFY(list.locate(u"FAXID"_s, u"3"_s, false));
        form->model()->followList();
        QCOMPARE(FaxFormFixture::currentFaxId(*form), 3);
        if (change == u"empty"_s) {
            m_f.setStatus(3, QString());
        } else if (change == u"below"_s) {
            // The character 0 sorts before A, which puts the fax below the A statuses.
            m_f.setStatus(3, u"0"_s);
        } else if (change == u"deleted"_s) {
            m_f.setStatus(3, u"C"_s);
        } else {
            // A second Table on the same database plays the other workstation, so the form's own
            // list takes no part in the edit. The row is found by record number, and with its id
            // set to 0 it can no longer be found as fax 3.
            Table mn(m_f.t->db(), u"FAXMN"_s);
            mn.open();
            QVERIFY(mn.goTo(list.recNo()));
            mn.edit();
            mn.field(u"FAXID"_s).setInteger(0);
            QVERIFY(mn.post());
        }
        form->RefreshTimerTimer();
        QCOMPARE(FaxFormFixture::currentFaxId(*form), current);
        QCOMPARE(list.text(u"STATUS"_s), status);
        QVERIFY(!form->refreshFlags().timerGuard);
    }

    void closeCancelsTheDriveStartupConnected_data()
    {
        QTest::addColumn<bool>("networkPath");
        QTest::addColumn<bool>("byStopFile");
        // The drive letters expected, in order. The whole list is compared, so a drive cancelled
        // twice would fail as well.
        QTest::addColumn<QList<QChar>>("cancels");
        QTest::newRow("network path, shut down") << true << false << QList<QChar>{u'g'};
        QTest::newRow("network path, stop-signal file") << true << true << QList<QChar>{u'g'};
        QTest::newRow("local path, nothing to cancel") << false << false << QList<QChar>{};
    }
    void closeCancelsTheDriveStartupConnected()
    {
        QFETCH(bool, networkPath);
        QFETCH(bool, byStopFile);
        QFETCH(QList<QChar>, cancels);
        if (networkPath) {
            // Skips just the network rows on PostgreSQL; the local row still runs there.
            if (TestDb::usePostgres())
                QSKIP("a network data path is the desktop installation's");
            // Drive g is mapped to the test's data directory and the init file names a network
            // path. Both must be in place before makeForm, as start-up makes the connection.
            m_f.drives.localPaths.insert(u'g', m_f.t->dataPath());
            m_f.writeInitFile(u"\\\\SERVER\\SHARE\\DATA"_s);
        }
        auto form = m_f.makeForm();
        QVERIFY(form->started());
        QCOMPARE(form->session()->driveConnected, networkPath);
        QVERIFY(m_f.drives.cancels.isEmpty());
        if (byStopFile) {
            const QString faxPath = form->session()->settings.faxPath;
            QVERIFY(QDir().mkpath(faxPath));
            // The name is appended without a separator, so faxPath has to end in one. The file
            // stays empty: its presence is the signal.
            QFile stop(faxPath + u"DORVEX.OUT"_s);
            QVERIFY(stop.open(QIODevice::WriteOnly));
            stop.close();
            form->RefreshTimerTimer();
        } else {
            // Queued beforehand, so that the question asked on shutdown is answered Yes without a
            // user.
            m_f.boxes.answers = {MessageBoxes::Answer::Yes};
            form->ShutDownClick();
        }
        // The form object still exists here, so the closed list and the cancelled drive come from
        // the close itself and not from the destructor.
        QVERIFY(!form->session()->list->isOpen());
        QCOMPARE(m_f.drives.cancels, cancels);
    }
};

QTEST_MAIN(TestFaxFormLifecycle)
#include "TestFaxFormLifecycle.moc"
