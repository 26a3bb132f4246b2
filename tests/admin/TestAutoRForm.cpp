/*
 * Drives the rule dialog through its real widgets and checks what it shows, what it asks and what
 * it stores. Before each test a new database gets the same small office, and the message boxes,
 * sound and help are replaced by fakes that record their calls. A test opens the form, which
 * starts on the first rule by Remote ID, acts by mouse, key or toolbar action, and then compares
 * the widgets. Stored records are read back through a second connection, so that they show what
 * was written and not what the form holds.
 */
#include "AdminData.h"
#include "ControlsFit.h"
#include "FakePlatform.h"
#include "FormControls.h"
#include "TAutoRForm.h"
#include "TLookupDlg.h"
#include "VerticalLabel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace Qt::StringLiterals;

// The ZidaVovadodi dialog's window, once per engine: its controls and
// texts, and what a click or a key does. The office:
//   groups ACCOUNTING, SALES; users ANN, BOB, CAROL (CAROL excluded);
//   fax types Invoice, Legal;
//   rules "ACME FAX" (ANN; SALES, type Invoice) and "ZULU 1" (CAROL; no
//   groups, type "Old type", no longer configured).
class TestAutoRForm : public QObject
{
    Q_OBJECT

private:
    // AdminData keeps a reference to the TestDb, so the database has to outlive it; the order of
    // these two members and of the resets in cleanup() both see to that.
    std::unique_ptr<TestDb> m_t;
    std::unique_ptr<AdminData> m_data;
    // The form is handed these fakes by reference or pointer. It lives inside a single test, so it
    // is gone before they are reset or destroyed.
    FakeMessageBoxes m_boxes;
    FakeSound m_sound;
    FakeHelp m_help;

    // Opens the form on the database as it stands, so records must be added before this call. It
    // is made the active window because the focus and key tests need one.
    std::unique_ptr<TAutoRForm> makeForm()
    {
        auto f = std::make_unique<TAutoRForm>(m_t->db(), m_boxes, m_sound, &m_help);
        f->show();
        QApplication::setActiveWindow(f.get());
        return f;
    }
    static QAction* action(QWidget* form, const QString& name) { return child<QAction>(form, name); }
    // One column of the rules, a string for each, in Remote ID order: first() is therefore the
    // ACME FAX rule as long as that is stored.
    QStringList stored(const QString& field) { return m_data->stored(u"FAXAR"_s, u"REMOTEID"_s, {field}); }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no test sees
    // the records another one changed.
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_data = std::make_unique<AdminData>(*m_t);
        // Assigning new fakes clears the recorded calls and any queued answers, while the members
        // keep their addresses.
        m_boxes = FakeMessageBoxes();
        m_sound = FakeSound();
        m_help = FakeHelp();
        // The arguments are excluded groups, excluded users and fax types, in that order; swapping
        // the first two would put CAROL back on offer.
        m_data->setConfig({}, {u"CAROL"_s}, {u"Invoice"_s, u"Legal"_s});
        // Groups and users are added out of alphabetical order on purpose of the checks: the lists
        // are expected sorted, which entry order alone would not give.
        m_data->addGroups({u"SALES"_s, u"ACCOUNTING"_s});
        m_data->addUsers({u"BOB"_s, u"ANN"_s, u"CAROL"_s});
        m_data->addRule(u"ACME FAX"_s, u"ACME-1"_s, u"Invoice"_s, {u"ANN"_s}, {u"SALES"_s});
        // This rule names a user and a type that the configuration doesn't offer, for the test of
        // targets no longer available. Its client/matter and groups are empty.
        m_data->addRule(u"ZULU 1"_s, QString(), u"Old type"_s, {u"CAROL"_s}, {});
    }
    void cleanup()
    {
        // The helper goes before the database it refers to.
        m_data.reset();
        m_t.reset();
    }

    void window()
    {
        auto f = makeForm();
        QCOMPARE(f->windowTitle(), u"Dorvex ZidaVovadodi Configuration"_s);
        QCOMPARE(f->size(), QSize(622, 227));
        // Equal minimum and maximum sizes mean that the user can't resize the window.
        QCOMPARE(f->minimumSize(), f->maximumSize());
        // Every control gets the room it needs to show its text.
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        // The helper returns the controls that lack room; joined, they become the failure message,
        // so a failing run names them.
        QVERIFY2(squeezedControls(*f).isEmpty(), qPrintable(squeezedControls(*f).join(u"; ")));
        QCOMPARE(child<VerticalLabel>(f.get(), u"DorvexLabel"_s)->text(), u"Dorvex"_s);
        // The toolbar, left to right, with its hints.
        QStringList tools;
        // Separators become "|", so the one comparison below checks the buttons' order, names and
        // hints and also where the groups divide.
        for (QAction* a : child<QToolBar>(f.get(), u"ToolBar"_s)->actions())
            tools << (a->isSeparator() ? u"|"_s : a->objectName() + u' ' + a->toolTip());
        QCOMPARE(tools,
                 (QStringList{u"FirstBtn First record"_s, u"PriorBtn Prior record"_s,
                              u"NextBtn Next record"_s, u"LastBtn Last record"_s, u"|"_s, u"FindBtn Find"_s,
                              u"NewBtn New"_s, u"DeleteBtn Delete"_s, u"SaveBtn Save"_s, u"ExitBtn Exit"_s}));
    }

    void controls_data()
    {
        // Each row gives an object name, the text it shows and its tooltip, compared letter for
        // letter. An empty hint demands that the control has no tooltip. The texts of the edits
        // and the combo box are those of the first rule.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hint");
        QTest::newRow("configuration box") << u"ConfigBox"_s << u"ZidaVovadodi Configuration:"_s << QString();
        QTest::newRow("groups box") << u"GroupsBox"_s << u"Groups:"_s << QString();
        QTest::newRow("users box") << u"UsersBox"_s << u"Users:"_s << QString();
        QTest::newRow("remote id label") << u"RemoteIDLabel"_s << u"Remote ID"_s << QString();
        QTest::newRow("client/matter label") << u"ClimatLabel"_s << u"Client/Matter"_s << QString();
        QTest::newRow("fax type label") << u"TypeLabel"_s << u"Fax Type"_s << QString();
        QTest::newRow("remote id") << u"RemoteIDEdit"_s << u"ACME FAX"_s
                                   << u"The Remote ID to associated with this AutoRoute record"_s;
        QTest::newRow("client/matter")
            << u"ClimatEdit"_s << u"ACME-1"_s << u"Client/Matter associated with this AutoRoute record"_s;
        QTest::newRow("fax type") << u"TypeCombo"_s << u"Invoice"_s
                                  << u"Fax Type associated with this AutoRoute record"_s;
        QTest::newRow("groups on offer") << u"GroupInLabel"_s << u"Available"_s << QString();
        QTest::newRow("groups chosen") << u"GroupOutLabel"_s << u"ZidaVovadodi To:"_s << QString();
        QTest::newRow("users on offer") << u"UserInLabel"_s << u"Available"_s << QString();
        QTest::newRow("users chosen") << u"UserOutLabel"_s << u"ZidaVovadodi To:"_s << QString();
        QTest::newRow("select group") << u"To1Btn"_s << u">"_s << u"Select group"_s;
        QTest::newRow("de-select group") << u"From1Btn"_s << u"<"_s << u"De-Select group"_s;
        QTest::newRow("clear groups") << u"Clear1Btn"_s << u"<<"_s << u"Clear all"_s;
        QTest::newRow("select user") << u"To2Btn"_s << u">"_s << u"Select user"_s;
        QTest::newRow("de-select user") << u"From2Btn"_s << u"<"_s << u"De-Select user"_s;
        QTest::newRow("clear users") << u"Clear2Btn"_s << u"<<"_s << u"Clear all"_s;
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, hint);
        auto f = makeForm();
        QWidget* w = child<QWidget>(f.get(), name);
        QString shown;
        // The text is read differently for each kind of widget. A kind not handled here leaves the
        // string empty, and the comparison then fails, since the rows all expect some text.
        if (auto* box = qobject_cast<QGroupBox*>(w))
            shown = box->title();
        else if (auto* label = qobject_cast<QLabel*>(w))
            shown = label->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            shown = edit->text();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            shown = combo->currentText();
        else if (auto* button = qobject_cast<QPushButton*>(w))
            shown = button->text();
        QCOMPARE(shown, text);
        QCOMPARE(w->toolTip(), hint);
        QVERIFY(w->isVisible());
    }

    void lists()
    {
        auto f = makeForm();
        // A name already chosen isn't offered as well: SALES is the rule's group, so ACCOUNTING is
        // left. Among the users ANN is chosen and CAROL excluded, which leaves BOB.
        QCOMPARE(entries(child<QListWidget>(f.get(), u"GroupIn"_s)), QStringList{u"ACCOUNTING"_s});
        QCOMPARE(entries(child<QListWidget>(f.get(), u"GroupOut"_s)), QStringList{u"SALES"_s});
        QCOMPARE(entries(child<QListWidget>(f.get(), u"UserIn"_s)), QStringList{u"BOB"_s});
        QCOMPARE(entries(child<QListWidget>(f.get(), u"UserOut"_s)), QStringList{u"ANN"_s});
        QVERIFY(child<QLineEdit>(f.get(), u"RemoteIDEdit"_s)->font().bold());
        for (const QString& name : {u"GroupOut"_s, u"UserOut"_s}) {
            auto* out = child<QListWidget>(f.get(), name);
            QVERIFY(out->font().bold());
            QCOMPARE(out->palette().color(QPalette::Text), QColor(128, 0, 0));
        }
        // The two configured types and no blank entry.
        QCOMPARE(child<QComboBox>(f.get(), u"TypeCombo"_s)->count(), 2);
    }

    // The Tab key goes through the edits and the lists on offer, never the
    // lists chosen.
    void tabSkipsTheChosenLists()
    {
        auto f = makeForm();
        // Without an active window focusWidget() would be null and the loop below would stop at
        // its first check.
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        child<QLineEdit>(f.get(), u"RemoteIDEdit"_s)->setFocus();
        QStringList visited;
        // Twenty steps go well past the eleven stops listed below, so a chosen list placed later
        // in the chain would be caught too. The name is noted before Tab is pressed, so the first
        // entry is the starting field.
        for (int i = 0; i < 20; ++i) {
            QWidget* at = QApplication::focusWidget();
            QVERIFY(at);
            visited << at->objectName();
            QTest::keyClick(at, Qt::Key_Tab);
        }
        QVERIFY(!visited.contains(u"GroupOut"_s));
        QVERIFY(!visited.contains(u"UserOut"_s));
        // Each list on offer, then the buttons of its box.
        const QStringList order{u"RemoteIDEdit"_s, u"ClimatEdit"_s, u"TypeCombo"_s, u"GroupIn"_s,
                                u"To1Btn"_s,       u"From1Btn"_s,   u"Clear1Btn"_s, u"UserIn"_s,
                                u"To2Btn"_s,       u"From2Btn"_s,   u"Clear2Btn"_s};
        // The order is compared for the first eleven stops; what follows them is left open, apart
        // from the two lists ruled out above.
        QCOMPARE(visited.mid(0, order.size()), order);
    }

    // Select and De-Select by button, double click and Enter.
    void movingTargets()
    {
        auto f = makeForm();
        auto* groupIn = child<QListWidget>(f.get(), u"GroupIn"_s);
        auto* groupOut = child<QListWidget>(f.get(), u"GroupOut"_s);
        auto* userIn = child<QListWidget>(f.get(), u"UserIn"_s);
        auto* userOut = child<QListWidget>(f.get(), u"UserOut"_s);
        // ACCOUNTING is the one group on offer. Once moved it sorts ahead of SALES, which puts
        // SALES at row 1 for the double click.
        groupIn->setCurrentRow(0);
        QTest::mouseClick(child<QPushButton>(f.get(), u"To1Btn"_s), Qt::LeftButton);
        QCOMPARE(entries(groupOut), (QStringList{u"ACCOUNTING"_s, u"SALES"_s}));
        QCOMPARE(groupIn->count(), 0);
        groupOut->setCurrentRow(1);
        // Item rectangles are in the viewport's coordinates, so the mouse events go to the
        // viewport and not to the list widget.
        const QRect r = groupOut->visualItemRect(groupOut->item(1));
        QTest::mouseClick(groupOut->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(groupOut->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(entries(groupIn), QStringList{u"SALES"_s});
        userIn->setCurrentRow(0);
        QTest::keyClick(userIn, Qt::Key_Return);
        QCOMPARE(entries(userOut), (QStringList{u"ANN"_s, u"BOB"_s}));
        // Clearing returns both users to the offer, ANN from the stored rule and BOB from the key
        // press just before.
        QTest::mouseClick(child<QPushButton>(f.get(), u"Clear2Btn"_s), Qt::LeftButton);
        QCOMPARE(entries(userOut), QStringList());
        QCOMPARE(entries(userIn), (QStringList{u"ANN"_s, u"BOB"_s}));
        // Only the lists changed; Exit writes nothing and asks nothing.
        action(f.get(), u"ExitBtn"_s)->trigger();
        QVERIFY(!f->isVisible());
        QVERIFY(m_boxes.calls.isEmpty());
        // Stored lists end each name with CR LF, and the helper puts "|" between fields, hence the
        // line ends on both sides of the bar. ANN and SALES show that none of the moves reached
        // the table.
        QCOMPARE(m_data->stored(u"FAXAR"_s, u"REMOTEID"_s, {u"USERS"_s, u"GROUPS"_s}).first(),
                 u"ANN\r\n|SALES\r\n"_s);
    }

    void targetsAndTypeNoLongerOnOffer()
    {
        auto f = makeForm();
        action(f.get(), u"LastBtn"_s)->trigger();
        QCOMPARE(child<QLineEdit>(f.get(), u"RemoteIDEdit"_s)->text(), u"ZULU 1"_s);
        // CAROL still shows as chosen because the rule names her, though the exclusion keeps her
        // off the list of users on offer.
        QCOMPARE(entries(child<QListWidget>(f.get(), u"UserOut"_s)), QStringList{u"CAROL"_s});
        QCOMPARE(entries(child<QListWidget>(f.get(), u"UserIn"_s)), (QStringList{u"ANN"_s, u"BOB"_s}));
        auto* type = child<QComboBox>(f.get(), u"TypeCombo"_s);
        // The old type can be seen but not picked: no entry is current, the placeholder carries
        // the stored text, and the search confirms that it wasn't added to the entries.
        QCOMPARE(type->currentIndex(), -1);
        QCOMPARE(type->placeholderText(), u"Old type"_s);
        QCOMPARE(type->findText(u"Old type"_s), -1);
    }

    // New: the navigator, New and Find wait for the end of the entry; what
    // is typed goes into the new record, and Save writes it.
    void newRuleEntry()
    {
        auto f = makeForm();
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        action(f.get(), u"NewBtn"_s)->trigger();
        // The button's name is passed as the message, so a failure tells which one stayed enabled.
        for (const QString& name :
             {u"FirstBtn"_s, u"PriorBtn"_s, u"NextBtn"_s, u"LastBtn"_s, u"NewBtn"_s, u"FindBtn"_s})
            QVERIFY2(!action(f.get(), name)->isEnabled(), qPrintable(name));
        QVERIFY(action(f.get(), u"SaveBtn"_s)->isEnabled());
        auto* remote = child<QLineEdit>(f.get(), u"RemoteIDEdit"_s);
        QCOMPARE(QApplication::focusWidget(), remote);
        QCOMPARE(remote->text(), QString());
        // A new rule has no groups yet, so both are on offer, including SALES, which the rule
        // shown before had chosen.
        QCOMPARE(entries(child<QListWidget>(f.get(), u"GroupIn"_s)),
                 (QStringList{u"ACCOUNTING"_s, u"SALES"_s}));
        QTest::keyClicks(remote, u"BETA 7"_s);
        QTest::keyClicks(child<QLineEdit>(f.get(), u"ClimatEdit"_s), u"beta-7"_s);
        // Typed in small letters, the client/matter comes out in capitals. The Remote ID above is
        // typed in capitals already and so shows nothing of the kind.
        QCOMPARE(child<QLineEdit>(f.get(), u"ClimatEdit"_s)->text(), u"BETA-7"_s);
        auto* type = child<QComboBox>(f.get(), u"TypeCombo"_s);
        type->setFocus();
        // The new rule has no type selected, so one Down lands on the first entry.
        QTest::keyClick(type, Qt::Key_Down);
        QCOMPARE(type->currentText(), u"Invoice"_s);
        action(f.get(), u"SaveBtn"_s)->trigger();
        // No answer was queued for this question; the stored rows below show that the fake's own
        // reply lets the write go ahead.
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Confirmation),
                 QStringList{AutoRouteEditor::saveQuestion()});
        for (const QString& name : {u"FirstBtn"_s, u"NextBtn"_s, u"NewBtn"_s, u"FindBtn"_s})
            QVERIFY(action(f.get(), name)->isEnabled());
        // BETA 7 falls between the other two by Remote ID, though added last. ZULU 1 has an empty
        // client/matter, which leaves two bars side by side.
        QCOMPARE(
            m_data->stored(u"FAXAR"_s, u"REMOTEID"_s, {u"REMOTEID"_s, u"CLIMAT"_s, u"TYPE"_s}),
            (QStringList{u"ACME FAX|ACME-1|Invoice"_s, u"BETA 7|BETA-7|Invoice"_s, u"ZULU 1||Old type"_s}));
    }

    // Find: the lookup dialog on the rules in Remote ID order, from the
    // record on display; what is typed goes to the first id it begins.
    void find()
    {
        auto f = makeForm();
        QString caption;
        QString title;
        QString before;
        QString after;
        // Set up before Find is triggered, because the modal dialog holds up that call until it
        // closes. The handler copies what it needs into the locals, which are compared after the
        // dialog is done.
        whenModal<TLookupDlg>(this, [&](TLookupDlg* dlg) {
            caption = dlg->windowTitle();
            auto* grid = dlg->findChild<QTableView*>(u"LookupGrid"_s);
            title = grid->model()->headerData(0, Qt::Horizontal).toString();
            // Read before typing, this shows that the search starts from the form's record; "ZU"
            // then has to move it to ZULU 1.
            before = dlg->model().currentText();
            QTest::keyClicks(dlg->findChild<QLineEdit*>(u"SearchEdit"_s), u"ZU"_s);
            after = dlg->model().currentText();
            QTest::mouseClick(dlg->findChild<QPushButton*>(u"OKBtn"_s), Qt::LeftButton);
        });
        action(f.get(), u"FindBtn"_s)->trigger();
        QCOMPARE(caption, u"Find ZidaVovadodi Record"_s);
        QCOMPARE(title, u"Remote ID"_s);
        QCOMPARE(before, u"ACME FAX"_s);
        QCOMPARE(after, u"ZULU 1"_s);
        // OK takes the form to the record found, and the user list follows along with the edit.
        QCOMPARE(child<QLineEdit>(f.get(), u"RemoteIDEdit"_s)->text(), u"ZULU 1"_s);
        QCOMPARE(entries(child<QListWidget>(f.get(), u"UserOut"_s)), QStringList{u"CAROL"_s});
    }

    void findCancelled()
    {
        auto f = makeForm();
        // The form shows ACME FAX even if no dialog ever appears, so the flag is what proves that
        // Cancel was really pressed.
        bool opened = false;
        whenModal<TLookupDlg>(this, [&](TLookupDlg* dlg) {
            opened = true;
            // A key goes to the search before Cancel, so the form has to keep its record whatever
            // the dialog did in the meantime.
            QTest::keyClick(dlg->findChild<QLineEdit*>(u"SearchEdit"_s), Qt::Key_Down);
            QTest::mouseClick(dlg->findChild<QPushButton*>(u"CancelBtn"_s), Qt::LeftButton);
        });
        action(f.get(), u"FindBtn"_s)->trigger();
        QVERIFY(opened);
        QCOMPARE(child<QLineEdit>(f.get(), u"RemoteIDEdit"_s)->text(), u"ACME FAX"_s);
    }

    void deleteAsksWithABeep()
    {
        auto f = makeForm();
        // The answer is queued first, since the question comes up while the action is being
        // triggered.
        m_boxes.answers = {MessageBoxes::Answer::Yes};
        action(f.get(), u"DeleteBtn"_s)->trigger();
        QCOMPARE(m_sound.defaultBeeps, 1);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Confirmation),
                 QStringList{AutoRouteEditor::deleteQuestion()});
        // With its rule deleted the form moves on to the one that remains, and the second
        // connection no longer finds the first.
        QCOMPARE(child<QLineEdit>(f.get(), u"RemoteIDEdit"_s)->text(), u"ZULU 1"_s);
        QCOMPARE(stored(u"REMOTEID"_s), QStringList{u"ZULU 1"_s});
    }

    // Typing into an edit and pressing Next asks before the write.
    void editThenNextAsks()
    {
        auto f = makeForm();
        auto* climat = child<QLineEdit>(f.get(), u"ClimatEdit"_s);
        climat->setFocus();
        // Selecting everything makes the typed text replace the old value instead of adding to it.
        climat->selectAll();
        QTest::keyClicks(climat, u"x-2"_s);
        // Answering No drops the edit and also stops the move: the old text returns and the form
        // stays on ACME FAX instead of going on to ZULU 1.
        m_boxes.answers = {MessageBoxes::Answer::No};
        action(f.get(), u"NextBtn"_s)->trigger();
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Confirmation),
                 QStringList{AutoRouteEditor::saveQuestion()});
        QCOMPARE(climat->text(), u"ACME-1"_s);
        QCOMPARE(child<QLineEdit>(f.get(), u"RemoteIDEdit"_s)->text(), u"ACME FAX"_s);
        QCOMPARE(stored(u"CLIMAT"_s).first(), u"ACME-1"_s);
    }

    void helpTopic()
    {
        auto f = makeForm();
        QTest::keyClick(f.get(), Qt::Key_F1);
        // The whole list is compared, so one press must ask for this topic once and for no other.
        QCOMPARE(m_help.topics, QList<int>{234});
    }
};

// Supplies main() with the application object the widgets need. The class with Q_OBJECT is defined
// in a .cpp file, so moc's output has to be included after it.
QTEST_MAIN(TestAutoRForm)
#include "TestAutoRForm.moc"
