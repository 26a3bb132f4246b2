#include "FakePlatform.h"
#include "FaxListModel.h"
#include "GridLayout.h"
#include "InitFile.h"
#include "TFaxForm.h"
#include "Table.h"
#include "TestDb.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QCloseEvent>
#include <QTest>

using namespace Qt::StringLiterals;

// The fax list window driven as the user drives it (offscreen), once per engine.
class TestFaxForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDb> m_t;
    QTemporaryDir m_programDir;
    QString m_layoutPath;
    FakeMessageBoxes m_boxes;
    FakeSound m_sound;
    FakeNetworkDrives m_drives;
    FakeUserName m_user{u"DISPATCH"_s};
    FakeHelp m_help;

    std::unique_ptr<TFaxForm> makeForm()
    {
        auto form = std::make_unique<TFaxForm>(ConsolePlatform{m_boxes, m_sound, m_drives, m_user, m_help},
                                               m_programDir.path(), QStringList{}, m_layoutPath);
        return form;
    }

    int currentFaxId(TFaxForm& form) { return int(form.session()->list->field(u"FAXID"_s).asInteger()); }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_boxes = FakeMessageBoxes();
        m_sound = FakeSound();
        m_help = FakeHelp();
        m_layoutPath = m_programDir.filePath(u"DORVEXD.INI"_s);
        QFile::remove(m_layoutPath);
        QFile::remove(m_programDir.filePath(u"FAXES/DORVEX.OUT"_s));
        Table cf(m_t->db(), u"FAXCF"_s);
        cf.open();
        cf.append();
        cf.field(u"FAXUNIT"_s).setString(u"UNIT"_s);
        cf.field(u"FAXLOGIN"_s).setString(u"LOGIN"_s);
        cf.field(u"FAXPATH"_s).setString(m_programDir.path() + u"/FAXES"_s);
        QVERIFY(cf.post());
        Table mn(m_t->db(), u"FAXMN"_s);
        mn.open();
        for (int id = 1; id <= 6; ++id) {
            mn.append();
            mn.field(u"FAXID"_s).setInteger(id);
            mn.field(u"STATUS"_s).setString(id <= 2 ? u"A"_s : id <= 4 ? u"B"_s : u"C"_s);
            mn.field(u"SENDER"_s).setString(u"Sender %1"_s.arg(id));
            QVERIFY(mn.post());
        }
        const QString path = TestDb::usePostgres() ? u"/"_s + m_t->db().serverDatabaseName() : m_t->dataPath();
        QVERIFY(InitFile::write(m_programDir.path(), path, m_t->serverId(), nullptr));
    }
    void cleanup() { m_t.reset(); }

    void startsOnTheFirstNewFax()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        QCOMPARE(form->windowTitle(), TestDb::usePostgres() ? u"Dorvex Fax Dispatch (Client/Server)"_s
                                                            : u"Dorvex Fax Dispatch"_s);
        QCOMPARE(form->width(), 555);
        QCOMPARE(form->sortOrder(), u"RTDISP"_s);
        QCOMPARE(currentFaxId(*form), 2);
        QCOMPARE(form->newFaxesText(), u"2 New"_s);
        QVERIFY(form->lastCheck().purgeFull);
        // The first check notified; the second at start did not.
        QCOMPARE(m_sound.defaultBeeps, 1);
    }

    void toggleAlternatesWithinItsPair_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("other");
        QTest::addColumn<int>("firstOfOther");
        QTest::newRow("newest first and oldest first") << u"RTDISP"_s << u"RTDISPR"_s << 1;
        QTest::newRow("saved order without deleted faxes") << u"RTDISPND"_s << u"RTDISPRND"_s << 1;
    }
    void toggleAlternatesWithinItsPair()
    {
        QFETCH(QString, saved);
        QFETCH(QString, other);
        QFETCH(int, firstOfOther);
        GridLayout layout;
        layout.sortOrder = saved;
        QVERIFY(layout.write(m_layoutPath));
        auto form = makeForm();
        QVERIFY(form->started());
        QCOMPARE(form->sortOrder(), saved);
        form->SortBtnClick();
        QCOMPARE(form->sortOrder(), other);
        QCOMPARE(currentFaxId(*form), firstOfOther);
        QCOMPARE(form->model()->currentRow(), 0);
        QCOMPARE(form->statusText(), QString());
        form->SortBtnClick();
        QCOMPARE(form->sortOrder(), saved);
        QCOMPARE(currentFaxId(*form), 2);
        // The order is kept for the next start.
        form->SortBtnClick();
        form->refreshFlags().closeWithoutAsking = true;
        form->close();
        QCOMPARE(GridLayout::read(m_layoutPath).sortOrder, other);
    }

    void findNextBeforeAnyFindDoesNothing()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        form->FindNextBtnClick();
        QCOMPARE(m_boxes.calls.size(), 0);
        QCOMPARE(currentFaxId(*form), 2);
        QCOMPARE(form->statusText(), QString());
    }

    void shutDownAsksAndNoKeepsRunning()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        form->show();
        m_boxes.answers = {MessageBoxes::Answer::No};
        form->ShutDownClick();
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Confirmation), QStringList{u"Shut down Dorvex.  Are you sure?"_s});
        QVERIFY(form->session()->list->isOpen());
        m_boxes.answers = {MessageBoxes::Answer::Yes};
        form->ShutDownClick();
        QVERIFY(!form->session()->list->isOpen());
        QVERIFY(QFile::exists(m_layoutPath));
    }

    void stopFileClosesWithoutAsking()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        form->refreshFlags().listBusy = true; // a dialog is open
        QDir().mkpath(form->session()->settings.faxPath); // the server's engine creates no directory
        QFile stop(form->session()->settings.faxPath + u"DORVEX.OUT"_s);
        QVERIFY(stop.open(QIODevice::WriteOnly));
        stop.close();
        form->RefreshTimerTimer();
        QCOMPARE(m_boxes.calls.size(), 0);
        QVERIFY(!form->session()->list->isOpen());
    }

    void refreshSeesNewFaxesAndNotifies()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        {
            Table mn(m_t->db(), u"FAXMN"_s);
            mn.open();
            mn.append();
            mn.field(u"FAXID"_s).setInteger(7);
            mn.field(u"STATUS"_s).setString(u"A"_s);
            QVERIFY(mn.post());
        }
        const int beeps = m_sound.defaultBeeps;
        form->RefreshTimerTimer();
        QCOMPARE(form->newFaxesText(), u"3 New"_s);
        QCOMPARE(m_sound.defaultBeeps, beeps + 1);
        QVERIFY(!form->refreshFlags().timerGuard);
        // A busy list skips the refresh.
        form->refreshFlags().listBusy = true;
        {
            Table mn(m_t->db(), u"FAXMN"_s);
            mn.open();
            mn.append();
            mn.field(u"FAXID"_s).setInteger(8);
            mn.field(u"STATUS"_s).setString(u"A"_s);
            QVERIFY(mn.post());
        }
        form->RefreshTimerTimer();
        QCOMPARE(form->newFaxesText(), u"3 New"_s);
    }

    void jumpToNewFaxes()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        form->model()->showLast();
        QCOMPARE(currentFaxId(*form), 5);
        form->NewFaxPanelDblClick();
        QCOMPARE(currentFaxId(*form), 2);
    }

    void f1OpensTheTopicOfTheFocus()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QWidget* grid = form->findChild<QWidget*>(u"FaxGrid"_s);
        QVERIFY(grid);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F1);
        QCOMPARE(m_help.topics, QList<int>{205});
    }
};

QTEST_MAIN(TestFaxForm)
#include "TestFaxForm.moc"
