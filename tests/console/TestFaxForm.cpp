/*
 * Runs the real fax list window against a small database and checks what the user would see: the
 * current fax, the bold row, texts, menus, the scroll bar and the questions asked. Every test
 * builds its own window from the records, start-up file and layout path that init() prepares, then
 * acts through clicks, keys, actions or the form's handlers. Sound, messages, help and lock keys
 * go to recording fakes that the test shares with the window, so it can set answers before an
 * action and read the effects after it. Anything stored in the configuration or layout has to be
 * written before the window is made.
 */
#include "FakePlatform.h"
#include "FaxListModel.h"
#include "GridLayout.h"
#include "InitFile.h"
#include "LockKeys.h"
#include "TFaxForm.h"
#include "Table.h"
#include "TestDb.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

// Lock keys as the test sets them.
class FakeLockKeys : public LockKeys
{
public:
    bool scroll = false;

    bool scrollLock() override { return scroll; }
};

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
    FakeLockKeys m_lockKeys;

    // The window works on the test's own fakes, so changes to them after this call, such as new
    // answers or a lock key, reach the running window. The fakes are members and outlive the form,
    // which is local to each test.
    std::unique_ptr<TFaxForm> makeForm()
    {
        auto form = std::make_unique<TFaxForm>(ConsolePlatform{m_boxes, m_sound, m_drives, m_user, m_help, &m_lockKeys},
                                               m_programDir.path(), QStringList{}, m_layoutPath);
        return form;
    }

    // Reads the session's list, not the grid, so it gives the true current record even if the
    // display has fallen behind.
    int currentFaxId(TFaxForm& form) { return int(form.session()->list->field(u"FAXID"_s).asInteger()); }

    // The fax ids of the rows drawn highlighted (bold).
    static QList<int> highlightedFaxIds(TFaxForm& form)
    {
        // Covers only the rows the model holds at the moment, which are fewer than the faxes when
        // the window is too low. More than one id in the result means an old highlight was not
        // cleared.
        FaxListModel* m = form.model();
        const int idColumn = m->columnOf(u"FAXID"_s);
        QList<int> ids;
        for (int row = 0; row < m->rowCount(); ++row) {
            if (m->index(row, idColumn).data(Qt::FontRole).value<QFont>().bold())
                ids << m->index(row, idColumn).data().toInt();
        }
        return ids;
    }

    // Edits the record that init() added. Call it before makeForm(), so that the window starts
    // with the new value.
    void setAutoRoute(bool on)
    {
        Table cf(m_t->db(), u"FAXCF"_s);
        cf.open();
        QVERIFY(cf.first());
        cf.edit();
        cf.field(u"AUTOROUTE"_s).setBoolean(on);
        QVERIFY(cf.post());
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_boxes = FakeMessageBoxes();
        m_sound = FakeSound();
        m_help = FakeHelp();
        m_lockKeys = FakeLockKeys();
        m_layoutPath = m_programDir.filePath(u"DORVEXD.INI"_s);
        // The directory outlives the single test, so files of an earlier one must go: a saved
        // layout would change the starting order, and a stop file would close the next window at
        // its refresh.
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
        // Faxes 1 and 2 are new, 3 and 4 dispatched, 5 and 6 deleted. In RTDISP order they run 2,
        // 1, 4, 3, 6, 5, and the fax ids expected in the tests follow from that.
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

    // With no layout file present the window falls back on its default width and sort order, which
    // are checked here.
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

    void viewingAFaxWithoutPagesOnlyTellsSo()
    {
        // The faxes of this list have no page records.
        auto form = makeForm();
        QVERIFY(form->started());
        // Drops the beep of the start, so that the count below belongs to the viewing alone. The
        // object is assigned in place and the window goes on using it.
        m_sound = FakeSound();
        form->findChild<QAction*>(u"ViewBtn"_s)->trigger();
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Information),
                 QStringList{u"Sorry. This fax is no longer available on disk."_s});
        QCOMPARE(m_sound.defaultBeeps, 1);
        // A flag left set would make later refreshes skip the list.
        QVERIFY(!form->refreshFlags().listBusy);
        QCOMPARE(form->statusText(), QString());
    }

    void toggleAlternatesWithinItsPair_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("other");
        QTest::addColumn<int>("firstOfOther");
        // The toggle is no plain reversal: 2, 1, 4, 3, 6, 5 read backwards would begin with 5. New
        // faxes stay on top and only the order among them turns, so fax 1 comes first.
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
        // Written before the window exists, because the saved order is taken up at start.
        QVERIFY(layout.write(m_layoutPath));
        auto form = makeForm();
        QVERIFY(form->started());
        QCOMPARE(form->sortOrder(), saved);
        form->SortBtnClick();
        QCOMPARE(form->sortOrder(), other);
        QCOMPARE(currentFaxId(*form), firstOfOther);
        // The toggle goes to the top of the new order instead of following the fax that was
        // current.
        QCOMPARE(form->model()->currentRow(), 0);
        QCOMPARE(form->statusText(), QString());
        form->SortBtnClick();
        QCOMPARE(form->sortOrder(), saved);
        QCOMPARE(currentFaxId(*form), 2);
        // The order is kept for the next start.
        form->SortBtnClick();
        // Without this flag close() is turned down and the window keeps running. Three toggles in
        // all leave the other order of the pair active, and that is what the file must hold.
        form->refreshFlags().closeWithoutAsking = true;
        form->close();
        QCOMPARE(GridLayout::read(m_layoutPath).sortOrder, other);
    }

    void findNextBeforeAnyFindDoesNothing()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        // With no earlier search there is nothing to repeat, so no message may appear and the
        // current fax must stay.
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
        // Answers are set just before each request: after No the list is still open and the same
        // window can be asked again.
        m_boxes.answers = {MessageBoxes::Answer::No};
        form->ShutDownClick();
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Confirmation), QStringList{u"Shut down Dorvex.  Are you sure?"_s});
        QVERIFY(form->session()->list->isOpen());
        m_boxes.answers = {MessageBoxes::Answer::Yes};
        form->ShutDownClick();
        QVERIFY(!form->session()->list->isOpen());
        // init() removed this file, so its presence shows that the layout was saved by this
        // window.
        QVERIFY(QFile::exists(m_layoutPath));
    }

    void stopFileClosesWithoutAsking()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        // A busy list makes the timer skip its refresh, but the stop file must still be obeyed.
        form->refreshFlags().listBusy = true; // a dialog is open
        QDir().mkpath(form->session()->settings.faxPath); // the server's engine creates no directory
        // The name is joined to faxPath without a separator. Opening a file creates no directory,
        // hence the mkpath() before it.
        QFile stop(form->session()->settings.faxPath + u"DORVEX.OUT"_s);
        QVERIFY(stop.open(QIODevice::WriteOnly));
        stop.close();
        // The handler is called directly, so the test need not wait for the timer.
        form->RefreshTimerTimer();
        QCOMPARE(m_boxes.calls.size(), 0);
        QVERIFY(!form->session()->list->isOpen());
    }

    void refreshSeesNewFaxesAndNotifies()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        {
            // The inner block ends the table's life before the refresh, so the window finds the
            // fax in the database as it would one added elsewhere.
            Table mn(m_t->db(), u"FAXMN"_s);
            mn.open();
            mn.append();
            mn.field(u"FAXID"_s).setInteger(7);
            mn.field(u"STATUS"_s).setString(u"A"_s);
            QVERIFY(mn.post());
        }
        // The start has beeped already, so the refresh is measured against this count.
        const int beeps = m_sound.defaultBeeps;
        form->RefreshTimerTimer();
        QCOMPARE(form->newFaxesText(), u"3 New"_s);
        QCOMPARE(m_sound.defaultBeeps, beeps + 1);
        // The guard has to be clear again once the handler returns.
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
        // Fax 8 is now stored as a fourth new fax, yet the text stays at 3 because the list was
        // not read again.
        form->RefreshTimerTimer();
        QCOMPARE(form->newFaxesText(), u"3 New"_s);
    }

    void jumpToNewFaxes()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        // Fax 5 is last in RTDISP order, so the jump has to travel back over the whole list.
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
        // The window must be on screen before the grid can take the focus that decides the topic.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QWidget* grid = form->findChild<QWidget*>(u"FaxGrid"_s);
        QVERIFY(grid);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F1);
        QCOMPARE(m_help.topics, QList<int>{205});
    }

    void highlightIsTheCurrentRecord_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("expectedFax");
        // No command means no click either: this row checks the highlight that the start itself
        // sets.
        QTest::newRow("at start") << QString() << 2;
        QTest::newRow("after the sort toggle") << u"toggle"_s << 1;
        QTest::newRow("after toggling back") << u"toggle twice"_s << 2;
        QTest::newRow("after the jump to new faxes") << u"jump"_s << 2;
        QTest::newRow("after Ctrl+End") << u"ctrl+end"_s << 5;
    }
    void highlightIsTheCurrentRecord()
    {
        QFETCH(QString, command);
        QFETCH(int, expectedFax);
        auto form = makeForm();
        QVERIFY(form->started());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto* grid = form->findChild<QTableView*>(u"FaxGrid"_s);
        QVERIFY(grid);
        if (!command.isEmpty()) {
            // The user first clicks another fax, which becomes the bold one.
            const int row = form->model()->rowCount() - 2;
            // visualRect() gives viewport coordinates, so the click goes to the viewport and not
            // to the grid.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(row, 0)).center());
            QCOMPARE(highlightedFaxIds(*form), QList<int>{currentFaxId(*form)});
            QVERIFY(currentFaxId(*form) != expectedFax);
        }
        if (command == u"toggle"_s) {
            form->SortBtnClick();
        } else if (command == u"toggle twice"_s) {
            form->SortBtnClick();
            form->SortBtnClick();
        } else if (command == u"jump"_s) {
            form->NewFaxPanelDblClick();
        } else if (command == u"ctrl+end"_s) {
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        }
        // Three things must agree: the session's record, the single bold row and the grid's own
        // current index. Each could be left behind on its own when a command repositions the list.
        QCOMPARE(currentFaxId(*form), expectedFax);
        QCOMPARE(highlightedFaxIds(*form), QList<int>{expectedFax});
        QCOMPARE(grid->currentIndex().row(), form->model()->currentRow());
    }

    void shortcutWinsOverTheMenuMnemonic_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("focus in the grid") << u"FaxGrid"_s;
        QTest::newRow("focus on the window") << QString();
    }
    void shortcutWinsOverTheMenuMnemonic()
    {
        QFETCH(QString, focus);
        auto form = makeForm();
        QVERIFY(form->started());
        form->show();
        // Qt runs shortcuts only in the active window, so being exposed is not enough here.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QWidget* target = focus.isEmpty() ? form.get() : form->findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        // No keeps the window running for the second half of the test.
        m_boxes.answers = {MessageBoxes::Answer::No};
        // "Fa&x" has the same keys as the shutdown command's Alt+X.
        QTest::keyClick(target, Qt::Key_X, Qt::AltModifier);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Confirmation), QStringList{u"Shut down Dorvex.  Are you sure?"_s});
        // Had the mnemonic won, the Fax menu would now be open as a popup.
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        QVERIFY(form->session()->list->isOpen());
        // A mnemonic that no command shares still opens its menu.
        QTest::keyClick(target, Qt::Key_S, Qt::AltModifier);
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(open);
        QCOMPARE(open->title(), u"&Search"_s);
        // An open popup takes the mouse and keyboard, so it is closed before the test ends.
        open->close();
    }

    void allFiveColumnsShowAtTheDefaultWidth()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->width(), 555);
        auto* grid = form->findChild<QTableView*>(u"FaxGrid"_s);
        QVERIFY(grid);
        // The widths are counted in characters of Arial or its metric twin.
        const QString family = QFontInfo(grid->font()).family();
        QVERIFY2(family == u"Arial"_s || family == u"Liberation Sans"_s || family == u"Arimo"_s, qPrintable(family));
        QHeaderView* header = grid->horizontalHeader();
        int shown = 0;
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            // Hidden columns take no room and must not be counted among the five.
            if (header->isSectionHidden(c))
                continue;
            ++shown;
            const int right = header->sectionViewportPosition(c) + header->sectionSize(c);
            QVERIFY2(right <= grid->viewport()->width(),
                     qPrintable(u"%1 ends at %2 of %3"_s.arg(form->model()->fieldAt(c)).arg(right).arg(
                         grid->viewport()->width())));
        }
        QCOMPARE(shown, 5);
    }

    void helpContentsOpensTheContents()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        auto* contents = form->findChild<QAction*>(u"ContentsItem"_s);
        QVERIFY(contents);
        QVERIFY(contents->isEnabled());
        contents->trigger();
        // Comparing the whole list also shows that help was called exactly once.
        QCOMPARE(m_help.topics, QList<int>{FakeHelp::kContents});
    }

    void positionBarMovesOnlyWhenRowsAreHidden_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("rowsHidden");
        QTest::newRow("every row fits") << 461 << false;
        QTest::newRow("rows below the grid") << 230 << true;
    }
    void positionBarMovesOnlyWhenRowsAreHidden()
    {
        QFETCH(int, height);
        QFETCH(bool, rowsHidden);
        auto form = makeForm();
        QVERIFY(form->started());
        // Sized before it is shown, so the first layout already has the height under test.
        form->resize(form->width(), height);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The model holds only the rows that fit, so fewer than 6 rows means that some faxes lie
        // outside the grid.
        QCOMPARE(form->model()->rowCount() < 6, rowsHidden);
        auto* bar = form->findChild<QScrollBar*>(u"PositionBar"_s);
        QVERIFY(bar);
        QCOMPARE(bar->isEnabled(), rowsHidden);
        // A thumb shows as a change of colour along the middle of the
        // groove, between the arrow buttons.
        const QImage image = bar->grab().toImage();
        // The arrow buttons are taken to be as high as the bar is wide. For a bar 17 wide and 200
        // high the scan covers y 19 to 180, and the click further down lands at 179, just above
        // the lower button.
        const int arrow = bar->width();
        QSet<QRgb> colours;
        for (int y = arrow + 2; y < image.height() - arrow - 2; ++y)
            colours.insert(image.pixel(image.width() / 2, y));
        // A groove without a thumb has a single colour along this line; a thumb adds at least one
        // more.
        QCOMPARE(colours.size() > 1, rowsHidden);
        // A click below the thumb pages down only when there is more below.
        const int value = bar->value();
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - arrow - 4));
        // The list begins at its start, so a page down shows as having left it. When every row
        // fits, the click must change nothing.
        QCOMPARE(form->model()->atStart(), !rowsHidden);
        if (!rowsHidden)
            QCOMPARE(bar->value(), value);
    }

    void autoRouteCommandsFollowTheConfiguration_data()
    {
        QTest::addColumn<bool>("autoRoute");
        QTest::newRow("AUTOROUTE set") << true;
        QTest::newRow("AUTOROUTE clear") << false;
    }
    void autoRouteCommandsFollowTheConfiguration()
    {
        QFETCH(bool, autoRoute);
        // Has to come before makeForm(): the window gets the setting at start.
        setAutoRoute(autoRoute);
        auto form = makeForm();
        QVERIFY(form->started());
        auto* button = form->findChild<QAction*>(u"AutoRouteBtn"_s);
        QVERIFY(button);
        QCOMPARE(button->isEnabled(), autoRoute);
        QCOMPARE(button->toolTip(), u"ZidaVovadodi Configuration"_s);
        // The Fax menu's item and the shortcut menu's item.
        QStringList menus;
        // findChildren() searches all levels, so it reaches the menus of the menu bar and the
        // shortcut menu alike.
        for (QMenu* menu : form->findChildren<QMenu*>()) {
            for (QAction* a : menu->actions()) {
                // The ampersand is removed so that the place of the mnemonic does not matter to
                // the comparison.
                if (a->text().remove(u'&') == u"ZidaVovadodi Configuration..."_s) {
                    menus << menu->title();
                    QCOMPARE(a->isEnabled(), autoRoute);
                }
            }
        }
        // Without this count the loop would pass even if no item matched the text.
        QCOMPARE(menus.size(), 2);
        QVERIFY(menus.contains(u"Fa&x"_s));
    }

    void scrollLockPaneFollowsTheKeyboard()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        auto* pane = form->findChild<QLabel*>(u"ScrollLockPane"_s);
        QVERIFY(pane);
        QVERIFY(!pane->isEnabled());
        // The pane is read with the clock, every second.
        m_lockKeys.scroll = true;
        // QTRY_VERIFY keeps events running and tries again for some seconds, which leaves time for
        // the next clock tick. A plain QVERIFY would look before the pane is updated.
        QTRY_VERIFY(pane->isEnabled());
        m_lockKeys.scroll = false;
        QTRY_VERIFY(!pane->isEnabled());
    }

    void windowOffersNoCloseButton()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        const Qt::WindowFlags flags = form->windowFlags();
        // Qt needs this hint before a window can do without one of the usual title bar buttons.
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        // Where a window manager offers a close anyway, it hides the window.
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // close() returns false because the window refuses the event: the list stays open and no
        // question is asked, unlike the shutdown command.
        QVERIFY(!form->close());
        QVERIFY(form->session()->list->isOpen());
        QCOMPARE(m_boxes.calls.size(), 0);
        // Depending on the platform the window ends up hidden or minimised, perhaps a little
        // later, so either is accepted and waited for.
        QTRY_VERIFY(!form->isVisible() || form->isMinimized());
    }
};

// The tests create widgets, so this main has to provide a full QApplication.
QTEST_MAIN(TestFaxForm)
#include "TestFaxForm.moc"
