/*
 * Drives the routing slip dialog through its named child widgets and checks what it shows, what it
 * reports and what it stores. Before each test, init builds a small office in the database, and
 * makeForm then opens a slip on one of its faxes. A test acts through buttons, keys, actions or
 * direct handler calls, then compares list entries, recorded message boxes and the stored fax,
 * copy and job records. Permissions and extra faxes are put in place before makeForm is called.
 * The settings, the layout file and the refresh counter and hook are shared by the tests, so init
 * resets them.
 */
#include "ControlsFit.h"
#include "FakePlatform.h"
#include "FormControls.h"
#include "LifeCycleFixture.h"
#include "TTransForm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

using namespace Qt::StringLiterals;

// The routing slip window on a small office, once per engine:
//   users ANN, BOBBY, CAROL, DAVE, EVE (DAVE excluded);
//   groups NIGHT = DAVE, SALES = ANN, BOB; SUPPORT = CAROL; HIDDEN excluded.
//   CAROL is out of the office.
class TestTransForm : public SiteTest
{
    Q_OBJECT

private:
    // The fax stored by init with status A. A test that adds another fax needs a different number,
    // as statusPanel does with 7.
    static constexpr qint64 FaxId = 100;
    // Handed to the form by makeForm, so a test sets its permissions before that call.
    SystemSettings m_settings;
    // One directory serves the whole run, so a layout file left by one test would be found by the
    // next unless init removed it.
    QTemporaryDir m_dir;
    // Counts calls of the callback that the form receives for refreshing the list; dispatchAGroup
    // expects exactly one for a finished dispatch.
    int m_listRefreshes = 0;
    // Extra work run inside the refresh callback. It gives lockRefused a way to step in between
    // the post of the fax record and the first copy.
    std::function<void()> m_refreshHook;

    QString layoutPath() const { return m_dir.filePath(u"DORVEXD.INI"_s); }

    // Builds the form and opens it on a fax, without showing it; tests that need real geometry,
    // focus or shortcuts call show themselves. The callback captures this object, and the form
    // lives in a local pointer of the test, so it is destroyed before cleanup tears the site down.
    std::unique_ptr<TTransForm> makeForm(qint64 faxId = FaxId)
    {
        auto f = std::make_unique<TTransForm>(m_t->db(), m_settings, Dispatcher{u"DISPATCH1"_s, u"Dina"_s},
                                              m_boxes, m_sound, layoutPath(), [this] {
                                                  // The hook is looked up at each call, not when the
                                                  // form is built, so a test may set or clear it while
                                                  // the form is open.
                                                  ++m_listRefreshes;
                                                  if (m_refreshHook)
                                                      m_refreshHook();
                                              });
        // A failed open ends the whole run: QVERIFY returns without a value and so cannot be used
        // in a function that returns the form. The colours are pairs of background and text, 11
        // and 12 for a new fax, 21 and 22 for a dispatched one, 31 and 32 for a deleted one.
        if (!f->open(faxId, ListColours{11, 12, 21, 22, 31, 32}))
            qFatal("the fax is missing");
        return f;
    }
    // Collects the highlighted names in row order, whatever the order of selecting, so expected
    // lists are written in the order of display.
    static QStringList highlighted(QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->isSelected())
                out << list->item(i)->text();
        }
        return out;
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each of its data rows, so every
    // row starts from fresh data.
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        // Without this, a size saved by an earlier test, such as 650 by 380, would replace the
        // default that controls() expects.
        QFile::remove(layoutPath());
        setUpSite();
        m_listRefreshes = 0;
        m_refreshHook = nullptr;
        // Starting from a new object drops what the last test changed. Only the fax type may then
        // be edited; tests that enter a client code switch dispatcherClimat on themselves.
        m_settings = SystemSettings();
        m_settings.dispatcherClimat = false;
        m_settings.dispatcherSender = false;
        m_settings.dispatcherType = true;
        m_data->addUsers({u"ANN"_s, u"BOBBY"_s, u"CAROL"_s, u"DAVE"_s, u"EVE"_s});
        // BOB has no user record here, the user being BOBBY. Dispatching to SALES is still
        // expected to give BOB a copy, so member names are taken from the group as they stand.
        m_data->addGroup(u"SALES"_s, {u"ANN"_s, u"BOB"_s});
        m_data->addGroup(u"SUPPORT"_s, {u"CAROL"_s});
        m_data->addGroup(u"NIGHT"_s, {u"DAVE"_s});
        m_data->addGroup(u"HIDDEN"_s, {u"ANN"_s});
        // Marks CAROL as out of the office, which makes a dispatch to her add a record to FAXPR.
        m_data->addPersonnel(u"CAROL"_s, u"O"_s, u"carol@example.com"_s);
        // The arguments are the excluded groups, the excluded users and the fax types. Excluding
        // DAVE hides him from the user list but not the group NIGHT, of which he is the only
        // member.
        m_data->setConfig({u"HIDDEN"_s}, {u"DAVE"_s}, {u"Order"_s, u"Contract"_s});
        m_data->addFax(FaxId, u"A"_s, 2);
    }
    void cleanup() { tearDownSite(); }

    void controls()
    {
        auto f = makeForm();
        QCOMPARE(f->windowTitle(), u"Dorvex - Dispatch A Fax"_s);
        // The size used when there is no layout file to read.
        QCOMPARE(f->size(), QSize(592, 316));
        // Every control gets the room it needs to show its text.
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        QVERIFY2(squeezedControls(*f).isEmpty(), qPrintable(squeezedControls(*f).join(u"; ")));
        auto* bar = child<QToolBar>(f.get(), u"RzToolbar1"_s);
        // A separator in the toolbar would show up here as one more action, so the comparison also
        // proves that the two buttons stand alone.
        QStringList order;
        for (QAction* a : bar->actions())
            order << a->objectName();
        QCOMPARE(order, (QStringList{u"SaveBtn"_s, u"CloseBtn"_s}));
        // With nothing chosen the button is off, yet the Dispatch1 action stays on, and with it
        // F3. Pressing it then leads to the warning checked in f3DispatchesWithTheButtonDisabled.
        QVERIFY(!child<QAction>(f.get(), u"SaveBtn"_s)->isEnabled());
        QVERIFY(child<QAction>(f.get(), u"Dispatch1"_s)->isEnabled());
        QCOMPARE(child<QAction>(f.get(), u"Dispatch1"_s)->shortcut(), QKeySequence(Qt::Key_F3));

        const QList<std::pair<QString, QString>> hints{
            {u"SaveBtn"_s, u"Dispatch this Fax"_s},
            {u"CloseBtn"_s, u"Exit"_s},
        };
        for (const auto& [name, hint] : hints)
            QCOMPARE(child<QAction>(f.get(), name)->toolTip(), hint);
        const QList<std::pair<QString, QString>> widgetHints{
            {u"CliEdit"_s, u"Change Client/Matter Code"_s},
            {u"TypeBox"_s, u"Change Fax Type"_s},
            {u"SendEdit"_s, u"Change Sender Information"_s},
            {u"InhibForward"_s, u"Prevent Recipient from Forwarding this Fax"_s},
            {u"InhibPrint"_s, u"Prevent Recipient from Printing this Fax"_s},
            {u"mNotes"_s, u"Notes Associated With This Fax"_s},
            {u"To1Btn"_s, u"Select group"_s},
            {u"To2Btn"_s, u"Select user"_s},
            {u"From1Btn"_s, u"De-Select group"_s},
            {u"From2Btn"_s, u"De-Select user"_s},
            {u"Clear1Btn"_s, u"Clear all"_s},
            {u"Clear2Btn"_s, u"Clear all"_s},
        };
        for (const auto& [name, hint] : widgetHints)
            QCOMPARE(child<QWidget>(f.get(), name)->toolTip(), hint);
        QCOMPARE(child<QCheckBox>(f.get(), u"InhibForward"_s)->text(), u"Forward Inhibit"_s);
        QCOMPARE(child<QCheckBox>(f.get(), u"InhibPrint"_s)->text(), u"Print Inhibit"_s);
        QCOMPARE(child<QGroupBox>(f.get(), u"InfoBox"_s)->title(), u"Fax Information:"_s);
        QCOMPARE(child<QGroupBox>(f.get(), u"UserBox"_s)->title(), u"Users:"_s);
        QCOMPARE(child<QGroupBox>(f.get(), u"GroupBox"_s)->title(), u"Groups"_s);
        QCOMPARE(child<QLabel>(f.get(), u"GroupOutLabel"_s)->text(), u"Dispatch To:"_s);
        QCOMPARE(child<QLabel>(f.get(), u"UserInLabel"_s)->text(), u"Available"_s);

        // The offered names are sorted: init adds SALES, SUPPORT and NIGHT in that order, and
        // NIGHT comes first here. HIDDEN is left out by the configuration.
        QCOMPARE(entries(child<QListWidget>(f.get(), u"GroupIn"_s)),
                 (QStringList{u"NIGHT"_s, u"SALES"_s, u"SUPPORT"_s}));
        QCOMPARE(entries(child<QListWidget>(f.get(), u"UserIn"_s)),
                 (QStringList{u"ANN"_s, u"BOBBY"_s, u"CAROL"_s, u"EVE"_s}));
        QVERIFY(entries(child<QListWidget>(f.get(), u"GroupOut"_s)).isEmpty());
        QVERIFY(entries(child<QListWidget>(f.get(), u"UserOut"_s)).isEmpty());
        QVERIFY(child<QListWidget>(f.get(), u"UserOut"_s)->font().bold());
        QCOMPARE(child<QListWidget>(f.get(), u"UserOut"_s)->palette().color(QPalette::Text),
                 QColor(128, 0, 0));
        auto* type = child<QComboBox>(f.get(), u"TypeBox"_s);
        QVERIFY(!type->isEditable());
        QCOMPARE(type->count(), 2);
        // The types are sorted too: init gives Order before Contract, and Contract is the first
        // entry.
        QCOMPARE(type->itemText(0), u"Contract"_s);
        QVERIFY(child<QPlainTextEdit>(f.get(), u"mNotes"_s)->toPlainText().isEmpty());
    }

    void typedClientCodeIsUpperCase()
    {
        // The field is disabled without this permission, and a disabled field takes no keys.
        m_settings.dispatcherClimat = true;
        auto f = makeForm();
        auto* cli = child<QLineEdit>(f.get(), u"CliEdit"_s);
        // Real key events are sent, so the change to capitals is tested on the path a typing user
        // takes.
        QTest::keyClicks(cli, u"ab-12"_s);
        QCOMPARE(cli->text(), u"AB-12"_s);
    }

    // At most one permission is on in each row, so a field tied to the wrong setting fails in at
    // least one of them.
    void permissions_data()
    {
        QTest::addColumn<bool>("climat");
        QTest::addColumn<bool>("type");
        QTest::addColumn<bool>("sender");
        QTest::newRow("none") << false << false << false;
        QTest::newRow("client/matter only") << true << false << false;
        QTest::newRow("type only") << false << true << false;
        QTest::newRow("sender only") << false << false << true;
    }
    // Each label must be enabled and disabled together with its field.
    void permissions()
    {
        QFETCH(bool, climat);
        QFETCH(bool, type);
        QFETCH(bool, sender);
        m_settings.dispatcherClimat = climat;
        m_settings.dispatcherType = type;
        m_settings.dispatcherSender = sender;
        auto f = makeForm();
        QCOMPARE(child<QWidget>(f.get(), u"CliEdit"_s)->isEnabled(), climat);
        QCOMPARE(child<QWidget>(f.get(), u"CliLabel"_s)->isEnabled(), climat);
        QCOMPARE(child<QWidget>(f.get(), u"TypeBox"_s)->isEnabled(), type);
        QCOMPARE(child<QWidget>(f.get(), u"TypeLabel"_s)->isEnabled(), type);
        QCOMPARE(child<QWidget>(f.get(), u"SendEdit"_s)->isEnabled(), sender);
        QCOMPARE(child<QWidget>(f.get(), u"SendLabel"_s)->isEnabled(), sender);
    }

    void nothingEligible()
    {
        // Overwrites the exclusion lists that init stored, before the form reads them. The columns
        // hold one name per line, each ended by a carriage return and line feed.
        QSqlQuery q(m_t->db().connection());
        QVERIFY(q.exec(u"UPDATE \"FAXCF\" SET \"EXCLGRP\" = 'NIGHT\r\nSALES\r\nSUPPORT\r\nHIDDEN\r\n', "
                       "\"EXCLUSR\" = 'ANN\r\nBOBBY\r\nCAROL\r\nDAVE\r\nEVE\r\n'"_s));
        auto f = makeForm();
        // The notice is an ordinary entry in the list, so the disabled box around it is what keeps
        // it from being chosen.
        QCOMPARE(entries(child<QListWidget>(f.get(), u"GroupIn"_s)), QStringList{u"No Groups Found"_s});
        QCOMPARE(entries(child<QListWidget>(f.get(), u"UserIn"_s)), QStringList{u"No Users Found"_s});
        QVERIFY(!child<QGroupBox>(f.get(), u"GroupBox"_s)->isEnabled());
        QVERIFY(!child<QGroupBox>(f.get(), u"UserBox"_s)->isEnabled());
        // Runs the timer's handler at once instead of waiting for a tick. The notices stand in the
        // source lists and do not count as a choice, so Dispatch stays off.
        f->Timer1Timer();
        QVERIFY(!child<QAction>(f.get(), u"SaveBtn"_s)->isEnabled());
    }

    // Users offered: ANN, BOBBY, CAROL, EVE.
    void moveRules_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("chosenFirst"); // already in "Dispatch To:"
        QTest::addColumn<QString>("list");            // where the highlight is made
        QTest::addColumn<QStringList>("highlight");
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("highlightedAfter"); // in the source list
        // BOBBY leaves row 1, CAROL moves up into row 1 and receives the highlight.
        QTest::newRow("select one: the next takes its place")
            << u"To2Btn"_s << QStringList() << u"UserIn"_s << QStringList{u"BOBBY"_s}
            << QStringList{u"ANN"_s, u"CAROL"_s, u"EVE"_s} << QStringList{u"BOBBY"_s}
            << QStringList{u"CAROL"_s};
        // EVE leaves row 3, which no longer exists, so the highlight falls back to row 2, the new
        // last entry, CAROL.
        QTest::newRow("select the last: the new last is highlighted")
            << u"To2Btn"_s << QStringList() << u"UserIn"_s << QStringList{u"EVE"_s}
            << QStringList{u"ANN"_s, u"BOBBY"_s, u"CAROL"_s} << QStringList{u"EVE"_s}
            << QStringList{u"CAROL"_s};
        // BOBBY has been moved beforehand. ANN must then land before him and EVE after him, which
        // appending would not give.
        QTest::newRow("select several: sorted into place")
            << u"To2Btn"_s << QStringList{u"BOBBY"_s} << u"UserIn"_s << QStringList{u"ANN"_s, u"EVE"_s}
            << QStringList{u"CAROL"_s} << QStringList{u"ANN"_s, u"BOBBY"_s, u"EVE"_s}
            << QStringList{u"CAROL"_s};
        QTest::newRow("select all: nothing left to highlight")
            << u"To2Btn"_s << QStringList() << u"UserIn"_s
            << QStringList{u"ANN"_s, u"BOBBY"_s, u"CAROL"_s, u"EVE"_s} << QStringList()
            << QStringList{u"ANN"_s, u"BOBBY"_s, u"CAROL"_s, u"EVE"_s} << QStringList();
        // The same rules hold in the other direction: CAROL returns between BOBBY and EVE, and
        // ANN, now the last entry of the source, gets the highlight.
        QTest::newRow("de-select back into place")
            << u"From2Btn"_s << QStringList{u"ANN"_s, u"CAROL"_s} << u"UserOut"_s << QStringList{u"CAROL"_s}
            << QStringList{u"BOBBY"_s, u"CAROL"_s, u"EVE"_s} << QStringList{u"ANN"_s}
            << QStringList{u"ANN"_s};
        // With ANN and CAROL chosen, BOBBY and EVE remain available. Clearing puts ANN and CAROL
        // behind them instead of sorting them in, and it needs no highlight.
        QTest::newRow("clear all: appended in order, unsorted")
            << u"Clear2Btn"_s << QStringList{u"ANN"_s, u"CAROL"_s} << u"UserOut"_s << QStringList()
            << QStringList{u"BOBBY"_s, u"EVE"_s, u"ANN"_s, u"CAROL"_s} << QStringList() << QStringList();
    }
    // Brings the lists to the row's starting state, makes the highlight, presses the button and
    // compares both lists and the highlight left in the source.
    void moveRules()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, chosenFirst);
        QFETCH(QString, list);
        QFETCH(QStringList, highlight);
        QFETCH(QStringList, available);
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, highlightedAfter);
        auto f = makeForm();
        auto* in = child<QListWidget>(f.get(), u"UserIn"_s);
        auto* out = child<QListWidget>(f.get(), u"UserOut"_s);
        // The names are moved one at a time. Each move leaves a neighbour highlighted, so the
        // selection is cleared first, or that neighbour could go along with the next name.
        for (const QString& name : chosenFirst) {
            in->clearSelection();
            in->setCurrentItem(in->findItems(name, Qt::MatchExactly).value(0));
            f->To2BtnClick();
        }
        auto* source = child<QListWidget>(f.get(), list);
        source->clearSelection();
        for (const QString& name : highlight) {
            QListWidgetItem* item = source->findItems(name, Qt::MatchExactly).value(0);
            QVERIFY(item);
            // Select adds to the present selection instead of replacing it, which lets a row
            // highlight several names.
            source->setCurrentItem(item, QItemSelectionModel::Select);
        }
        // Clicking the button named in the row tests its connection as well as the move itself.
        child<QPushButton>(f.get(), command)->click();
        QCOMPARE(entries(in), available);
        QCOMPARE(entries(out), chosen);
        QCOMPARE(highlighted(source), highlightedAfter);
    }

    void noCurrentEntryMovesNothing()
    {
        auto f = makeForm();
        auto* in = child<QListWidget>(f.get(), u"GroupIn"_s);
        // Leaves the list without a current entry, so the handler has nothing to work on; all
        // three groups must stay where they are.
        in->setCurrentItem(nullptr);
        f->To1BtnClick();
        QCOMPARE(entries(in).size(), 3);
        QVERIFY(entries(child<QListWidget>(f.get(), u"GroupOut"_s)).isEmpty());
    }

    void doubleClickAndEnterSelect()
    {
        auto f = makeForm();
        auto* in = child<QListWidget>(f.get(), u"GroupIn"_s);
        auto* out = child<QListWidget>(f.get(), u"GroupOut"_s);
        in->setCurrentRow(1); // SALES
        // Return in the source list acts like the select button on the current entry.
        QTest::keyClick(in, Qt::Key_Return);
        QCOMPARE(entries(out), QStringList{u"SALES"_s});
        // The first move leaves a highlight on a neighbour; clearing it makes NIGHT the only group
        // that moves.
        in->clearSelection();
        in->setCurrentRow(0); // NIGHT
        Q_EMIT in->itemDoubleClicked(in->currentItem());
        QCOMPARE(entries(out), (QStringList{u"NIGHT"_s, u"SALES"_s}));
        // The chosen groups are sorted, so row 1 is SALES although it was chosen first. A double
        // click in this list sends the entry back.
        out->setCurrentRow(1);
        Q_EMIT out->itemDoubleClicked(out->currentItem());
        QCOMPARE(entries(out), QStringList{u"NIGHT"_s});
        QCOMPARE(entries(in), (QStringList{u"SALES"_s, u"SUPPORT"_s}));
    }

    void timerEnablesDispatch()
    {
        auto f = makeForm();
        QAction* save = child<QAction>(f.get(), u"SaveBtn"_s);
        auto* in = child<QListWidget>(f.get(), u"GroupIn"_s);
        in->setCurrentRow(0);
        f->To1BtnClick();
        QVERIFY(!save->isEnabled()); // not before the timer's next tick
        // The macro runs the event loop until the condition holds, so the form's own timer does
        // the work here; 2500 milliseconds is the limit, not a fixed wait.
        QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled(), 2500);
        f->Clear1BtnClick();
        QTRY_VERIFY_WITH_TIMEOUT(!save->isEnabled(), 2500);
        // A user alone is enough to enable Dispatch, just as a group alone was above.
        auto* users = child<QListWidget>(f.get(), u"UserIn"_s);
        users->setCurrentRow(0);
        f->To2BtnClick();
        QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled(), 2500);
    }

    // Each row gives the background number only; the text colour is the next number, so 11 goes
    // with 12. A purged fax shares the pair 31 and 32 with a deleted one.
    void statusPanel_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("background");
        QTest::newRow("new") << u"A"_s << u" New Fax.  Please complete this Routing Slip."_s << qint64(11);
        QTest::newRow("dispatched") << u"B"_s << u" Previously Dispatched Fax"_s << qint64(21);
        QTest::newRow("deleted") << u"C"_s << u" Fax is Marked for Deletion"_s << qint64(31);
        // Purged at another workstation after the viewer opened it.
        QTest::newRow("purged") << u"D"_s << u" Fax has been Purged"_s << qint64(31);
    }
    void statusPanel()
    {
        QFETCH(QString, status);
        QFETCH(QString, text);
        QFETCH(qint64, background);
        // Added beside the fax from init, under its own number, so that its status can differ from
        // A.
        m_data->addFax(7, status);
        auto f = makeForm(7);
        auto* panel = child<QLabel>(f.get(), u"StatusPanel"_s);
        QCOMPARE(panel->text(), text);
        QCOMPARE(panel->palette().color(QPalette::Window), ListColours::toColor(background));
        QCOMPARE(panel->palette().color(QPalette::WindowText), ListColours::toColor(background + 1));
        QVERIFY(panel->font().bold());
    }

    // Typing into the fax type list drops it down, and the letters pick the
    // type from the dropped list.
    void typeBoxDropsDownWhenTypedInto()
    {
        auto f = makeForm();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        auto* type = child<QComboBox>(f.get(), u"TypeBox"_s);
        QVERIFY(type->count() > 1);
        type->setFocus();
        // The list must be closed and another type current at the start, or the checks below would
        // pass without any effect from the key.
        QVERIFY(!type->view()->isVisible());
        QVERIFY(type->currentText() != u"Order"_s);
        QTest::keyClick(type, Qt::Key_O);
        QTRY_VERIFY(type->view()->isVisible());
        QCOMPARE(type->view()->currentIndex().data().toString(), u"Order"_s);
        // The dropped list has the keyboard now, so Return goes to the view; it closes the list
        // and makes the highlighted type current.
        QTest::keyClick(type->view(), Qt::Key_Return);
        QTRY_VERIFY(!type->view()->isVisible());
        QCOMPARE(type->currentText(), u"Order"_s);
    }

    void f3DispatchesWithTheButtonDisabled()
    {
        auto f = makeForm();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        // Qt matches a shortcut only in the active window, so the key has to wait until the form
        // is active.
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        QTest::keyClick(f.get(), Qt::Key_F3);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Warning),
                 QStringList{u"Sorry. No Routing information has been provided!"_s});
        QVERIFY(f->isVisible());
        // The refused command has not touched the fax record, which is still marked as new.
        QCOMPARE(m_data->fax(FaxId).value(u"STATUS"_s), u"A"_s);
    }

    void layoutWrittenAndReadBack()
    {
        {
            // QSettings writes its values at the latest when it is destroyed; the inner block ends
            // its life before the form reads the file.
            QSettings s(layoutPath(), QSettings::IniFormat);
            s.beginGroup(u"Dispatch"_s);
            s.setValue(u"FormHeight"_s, u"400"_s);
            s.setValue(u"FormWidth"_s, u"700"_s);
            s.setValue(u"Pane1Pos"_s, u"320"_s);
            s.setValue(u"Pane2Pos"_s, u"150"_s);
        }
        auto f = makeForm();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        QCOMPARE(f->size(), QSize(700, 400));
        auto* pane1 = child<QSplitter>(f.get(), u"Pane1"_s);
        auto* pane2 = child<QSplitter>(f.get(), u"Pane2"_s);
        QCOMPARE(pane1->handleWidth(), 6);
        QCOMPARE(pane1->sizes().value(0), 320);
        QCOMPARE(pane2->sizes().value(0), 150);

        // The resize rules, after a splitter has moved.
        pane2->setSizes({120, pane2->height() - 126});
        // setSizes does not emit this signal, so it is sent by hand to run the form's resize
        // rules. The sizes set above leave 6 pixels for the handle: 120 and the height less 126.
        Q_EMIT pane2->splitterMoved(120, 1);
        auto* info = child<QGroupBox>(f.get(), u"InfoBox"_s);
        QCOMPARE(child<QCheckBox>(f.get(), u"InhibForward"_s)->y(), info->height() - 24);
        QCOMPARE(child<QCheckBox>(f.get(), u"InhibPrint"_s)->y(), info->height() - 24);
        QCOMPARE(child<QPlainTextEdit>(f.get(), u"mNotes"_s)->height(), info->height() - 120);
        auto* users = child<QGroupBox>(f.get(), u"UserBox"_s);
        auto* groups = child<QGroupBox>(f.get(), u"GroupBox"_s);
        // The box fills the upper pane exactly, so with a height of 120 its two lists are each 90
        // high.
        QCOMPARE(users->height(), 120);
        for (const QString& name : {u"UserIn"_s, u"UserOut"_s})
            QCOMPARE(child<QListWidget>(f.get(), name)->height(), users->height() - 30);
        for (const QString& name : {u"GroupIn"_s, u"GroupOut"_s})
            QCOMPARE(child<QListWidget>(f.get(), name)->height(), groups->height() - 30);

        // A change of the window's size must apply the rule for the notes field again, without any
        // splitter signal.
        f->resize(650, 380);
        QCOMPARE(child<QPlainTextEdit>(f.get(), u"mNotes"_s)->height(), info->height() - 120);
        // Closing saves the layout as it stands at that moment: the new size 650 by 380 and the
        // lower pane position 120, with the first splitter still at 320.
        child<QAction>(f.get(), u"CloseBtn"_s)->trigger();
        QSettings s(layoutPath(), QSettings::IniFormat);
        s.beginGroup(u"Dispatch"_s);
        QCOMPARE(s.value(u"FormHeight"_s).toString(), u"380"_s);
        QCOMPARE(s.value(u"FormWidth"_s).toString(), u"650"_s);
        QCOMPARE(s.value(u"Pane1Pos"_s).toString(), u"320"_s);
        QCOMPARE(s.value(u"Pane2Pos"_s).toString(), u"120"_s);
    }

    // Each row names the action to trigger; the empty name stands for closing the window directly.
    void exitDropsEdits_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("menu item") << u"Exit1"_s;
        QTest::newRow("toolbar button") << u"CloseBtn"_s;
        QTest::newRow("title bar") << QString();
    }
    void exitDropsEdits()
    {
        QFETCH(QString, how);
        m_settings.dispatcherClimat = true;
        auto f = makeForm();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        child<QLineEdit>(f.get(), u"CliEdit"_s)->setText(u"X1"_s);
        child<QCheckBox>(f.get(), u"InhibPrint"_s)->setChecked(true);
        if (how.isEmpty())
            QVERIFY(f->close());
        else
            child<QAction>(f.get(), how)->trigger();
        // Rejected has the value 0, which an open dialog also reports, so it is the visibility
        // that shows the slip has closed.
        QVERIFY(!f->isVisible());
        QCOMPARE(f->result(), int(QDialog::Rejected));
        // The record is read back from the database: the typed code has not been stored, the
        // status is unchanged and no copy exists.
        const Record fax = m_data->fax(FaxId);
        QCOMPARE(fax.value(u"CLIMAT"_s).trimmed(), QString());
        QCOMPARE(fax.value(u"STATUS"_s), u"A"_s);
        QVERIFY(m_data->copiesOf(FaxId).isEmpty());
    }

    // Another workstation holds the lock at one step; the slip stays open
    // and a second Dispatch finishes the work.
    void lockRefused_data()
    {
        QTest::addColumn<bool>("atCopy"); // else at the fax record
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("faxStatus");
        QTest::addColumn<QStringList>("usersAfter"); // "Dispatch To:" of the box "Users:"
        // Refused at the fax record, the command has changed nothing: status A, and only EVE among
        // the chosen users, since SALES has not been broken up into its members.
        QTest::newRow("fax record") << false << Dispatch::faxFailedText() << u"A"_s << QStringList{u"EVE"_s};
        // Refused one step later, the fax is already marked B, and the members of SALES, ANN and
        // BOB, have joined EVE in the list of chosen users.
        QTest::newRow("first copy") << true << Dispatch::copyFailedText() << u"B"_s
                                    << QStringList{u"ANN"_s, u"BOB"_s, u"EVE"_s};
    }
    void lockRefused()
    {
        QFETCH(bool, atCopy);
        QFETCH(QString, error);
        QFETCH(QString, faxStatus);
        QFETCH(QStringList, usersAfter);
        m_settings.dispatcherClimat = true;
        auto f = makeForm();
        child<QLineEdit>(f.get(), u"CliEdit"_s)->setText(u"C-7"_s);
        auto* groups = child<QListWidget>(f.get(), u"GroupIn"_s);
        groups->setCurrentItem(groups->findItems(u"SALES"_s, Qt::MatchExactly).value(0));
        f->To1BtnClick();
        auto* users = child<QListWidget>(f.get(), u"UserIn"_s);
        users->setCurrentItem(users->findItems(u"EVE"_s, Qt::MatchExactly).value(0));
        f->To2BtnClick();
        // The list is re-read right after the fax record's post.
        const auto refuse = [this] { m_t->db().refuseNextLocks(Database::LockAttempts); };
        // The number of refusals equals the attempts made for one lock, so one step fails
        // completely. Armed at once, they hit the fax record. Armed from the refresh callback,
        // they come after its post and hit the first copy.
        if (atCopy)
            m_refreshHook = refuse;
        else
            refuse();
        child<QAction>(f.get(), u"Dispatch1"_s)->trigger();
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error), QStringList{error});
        QCOMPARE(f->result(), 0); // still open
        QVERIFY(child<QLabel>(f.get(), u"StatusPanel"_s)->text().isEmpty());
        // The typed code and the chosen names must survive the failure, because the second
        // Dispatch works from them.
        QCOMPARE(child<QLineEdit>(f.get(), u"CliEdit"_s)->text(), u"C-7"_s);
        QCOMPARE(entries(child<QListWidget>(f.get(), u"UserOut"_s)), usersAfter);
        QCOMPARE(m_data->fax(FaxId).value(u"STATUS"_s), faxStatus);
        QVERIFY(m_data->copiesOf(FaxId).isEmpty());

        // A hook left in place would refuse the locks again at the second command's refresh.
        m_refreshHook = nullptr;
        m_boxes.calls.clear();
        child<QAction>(f.get(), u"Dispatch1"_s)->trigger();
        QCOMPARE(f->result(), int(QDialog::Accepted));
        // Both rows must end alike: one copy each for ANN, BOB and EVE, although in the second row
        // the first attempt had already marked the fax as dispatched.
        QCOMPARE(m_data->holders(FaxId), (QStringList{u"ANN:A"_s, u"BOB:A"_s, u"EVE:A"_s}));
        QCOMPARE(m_data->fax(FaxId).value(u"CLIMAT"_s).trimmed(), u"C-7"_s);
    }

    // The job table gone: CAROL is out of the office, so her copy is not
    // stored without its job; the command ends with the engine's own error,
    // and the slip stays open.
    void mailJobFailureReportedAsUnexpected()
    {
        auto f = makeForm();
        auto* users = child<QListWidget>(f.get(), u"UserIn"_s);
        users->setCurrentItem(users->findItems(u"CAROL"_s, Qt::MatchExactly).value(0));
        f->To2BtnClick();
        QSqlQuery q(m_t->db().connection());
        // The table is dropped after the form has opened and the user is chosen, so the failure
        // falls inside the dispatch itself.
        QVERIFY(q.exec(u"DROP TABLE \"FAXPR\""_s));
        child<QAction>(f.get(), u"Dispatch1"_s)->trigger();
        const QStringList errors = m_boxes.texts(MessageBoxes::Kind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY(!errors.first().isEmpty());
        // This is not a refused lock, so the text for a copy that could not be locked must not
        // appear.
        QVERIFY(!errors.contains(Dispatch::copyFailedText()));
        QVERIFY(m_boxes.texts(MessageBoxes::Kind::Information).isEmpty());
        QCOMPARE(f->result(), 0);
        QVERIFY(!Dispatch::completed());
        QCOMPARE(m_data->holders(FaxId), QStringList{});
        // The fax record is posted before the copies, so it keeps status B although CAROL received
        // none.
        QCOMPARE(m_data->fax(FaxId).value(u"STATUS"_s), u"B"_s);
        // The hourglass has to be taken down on the error path as well.
        QVERIFY(!QApplication::overrideCursor());
    }

    // The whole road: a group and a user chosen, Dispatch pressed.
    void dispatchAGroup()
    {
        auto f = makeForm();
        auto* groups = child<QListWidget>(f.get(), u"GroupIn"_s);
        groups->setCurrentItem(groups->findItems(u"SUPPORT"_s, Qt::MatchExactly).value(0));
        f->To1BtnClick();
        // Moving SUPPORT leaves another group highlighted; without clearing, NIGHT could be
        // dispatched along with SALES.
        groups->clearSelection();
        groups->setCurrentItem(groups->findItems(u"SALES"_s, Qt::MatchExactly).value(0));
        f->To1BtnClick();
        auto* users = child<QListWidget>(f.get(), u"UserIn"_s);
        // ANN is chosen here and is also a member of SALES. The four names CAROL, ANN, BOB and ANN
        // must give three copies, and the message must count 3 users.
        users->setCurrentItem(users->findItems(u"ANN"_s, Qt::MatchExactly).value(0));
        f->To2BtnClick();
        child<QPlainTextEdit>(f.get(), u"mNotes"_s)->setPlainText(u"call back\nbefore noon"_s);
        // Calls the handler directly, so that the button is enabled without waiting for a tick.
        f->Timer1Timer();
        QAction* save = child<QAction>(f.get(), u"SaveBtn"_s);
        QVERIFY(save->isEnabled());
        save->trigger();

        QCOMPARE(f->result(), int(QDialog::Accepted));
        QVERIFY(Dispatch::completed());
        QCOMPARE(
            m_boxes.texts(MessageBoxes::Kind::Information),
            QStringList{u"Fax has been dispatched to 3 Users.\nFax had previously been dispatched to 0 of\n"
                        "the users you selected."_s});
        QVERIFY(m_boxes.texts(MessageBoxes::Kind::Error).isEmpty());
        QCOMPARE(m_data->holders(FaxId), (QStringList{u"ANN:A"_s, u"BOB:A"_s, u"CAROL:A"_s}));
        // The line break in the notes is dropped and nothing is put in its place, so the words on
        // either side of it run together in each copy.
        for (const Record& copy : m_data->copiesOf(FaxId))
            QCOMPARE(copy.value(u"NOTES"_s).trimmed(), u"call backbefore noon"_s);
        const Record fax = m_data->fax(FaxId);
        QCOMPARE(fax.value(u"STATUS"_s), u"B"_s);
        // The client code was left empty, and the dispatch stores N/A in its place.
        QCOMPARE(fax.value(u"CLIMAT"_s).trimmed(), u"N/A"_s);
        QCOMPARE(fax.value(u"ROUTEDBY"_s).trimmed(), u"DISPATCH1"_s);
        QCOMPARE(m_listRefreshes, 1);
        // Of the three recipients only CAROL needs a job; ANN and BOB add none.
        QCOMPARE(m_data->records(u"FAXPR"_s).size(), 1); // CAROL is out
        QVERIFY(child<QLabel>(f.get(), u"StatusPanel"_s)->text().isEmpty());
    }
};

// Supplies main with a QApplication, which the widgets need, and runs the private slots of the
// class as tests.
QTEST_MAIN(TestTransForm)
#include "TestTransForm.moc"
