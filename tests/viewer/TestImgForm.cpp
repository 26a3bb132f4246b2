/*
 * Builds the image operations dialog and checks it from the outside: controls are found by object
 * name, worked by click, key or action, and the outcome is read from result() and operations().
 * Settings travel from a PageDisplay through ImageOperations::fromDisplay into the form, and back
 * through applyTo into a second display. Each test makes its own form, so no state passes between
 * rows. Tests that click or press keys show the form and wait for its exposure first.
 */
#include "ControlsFit.h"
#include "ImageOperations.h"
#include "PageDisplay.h"
#include "TImgForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QTest>
#include <QToolBar>

using namespace Qt::StringLiterals;

// The image operations dialog as built, offscreen: its controls, their
// presets from the page display's settings, and what Accept and Exit hand
// back.
class TestImgForm : public QObject
{
    Q_OBJECT

private:
    // Searches the whole widget tree below the form; a name that is absent or belongs to another
    // widget class gives null.
    static QCheckBox* box(const TImgForm& form, const QString& name)
    {
        return form.findChild<QCheckBox*>(name);
    }
    static QComboBox* list(const TImgForm& form, const QString& name)
    {
        return form.findChild<QComboBox*>(name);
    }
    // Copies the entries in list order, so that one comparison covers their number, order and
    // spelling.
    static QStringList items(const QComboBox* combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }

private Q_SLOTS:
    void dialogAsBuilt()
    {
        TImgForm form{ImageOperations()};
        QCOMPARE(form.windowTitle(), u"Dorvex Image Operations"_s);
        QCOMPARE(form.size(), QSize(348, 170));
        // Equal minimum and maximum sizes are what keeps the user from resizing the dialog.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        // CustomizeWindowHint turns off the default title bar hints; without it the window system
        // could add the buttons ruled out below.
        const Qt::WindowFlags flags = form.windowFlags();
        QVERIFY(flags & Qt::CustomizeWindowHint);
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowMinMaxButtonsHint));
        QVERIFY(!(flags & Qt::WindowSystemMenuHint));

        const auto* side = form.findChild<QWidget*>(u"SideLabel"_s);
        QVERIFY(side);
        QCOMPARE(side->accessibleName(), u"Dorvex"_s);
        form.show();
        // The label's position and size are read only after exposure, because a layout places its
        // children when the window is shown.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(side->height() > side->width());
        QCOMPARE(side->x(), 0);

        // The controls in tab order, with their texts.
        const QStringList order{u"imAL16"_s,       u"imDEL"_s,    u"imAND"_s,       u"imOR"_s,
                                u"imResolution"_s, u"imDITHER"_s, u"imDitherType"_s};
        QStringList tabOrder;
        QWidget* w = box(form, u"imAL16"_s);
        QVERIFY(w);
        // The focus chain is a ring that also holds other widgets, so names outside the order and
        // repeats are skipped. The limit of 20 steps ends the walk when a control is missing from
        // the chain.
        for (int i = 0; i < 20 && tabOrder.size() < order.size(); ++i, w = w->nextInFocusChain()) {
            if (order.contains(w->objectName()) && !tabOrder.contains(w->objectName()))
                tabOrder << w->objectName();
        }
        QCOMPARE(tabOrder, order);
        QCOMPARE(box(form, u"imAL16"_s)->text(), u"AntiAlias "_s);
        QCOMPARE(box(form, u"imDEL"_s)->text(), u"DEL Image"_s);
        QCOMPARE(box(form, u"imAND"_s)->text(), u"AND Image"_s);
        QCOMPARE(box(form, u"imOR"_s)->text(), u"OR Image"_s);
        QCOMPARE(box(form, u"imDITHER"_s)->text(), u"Dither Image"_s);

        const QComboBox* resolution = list(form, u"imResolution"_s);
        QCOMPARE(items(resolution), (QStringList{u"Monochrome"_s, u"16 Color"_s}));
        // The title is read through a cast of the direct parent, so the list must sit in the group
        // box itself and not in a widget between them.
        QCOMPARE(qobject_cast<QGroupBox*>(resolution->parentWidget())->title(), u"Image Resolution"_s);
        const QComboBox* method = list(form, u"imDitherType"_s);
        QCOMPARE(items(method), (QStringList{u"Bayer"_s, u"Burkes"_s, u"Floyd"_s, u"GrayScale"_s}));
        QCOMPARE(method->toolTip(), u"Type of Dithering to apply"_s);
        QCOMPARE(qobject_cast<QGroupBox*>(method->parentWidget())->title(), u"Dither Method"_s);
        // In the fixed client area every control still gets the room it needs.
        QVERIFY2(squeezedControls(form).isEmpty(), qPrintable(squeezedControls(form).join(u"; ")));

        const auto* bar = form.findChild<QToolBar*>();
        QVERIFY(bar);
        QStringList buttons;
        for (const QAction* a : bar->actions())
            buttons << a->objectName() + u' ' + a->toolTip();
        // Name and tooltip are joined per action, so a swapped order or a tooltip on the wrong
        // button shows.
        QCOMPARE(buttons, (QStringList{u"OKBtn Accept"_s, u"CancelBtn Exit"_s}));
    }

    // Every setting the page display keeps presets its control, and an
    // Accept without a change hands the same settings back.
    void presetFromTheDisplay_data()
    {
        // The flags add up as 1 for DEL, 2 for AND, 4 for OR and 8 for AntiAlias. The boxes column
        // starts with AntiAlias, so the value 8 ticks its first entry and 15 ticks all four.
        QTest::addColumn<int>("copyFlags");
        QTest::addColumn<bool>("sixteenColours");
        QTest::addColumn<bool>("dither");
        QTest::addColumn<int>("method");
        QTest::addColumn<QList<bool>>("boxes"); // AntiAlias, DEL, AND, OR
        QTest::newRow("initial") << 8 << false << false << 0 << QList<bool>{true, false, false, false};
        QTest::newRow("none") << 0 << false << false << 0 << QList<bool>{false, false, false, false};
        QTest::newRow("delete") << 1 << false << false << 1 << QList<bool>{false, true, false, false};
        QTest::newRow("and") << 2 << true << false << 2 << QList<bool>{false, false, true, false};
        QTest::newRow("or") << 4 << false << true << 3 << QList<bool>{false, false, false, true};
        QTest::newRow("all, 16 colour, dithered, GrayScale")
            << 15 << true << true << 3 << QList<bool>{true, true, true, true};
    }
    // Sends the row through display, dialog and a second display, checking the controls on the way
    // and the settings at the end.
    void presetFromTheDisplay()
    {
        QFETCH(int, copyFlags);
        QFETCH(bool, sixteenColours);
        QFETCH(bool, dither);
        QFETCH(int, method);
        QFETCH(QList<bool>, boxes);
        PageDisplay display;
        display.setB_W_CopyFlags(copyFlags);
        display.setImageReadRes(sixteenColours ? ReadResolution::SixteenColour : ReadResolution::Monochrome);
        display.setImageDither(dither);
        display.setReduceDither(method);

        TImgForm form{ImageOperations::fromDisplay(display)};
        const QStringList names{u"imAL16"_s, u"imDEL"_s, u"imAND"_s, u"imOR"_s};
        // names and boxes run in parallel; the box name is the failure text, as the row alone
        // would not tell which box was wrong.
        for (int i = 0; i < names.size(); ++i)
            QVERIFY2(box(form, names[i])->isChecked() == boxes[i], qPrintable(names[i]));
        QCOMPARE(list(form, u"imResolution"_s)->currentText(),
                 sixteenColours ? u"16 Color"_s : u"Monochrome"_s);
        QCOMPARE(box(form, u"imDITHER"_s)->isChecked(), dither);
        QCOMPARE(list(form, u"imDitherType"_s)->currentIndex(), method);

        // A new display has settings of its own, so the rows that differ from those show that
        // applyTo really carried the values over.
        PageDisplay after;
        form.operations().applyTo(after);
        QCOMPARE(after.B_W_CopyFlags(), copyFlags);
        QCOMPARE(after.ImageReadRes(), display.ImageReadRes());
        QCOMPARE(after.ImageDither(), dither);
        QCOMPARE(after.ReduceDither(), method);
    }

    // Each box adds its own bit; the method is the list's position.
    void acceptHandsBackTheChoices_data()
    {
        // Every row starts from default operations, where AntiAlias is already on and counts 8.
        // Clicking DEL gives 8 + 1 = 9, AND gives 10, OR gives 12, and DEL, AND and OR together
        // give 15; clicking AntiAlias itself switches it off and leaves 0.
        QTest::addColumn<QStringList>("clicked");
        QTest::addColumn<int>("resolution");
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("copyFlags");
        QTest::addColumn<bool>("dither");
        QTest::newRow("anti-alias off") << QStringList{u"imAL16"_s} << 0 << 0 << 0 << false;
        QTest::newRow("DEL added") << QStringList{u"imDEL"_s} << 0 << 1 << 9 << false;
        QTest::newRow("AND added") << QStringList{u"imAND"_s} << 1 << 2 << 10 << false;
        QTest::newRow("OR added, dithered") << QStringList{u"imOR"_s, u"imDITHER"_s} << 1 << 3 << 12 << true;
        QTest::newRow("all four") << QStringList{u"imDEL"_s, u"imAND"_s, u"imOR"_s} << 0 << 0 << 15 << false;
    }
    void acceptHandsBackTheChoices()
    {
        QFETCH(QStringList, clicked);
        QFETCH(int, resolution);
        QFETCH(int, method);
        QFETCH(int, copyFlags);
        QFETCH(bool, dither);
        TImgForm form{ImageOperations()};
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // A click toggles, so what it does depends on the preset state of the box.
        for (const QString& name : clicked)
            QTest::mouseClick(box(form, name), Qt::LeftButton);
        list(form, u"imResolution"_s)->setCurrentIndex(resolution);
        list(form, u"imDitherType"_s)->setCurrentIndex(method);
        // Triggering the action runs the same slots as its tool button, without having to find
        // that button in the bar.
        form.findChild<QAction*>(u"OKBtn"_s)->trigger();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(!form.isVisible());

        const ImageOperations ops = form.operations();
        QCOMPARE(ops.copyFlags(), copyFlags);
        QCOMPARE(ops.dither, dither);
        QCOMPARE(ops.ditherType, method);
        // Position 0 of the resolution list is Monochrome, so index 0 must come back as true and
        // index 1 as false.
        QCOMPARE(ops.monochrome, resolution == 0);
    }

    // Qt reports Return and the keypad's Enter as different key codes, so each has its own row.
    void keysAcceptOrExit_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << int(QDialog::Accepted);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }
    // Presses the key while a control inside the dialog has the focus, so the key has to work from
    // there and not only on the dialog itself.
    void keysAcceptOrExit()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        TImgForm form{ImageOperations()};
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCheckBox* first = box(form, u"imAL16"_s);
        first->setFocus();
        QTest::mouseClick(box(form, u"imOR"_s), Qt::LeftButton);
        // The click may have moved the focus, so the key goes to whichever widget holds it now;
        // with no active window there is none, and the first box takes it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : first, Qt::Key(key));
        QCOMPARE(form.result(), result);
        QVERIFY(!form.isVisible());
        // Holds after Escape too: operations() reads the controls whatever the result, so a caller
        // has to look at result() before applying them.
        QCOMPARE(form.operations().orImage, true);
    }

    // A new QDialog already reports Rejected, so it is the visibility check that proves the Exit
    // action closed the form.
    void exitRejects()
    {
        TImgForm form{ImageOperations()};
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(box(form, u"imOR"_s), Qt::LeftButton);
        form.findChild<QAction*>(u"CancelBtn"_s)->trigger();
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(!form.isVisible());
    }
};

// Widgets need a QApplication, which this main creates. The moc output is included because the
// Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestImgForm)
#include "TestImgForm.moc"
