/*
 * Drives a real password dialog on screen and checks both its look and its answer. window() shows
 * the dialog without waiting for an answer and reads its controls directly. answers() calls
 * askPassword(), which does not return until the dialog is answered, and feeds it keys or a click
 * from a timer, once per row of answers_data(). Accepting gives a filled optional, dismissing an
 * empty one.
 */
#include "ControlsFit.h"
#include "FakePlatform.h"
#include "TPasswordDlg.h"
#include "VerticalLabel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// The password dialog: its texts and size, the edit shown as "*", and what
// OK, Enter, Cancel and Escape give the gate.
class TestPasswordDlg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void window()
    {
        FakeHelp help;
        TPasswordDlg dlg(&help);
        QCOMPARE(dlg.windowTitle(), u"Password Dialog"_s);
        QCOMPARE(dlg.size(), QSize(301, 173));
        // Every control gets the room it needs to show its text.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY2(squeezedControls(dlg).isEmpty(), qPrintable(squeezedControls(dlg).join(u"; ")));
        QCOMPARE(dlg.findChild<QLabel*>(u"Label1"_s)->text(), u"Enter password:"_s);
        QCOMPARE(dlg.passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(dlg.findChild<VerticalLabel*>()->text(), u"Dorvex"_s);
        QVERIFY(dlg.findChild<QPushButton*>(u"OKBtn"_s)->isDefault());
        QCOMPARE(dlg.findChild<QPushButton*>(u"CancelBtn"_s)->text(), u"Cancel"_s);
        dlg.show();
        dlg.activateWindow();
        // Keyboard focus follows the active window, so the focus check below has to wait for
        // activation and not just for the window to be exposed.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(QApplication::focusWidget(), dlg.passwordEdit());
        QTest::keyClick(dlg.passwordEdit(), Qt::Key_F1);
        QCOMPARE(help.topics, QList<int>{31});
    }

    void answers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("given");
        QTest::newRow("Enter") << u"enter"_s << true;
        QTest::newRow("OK") << u"OKBtn"_s << true;
        QTest::newRow("Escape") << u"escape"_s << false;
        QTest::newRow("Cancel") << u"CancelBtn"_s << false;
    }
    void answers()
    {
        QFETCH(QString, how);
        QFETCH(bool, given);
        TPasswordDlg dlg(nullptr);
        dlg.passwordEdit()->setText(u"left from before"_s);
        QString before;
        // The input is queued first because askPassword() blocks: the timer fires once an event
        // loop runs, and the captured locals are still alive then.
        QTimer::singleShot(0, &dlg, [&] {
            before = dlg.passwordEdit()->text();
            QTest::keyClicks(dlg.passwordEdit(), u"Secret7"_s);
            // In the button rows, how is the button's object name, and findChild() uses it in the
            // last branch.
            if (how == u"enter"_s)
                QTest::keyClick(dlg.passwordEdit(), Qt::Key_Return);
            else if (how == u"escape"_s)
                QTest::keyClick(dlg.passwordEdit(), Qt::Key_Escape);
            else
                QTest::mouseClick(dlg.findChild<QPushButton*>(how), Qt::LeftButton);
        });
        const std::optional<QString> typed = dlg.askPassword();
        QCOMPARE(before, QString()); // emptied before it shows
        // A failed QCOMPARE leaves the function, so typed is not dereferenced when it is
        // unexpectedly empty.
        QCOMPARE(typed.has_value(), given);
        if (given)
            QCOMPARE(*typed, u"Secret7"_s);
    }
};

QTEST_MAIN(TestPasswordDlg)
#include "TestPasswordDlg.moc"
