/*
 * Opens the fax information window over the fixture's fax list and checks what a user would see
 * and press: captions, colours, grid columns, navigation buttons, keys and the scroll bar. Most
 * tests take the same path: place m_f.list on a fax, build a FaxInformation on that list, build a
 * TInfoForm on it, show it, then look up child widgets by object name. The object names are
 * therefore part of what is tested. The list is a shared cursor, so pressing a navigation button
 * moves m_f.list itself, and the tests read the result from both the form and the fixture. The
 * execFor test differs in letting the form run modally, driving it from a timer.
 */
#include "ControlsFit.h"
#include "InfoFixture.h"
#include "TInfoForm.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

using namespace Qt::StringLiterals;

// The information window as built, over the fixture's faxes, once per engine.
class TestInfoForm : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by init() and torn down by cleanup(), so copies added or a cursor moved by one test
    // are not meant to reach the next.
    InfoFixture m_f;

    // A missing label yields a text of its own instead of a null dereference. That also keeps
    // "label absent" apart from "label blank", which the empty-list test relies on when it
    // compares with an empty string.
    static QString valueOf(TInfoForm& form, const char* name)
    {
        auto* l = form.findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : u"no label"_s;
    }
    // The order fixes the indexes used by the navigation test: 0 First, 1 Prior, 2 Next, 3 Last. A
    // button that is not found goes in as a null pointer, so the list keeps four entries.
    static QList<QPushButton*> navButtons(TInfoForm& form)
    {
        QList<QPushButton*> out;
        for (const char* n : {"FirstBtn", "PriorBtn", "NextBtn", "LastBtn"})
            out << form.findChild<QPushButton*>(QString::fromLatin1(n));
        return out;
    }

    // Fax 30: ERIN's copy and 25 more, U01 to U25, more than the grid shows.
    void addManyCopiesTo30()
    {
        // The number is padded to two digits, so 1 gives U01 and 25 gives U25, and text order
        // agrees with number order. The tests count on U25 being the last copy. Call this before
        // FaxInformation is built on fax 30.
        for (int i = 1; i <= 25; ++i)
            m_f.data->addCopy(30, u"U%1"_s.arg(i, 2, 10, QChar(u'0')), u"A"_s);
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so both rows of
    // execFor start from a fresh fixture. The engine check comes before anything is set up.
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_f.setUp();
    }
    void cleanup() { m_f.tearDown(); }

    void controlsAndTexts()
    {
        // The list must stand on the wanted fax before FaxInformation is built. Declaring info
        // before form also matters: locals are destroyed in reverse order, so the form goes first.
        QVERIFY(m_f.list->goTo(m_f.recno[20]));
        FaxInformation info(*m_f.list, InfoFixture::colours(), false);
        TInfoForm form(info);
        form.show();
        // Waiting for exposure lets the layout settle, as the size check below and the sort by x
        // position later on depend on real geometry.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), u"Dorvex - Fax Information"_s);
        QVERIFY2(squeezedControls(form).isEmpty(), qPrintable(squeezedControls(form).join(u"; ")));
        QCOMPARE(form.findChild<QGroupBox*>(u"DetailsBox"_s)->title(), u"Fax Details:"_s);
        QCOMPARE(form.findChild<QGroupBox*>(u"ReceivedBox"_s)->title(), u"Date/Time Received"_s);

        // Each caption is the buddy of the value beside it.
        QHash<QString, QString> byCaption;
        // Captions whose buddy is missing or is not a label are left out, so contains() further
        // down proves both that the caption exists and that it is tied to a value label.
        for (QLabel* l : form.findChildren<QLabel*>()) {
            if (auto* value = qobject_cast<QLabel*>(l->buddy()))
                byCaption.insert(l->text(), value->text());
        }
        QCOMPARE(byCaption.value(u"FaxID:"_s), u"20"_s);
        QCOMPARE(byCaption.value(u"Pages:"_s), u"3"_s);
        QCOMPARE(byCaption.value(u"Status:"_s), u"Dispatched"_s);
        QVERIFY(byCaption.contains(u"Type:"_s));
        QVERIFY(byCaption.contains(u"Client/Matter:"_s));
        QVERIFY(byCaption.contains(u"Sender Info:"_s));
        QCOMPARE(form.findChild<QPlainTextEdit*>(u"FaxNotes"_s)->toPlainText(), u"Contract draft"_s);

        // The status label and the legend in the colours in force.
        const ListColours c = InfoFixture::colours();
        auto* status = form.findChild<QLabel*>(u"StatusLabel"_s);
        // A label fills itself with its palette's Window colour only when this flag is set, so
        // without it the two colour checks below could pass while nothing is painted.
        QVERIFY(status->autoFillBackground());
        QCOMPARE(status->palette().color(QPalette::Window), ListColours::toColor(c.dispatchedBack));
        QCOMPARE(status->palette().color(QPalette::WindowText), ListColours::toColor(c.dispatchedText));
        // The order must match LegendSquare1 to LegendSquare3 and the three legend texts below:
        // new with "= Unread", dispatched with "= Viewed", deleted with "= Deleted".
        const QList<qint64> legend{c.newBack, c.dispatchedBack, c.deletedBack};
        for (int i = 0; i < 3; ++i) {
            auto* square = form.findChild<QLabel*>(u"LegendSquare%1"_s.arg(i + 1));
            QCOMPARE(square->palette().color(QPalette::Window), ListColours::toColor(legend[i]));
        }
        QStringList legendTexts;
        for (QLabel* l : form.findChild<QWidget*>(u"Legend"_s)->findChildren<QLabel*>()) {
            // Labels without text are skipped, which leaves the captions in the order
            // findChildren() returns them.
            if (!l->text().isEmpty())
                legendTexts << l->text();
        }
        QCOMPARE(legendTexts, (QStringList{u"= Unread"_s, u"= Viewed"_s, u"= Deleted"_s}));

        // The notes boxes: read-only with a vertical scroll bar; the second
        // shows the selected copy's notes.
        auto* copyNotes = form.findChild<QPlainTextEdit*>(u"CopyNotes"_s);
        for (QPlainTextEdit* e : {form.findChild<QPlainTextEdit*>(u"FaxNotes"_s), copyNotes}) {
            QVERIFY(e->isReadOnly());
            QCOMPARE(e->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        }
        auto* grid = form.findChild<QTableView*>(u"RouteGrid"_s);
        // Every row is made current in turn. Rows other than BOB's must show an empty box, so
        // notes left over from the row before would fail the comparison.
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            grid->setCurrentIndex(grid->model()->index(r, 0));
            const bool bob = grid->model()->index(r, 0).data().toString() == u"BOB"_s;
            QCOMPARE(copyNotes->toPlainText(), bob ? u"Please sign\nand return"_s : QString());
        }

        // Buttons left to right; Exit is the default and closes the window.
        QStringList order;
        // findChildren() follows the object tree and not the screen, hence the sort by left edge
        // before the texts are compared. The list takes in every push button of the form, so an
        // extra one would fail the test too.
        QList<QPushButton*> buttons = form.findChildren<QPushButton*>();
        std::sort(buttons.begin(), buttons.end(),
                  [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        for (QPushButton* b : buttons)
            order << b->text();
        QCOMPARE(order,
                 (QStringList{u"First Fax"_s, u"Prior Fax"_s, u"Next Fax"_s, u"Last Fax"_s, u"E&xit"_s}));
        auto* exit = form.findChild<QPushButton*>(u"ExitBtn"_s);
        QVERIFY(exit->isDefault());
        QCOMPARE(exit->toolTip(), u"Exit Dorvex Information"_s);
        exit->click();
        QVERIFY(!form.isVisible());
    }

    void gridColumns()
    {
        // Fax 20: a copy viewed at "12/11/2026 09:15", longer than its column's width.
        QVERIFY(m_f.list->goTo(m_f.recno[20]));
        FaxInformation info(*m_f.list, InfoFixture::colours(), false);
        TInfoForm form(info);
        form.show();
        auto* grid = form.findChild<QTableView*>(u"RouteGrid"_s);
        // Stays attached to the model until the test ends and reports broken model behaviour as a
        // test failure, including any caused by the reads below.
        QAbstractItemModelTester tester(grid->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QStringList titles{u"User"_s,          u"Full Name"_s,     u"--------\nDate"_s,
                                 u"Routed\nBy"_s,    u"-------\nTime"_s, u"Viewed"_s,
                                 u"Last\nPrinted"_s, u"Pages\n----"_s,   u"Deleted"_s};
        // Widths in characters, matched to titles by index; both lists need an entry for each
        // column.
        const QList<int> widths{11, 20, 8, 8, 10, 8, 9, 7, 10};
        QCOMPARE(grid->model()->columnCount(), titles.size());
        const int ch = grid->fontMetrics().averageCharWidth();
        // Cells and header are measured with their own font metrics, because the header may use a
        // wider font than the rows.
        const QFontMetrics fm = grid->fontMetrics();
        const QFontMetrics bold = grid->horizontalHeader()->fontMetrics();
        for (int c = 0; c < titles.size(); ++c) {
            QCOMPARE(grid->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
            // At least the width in characters; wide enough for the title and
            // for every text the column shows, so that none is cut.
            int need = widths[c] * ch;
            for (const QString& line : titles[c].split(u'\n'))
                need = std::max(need, bold.horizontalAdvance(line));
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                need = std::max(need, fm.horizontalAdvance(grid->model()->index(r, c).data().toString()));
            QVERIFY2(grid->columnWidth(c) >= need,
                     qPrintable(u"%1: %2 px for %3"_s.arg(titles[c]).arg(grid->columnWidth(c)).arg(need)));
        }
        // Two title lines; read-only whole-row selection.
        QVERIFY(grid->horizontalHeader()->height() >= 2 * grid->fontMetrics().lineSpacing());
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    }

    // From the list's first fax: what pressing the navigation buttons shows.
    void navigationButtons()
    {
        // No goTo() here: the test relies on the fixture leaving the list on its first fax, fax
        // 10.
        FaxInformation info(*m_f.list, InfoFixture::colours(), false);
        TInfoForm form(info);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QList<QPushButton*> nav = navButtons(form);
        // Opening on the first fax does not disable First and Prior; they go grey after a press
        // finds nothing before it, as the next step shows.
        for (QPushButton* b : nav)
            QVERIFY(b->isVisible() && b->isEnabled());
        auto* grid = form.findChild<QTableView*>(u"RouteGrid"_s);
        QCOMPARE(grid->model()->rowCount(), 0); // fax 10, never dispatched
        QCOMPARE(valueOf(form, "StatusLabel"), u"New"_s);

        // The failed move leaves the list on fax 10 and turns off the two backward buttons, while
        // Next and Last stay usable.
        nav[1]->click(); // Prior on the first fax
        QCOMPARE(m_f.currentFaxId(), qint64(10));
        QVERIFY(!nav[0]->isEnabled() && !nav[1]->isEnabled() && nav[2]->isEnabled() && nav[3]->isEnabled());

        // Jumping to the end swaps the state round: the backward buttons come back and the forward
        // ones go off.
        nav[3]->click(); // Last
        QCOMPARE(m_f.currentFaxId(), qint64(40));
        QCOMPARE(valueOf(form, "FaxIdLabel"), u"40"_s);
        QCOMPARE(valueOf(form, "StatusLabel"), u"Deleted"_s);
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(grid->model()->index(0, 1).data().toString(), u"Dorvex ROUTER"_s);
        QVERIFY(nav[0]->isEnabled() && nav[1]->isEnabled() && !nav[2]->isEnabled() && !nav[3]->isEnabled());

        // The list is not in fax number order: 20 stands right before 40, and right after 30, as
        // execFor shows. Away from both ends, all four buttons are enabled again.
        nav[1]->click(); // Prior
        QCOMPARE(valueOf(form, "FaxIdLabel"), u"20"_s);
        QCOMPARE(grid->model()->rowCount(), 4);
        for (QPushButton* b : nav)
            QVERIFY(b->isEnabled());
    }

    // The command as the list and the viewer run it: modal, the list busy
    // while it is open, the list moved by its navigation.
    void execFor_data()
    {
        QTest::addColumn<bool>("fromViewer");
        QTest::newRow("from the list") << false;
        QTest::newRow("from the viewer") << true;
    }
    void execFor()
    {
        QFETCH(bool, fromViewer);
        QVERIFY(m_f.list->goTo(m_f.recno[30]));
        // Lives outside the form, so the test can compare the flag before, during and after the
        // modal run.
        ListRefresh flags;
        flags.listBusy = fromViewer; // the viewer has the list busy
        RecordingUi ui;
        int moved = 0;
        bool busyWhileOpen = false;
        bool navVisible = true;
        QString shown;
        // Must be queued before execFor(), which does not return until the window is closed. The
        // timer then fires inside the modal event loop, where the form is the active modal widget.
        QTimer::singleShot(0, this, [&] {
            auto* form = qobject_cast<TInfoForm*>(QApplication::activeModalWidget());
            QVERIFY(form);
            busyWhileOpen = flags.listBusy;
            navVisible = form->findChild<QPushButton*>(u"NextBtn"_s)->isVisible();
            shown = valueOf(*form, "FaxIdLabel");
            // Next is pressed just in the run from the list, since the viewer's window hides the
            // navigation. Exit comes last because it ends the modal loop.
            if (!fromViewer)
                form->findChild<QPushButton*>(u"NextBtn"_s)->click();
            form->findChild<QPushButton*>(u"ExitBtn"_s)->click();
        });
        TInfoForm::execFor(*m_f.list, InfoFixture::colours(), fromViewer, flags, static_cast<MarkListUi&>(ui),
                           nullptr, [&] { ++moved; });
        QCOMPARE(shown, u"30"_s);
        QVERIFY(busyWhileOpen);
        QCOMPARE(navVisible, !fromViewer);
        // The flag has to return to its former value and not simply be cleared: false, true, false
        // from the list, but true throughout from the viewer.
        QCOMPARE(flags.listBusy, fromViewer);
        // One press of Next gives one call of the callback; the viewer run never moves the list.
        QCOMPARE(moved, fromViewer ? 0 : 1);
        // After closing the list stands on the last fax shown.
        QCOMPARE(m_f.currentFaxId(), fromViewer ? qint64(30) : qint64(20));
        // The first status announces loading and the last is empty, so no message is left standing
        // after the window closes.
        QCOMPARE(ui.statuses.first(), u"Loading..."_s);
        QCOMPARE(ui.statuses.last(), QString());
        // The form must be destroyed and not just hidden, because a hidden window would still be
        // counted here.
        QCOMPARE(QApplication::topLevelWidgets().size(), 0);
    }

    // The grid reads only the rows that fit; the keys still reach every copy.
    void keysWalkEveryCopy()
    {
        addManyCopiesTo30();
        QVERIFY(m_f.list->goTo(m_f.recno[30]));
        FaxInformation info(*m_f.list, InfoFixture::colours(), false);
        TInfoForm form(info);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* grid = form.findChild<QTableView*>(u"RouteGrid"_s);
        // Fewer rows than the 26 copies shows that the model holds just part of them, without
        // which the key presses below would prove little.
        QVERIFY(grid->model()->rowCount() < 26);
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, 0));
        // Texts are collected instead of row numbers, because once the rows scroll, the same row
        // number stands for another copy.
        QStringList seen{grid->currentIndex().data().toString()};
        // From the first copy, 25 presses reach the 26th. The other five press against the end and
        // repeat U25, which removeDuplicates() drops; a skipped copy would leave fewer than 26
        // names.
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(grid, Qt::Key_Down);
            seen << grid->currentIndex().data().toString();
        }
        seen.removeDuplicates();
        QCOMPARE(seen.size(), qsizetype(26));
        QCOMPARE(seen.last(), u"U25"_s);
        for (int i = 0; i < 26; ++i) // a page is at least one row
            QTest::keyClick(grid, Qt::Key_PageUp);
        // Row 0 by itself is not enough, as it can hold a later copy when the rows are scrolled;
        // the name ERIN proves that the first copy is back.
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(grid->currentIndex().data().toString(), u"ERIN"_s);
    }

    // More copies than rows: the bar beside the grid says so and moves the
    // rows; with every copy in view it is idle.
    void scrollBarShowsTheRest()
    {
        addManyCopiesTo30();
        QVERIFY(m_f.list->goTo(m_f.recno[30]));
        FaxInformation info(*m_f.list, InfoFixture::colours(), false);
        TInfoForm form(info);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* grid = form.findChild<QTableView*>(u"RouteGrid"_s);
        auto* bar = form.findChild<QScrollBar*>(u"RouteBar"_s);
        QVERIFY(bar && bar->isVisible());
        QVERIFY(bar->isEnabled());
        QCOMPARE(bar->value(), 0);
        const QString top = grid->model()->index(0, 0).data().toString();
        // triggerAction() takes the same route as a user's click on the bar and emits
        // actionTriggered, which a plain setValue() would not.
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // QTRY_COMPARE keeps processing events until the value arrives or time runs out. The row
        // text is compared as well, since the bar could move without the rows following.
        QTRY_COMPARE(bar->value(), 1);
        QVERIFY(grid->model()->index(0, 0).data().toString() != top);
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        QTRY_COMPARE(bar->value(), 2);
        QCOMPARE(grid->model()->index(grid->model()->rowCount() - 1, 0).data().toString(), u"U25"_s);
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        QTRY_COMPARE(bar->value(), 0);
        QCOMPARE(grid->model()->index(0, 0).data().toString(), top);

        // A fax with few copies: all in view, nothing to scroll.
        QVERIFY(m_f.list->goTo(m_f.recno[20]));
        FaxInformation few(*m_f.list, InfoFixture::colours(), false);
        TInfoForm small(few);
        small.show();
        QVERIFY(QTest::qWaitForWindowExposed(&small));
        QVERIFY(!small.findChild<QScrollBar*>(u"RouteBar"_s)->isEnabled());
    }

    void emptyListLeavesLegendAndStatusUnpainted()
    {
        // A separate database with no faxes. It is declared first so that the table, info and form
        // built on it are destroyed before it.
        TestDb empty;
        empty.create();
        Table list(empty.db(), u"FAXMN"_s);
        list.open();
        FaxInformation info(list, InfoFixture::colours(), false);
        TInfoForm form(info);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // valueOf() returns "no label" when the label is missing, so an empty result means that
        // the label is there and blank.
        QCOMPARE(valueOf(form, "StatusLabel"), QString());
        QVERIFY(!form.findChild<QLabel*>(u"LegendSquare1"_s)->autoFillBackground());
        QCOMPARE(form.findChild<QTableView*>(u"RouteGrid"_s)->model()->rowCount(), 0);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included after it.
QTEST_MAIN(TestInfoForm)
#include "TestInfoForm.moc"
