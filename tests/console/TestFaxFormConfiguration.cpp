/*
 * Drives a real TFaxForm through its configuration command and checks what the dialog, the
 * password gate and the start-up question leave behind. A test arms whenShown with the steps for
 * the coming modal window, then starts the command, which returns once that window has closed, and
 * last compares flags, message boxes and settings. The fixture m_f supplies the database and the
 * fake platform services; m_colours answers for the colour dialog. The form lives inside the test
 * function, so it is already destroyed when cleanup() drops m_f.t.
 */
#include "ColourDialog.h"
#include "FaxFormFixture.h"
#include "FormControls.h"
#include "MasterPassword.h"
#include "TCfgForm.h"
#include "TPasswordDlg.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Answers at once with a fixed colour and ignores the current one passed in, so the test has no
// real colour dialog to operate.
class OneColour : public ColourDialog
{
public:
    QColor answer{0x12, 0x34, 0x56};
    std::optional<QColor> chooseColour(const QColor&) override { return answer; }
};

// Runs step on the first modal window of type T once it shows; counts it.
template <typename T> void whenShown(int& seen, std::function<void(T*)> step)
{
    ::whenShown<T>(qApp, [&seen, step](T* w) {
        // Counted before step runs, so a step that ends early on a failed check still counts. The
        // lambda holds seen by reference: the counter must outlive the window.
        ++seen;
        step(w);
    });
}

} // namespace

// The list window's Dorvex Configuration, once per engine: the tool button
// and both menu items open the dialog through the password gate, and the
// list follows what was saved as soon as the dialog closes.
class TestFaxFormConfiguration : public QObject
{
    Q_OBJECT

private:
    FaxFormFixture m_f;
    OneColour m_colours;

    std::unique_ptr<TFaxForm> makeForm()
    {
        // Built here and not with the fixture's makeForm(), because the platform has to carry
        // m_colours.
        ConsolePlatform p{m_f.boxes, m_f.sound, m_f.drives, m_f.user, m_f.help};
        p.colours = &m_colours;
        return std::make_unique<TFaxForm>(p, m_f.programDir.path(), QStringList{}, m_f.layoutPath);
    }
    void setMasterPassword(const QString& password)
    {
        // Stores the scrambled password in the first FAXCF record. The test calls this before
        // makeForm(), so the form starts with the password in place.
        Table cf(m_f.t->db(), u"FAXCF"_s);
        cf.open();
        QVERIFY(cf.first());
        cf.edit();
        cf.field(u"MPASS"_s).setString(MasterPassword::scramble(password, ScrambleKey()));
        QVERIFY(cf.post());
    }
    static QAction* commandIn(QWidget* menu, const QString& text)
    {
        // Compares the full text, ampersand included: "Dorvex &Configuration..." in the menu bar
        // and the same words without the ampersand in the shortcut menu are different entries
        // here. Null when nothing matches.
        for (QAction* a : menu->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_f.setUp();
    }
    void cleanup() { m_f.t.reset(); }

    void everyCommandOpensItAndTheListFollows_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("tool button") << u"button"_s;
        QTest::newRow("Fax menu") << u"menu"_s;
        QTest::newRow("shortcut menu") << u"popup"_s;
    }
    void everyCommandOpensItAndTheListFollows()
    {
        QFETCH(QString, how);
        auto form = makeForm();
        QVERIFY(form->started());
        QAction* config = nullptr;
        if (how == u"button"_s) {
            config = form->findChild<QAction*>(u"ConfigBtn"_s);
        } else if (how == u"menu"_s) {
            for (QAction* top : form->menuBar()->actions()) {
                if (top->text() == u"Fa&x"_s)
                    config = commandIn(top->menu(), u"Dorvex &Configuration..."_s);
            }
        } else {
            for (QMenu* m : form->findChildren<QMenu*>()) {
                if (QAction* a = commandIn(m, u"Dorvex Configuration..."_s))
                    config = a;
            }
        }
        QVERIFY(config);
        QVERIFY(config->isEnabled());
        int shown = 0;
        bool busyWhileOpen = false;
        // The flag is read before anything is clicked, as saving closes the dialog. NewFaxBackBtn
        // asks the platform's ColourDialog, so the new background becomes m_colours.answer.
        whenShown<TCfgForm>(shown, [&](TCfgForm* dlg) {
            busyWhileOpen = form->refreshFlags().listBusy;
            QTest::mouseClick(dlg->findChild<QPushButton*>(u"NewFaxBackBtn"_s), Qt::LeftButton);
            QTest::mouseClick(dlg->findChild<QToolButton*>(u"SaveBtn"_s), Qt::LeftButton);
        });
        config->trigger();
        QCOMPARE(shown, 1);
        QVERIFY(busyWhileOpen);
        QVERIFY(!form->refreshFlags().listBusy);
        // No master password: no password dialog.
        QVERIFY(!form->passwordDialog()->isVisible());
        QCOMPARE(m_f.boxes.calls.size(), 1); // "Save Changes?"
        // The colour is checked as the number kept in the settings and as the background of the
        // list window's label, so both the save and the window's update are covered.
        QCOMPARE(form->session()->settings.colours.newBack, FaxFormFixture::colourNumber(m_colours.answer));
        QCOMPARE(form->findChild<QLabel*>(u"NewLabel"_s)->palette().color(QPalette::Window),
                 m_colours.answer);
        QCOMPARE(form->statusText(), QString());
    }

    // After a save that empties the fax path the start-up question comes at
    // once: Cancel ends the program, OK opens the configuration again.
    void anEmptiedFaxPathAsksAgainAtOnce_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("Cancel ends the program") << false;
        QTest::newRow("OK opens the configuration again") << true;
    }
    void anEmptiedFaxPathAsksAgainAtOnce()
    {
        QFETCH(bool, ok);
        auto form = makeForm();
        QVERIFY(form->started());
        QSignalSpy closed(form.get(), &TFaxForm::closedForGood);
        const QString path = form->session()->settings.faxPath;
        int shown = 0;
        whenShown<TCfgForm>(shown, [&](TCfgForm* dlg) {
            auto* edit = qobject_cast<QLineEdit*>(dlg->control(u"FAXPATH"_s));
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            // Armed inside the first step because both openings happen within the single
            // ConfigBtnClick() below. Both watchers share shown, which ends at 2 with OK and 1
            // with Cancel.
            if (ok) {
                // The second opening puts the path back.
                whenShown<TCfgForm>(shown, [&](TCfgForm* again) {
                    auto* e = qobject_cast<QLineEdit*>(again->control(u"FAXPATH"_s));
                    QVERIFY(e->text().isEmpty());
                    QTest::keyClicks(e, path);
                    QTest::mouseClick(again->findChild<QToolButton*>(u"SaveBtn"_s), Qt::LeftButton);
                });
            }
            QTest::mouseClick(dlg->findChild<QToolButton*>(u"SaveBtn"_s), Qt::LeftButton);
        });
        // One answer per box, in the order asked: save the emptied path, answer the start-up
        // question and, with OK, save the restored path.
        m_f.boxes.answers =
            ok ? QList{MessageBoxes::Answer::Yes, MessageBoxes::Answer::Ok, MessageBoxes::Answer::Yes}
               : QList{MessageBoxes::Answer::Yes, MessageBoxes::Answer::Cancel};
        form->ConfigBtnClick();
        QCOMPARE(shown, ok ? 2 : 1);
        QCOMPARE(m_f.boxes.texts(MessageBoxes::Kind::Information), QStringList{Startup::incompleteText()});
        QCOMPARE(closed.size(), ok ? 0 : 1);
        if (ok)
            QCOMPARE(form->session()->settings.faxPath, path);
    }

    void theMasterPassword_data()
    {
        QTest::addColumn<QString>("typed"); // empty: Cancel
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("as set") << u"Secret7"_s << true << QStringList{};
        // The comparison is case-sensitive: "SECRET7" against the stored "Secret7" brings the
        // error box, whereas Cancel brings none.
        QTest::newRow("other letter case")
            << u"SECRET7"_s << false << QStringList{u"Incorrect Password! Access Denied."_s};
        QTest::newRow("Cancel") << QString() << false << QStringList{};
    }
    void theMasterPassword()
    {
        QFETCH(QString, typed);
        QFETCH(bool, opens);
        QFETCH(QStringList, errors);
        setMasterPassword(u"Secret7"_s);
        auto form = makeForm();
        QVERIFY(form->started());
        TPasswordDlg* gate = form->passwordDialog();
        QVERIFY(gate);
        int asked = 0;
        int shown = 0;
        whenShown<TPasswordDlg>(asked, [&](TPasswordDlg* dlg) {
            QVERIFY(dlg->passwordEdit()->text().isEmpty());
            if (typed.isEmpty()) {
                dlg->reject();
            } else {
                dlg->passwordEdit()->setText(typed);
                dlg->accept();
            }
        });
        // The configuration is awaited just in the row that gets past the gate, and left without a
        // change.
        if (opens)
            whenShown<TCfgForm>(shown, [](TCfgForm* dlg) { dlg->ExitBtnClick(); });
        form->ConfigBtnClick();
        QCOMPARE(asked, 1);
        QCOMPARE(shown, opens ? 1 : 0);
        QCOMPARE(m_f.boxes.texts(MessageBoxes::Kind::Error), errors);
        QVERIFY(!form->refreshFlags().listBusy);
        // The one password dialog of the run, again at the next opening.
        whenShown<TPasswordDlg>(asked, [](TPasswordDlg* dlg) { dlg->reject(); });
        // In the "as set" row this also shows that a correct password is not remembered, since the
        // gate asks again. The pointer comparison below shows that the dialog is reused and not
        // rebuilt.
        form->ConfigBtnClick();
        QCOMPARE(asked, 2);
        QCOMPARE(form->passwordDialog(), gate);
    }
};

QTEST_MAIN(TestFaxFormConfiguration)
#include "TestFaxFormConfiguration.moc"
