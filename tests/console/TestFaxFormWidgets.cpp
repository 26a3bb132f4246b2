/*
 * Reads the list window's widgets back by object name or type and compares their texts, order and
 * painted pixels with literal expectations. The fixture provides the database and the fakes, set
 * up again before a test, and the form is made after any extra records are written. Tests that
 * need geometry, painting or a popup use shownForm(), which waits until the window is exposed; the
 * others make do with an unshown form. Work on a modal dialog is queued with onModalDialog()
 * before the call that opens it, and its findings are copied to locals that are checked once that
 * call returns.
 */
#include "FaxFormFixture.h"
#include "FaxListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A menu's items as text, "-" for a separator, the shortcut in brackets.
QStringList describe(const QList<QAction*>& actions)
{
    // Mnemonics stay in the text, so a lost or moved ampersand fails the comparison too. An item
    // with a shortcut reads like "Find &Next [Ctrl+L]".
    QStringList items;
    for (const QAction* a : actions) {
        if (a->isSeparator())
            items << u"-"_s;
        else if (a->shortcut().isEmpty())
            items << a->text();
        else
            items << a->text() + u" ["_s + a->shortcut().toString() + u']';
    }
    return items;
}

// How far the text's strongest pixel goes from the background towards the
// text colour (1: all the way), counting only pixels that lie on the blend
// of the two, as anti-aliased text does.
double textStrength(const QImage& image, const QColor& back, const QColor& text)
{
    // The direction from background to text in RGB space; each pixel is measured along this line.
    const double d[3] = {double(text.red() - back.red()), double(text.green() - back.green()),
                         double(text.blue() - back.blue())};
    // The squared length is the divisor below, so the two colours must differ.
    const double length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Stays 0 when no pixel leans towards the text colour, as in a picture of background alone.
    double best = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const double p[3] = {double(c.red() - back.red()), double(c.green() - back.green()),
                                 double(c.blue() - back.blue())};
            // Projects the pixel onto the line, 0 being the background and 1 the text colour. For
            // black on white, a pixel of 128 in each channel gives p = -127 and d = -255 three
            // times, so t = 97155 / 195075, about 0.5.
            const double t = (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / length2;
            // The largest distance of any channel from the blend at t. On the black-on-white line
            // pure red gets t = 0.67 but is 170 levels off in red, so it is not counted, while up
            // to 24 levels are tolerated.
            double off = 0;
            for (int k = 0; k < 3; ++k)
                off = std::max(off, std::abs(p[k] - t * d[k]));
            if (off <= 24)
                best = std::max(best, t);
        }
    }
    return best;
}

// Runs work on the modal dialog that the next call opens, then closes it;
// a dialog that never opens leaves work unrun.
void onModalDialog(std::function<void(QDialog&)> work)
{
    // The zero timer fires once an event loop runs, which is the one the dialog starts, so this
    // must be called before the dialog is opened. The work is copied into the timer, but whatever
    // it captures by reference must live until the opening call returns.
    QTimer::singleShot(0, qApp, [work] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        work(*dialog);
        // Ends the dialog's loop so that the opening call can return. It also runs when work gave
        // up early, so a missing widget fails the test rather than leaving it waiting.
        dialog->reject();
    });
}

// Compares the full text with its mnemonic, as in "Fi&rst", and gives null when no button has it,
// which callers must check.
QPushButton* buttonLabelled(QDialog& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

// The list window as it is built: the tool bar, the menus, the grid's
// columns and colours, the colour legend and the Locate dialog, compared
// with what the dispatcher is meant to see. Once per engine, offscreen.
class TestFaxFormWidgets : public QObject
{
    Q_OBJECT

private:
    // One fixture serves all tests: init() sets it up again and cleanup() releases only its
    // database, after the test's local form has gone.
    FaxFormFixture m_f;

    // Failure is reported as null because QVERIFY returns without a value and cannot be used in a
    // function that has one; callers must verify the pointer.
    std::unique_ptr<TFaxForm> shownForm()
    {
        auto form = m_f.makeForm();
        if (!form->started())
            return nullptr;
        form->show();
        // Before exposure the layout may not be settled, and the positions and pixels the tests
        // read would mean little.
        if (!QTest::qWaitForWindowExposed(form.get()))
            return nullptr;
        return form;
    }

    // The rows shared by the legend and the grid tests. The expected list holds six colours,
    // background then text, for new, dispatched and deleted faxes in that order. As this is no
    // slot, Qt Test does not run it as a test.
    void colourCases()
    {
        QTest::addColumn<bool>("userRecord");
        QTest::addColumn<bool>("userColours");
        QTest::addColumn<QList<QColor>>("expected");
        QTest::newRow("the configured colours") << false << false << FaxFormFixture::systemColours();
        QTest::newRow("the user's own colours") << true << true << FaxFormFixture::userColours();
        // The user has a record but no colours in it, and must see the same as a user without a
        // record.
        QTest::newRow("NFCOLOR 0: the configured colours")
            << true << false << FaxFormFixture::systemColours();
    }
    // Takes its columns from the current data row, so it works only in tests whose data function
    // calls colourCases(). It must run before the form is made, so that the record is there when
    // the form starts.
    void setUpColours()
    {
        QFETCH(bool, userRecord);
        QFETCH(bool, userColours);
        if (userRecord)
            m_f.addUserOptions(u"DISPATCH"_s, userColours ? FaxFormFixture::userColours() : QList<QColor>{});
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_f.setUp();
    }
    void cleanup() { m_f.t.reset(); }

    void toolBarButtonsInOrderWithHints()
    {
        auto form = m_f.makeForm();
        QVERIFY(form->started());
        const QList<QToolBar*> bars = form->findChildren<QToolBar*>();
        QCOMPARE(bars.size(), 1);
        const QStringList expected{u"View/Dispatch Selected Fax"_s,
                                   u"Print Selected Fax"_s,
                                   u"Mark Fax as Deleted"_s,
                                   u"Fax Information"_s,
                                   u"|"_s,
                                   u"Toggle Sort Order"_s,
                                   u"|"_s,
                                   u"Find"_s,
                                   u"Find Next"_s,
                                   u"|"_s,
                                   u"ZidaVovadodi Configuration"_s,
                                   u"Personnel Database"_s,
                                   u"|"_s,
                                   u"Dorvex Configuration"_s,
                                   u"|"_s,
                                   u"User Configuration"_s,
                                   u"|"_s,
                                   u"Purge Deleted Faxes"_s,
                                   u"|"_s,
                                   u"Minimize Dorvex"_s,
                                   u"|"_s};
        QStringList hints;
        // The hint is read from the button itself and not from the action, as the button is what
        // the mouse rests on.
        for (QAction* a : bars.first()->actions())
            hints << (a->isSeparator() ? u"|"_s : bars.first()->widgetForAction(a)->toolTip());
        // Compared first because the loop below indexes both lists with the same number.
        QCOMPARE(hints.size(), expected.size());
        // A command not built yet may say so after its hint.
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(hints[i].startsWith(expected[i]),
                     qPrintable(u"button %1: \"%2\", not \"%3\""_s.arg(i).arg(hints[i], expected[i])));
        // Every button shows a picture, and no two the same one.
        QSet<qint64> pictures;
        for (QAction* a : bars.first()->actions()) {
            if (a->isSeparator())
                continue;
            const QImage picture = a->icon().pixmap(21, 21).toImage();
            QVERIFY2(!picture.isNull(), qPrintable(a->toolTip()));
            // Equal pictures give equal hashes and fall together in the set, so a picture used
            // twice leaves it smaller than the number of buttons.
            pictures.insert(qint64(qHashBits(picture.constBits(), size_t(picture.sizeInBytes()))));
        }
        // The 21 entries expected above are 13 buttons and 8 separators.
        QCOMPARE(pictures.size(), 13);
    }

    void menus_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("File") << u"&File"_s
                              << QStringList{u"&Printer Setup..."_s, u"&Minimize Dorvex"_s,
                                             u"&Shut Down Dorvex [Alt+X]"_s};
        QTest::newRow("Search") << u"&Search"_s << QStringList{u"&Find..."_s, u"Find &Next [Ctrl+L]"_s};
        QTest::newRow("Fax") << u"Fa&x"_s
                             << QStringList{u"&Print Fax..."_s,
                                            u"&View/Dispatch..."_s,
                                            u"Fax &Information..."_s,
                                            u"Dorvex &Configuration..."_s,
                                            u"&ZidaVovadodi Configuration..."_s,
                                            u"Personnel &Database..."_s,
                                            u"Pur&ge Deleted Faxes"_s,
                                            u"&Toggle Sort Order"_s};
        QTest::newRow("Help") << u"&Help"_s << QStringList{u"&Contents"_s, u"&About"_s};
    }
    void menus()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, items);
        auto form = m_f.makeForm();
        QVERIFY(form->started());
        QStringList titles;
        // Stays null if the bar has no such title, and is verified before its actions are read.
        QMenu* menu = nullptr;
        // The loop does not stop at the menu it looks for, so each row also checks all the titles
        // and their order.
        for (QAction* a : form->menuBar()->actions()) {
            titles << a->text();
            if (a->text() == title)
                menu = a->menu();
        }
        QCOMPARE(titles, (QStringList{u"&File"_s, u"&Search"_s, u"Fa&x"_s, u"&Help"_s}));
        QVERIFY(menu);
        QCOMPARE(describe(menu->actions()), items);
    }

    void shortcutMenu_data()
    {
        QTest::addColumn<bool>("onGrid");
        QTest::newRow("on the grid") << true;
        QTest::newRow("on the window") << false;
    }
    // The same menu must come up wherever the right button is pressed, so both rows share one
    // expected list.
    void shortcutMenu()
    {
        QFETCH(bool, onGrid);
        auto form = shownForm();
        QVERIFY(form);
        auto* grid = form->findChild<QAbstractItemView*>(u"FaxGrid"_s);
        QVERIFY(grid);
        // An item view gets its mouse and context menu events through the viewport, so the event
        // goes there. The colour group stands for the rest of the window.
        QWidget* target = onGrid ? grid->viewport() : form->findChild<QWidget*>(u"ColorGroup"_s);
        QVERIFY(target);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
        // Delivered at once, and the menu must still be open on return; one run in a blocking loop
        // would hold the test here.
        QApplication::sendEvent(target, &event);
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(popup);
        const QStringList items = describe(popup->actions());
        // Closed before the comparison, since a failed QCOMPARE returns at once and would leave
        // the popup open.
        popup->close();
        QCOMPARE(items,
                 (QStringList{u"View/Dispatch Fax..."_s, u"Fax Information..."_s,
                              u"Dorvex Configuration..."_s, u"ZidaVovadodi Configuration..."_s,
                              u"Personnel Database..."_s, u"Purge Deleted Faxes"_s, u"Toggle Sort Order"_s,
                              u"-"_s, u"Delete Selected Fax"_s, u"-"_s, u"Printer Setup..."_s,
                              u"Print Fax..."_s, u"-"_s, u"Minimize Dorvex"_s, u"&Shut Down Dorvex"_s}));
    }

    void gridShowsFiveColumnsAndLabelsTheRest()
    {
        auto form = shownForm();
        QVERIFY(form);
        auto* grid = form->findChild<QAbstractItemView*>(u"FaxGrid"_s);
        QVERIFY(grid);
        auto* table = qobject_cast<QTableView*>(grid);
        QVERIFY(table);
        QHeaderView* header = table->horizontalHeader();
        QVERIFY(header->isVisible());
        QStringList shown;
        QStringList hidden;
        // Goes by visual position, which is the order on the screen, while the title, the width
        // and the hidden flag are all asked for by logical index.
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            const QString title = grid->model()->headerData(logical, Qt::Horizontal).toString();
            if (header->isSectionHidden(logical)) {
                hidden << title;
                continue;
            }
            // A column without width would count as shown although nothing of it can be seen.
            QVERIFY2(header->sectionSize(logical) > 0, qPrintable(title));
            shown << title;
        }
        QCOMPARE(shown, (QStringList{u"Fax ID"_s, u"Receive Date"_s, u"Receive Time"_s, u"Remote ID"_s,
                                     u"Pages"_s}));
        // The order of hidden columns cannot be seen, so it is taken out of the comparison; the
        // order of the shown ones is kept.
        hidden.sort();
        QCOMPARE(hidden, (QStringList{u"BillBack Code"_s, u"Deleted"_s, u"Image Name"_s, u"Inhibit Forward"_s,
                                      u"Inhibit Print"_s, u"Notes"_s, u"Routed"_s, u"Routed By"_s,
                                      u"Sender"_s, u"Status"_s, u"Type"_s}));
        // The first fax of the order is on screen, in the first column shown.
        const int faxId = header->logicalIndex(0);
        QCOMPARE(grid->model()->index(0, faxId).data().toString(), u"2"_s);
        // The rectangle is in viewport coordinates, and an empty one, as for a cell that is not
        // laid out, intersects nothing.
        QVERIFY(grid->visualRect(grid->model()->index(0, faxId)).intersects(grid->viewport()->rect()));
    }

    void legendShowsTheColoursInForce_data() { colourCases(); }
    void legendShowsTheColoursInForce()
    {
        QFETCH(QList<QColor>, expected);
        // Comes before shownForm(), as the form must find the user's record when it starts.
        setUpColours();
        auto form = shownForm();
        QVERIFY(form);
        auto* group = form->findChild<QGroupBox*>(u"ColorGroup"_s);
        QVERIFY(group);
        QCOMPARE(group->title(), u"Status Colors"_s);
        const QList<std::pair<QString, QString>> labels{{u"New"_s, u"Unread Faxes"_s},
                                                        {u"Dispatched"_s, u"Read Faxes"_s},
                                                        {u"Deleted"_s, u"Deleted Faxes"_s}};
        QList<QLabel*> found = group->findChildren<QLabel*>();
        // Guards the indexing below as well as checking that the group has no further labels.
        QCOMPARE(found.size(), 3);
        // Children come in the order they were added, so they are sorted by position to check what
        // is seen from left to right.
        std::sort(found.begin(), found.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
        for (int i = 0; i < 3; ++i) {
            QLabel* label = found[i];
            QCOMPARE(label->text(), labels[i].first);
            QCOMPARE(label->toolTip(), labels[i].second);
            QCOMPARE(label->size(), QSize(65, 17));
            QCOMPARE(label->alignment(), Qt::AlignCenter);
            const QImage picture = label->grab().toImage();
            // Backgrounds have even places and text colours the odd ones after them: Dispatched,
            // with i = 1, takes entries 2 and 3.
            const QColor back = expected[2 * i];
            const QColor text = expected[2 * i + 1];
            // This pixel is near the corner, away from the centred text, so it shows the
            // background alone.
            QVERIFY2(picture.pixelColor(1, 1).rgb() == back.rgb(),
                     qPrintable(u"%1 is painted %2, not %3"_s.arg(
                         label->text(), picture.pixelColor(1, 1).name(), back.name())));
            // Thin anti-aliased letters may have no pixel in the full text colour, so more than
            // half way there is taken as proof of it.
            const double strength = textStrength(picture, back, text);
            QVERIFY2(
                strength > 0.5,
                qPrintable(u"%1: text in %2 reaches %3"_s.arg(label->text(), text.name()).arg(strength)));
        }
    }

    void rowsShowTheColoursInForce_data() { colourCases(); }
    void rowsShowTheColoursInForce()
    {
        QFETCH(QList<QColor>, expected);
        setUpColours();
        auto form = shownForm();
        QVERIFY(form);
        auto* grid = form->findChild<QAbstractItemView*>(u"FaxGrid"_s);
        QVERIFY(grid);
        QAbstractItemModel* model = grid->model();
        // The column is looked up by its title, so the test does not depend on where the model
        // puts it.
        int remoteId = -1;
        for (int c = 0; c < model->columnCount(); ++c) {
            if (model->headerData(c, Qt::Horizontal).toString() == u"Remote ID"_s)
                remoteId = c;
        }
        QVERIFY(remoteId >= 0);
        // Six rows are read below, two for each status.
        QVERIFY(model->rowCount() >= 6);
        // Grabbing the viewport and not the whole grid leaves out the headers, so visualRect()
        // positions apply to the picture directly.
        const QImage screen = grid->viewport()->grab().toImage();
        // In RTDISP order: faxes 2, 1 new, 4, 3 dispatched, 6, 5 deleted.
        for (int row = 0; row < 6; ++row) {
            const QModelIndex cell = model->index(row, remoteId);
            // Integer division pairs the rows: 0 and 1 use entries 0 and 1, rows 2 and 3 use 2 and
            // 3, rows 4 and 5 use 4 and 5.
            const QColor back = expected[2 * (row / 2)];
            const QColor text = expected[2 * (row / 2) + 1];
            // The model's answer is checked before the pixels, so a failure tells a wrong colour
            // in the model from one lost in painting.
            QCOMPARE(cell.data(Qt::BackgroundRole).value<QColor>(), back);
            QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>(), text);
            // The remote id is empty: the middle of the cell is background.
            const QPoint middle = grid->visualRect(cell).center();
            QVERIFY2(screen.pixelColor(middle).rgb() == back.rgb(),
                     qPrintable(u"row %1 is painted %2, not %3"_s.arg(row).arg(
                         screen.pixelColor(middle).name(), back.name())));
        }
    }

    void locateDialogOffersEveryFieldByLabel()
    {
        auto form = m_f.makeForm();
        QVERIFY(form->started());
        // Filled in while the dialog is open and checked afterwards, because a failed check inside
        // the lambda would leave only the lambda.
        QString caption;
        QStringList offered;
        bool partialMatchShown = false;
        QString defaultButton;
        onModalDialog([&](QDialog& dialog) {
            caption = dialog.windowTitle();
            const QList<QComboBox*> boxes = dialog.findChildren<QComboBox*>();
            // With no box or several, the list stays empty and the comparison below fails.
            if (boxes.size() == 1) {
                for (int i = 0; i < boxes.first()->count(); ++i)
                    offered << boxes.first()->itemText(i);
            }
            for (QLabel* l : dialog.findChildren<QLabel*>())
                partialMatchShown = partialMatchShown || l->text() == u"Partial Match at Beginning"_s;
            for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
                if (b->isDefault())
                    defaultButton = b->text();
            }
        });
        // Returns once the queued work has rejected the dialog, so the locals are complete from
        // here on.
        form->FindBtnClick();
        QCOMPARE(caption, u"Locate Fax"_s);
        // The 16 labels are the five columns the grid shows and the eleven it hides, in
        // alphabetical order.
        QCOMPARE(offered, (QStringList{u"BillBack Code"_s, u"Deleted"_s, u"Fax ID"_s, u"Image Name"_s,
                                       u"Inhibit Forward"_s, u"Inhibit Print"_s, u"Notes"_s, u"Pages"_s,
                                       u"Receive Date"_s, u"Receive Time"_s, u"Remote ID"_s, u"Routed"_s,
                                       u"Routed By"_s, u"Sender"_s, u"Status"_s, u"Type"_s}));
        QVERIFY(partialMatchShown);
        QCOMPARE(defaultButton, u"Fi&rst"_s);
    }

    void locateFirst_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("found"); // 0: nothing
        // This row and the next set the rule: case is ignored, but the value must stand at the
        // start of the field, so "sENDER 3" finds fax 3 and "nder 3" finds nothing.
        QTest::newRow("first letters of the sender, another case") << u"Sender"_s << u"sENDER 3"_s << 3;
        QTest::newRow("letters from the middle of the sender") << u"Sender"_s << u"nder 3"_s << 0;
        // Fields whose columns are hidden in the grid can be searched all the same.
        QTest::newRow("hidden BillBack Code") << u"BillBack Code"_s << u"acme"_s << 3;
        QTest::newRow("hidden Routed By") << u"Routed By"_s << u"jsm"_s << 4;
        QTest::newRow("no fax has it") << u"Remote ID"_s << u"zzz"_s << 0;
    }
    void locateFirst()
    {
        QFETCH(QString, label);
        QFETCH(QString, value);
        QFETCH(int, found);
        auto form = m_f.makeForm();
        QVERIFY(form->started());
        form->model()->showLast(); // the search starts at the first record, not here
        // Tells a search that found nothing from one that was not made because a widget was
        // missing.
        bool clicked = false;
        onModalDialog([&](QDialog& dialog) {
            const QList<QComboBox*> boxes = dialog.findChildren<QComboBox*>();
            const QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
            QPushButton* first = buttonLabelled(dialog, u"Fi&rst"_s);
            if (boxes.size() != 1 || edits.size() != 1 || !first)
                return;
            boxes.first()->setCurrentText(label);
            edits.first()->setText(value);
            first->click();
            clicked = true;
        });
        form->FindBtnClick();
        QVERIFY(clicked);
        if (found) {
            QCOMPARE(FaxFormFixture::currentFaxId(*form), found);
            QCOMPARE(m_f.boxes.calls.size(), 0);
        } else {
            // Fax 5 is the last in the order, where showLast() put the list; a search without a
            // match must leave it there.
            QCOMPARE(FaxFormFixture::currentFaxId(*form), 5);
            QCOMPARE(m_f.boxes.texts(MessageBoxes::Kind::Information), QStringList{u"No matches found"_s});
        }
    }

    void findNextGoesOnFromTheRecordAfterTheCurrent()
    {
        auto form = m_f.makeForm();
        QVERIFY(form->started());
        QList<int> inDialog;
        onModalDialog([&](QDialog& dialog) {
            const QList<QComboBox*> boxes = dialog.findChildren<QComboBox*>();
            const QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
            QPushButton* first = buttonLabelled(dialog, u"Fi&rst"_s);
            QPushButton* next = buttonLabelled(dialog, u"&Next"_s);
            if (boxes.size() != 1 || edits.size() != 1 || !first || !next)
                return;
            boxes.first()->setCurrentText(u"Sender"_s);
            edits.first()->setText(u"sender"_s);
            first->click();
            // Read while the dialog is still open, since the list moves with each click and not
            // only on closing.
            inDialog << FaxFormFixture::currentFaxId(*form);
            next->click();
            inDialog << FaxFormFixture::currentFaxId(*form);
        });
        form->FindBtnClick();
        // Every fax matches; each step goes one record on in RTDISP order.
        QCOMPARE(inDialog, (QList<int>{2, 1}));
        QList<int> byFindNext;
        // The order is 2, 1, 4, 3, 6, 5 and the dialog stopped at fax 1, so four steps reach the
        // end. The field and value entered still apply although the dialog was closed by reject().
        for (int i = 0; i < 4; ++i) {
            form->FindNextBtnClick();
            byFindNext << FaxFormFixture::currentFaxId(*form);
        }
        QCOMPARE(byFindNext, (QList<int>{4, 3, 6, 5}));
        // No message so far, so the single one expected below belongs to the step past the end.
        QCOMPARE(m_f.boxes.calls.size(), 0);
        // Nothing follows fax 5: the search does not wrap round to fax 2, the list stays put and
        // the status text is left empty.
        form->FindNextBtnClick();
        QCOMPARE(FaxFormFixture::currentFaxId(*form), 5);
        QCOMPARE(m_f.boxes.texts(MessageBoxes::Kind::Information), QStringList{u"No more matches found"_s});
        QCOMPARE(form->statusText(), QString());
    }

    void nextInTheDialogAtTheLastMatch()
    {
        auto form = m_f.makeForm();
        QVERIFY(form->started());
        QList<int> steps;
        onModalDialog([&](QDialog& dialog) {
            const QList<QComboBox*> boxes = dialog.findChildren<QComboBox*>();
            const QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
            QPushButton* first = buttonLabelled(dialog, u"Fi&rst"_s);
            QPushButton* next = buttonLabelled(dialog, u"&Next"_s);
            if (boxes.size() != 1 || edits.size() != 1 || !first || !next)
                return;
            boxes.first()->setCurrentText(u"Sender"_s);
            // Unlike the shorter "sender", this value fits one fax only, so Next has nothing to
            // find in the four records after it.
            edits.first()->setText(u"Sender 1"_s);
            first->click();
            steps << FaxFormFixture::currentFaxId(*form);
            next->click();
            steps << FaxFormFixture::currentFaxId(*form);
        });
        form->FindBtnClick();
        // The second 1 is the list staying on its match when Next fails; the user is told by
        // message while the dialog is open.
        QCOMPARE(steps, (QList<int>{1, 1}));
        QCOMPARE(m_f.boxes.texts(MessageBoxes::Kind::Information), QStringList{u"No more matches found"_s});
    }
};

QTEST_MAIN(TestFaxFormWidgets)
#include "TestFaxFormWidgets.moc"
