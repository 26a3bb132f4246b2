/*
 * These tests drive the real message boxes of QtMessageBoxes and check how they look, what answer
 * they return and when they beep. Since asking blocks until the box is closed, a test first calls
 * answerBox(), which queues a timer, and then opens the box. The timer runs inside the box's own
 * event loop, copies the box's state into a Seen and presses a button, which lets the blocked call
 * return. The test then compares the Seen, the returned answer and the beeps counted by a
 * FakeSound.
 */
#include "FakePlatform.h"
#include "QtMessageBoxes.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

using Kind = MessageBoxes::Kind;
using Buttons = MessageBoxes::Buttons;
using Answer = MessageBoxes::Answer;

// QFETCH and addColumn pass values through QVariant, which needs these enums registered as
// metatypes.
Q_DECLARE_METATYPE(MessageBoxes::Kind)
Q_DECLARE_METATYPE(MessageBoxes::Buttons)
Q_DECLARE_METATYPE(MessageBoxes::Answer)

namespace {

// What the box looked like when it came up, before it was answered.
struct Seen
{
    bool shown = false;
    QString title;
    QString text;
    Qt::TextFormat labelFormat = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QWidget* parent = nullptr;
    // No row expects -1, so a box that was never seen cannot pass for one that came up without a
    // beep.
    int beepsBeforeShow = -1;
    int width = 0;
    QFont font;
};

// Waits for the modal message box, notes what it shows and answers it with
// the button, or with Escape when the button is NoButton.
void answerBox(QObject* context, Seen& seen, const FakeSound& sound, QMessageBox::StandardButton press)
{
    // The function outlives this call: each queued timer holds a share of it, so it can schedule
    // itself again after answerBox() has returned. Seen and the sound are held by reference and
    // must live until the box is answered.
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [=, &seen, &sound](int triesLeft) {
        // The cast gives null both when nothing modal is open and when the modal widget is not a
        // message box.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            // 500 retries at 10 ms give the box about five seconds to appear. After that polling
            // stops quietly and seen.shown stays false.
            if (triesLeft > 0)
                QTimer::singleShot(10, context, [poll, triesLeft] { (*poll)(triesLeft - 1); });
            return;
        }
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        // The label is found by the object name Qt gives it. If that finds nothing, labelFormat
        // stays AutoText and a check for PlainText fails.
        if (auto* label = box->findChild<QLabel*>(u"qt_msgbox_label"_s))
            seen.labelFormat = label->textFormat();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.defaultButton =
            box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
        seen.parent = box->parentWidget();
        // Read while the asking call is still blocked, so only beeps sounded before the box was
        // answered are counted.
        seen.beepsBeforeShow = sound.defaultBeeps;
        seen.width = box->width();
        seen.font = box->font();
        // Answering comes last because it closes the box. A button passed here must be one the box
        // has, since button() returns null for others.
        if (press == QMessageBox::NoButton)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(press)->click();
    };
    // Even a zero delay waits for an event loop, so this must be called before the box is opened,
    // not after.
    QTimer::singleShot(0, context, [poll] { (*poll)(500); });
}

} // namespace

class TestQtMessageBoxes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void box_data();
    void box();
    void textIsShownAsGiven_data();
    void textIsShownAsGiven();
    void captionFitsAShortBox();
    void parentWidget();
    void helpersAskTheRightBox();
};

void TestQtMessageBoxes::initTestCase()
{
    QApplication::setApplicationDisplayName(u"Dorvex Dispatch"_s);
}

// The beep column follows the kind alone: 1 for errors and warnings, 0 for information and
// confirmation, whatever the buttons.
void TestQtMessageBoxes::box_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<QMessageBox::StandardButton>("press"); // NoButton: Escape
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QMessageBox::StandardButtons>("shownButtons");
    QTest::addColumn<QMessageBox::StandardButton>("defaultButton");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("beeps");

    // Wrapped explicitly because a single button is a plain enum value, while the column holds the
    // flags type.
    const auto ok = QMessageBox::StandardButtons(QMessageBox::Ok);
    const auto okCancel = QMessageBox::Ok | QMessageBox::Cancel;
    const auto yesNo = QMessageBox::Yes | QMessageBox::No;
    const auto escape = QMessageBox::NoButton;

    QTest::newRow("error") << Kind::Error << Buttons::Ok << QMessageBox::Ok << QMessageBox::Critical << ok
                           << QMessageBox::Ok << Answer::Ok << 1;
    QTest::newRow("warning") << Kind::Warning << Buttons::Ok << QMessageBox::Ok << QMessageBox::Warning << ok
                             << QMessageBox::Ok << Answer::Ok << 1;
    QTest::newRow("warning, ok/cancel, cancelled")
        << Kind::Warning << Buttons::OkCancel << QMessageBox::Cancel << QMessageBox::Warning << okCancel
        << QMessageBox::Ok << Answer::Cancel << 1;
    QTest::newRow("information") << Kind::Information << Buttons::Ok << QMessageBox::Ok
                                 << QMessageBox::Information << ok << QMessageBox::Ok << Answer::Ok << 0;
    // With Ok as the only button, Escape still counts as Ok.
    QTest::newRow("information, escape")
        << Kind::Information << Buttons::Ok << escape << QMessageBox::Information << ok << QMessageBox::Ok
        << Answer::Ok << 0;
    QTest::newRow("confirmation, yes")
        << Kind::Confirmation << Buttons::YesNo << QMessageBox::Yes << QMessageBox::Question << yesNo
        << QMessageBox::Yes << Answer::Yes << 0;
    QTest::newRow("confirmation, no")
        << Kind::Confirmation << Buttons::YesNo << QMessageBox::No << QMessageBox::Question << yesNo
        << QMessageBox::Yes << Answer::No << 0;
    // Escape answers No although Yes is the default button, so dismissing the box never confirms.
    QTest::newRow("confirmation, escape")
        << Kind::Confirmation << Buttons::YesNo << escape << QMessageBox::Question << yesNo
        << QMessageBox::Yes << Answer::No << 0;
    QTest::newRow("ok/cancel, ok") << Kind::Confirmation << Buttons::OkCancel << QMessageBox::Ok
                                   << QMessageBox::Question << okCancel << QMessageBox::Ok << Answer::Ok << 0;
    QTest::newRow("ok/cancel, escape")
        << Kind::Information << Buttons::OkCancel << escape << QMessageBox::Information << okCancel
        << QMessageBox::Ok << Answer::Cancel << 0;
    QTest::newRow("error, yes/no") << Kind::Error << Buttons::YesNo << QMessageBox::No
                                   << QMessageBox::Critical << yesNo << QMessageBox::Yes << Answer::No << 1;
}

void TestQtMessageBoxes::box()
{
    QFETCH(Kind, kind);
    QFETCH(Buttons, buttons);
    QFETCH(QMessageBox::StandardButton, press);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QMessageBox::StandardButtons, shownButtons);
    QFETCH(QMessageBox::StandardButton, defaultButton);
    QFETCH(Answer, answer);
    QFETCH(int, beeps);

    FakeSound sound;
    QtMessageBoxes boxes(sound);
    Seen seen;
    answerBox(this, seen, sound, press);
    const Answer given = boxes.ask(kind, buttons, u"Fax 1042 could not be moved."_s);

    // Checked first, so a box that never came up is reported as such and not as a wrong title or
    // icon.
    QVERIFY(seen.shown);
    QCOMPARE(seen.title, u"Dorvex Dispatch"_s);
    QCOMPARE(seen.icon, icon);
    QCOMPARE(seen.buttons, shownButtons);
    QCOMPARE(seen.defaultButton, defaultButton);
    QCOMPARE(given, answer);
    // The beep comes before the box, not after it.
    QCOMPARE(seen.beepsBeforeShow, beeps);
    // The total after the answer equals the count taken while the box was open, so closing it
    // added no beep.
    QCOMPARE(sound.defaultBeeps, beeps);
    QCOMPARE(sound.speakerBeeps, 0);
}

void TestQtMessageBoxes::textIsShownAsGiven_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("one line") << u"The fax has been dispatched."_s;
    QTest::newRow("line breaks") << u"Drive G: is in use.\nChoose another drive letter.\n\nThen try again."_s;
    QTest::newRow("looks like markup") << u"<b>Remote ID</b> & <i>Pages</i>"_s;
}

void TestQtMessageBoxes::textIsShownAsGiven()
{
    QFETCH(QString, text);
    FakeSound sound;
    QtMessageBoxes boxes(sound);
    Seen seen;
    answerBox(this, seen, sound, QMessageBox::Ok);
    boxes.information(text);
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, text);
    // text() returns the same string in any format, so only the label's format shows that tags
    // such as <b> appear literally.
    QCOMPARE(seen.labelFormat, Qt::PlainText);
}

// A short question still gets a box wide enough for its whole caption in a
// bold title bar beside the window's icon and buttons.
void TestQtMessageBoxes::captionFitsAShortBox()
{
    QApplication::setApplicationDisplayName(u"Dorvex Dispatch"_s);
    FakeSound sound;
    QtMessageBoxes boxes(sound);
    Seen seen;
    answerBox(this, seen, sound, QMessageBox::Yes);
    QVERIFY(boxes.confirm(u"Save Changes?"_s));
    QVERIFY(seen.shown);
    QFont bold = seen.font;
    bold.setBold(true);
    const int caption = QFontMetrics(bold).horizontalAdvance(seen.title);
    // The allowance comes to 88 px, so a caption 120 px wide needs a box of at least 208 px.
    QVERIFY2(seen.width >= caption + 3 * 24 + 16,
             qPrintable(u"%1 px for a caption of %2 px"_s.arg(seen.width).arg(caption)));
}

void TestQtMessageBoxes::parentWidget()
{
    FakeSound sound;
    // Declared before boxes and so destroyed after it, which keeps the parent pointer valid for as
    // long as boxes exists.
    QWidget window;
    window.show();
    QtMessageBoxes boxes(sound);
    QCOMPARE(boxes.parentWidget(), nullptr);
    boxes.setParentWidget(&window);
    QCOMPARE(boxes.parentWidget(), &window);
    Seen seen;
    answerBox(this, seen, sound, QMessageBox::Ok);
    boxes.warning(u"No printer is set up."_s);
    QVERIFY(seen.shown);
    QCOMPARE(seen.parent, &window);
}

void TestQtMessageBoxes::helpersAskTheRightBox()
{
    FakeSound sound;
    QtMessageBoxes boxes(sound);
    Seen seen;
    // One call answers one box, so it is repeated before each question.
    answerBox(this, seen, sound, QMessageBox::Yes);
    QVERIFY(boxes.confirm(u"Purge the deleted faxes?"_s));
    QCOMPARE(seen.icon, QMessageBox::Question);
    answerBox(this, seen, sound, QMessageBox::No);
    QVERIFY(!boxes.confirm(u"Purge the deleted faxes?"_s));
    answerBox(this, seen, sound, QMessageBox::Ok);
    boxes.error(u"The fax storage cannot be reached."_s);
    QCOMPARE(seen.icon, QMessageBox::Critical);
    // The count covers all three boxes: the two confirmations add nothing and the error adds one.
    QCOMPARE(sound.defaultBeeps, 1);
}

// Supplies a main() with the QApplication that widgets need.
QTEST_MAIN(TestQtMessageBoxes)
#include "TestQtMessageBoxes.moc"
