/*
 * Drives the personnel check-in dialog through its toolbar actions, combo box and keys, on three
 * records that init() writes to a new database. The tests follow one rule from several sides:
 * leaving a changed record, by moving, Exit or closing, raises the save question once, and the
 * answer decides whether the change is written or dropped. The question is read from the fake
 * message boxes and the outcome from the widgets and from stored(), which goes to the table. Find
 * opens a second, modal dialog, so its steps are set up before the action is triggered.
 */
#include "AdminData.h"
#include "ControlsFit.h"
#include "FakePlatform.h"
#include "FormControls.h"
#include "TEEForm.h"
#include "TLookupDlg.h"
#include "VerticalLabel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace Qt::StringLiterals;

using Answer = MessageBoxes::Answer;

// The personnel dialog's window, once per engine: its controls and texts,
// and what a click or a key does, on ADAMS (in), BAKER (out,
// baker@example.com), CARTER (in).
class TestEEForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDb> m_t;
    // Works on the database in m_t, so it is made after it and reset before it in cleanup(). The
    // order of these two members gives the same sequence on destruction.
    std::unique_ptr<AdminData> m_data;
    FakeMessageBoxes m_boxes;
    FakeHelp m_help;

    std::unique_ptr<TEEForm> makeForm()
    {
        auto f = std::make_unique<TEEForm>(m_t->db(), m_boxes, &m_help);
        f->show();
        return f;
    }
    static QAction* action(QWidget* form, const QString& name) { return child<QAction>(form, name); }
    static QString login(QWidget* f) { return child<QLabel>(f, u"LoginName"_s)->text(); }
    static bool emailShown(QWidget* f) { return child<QLabel>(f, u"Email"_s)->isVisible(); }
    // Gives one text per record, its fields joined by a bar, in login order. The first entry is
    // therefore ADAMS, although init() adds that record last.
    QStringList stored()
    {
        return m_data->stored(u"FAXEE"_s, u"SHORTN"_s, {u"SHORTN"_s, u"STATUS"_s, u"REMOTE"_s});
    }
    static void choose(QComboBox* combo, const QString& text)
    {
        // As the user picks it: the list's entry, activated.
        combo->setFocus();
        // The start is noted before the first key, since currentIndex() moves with each press.
        // From In the Office (0) to Out of the Office (1) is one Down and the way back one Up;
        // choosing the current entry sends no key. Unlike setCurrentIndex(), the keys also make
        // the combo box emit its user-driven signals.
        const int from = combo->currentIndex();
        const int to = combo->findText(text);
        for (int i = from; i < to; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
        for (int i = from; i > to; --i)
            QTest::keyClick(combo, Qt::Key_Up);
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_data = std::make_unique<AdminData>(*m_t);
        m_boxes = FakeMessageBoxes();
        m_help = FakeHelp();
        // Added out of order on purpose of the check: the dialog must open on ADAMS, the first
        // login by name, and Next must lead to BAKER.
        m_data->addPersonnel(u"BAKER"_s, u"O"_s, u"baker@example.com"_s);
        m_data->addPersonnel(u"CARTER"_s, u"I"_s, QString());
        m_data->addPersonnel(u"ADAMS"_s, u"I"_s, u"adams@example.com"_s);
    }
    void cleanup()
    {
        m_data.reset();
        m_t.reset();
    }

    void window()
    {
        auto f = makeForm();
        QCOMPARE(f->windowTitle(), u"Dorvex Personnel Check-In/Check-Out"_s);
        QCOMPARE(f->size(), QSize(508, 208));
        // Equal minimum and maximum sizes mean that the user cannot resize the window, so the
        // texts have to fit at exactly this size.
        QCOMPARE(f->minimumSize(), f->maximumSize());
        // Every control gets the room it needs to show its text.
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        QVERIFY2(squeezedControls(*f).isEmpty(), qPrintable(squeezedControls(*f).join(u"; ")));
        QCOMPARE(child<VerticalLabel>(f.get(), u"DorvexLabel"_s)->text(), u"Dorvex"_s);
        QStringList tools;
        // Separators are written as a bar, so the comparison covers the grouping of the buttons as
        // well as their order, names and hints.
        for (QAction* a : child<QToolBar>(f.get(), u"ToolBar"_s)->actions())
            tools << (a->isSeparator() ? u"|"_s : a->objectName() + u' ' + a->toolTip());
        QCOMPARE(tools, (QStringList{u"FirstBtn First record"_s, u"PriorBtn Prior record"_s,
                                     u"NextBtn Next record"_s, u"LastBtn Last record"_s, u"|"_s,
                                     u"FindBtn Find"_s, u"SaveBtn Save"_s, u"ExitBtn Exit"_s}));
        QCOMPARE(child<QGroupBox>(f.get(), u"PersonnelBox"_s)->title(), u"Personnel Check-In/Check-Out"_s);
    }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hint");
        QTest::newRow("login label") << u"LoginLabel"_s << u"Login Name:"_s << QString();
        QTest::newRow("login") << u"LoginName"_s << u"ADAMS"_s << QString();
        QTest::newRow("address label")
            << u"RemoteLabel"_s << u"E-Mail Address (jdoe@example.com):"_s << QString();
        QTest::newRow("address") << u"RemoteEdit"_s << u"adams@example.com"_s
                                 << u"User's Internet E-Mail Address"_s;
        QTest::newRow("status label") << u"StatusLabel"_s << u"Status:"_s << QString();
        QTest::newRow("status") << u"StatusCombo"_s << u"In the Office"_s
                                << u"Is User In Or Out Of Office?"_s;
        QTest::newRow("local note") << u"LocalLabel"_s << u"Faxes will be dispatched to this user locally."_s
                                    << QString();
    }
    // The text is read according to the widget's type. A type not handled here leaves it empty and
    // fails the comparison, as the data rows all expect some text.
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, hint);
        auto f = makeForm();
        QWidget* w = child<QWidget>(f.get(), name);
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(w))
            shown = label->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            shown = edit->text();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            shown = combo->currentText();
        QCOMPARE(shown, text);
        QCOMPARE(w->toolTip(), hint);
        QVERIFY(w->isVisible());
    }

    void statusCombo()
    {
        auto f = makeForm();
        auto* status = child<QComboBox>(f.get(), u"StatusCombo"_s);
        QCOMPARE(status->count(), 2);
        QCOMPARE(status->itemText(0), u"In the Office"_s);
        QCOMPARE(status->itemText(1), u"Out of the Office"_s);
        QVERIFY(!status->hasFrame());
        // Flat as painted: no border line along its edges, which show the
        // box's own background.
        QWidget* box = status->parentWidget();
        const QImage painted = box->grab(status->geometry()).toImage();
        // Takes a strip one pixel high, three pixels above the combo box, as the sample of the
        // background. It needs that spot in the box to be free of other widgets.
        const QColor back =
            box->grab(QRect(status->x(), status->y() - 3, status->width(), 1)).toImage().pixel(0, 0);
        int borderPixels = 0;
        // Compares the top and bottom pixel of each column, so a painted width of 100 means 200
        // comparisons, and a single differing pixel fails the test.
        for (int x = 0; x < painted.width(); ++x) {
            for (int y : {0, painted.height() - 1})
                borderPixels += QColor(painted.pixel(x, y)) != back ? 1 : 0;
        }
        QVERIFY2(borderPixels == 0, qPrintable(u"%1 border pixels"_s.arg(borderPixels)));
        QCOMPARE(child<QLabel>(f.get(), u"Email"_s)->text(),
                 u"Faxes will also be sent to this user's email address."_s);
    }

    // The e-mail note follows the drop-down at once: a choice, or a record
    // moved to.
    void emailNote()
    {
        auto f = makeForm();
        auto* status = child<QComboBox>(f.get(), u"StatusCombo"_s);
        QVERIFY(!emailShown(f.get()));
        choose(status, u"Out of the Office"_s);
        QVERIFY(emailShown(f.get()));
        QVERIFY(child<QLabel>(f.get(), u"LocalLabel"_s)->isVisible());
        choose(status, u"In the Office"_s);
        QVERIFY(!emailShown(f.get()));
        // The status is back where it began, yet the record still counts as changed, so the next
        // move has to ask.
        QVERIFY(f->editor().changed());
        m_boxes.answers = {Answer::No};
        action(f.get(), u"NextBtn"_s)->trigger(); // declined: stays
        QCOMPARE(login(f.get()), u"ADAMS"_s);
        // The No above kept the dialog on ADAMS but dropped the change. This second try therefore
        // moves on without asking, which the single recorded call confirms.
        action(f.get(), u"NextBtn"_s)->trigger();
        QCOMPARE(login(f.get()), u"BAKER"_s);
        QCOMPARE(status->currentText(), u"Out of the Office"_s);
        QVERIFY(emailShown(f.get()));
        QCOMPARE(m_boxes.calls.size(), 1);
    }

    void exitButton()
    {
        auto f = makeForm();
        auto* remote = child<QLineEdit>(f.get(), u"RemoteEdit"_s);
        remote->selectAll();
        QTest::keyClicks(remote, u"new@example.com"_s);
        // No restores the stored address and leaves the dialog open. With nothing left to save,
        // the second Exit closes it without a question, and the table still has the old address.
        m_boxes.answers = {Answer::No};
        action(f.get(), u"ExitBtn"_s)->trigger();
        QVERIFY(f->isVisible());
        QCOMPARE(remote->text(), u"adams@example.com"_s);
        action(f.get(), u"ExitBtn"_s)->trigger();
        QVERIFY(!f->isVisible());
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Confirmation),
                 QStringList{PersonnelEditor::saveQuestion()});
        QCOMPARE(stored().first(), u"ADAMS|I|adams@example.com"_s);
    }

    // The close button (the window manager's close, or Escape) with a change
    // writes it and leaves the dialog open; the next close closes.
    void closeButton_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("the close button") << false;
        QTest::newRow("Escape") << true;
    }
    void closeButton()
    {
        QFETCH(bool, escape);
        auto f = makeForm();
        choose(child<QComboBox>(f.get(), u"StatusCombo"_s), u"Out of the Office"_s);
        const auto close = [&] {
            if (escape)
                QTest::keyClick(f.get(), Qt::Key_Escape);
            else
                f->close();
        };
        close();
        QVERIFY(f->isVisible());
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Confirmation),
                 QStringList{PersonnelEditor::saveQuestion()});
        QCOMPARE(stored().first(), u"ADAMS|O|adams@example.com"_s);
        close();
        QVERIFY(!f->isVisible());
        QCOMPARE(m_boxes.calls.size(), 1);
    }

    void saveAsksEvenUnchanged()
    {
        auto f = makeForm();
        action(f.get(), u"SaveBtn"_s)->trigger();
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Confirmation),
                 QStringList{PersonnelEditor::saveQuestion()});
    }

    // Find: the typed text becomes upper case and finds the login.
    void findInLowerCase()
    {
        auto f = makeForm();
        QString caption;
        QString title;
        QString typed;
        QString found;
        // Set up before the trigger, since FindBtn runs the lookup modally and trigger() returns
        // only after it has closed. The values are copied out and compared later: a failed check
        // in here would leave just the lambda, before the Return key that closes the lookup.
        whenModal<TLookupDlg>(this, [&](TLookupDlg* dlg) {
            caption = dlg->windowTitle();
            title = dlg->findChild<QTableView*>(u"LookupGrid"_s)
                        ->model()
                        ->headerData(0, Qt::Horizontal)
                        .toString();
            auto* search = dlg->findChild<QLineEdit*>(u"SearchEdit"_s);
            // Two letters are enough: ca turns into CA, the lookup moves to CARTER, and Return
            // takes that login back to the main dialog.
            QTest::keyClicks(search, u"ca"_s);
            typed = search->text();
            found = dlg->model().currentText();
            QTest::keyClick(search, Qt::Key_Return);
        });
        action(f.get(), u"FindBtn"_s)->trigger();
        QCOMPARE(caption, u"Find Personnel Record"_s);
        QCOMPARE(title, u"User Name"_s);
        QCOMPARE(typed, u"CA"_s);
        QCOMPARE(found, u"CARTER"_s);
        QCOMPARE(login(f.get()), u"CARTER"_s);
        QVERIFY(m_boxes.calls.isEmpty());
    }

    void helpTopic()
    {
        auto f = makeForm();
        // The key goes to the dialog itself and not to a control, so this checks the topic of the
        // window as a whole.
        QTest::keyClick(f.get(), Qt::Key_F1);
        QCOMPARE(m_help.topics, QList<int>{239});
    }
};

QTEST_MAIN(TestEEForm)
#include "TestEEForm.moc"
