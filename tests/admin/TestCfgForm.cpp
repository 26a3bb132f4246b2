/*
 * Drives the configuration dialog through its own widgets, with a scratch database and fake
 * message boxes, colour dialog and help standing in for the platform. A test writes the rows it
 * needs first and then builds the dialog with form(), because the dialog reads its record while it
 * is being made and throws when there is none. Clicks and keys go in through QTest; results come
 * out of the widgets, the calls the fakes recorded, and stored(), which reads FAXCF through a
 * table of its own. init() renews the database and the fakes, so no test sees what another left
 * behind.
 */
#include "ColourDialog.h"
#include "ControlsFit.h"
#include "FakePlatform.h"
#include "MasterPassword.h"
#include "NotebookRows.h"
#include "Settings.h"
#include "TCfgForm.h"
#include "Table.h"
#include "TestDb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

// The configuration dialog as a user meets it, once per engine: its tabs,
// controls, texts, hints and help topics, and what clicks and keys do.
class TestCfgForm : public QObject
{
    Q_OBJECT

private:
    // Made in init() and dropped in cleanup(). The dialog works on this database, so it has to be
    // gone first: the tests keep it in a local pointer, which is destroyed when the test function
    // returns, before cleanup() runs.
    std::unique_ptr<TestDb> m_t;
    // The dialog uses this very object, not a copy: tests queue answers after form() has returned
    // and then read the recorded calls here. Where no answer is queued, a save still goes through,
    // which is why the saving tests set none.
    FakeMessageBoxes m_boxes;
    FakeColourDialog m_colours;
    FakeHelp m_help;
    // One key serves both sides: addConfiguration() scrambles the master password with it and
    // form() hands it to the dialog. With two different keys the dialog could not show the
    // password that was stored.
    const ScrambleKey m_key;

    // Writes the single FAXCF record the dialog edits. Fields not set here stay blank, and some
    // tests lean on that: colourButtons() needs the colour fields empty so that the defaults show.
    void addConfiguration(const QString& exclgrp = {}, const QString& password = {})
    {
        Table t(m_t->db(), u"FAXCF"_s);
        t.open();
        t.append();
        t.field(u"FAXUNIT"_s).setString(u"UNIT1"_s);
        t.field(u"FAXLOGIN"_s).setString(u"LOGIN1"_s);
        t.field(u"FAXPATH"_s).setString(u"/faxes/"_s);
        // Lines are stored with CR LF between them, while the memo shows them with a bare LF;
        // showsTheRecord() and saveWritesAndCloses() check the two directions of that conversion.
        t.field(u"FTYPE"_s).setString(u"Letter\r\nInvoice"_s);
        t.field(u"EXCLGRP"_s).setString(exclgrp);
        t.field(u"ENCODING"_s).setInteger(1);
        t.field(u"AUTOHR"_s).setInteger(3);
        // Without a password MPASS is left unset rather than filled with a scrambled empty text;
        // aShortPasswordKeepsTheDialogOpen() later expects to read it back as empty.
        if (!password.isEmpty())
            t.field(u"MPASS"_s).setString(MasterPassword::scramble(password, m_key));
        // A failed QVERIFY marks the test as failed but returns from this helper alone, so the
        // caller carries on without a record and may report further errors that merely follow from
        // this one.
        QVERIFY(t.post());
    }
    // Posts the names in the order given. Callers pass them unsorted, so that a list reading
    // ACCOUNTS, LEGAL, SALES shows that the dialog did the sorting.
    void addGroups(const QStringList& names)
    {
        Table t(m_t->db(), u"FAXGRP"_s);
        t.open();
        for (const QString& name : names) {
            t.append();
            t.field(u"GROUP"_s).setString(name);
            QVERIFY(t.post());
        }
    }
    // Shows the dialog without running it modally, so control comes back to the test, which can
    // click and type and still read result() after the dialog has closed. The caller owns the
    // dialog.
    std::unique_ptr<TCfgForm> form()
    {
        auto f = std::make_unique<TCfgForm>(m_t->db(), m_key, CfgPlatform{m_boxes, m_colours, &m_help});
        f->show();
        return f;
    }
    // Reads one field of the first record in FAXUNIT order, which is the right one as long as
    // FAXCF holds a single record. The text for a missing record differs from an empty string, so
    // a lost record cannot pass for a blank field.
    QString stored(const QString& field)
    {
        Table t(m_t->db(), u"FAXCF"_s);
        t.open();
        t.selectTag(u"FAXUNIT"_s);
        return t.first() ? t.text(field) : u"<no record>"_s;
    }
    // Finds the text that names a control: the label whose buddy it is, or a check box's own text.
    // A label that merely stands beside the control is not found, so the caption checks in
    // fields() also prove the buddy link. With neither, the result is empty.
    static QString captionOf(QWidget* control)
    {
        for (QLabel* l : control->window()->findChildren<QLabel*>()) {
            if (l->buddy() == control)
                return l->text();
        }
        if (auto* check = qobject_cast<QCheckBox*>(control))
            return check->text();
        return {};
    }
    // Looks for the page that contains the control at any depth, so group boxes in between do not
    // matter. A control outside the notebook gives -1, which matches no row of fields_data().
    static int tabOf(QTabWidget* notebook, QWidget* w)
    {
        for (int i = 0; i < notebook->count(); ++i) {
            if (notebook->widget(i)->isAncestorOf(w))
                return i;
        }
        return -1;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each of its data rows. The
    // fixture object itself lives through the whole run, so the fakes must be replaced here or
    // their recorded calls and queued answers would carry over.
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_boxes = FakeMessageBoxes();
        m_colours = FakeColourDialog();
        m_help = FakeHelp();
    }
    void cleanup() { m_t.reset(); }

    // Seven tabs, five to a row: two rows, every caption whole, one tab
    // chosen; the row of the chosen tab lies next to the page.
    void tabsInTwoRows()
    {
        addConfiguration();
        auto f = form();
        auto* notebook = f->findChild<QTabWidget*>(u"TabbedNotebook1"_s);
        auto* rows = f->findChild<NotebookRows*>();
        QVERIFY(notebook && rows);
        // The hidden bar still counts: the notebook keeps the captions and the current page, and
        // the rows of buttons are compared with it below.
        QVERIFY(!notebook->tabBar()->isVisible());
        QList<int> rowOfTab;
        for (int i = 0; i < notebook->count(); ++i) {
            QToolButton* tab = rows->tab(i);
            QVERIFY(tab && tab->isVisible());
            QCOMPARE(tab->text(), notebook->tabText(i));
            QVERIFY2(tab->width() >= tab->fontMetrics().horizontalAdvance(tab->text()),
                     qPrintable(tab->text()));
            // A widget's y() is relative to its parent, so tabs in different rows could report the
            // same value. Adding the parent's y() gives heights that can be compared across the
            // rows.
            rowOfTab << tab->y() + tab->parentWidget()->y();
        }
        // Putting the heights of the first five tabs in a set leaves one element exactly when they
        // are equal. The indexes here and below need all seven tabs to exist.
        QCOMPARE(QSet<int>(rowOfTab.begin(), rowOfTab.begin() + 5).size(), 1);
        QCOMPARE(rowOfTab[5], rowOfTab[6]);
        QVERIFY(rowOfTab[0] != rowOfTab[5]);
        // On opening the first row is next to the page.
        QVERIFY(rowOfTab[0] > rowOfTab[5]);
        // Collects the indexes of the checked buttons instead of asking about one, so the
        // comparisons fail both when no tab is checked and when the old one stays checked beside
        // the new.
        const auto checked = [&] {
            QList<int> out;
            for (int i = 0; i < notebook->count(); ++i) {
                if (rows->tab(i)->isChecked())
                    out << i;
            }
            return out;
        };
        QCOMPARE(checked(), QList<int>{0});
        rows->tab(6)->click();
        QCOMPARE(notebook->currentIndex(), 6);
        QCOMPARE(checked(), QList<int>{6});
        // Retried for a while, since the rows may change places in a later layout pass and not
        // within the click itself. A larger y is further down, that is, nearer the page.
        QTRY_VERIFY(rows->tab(6)->parentWidget()->y() > rows->tab(0)->parentWidget()->y());
        // Ctrl+Tab in a page's control still turns the pages, and the tabs follow.
        notebook->setCurrentIndex(1);
        f->activateWindow();
        // Qt gives keyboard focus to a widget in the active window, so the Ctrl+Tab test has to
        // wait for activation before it sets the focus.
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        QWidget* field = notebook->currentWidget()->findChild<QLineEdit*>();
        QVERIFY(field);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(notebook->currentIndex(), 2);
        QCOMPARE(checked(), QList<int>{2});
    }

    // The group and user lists show a name as long as the field allows.
    void listsHoldAWholeName()
    {
        addConfiguration();
        auto f = form();
        // The page with the lists has to be the current one: on a hidden page the lists are not
        // visible and their widths need not be laid out yet.
        f->findChild<QTabWidget*>(u"TabbedNotebook1"_s)->setCurrentIndex(5);
        for (const char* name : {"GroupIn", "GroupOut", "UserIn", "UserOut"}) {
            auto* list = f->findChild<QListWidget*>(QString::fromLatin1(name));
            QVERIFY(list && list->isVisible());
            // Measured in the list's own font, so the 25-character sample name follows whatever
            // font the platform supplies instead of a fixed pixel width.
            const int need = list->fontMetrics().horizontalAdvance(u"ACCOUNTS RECEIVABLE NORTH"_s);
            // The viewport is what remains for the text once the frame and a scroll bar have taken
            // their share; the width of the whole list would promise too much room.
            QVERIFY2(list->viewport()->width() >= need,
                     qPrintable(u"%1: %2 px for %3"_s.arg(QLatin1StringView(name))
                                    .arg(list->viewport()->width())
                                    .arg(need)));
        }
    }

    void window()
    {
        addConfiguration();
        auto f = form();
        QCOMPARE(f->windowTitle(), u"Dorvex Configuration"_s);
        // Lower bounds and not exact sizes, as the layout may need more room with a larger font.
        QVERIFY(f->width() >= 470 && f->height() >= 297);
        auto* notebook = f->findChild<QTabWidget*>(u"TabbedNotebook1"_s);
        QVERIFY(notebook);
        QStringList tabs;
        for (int i = 0; i < notebook->count(); ++i)
            tabs << notebook->tabText(i);
        QCOMPARE(tabs, (QStringList{u"Fax Server 1"_s, u"Fax Server 2"_s, u"Fax Server 3"_s, u"Dorvex"_s,
                                    u"SMTP"_s, u"Dispatching"_s, u"Colors"_s}));
        QCOMPARE(notebook->currentIndex(), 0);
        // The tab rows stand in for the notebook's own bar, which is hidden
        // and takes no height: the notebook is no taller than its tallest
        // page needs, with its frame.
        QVERIFY(notebook->tabBar()->isHidden());
        int tallest = 0;
        for (int i = 0; i < notebook->count(); ++i)
            tallest = qMax(tallest, notebook->widget(i)->minimumSizeHint().height());
        // The difference is what the notebook adds around its tallest page. If that page needs 200
        // pixels and the bar 30, a notebook of 208 passes, whereas one of 238 would still be
        // reserving room for the hidden bar.
        QVERIFY2(notebook->minimumSizeHint().height() - tallest < notebook->tabBar()->sizeHint().height(),
                 qPrintable(u"%1 for pages of %2"_s.arg(notebook->minimumSizeHint().height()).arg(tallest)));
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        QCOMPARE(f->focusWidget(), f->findChild<QLineEdit*>(u"FAXUNIT"_s));
        // On every page each control gets the room it needs to show its text.
        for (int i = 0; i < notebook->count(); ++i) {
            // Each page is turned to before it is measured, because the controls of the other
            // pages are hidden meanwhile. The check below runs twice on failure-free pages too:
            // once for the verdict and once for the message text.
            notebook->setCurrentIndex(i);
            QVERIFY2(squeezedControls(*f).isEmpty(), qPrintable(squeezedControls(*f).join(u"; ")));
        }
        // Back to the first page, whose hour and minute boxes are compared by position at the end;
        // that needs the page laid out and showing.
        notebook->setCurrentIndex(0);
        auto* save = f->findChild<QToolButton*>(u"SaveBtn"_s);
        auto* exit = f->findChild<QToolButton*>(u"ExitBtn"_s);
        QVERIFY(save && exit);
        QCOMPARE(save->toolTip(), u"Save and Exit"_s);
        QCOMPARE(exit->toolTip(), u"Exit"_s);
        QStringList groups;
        for (const QGroupBox* g : f->findChildren<QGroupBox*>())
            groups << g->title();
        // Checks that the titles are present, not their order or number, so another group box
        // could be added without breaking this test. The same holds for the label texts below.
        for (const QString& caption :
             {u"Primary Fax Server Configuration Information:"_s,
              u"Fax Server 2 Configuration Information: (Optional)"_s,
              u"Fax Server 3 Configuration Information: (Optional)"_s, u"Dorvex Configuration Information:"_s,
              u"Dispatch Options:"_s, u"User Options:"_s, u"SMTP Configuration Information:"_s,
              u"Dispatching Configuration:"_s, u"Groups:"_s, u"Users:"_s, u"Default Display Colors:"_s})
            QVERIFY2(groups.contains(caption), qPrintable(caption));
        QStringList labels;
        for (const QLabel* l : f->findChildren<QLabel*>())
            labels << l->text();
        for (const QString& text :
             {u"Hour"_s, u"Minute"_s, u":"_s, u"(24-Hour Clock)"_s, u"Available"_s,
              u"Exclude from Dispatching:"_s, u"New Fax"_s, u"Routed Fax"_s, u"Deleted Fax"_s})
            QVERIFY2(labels.contains(text), qPrintable(text));
        QCOMPARE(f->findChild<QLabel*>(u"Note2"_s)->text(),
                 u"(Dorvex can poll multiple fax servers. If you have a second DurUzoda \n"
                 "that you would like Dorvex to poll, enter that information here.) "_s);
        QCOMPARE(f->findChild<QLabel*>(u"Note3"_s)->text(),
                 u"(Dorvex can poll multiple fax servers. If you have a third DurUzoda \n"
                 "that you would like Dorvex to poll, enter that information here.) "_s);
        // The first tab's hour and minute stand side by side.
        auto* hour = f->findChild<QSpinBox*>(u"AUTOHR"_s);
        auto* minute = f->findChild<QSpinBox*>(u"AUTOMN"_s);
        // The two boxes may sit in different parent widgets, so their positions are mapped to the
        // dialog before they are compared.
        QCOMPARE(hour->mapTo(f.get(), QPoint()).y(), minute->mapTo(f.get(), QPoint()).y());
        QVERIFY(hour->mapTo(f.get(), QPoint()).x() < minute->mapTo(f.get(), QPoint()).x());
    }

    void fields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<int>("topic");
        // Rows also use the kinds list and button. These have no branch at the end of fields(), so
        // for them the test stops after the caption, hint and help topic.
        QTest::addColumn<QString>("kind"); // edit, upper, password, check, spin, combo, memo

        // Turns the plain C strings into QString, since QFETCH needs the stored value to have
        // exactly the type its column was declared with.
        auto row = [](const char* name, const char* field, int tab, const QString& caption,
                      const QString& hint, int topic, const char* kind) {
            QTest::newRow(name) << QString::fromLatin1(field) << tab << caption << hint << topic
                                << QString::fromLatin1(kind);
        };
        row("unit", "FAXUNIT", 0, u"DurUzoda Unit Name (required):"_s, {}, 223, "upper");
        row("login", "FAXLOGIN", 0, u"DurUzoda Login Name (required):"_s, {}, 223, "upper");
        row("password", "FAXPASS", 0, u"DurUzoda Password (optional):"_s, {}, 223, "password");
        // Filed under upper because it is a line edit, but it takes digits; fields() therefore has
        // a separate input and expected text for REFRESH.
        row("refresh", "REFRESH", 0, u"Refresh Rate (Secs):"_s,
            u"Frequency To Check For New Faxes (seconds)"_s, 30, "upper");
        row("fax path", "FAXPATH", 0, u"Path to Temporary Fax Storage Directory (required):"_s, {}, 224,
            "edit");
        row("backup path", "BACKPATH", 0, u"Path to Auto Backup Directory (optional):"_s, {}, 224, "edit");
        row("DID", "DIDRT", 0, u"Enable DID AutoRouting"_s, {}, 226, "check");
        row("compress", "AUTOPURGE", 0, u"Auto Compress"_s,
            u"Automatically Pack/Compress Image File Nightly"_s, 225, "check");
        row("hour", "AUTOHR", 0, u"Hour"_s, u"Select Hour for Auto Compress to Begin"_s, 221, "spin");
        row("minute", "AUTOMN", 0, u"Minute"_s, u"Select Minute for Auto Compress to Begin"_s, 221, "spin");
        row("backup", "AUTOBACK", 0, u"Enable Auto Backup"_s, {}, 221, "check");
        row("unit 2", "FAXUNIT2", 1, u"DurUzoda Unit Name (required):"_s, {}, 223, "upper");
        row("login 2", "FAXLOGIN2", 1, u"DurUzoda Login Name (required):"_s, {}, 223, "upper");
        row("password 2", "FAXPASS2", 1, u"DurUzoda Password (optional):"_s, {}, 223, "password");
        row("DID 2", "DIDRT2", 1, u"Enable DID AutoRouting"_s, {}, 226, "check");
        row("unit 3", "FAXUNIT3", 2, u"DurUzoda Unit Name (required):"_s, {}, 223, "upper");
        row("login 3", "FAXLOGIN3", 2, u"DurUzoda Login Name (required):"_s, {}, 223, "upper");
        row("password 3", "FAXPASS3", 2, u"DurUzoda Password (optional):"_s, {}, 223, "password");
        row("DID 3", "DIDRT3", 2, u"Enable DID AutoRouting"_s, {}, 226, "check");
        row("learn", "LEARN", 3, u"Learn Client/Matter Codes"_s,
            u"Have Dorvex Memorize Client/Matter Codes"_s, 32, "check");
        row("autoroute", "AUTOROUTE", 3, u"Enable ZidaVovadodi Feature"_s,
            u"Enable ZidaVovadodi Of Faxes Based Upon Remote ID"_s, 33, "check");
        row("first page", "FSTPAGE", 3, u"Dispatcher Sees First Page Only"_s,
            u"Restrict Dispatcher to First page of Fax"_s, 34, "check");
        row("dc type", "DCTYPE", 3, u"Dispatcher Modify Fax Type"_s, u"Dispatcher Can Select Fax Type Code"_s,
            35, "check");
        row("dc climat", "DCCLIMAT", 3, u"Dispatcher Modify Client/Matter Code"_s,
            u"Dispatcher Can Enter Client/Matter Code"_s, 36, "check");
        row("dc sender", "DCSINFO", 3, u"Dispatcher Modify Sender Info"_s,
            u"Dispatcher Can Enter Sender Information"_s, 37, "check");
        row("uc type", "UCTYPE", 3, u"User Modify Fax Type"_s, u"User Can Change Fax Type"_s, 38, "check");
        row("uc climat", "UCCLIMAT", 3, u"User Modify Client/Matter Code"_s,
            u"User Can Change Client/Matter Code"_s, 39, "check");
        row("uc sender", "UCSINFO", 3, u"User Modify Sender Info"_s, u"User Can Change Sender Information"_s,
            40, "check");
        row("master password", "MstPass", 3, u"Dorvex Master Password:"_s,
            u"Enter Configuration Master Password"_s, 41, "password");
        row("fax types", "FTYPE", 3, u"Fax Type Definitions:"_s, {}, 42, "memo");
        row("smtp", "MAILSRV", 4, u"SMTP Server (required):"_s, u"Your SMTP Mail Server"_s, 44, "edit");
        row("address", "USRADDR", 4, u"Return Email Address (required):"_s,
            u"Administrative Return E-Mail Address"_s, 229, "edit");
        row("name", "USRNAME", 4, u"Return Email Name (required):"_s,
            u"Administrative Return E-Mail User Name"_s, 230, "edit");
        row("encoding", "ENCODING", 4, u"Encoding (required):"_s, u"Mail Encoding Type"_s, 48, "combo");
        row("charset", "CHARSET", 4, u"Character Set (required):"_s, u"Mail Character Set"_s, 49, "combo");
        // The lists have no caption to check: fields() skips the comparison for this kind, and the
        // empty text only fills the column.
        row("groups", "GroupIn", 5, u""_s, {}, 50, "list");
        row("users", "UserOut", 5, u""_s, {}, 50, "list");
        row("select group", "To1Btn", 5, u">"_s, u"Select Group"_s, 50, "button");
        row("de-select group", "From1Btn", 5, u"<"_s, u"De-Select Group"_s, 50, "button");
        row("clear groups", "Clear1Btn", 5, u"<<"_s, u"Clear All"_s, 50, "button");
        row("select user", "To2Btn", 5, u">"_s, u"Select User"_s, 50, "button");
        row("de-select user", "From2Btn", 5, u"<"_s, u"De-Select User"_s, 50, "button");
        row("clear users", "Clear2Btn", 5, u"<<"_s, u"Clear All"_s, 50, "button");
        row("colours", "NewFaxBackBtn", 6, u"Background Color"_s, {}, 231, "button");
        row("font colour", "DeletedFaxFontBtn", 6, u"Font Color"_s, {}, 231, "button");
    }
    // Runs one row of fields_data() against a new dialog: where the control sits, its caption,
    // hint and help topic, and then the behaviour that goes with its kind.
    void fields()
    {
        QFETCH(QString, field);
        QFETCH(int, tab);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(int, topic);
        QFETCH(QString, kind);
        addConfiguration(u"OLD\r\n"_s);
        // A group and a user have to exist, since the dialog disables the Groups or Users box when
        // its table is empty, and a disabled control takes neither focus nor keys. The F1 check on
        // the dispatching page would then fail.
        addGroups({u"SALES"_s});
        {
            Table t(m_t->db(), u"FAXUSR"_s);
            t.open();
            t.append();
            t.field(u"USER"_s).setString(u"JSMITH"_s);
            QVERIFY(t.post());
        }
        auto f = form();
        auto* w = f->findChild<QWidget*>(field);
        QVERIFY(w);
        auto* notebook = f->findChild<QTabWidget*>(u"TabbedNotebook1"_s);
        QCOMPARE(tabOf(notebook, w), tab);
        // A push button carries its caption itself, so it is asked directly; other controls except
        // the lists go through captionOf().
        if (auto* b = qobject_cast<QPushButton*>(w))
            QCOMPARE(b->text(), caption);
        else if (kind != u"list"_s)
            QCOMPARE(captionOf(w), caption);
        QCOMPARE(w->toolTip(), hint);
        // The page is turned first, because a control on a hidden page cannot take the focus.
        notebook->setCurrentIndex(tab);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_F1);
        // Comparing the whole list proves that one F1 press asks for help once. A press handled by
        // both the control and the dialog would leave two entries.
        QCOMPARE(m_help.topics, QList<int>{topic});

        if (kind == u"upper"_s || kind == u"edit"_s) {
            auto* edit = qobject_cast<QLineEdit*>(w);
            QVERIFY(edit);
            edit->clear();
            // The input holds something the field must treat in its own way: 25x keeps 25 in
            // REFRESH, ab1c becomes AB1C in an upper field and stays ab1c in a plain one.
            QTest::keyClicks(edit, field == u"REFRESH"_s ? u"25x"_s : u"ab1c"_s);
            const QString expected = field == u"REFRESH"_s ? u"25"_s
                                     : kind == u"upper"_s  ? u"AB1C"_s
                                                           : u"ab1c"_s;
            QCOMPARE(edit->text(), expected);
            QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        } else if (kind == u"password"_s) {
            QCOMPARE(qobject_cast<QLineEdit*>(w)->echoMode(), QLineEdit::Password);
        } else if (kind == u"check"_s) {
            QVERIFY(qobject_cast<QCheckBox*>(w));
        } else if (kind == u"combo"_s) {
            auto* c = qobject_cast<QComboBox*>(w);
            QCOMPARE(c->count(), 2);
            // The item data is the number kept in the record. A stored ENCODING of 1 shows as
            // Mime, and picking the second CHARSET entry saves 1, so swapping the entries would
            // change the meaning of existing records.
            QCOMPARE(c->itemData(0).toLongLong(), 0);
            QCOMPARE(c->itemData(1).toLongLong(), 1);
            QCOMPARE(c->itemText(0), field == u"ENCODING"_s ? u"UUEncode"_s : u"US ASCII"_s);
            QCOMPARE(c->itemText(1), field == u"ENCODING"_s ? u"Mime"_s : u"ISO 8850"_s);
        } else if (kind == u"spin"_s) {
            auto* s = qobject_cast<QSpinBox*>(w);
            QCOMPARE(s->minimum(), 0);
            QCOMPARE(s->maximum(), field == u"AUTOHR"_s ? 23 : 59);
            // From 0, Up gives 1 and Page Up adds ten, giving 11. Five more take the hour to 21
            // and then hold it at 23, and the minute through 21, 31, 41 and 51 to 59, so the value
            // stops at the maximum and does not wrap.
            s->setValue(0);
            QTest::keyClick(s, Qt::Key_Up);
            QCOMPARE(s->value(), 1);
            QTest::keyClick(s, Qt::Key_PageUp);
            QCOMPARE(s->value(), 11);
            for (int i = 0; i < 5; ++i)
                QTest::keyClick(s, Qt::Key_PageUp);
            QCOMPARE(s->value(), s->maximum());
        } else if (kind == u"memo"_s) {
            auto* m = qobject_cast<QPlainTextEdit*>(w);
            QCOMPARE(m->lineWrapMode(), QPlainTextEdit::NoWrap);
            QCOMPARE(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        }
    }

    void showsTheRecord()
    {
        // The excluded group is in lower case and the group table has LEGAL. The match ignores
        // case, so GroupIn is left with SALES alone, while GroupOut shows the name as the record
        // spells it.
        addConfiguration(u"legal\r\n"_s, u"Secret7"_s);
        addGroups({u"SALES"_s, u"LEGAL"_s});
        auto f = form();
        QCOMPARE(f->findChild<QLineEdit*>(u"FAXUNIT"_s)->text(), u"UNIT1"_s);
        QCOMPARE(f->findChild<QPlainTextEdit*>(u"FTYPE"_s)->toPlainText(), u"Letter\nInvoice"_s);
        QCOMPARE(f->findChild<QComboBox*>(u"ENCODING"_s)->currentText(), u"Mime"_s);
        QCOMPARE(f->findChild<QSpinBox*>(u"AUTOHR"_s)->value(), 3);
        QCOMPARE(f->findChild<QLineEdit*>(u"MstPass"_s)->text(), u"Secret7"_s);
        QCOMPARE(f->findChild<QListWidget*>(u"GroupIn"_s)->count(), 1);
        QCOMPARE(f->findChild<QListWidget*>(u"GroupIn"_s)->item(0)->text(), u"SALES"_s);
        QCOMPARE(f->findChild<QListWidget*>(u"GroupOut"_s)->item(0)->text(), u"legal"_s);
        // No user was added, so the list holds a placeholder entry and its box is disabled,
        // independently of the Groups box, which stays enabled.
        QCOMPARE(f->findChild<QListWidget*>(u"UserIn"_s)->item(0)->text(), u"No Users Found"_s);
        QVERIFY(!f->findChild<QGroupBox*>(u"UserBox"_s)->isEnabled());
        QVERIFY(f->findChild<QGroupBox*>(u"GroupBox"_s)->isEnabled());
    }

    // Tab passes the excluded lists by; they stay reachable by a click.
    void tabOrderSkipsTheExcludedLists()
    {
        addConfiguration();
        addGroups({u"SALES"_s});
        auto f = form();
        auto* notebook = f->findChild<QTabWidget*>(u"TabbedNotebook1"_s);
        notebook->setCurrentIndex(5);
        auto* in = f->findChild<QListWidget*>(u"GroupIn"_s);
        auto* out = f->findChild<QListWidget*>(u"GroupOut"_s);
        auto* userOut = f->findChild<QListWidget*>(u"UserOut"_s);
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        in->setFocus();
        QStringList visited;
        // Eight presses, each sent to whichever widget has the focus at that moment. The names are
        // collected so that a failure message can show the path the focus took.
        for (int i = 0; i < 8; ++i) {
            QVERIFY(f->focusWidget());
            QTest::keyClick(f->focusWidget(), Qt::Key_Tab);
            visited << f->focusWidget()->objectName();
        }
        QVERIFY2(!visited.contains(out->objectName()) && !visited.contains(userOut->objectName()),
                 qPrintable(visited.join(u' ')));
        QVERIFY2(visited.contains(u"To1Btn"_s), qPrintable(visited.join(u' ')));
        QCOMPARE(out->focusPolicy(), Qt::ClickFocus);
        QVERIFY(out->font().bold());
        QCOMPARE(out->palette().color(QPalette::Text), QColor(128, 0, 0));
    }

    // The rows start from ACCOUNTS, LEGAL, SALES in GroupIn with LEGAL current, and OLD in
    // GroupOut. An empty current text means that the selection in GroupIn is not checked
    // afterwards.
    void listCommands_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("in");
        QTest::addColumn<QStringList>("out");
        QTest::addColumn<QString>("current"); // in the list the entry left, selected

        // LEGAL leaves row 1, and SALES moves up into that row and becomes current, so repeated
        // commands can work down the list. GroupOut is sorted as well: LEGAL comes before OLD.
        QTest::newRow("Select button") << u"To1Btn"_s << QStringList{u"ACCOUNTS"_s, u"SALES"_s}
                                       << QStringList{u"LEGAL"_s, u"OLD"_s} << u"SALES"_s;
        QTest::newRow("Enter in GroupIn") << u"enter"_s << QStringList{u"ACCOUNTS"_s, u"SALES"_s}
                                          << QStringList{u"LEGAL"_s, u"OLD"_s} << u"SALES"_s;
        QTest::newRow("double click in GroupIn") << u"double"_s << QStringList{u"ACCOUNTS"_s, u"SALES"_s}
                                                 << QStringList{u"LEGAL"_s, u"OLD"_s} << u"SALES"_s;
        // OLD comes back into GroupIn although the group table has no such name, and it takes its
        // sorted place between LEGAL and SALES.
        QTest::newRow("De-Select button")
            << u"From1Btn"_s << QStringList{u"ACCOUNTS"_s, u"LEGAL"_s, u"OLD"_s, u"SALES"_s} << QStringList{}
            << QString();
        QTest::newRow("Clear All") << u"Clear1Btn"_s
                                   << QStringList{u"ACCOUNTS"_s, u"LEGAL"_s, u"OLD"_s, u"SALES"_s}
                                   << QStringList{} << QString();
    }
    void listCommands()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, in);
        QFETCH(QStringList, out);
        QFETCH(QString, current);
        // OLD exists in the record's exclusion list only, which gives GroupOut an entry to move
        // back.
        addConfiguration(u"OLD\r\n"_s);
        addGroups({u"SALES"_s, u"LEGAL"_s, u"ACCOUNTS"_s});
        auto f = form();
        f->findChild<QTabWidget*>(u"TabbedNotebook1"_s)->setCurrentIndex(5);
        auto* groupIn = f->findChild<QListWidget*>(u"GroupIn"_s);
        auto* groupOut = f->findChild<QListWidget*>(u"GroupOut"_s);
        groupIn->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);  // LEGAL
        groupOut->setCurrentRow(0, QItemSelectionModel::ClearAndSelect); // OLD
        if (how == u"enter"_s) {
            groupIn->setFocus();
            QTest::keyClick(groupIn, Qt::Key_Return);
        } else if (how == u"double"_s) {
            // The window has to be on screen before item positions are taken, as the click is
            // aimed at coordinates and not at an item.
            QVERIFY(QTest::qWaitForWindowExposed(f.get()));
            // The rectangle is in the viewport's coordinates, so the clicks below go to the
            // viewport and not to the list widget around it.
            const QRect r = groupIn->visualItemRect(groupIn->item(1));
            QTest::mouseClick(groupIn->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(groupIn->viewport(), Qt::LeftButton, {}, r.center());
        } else {
            // For the remaining rows the text in how is the object name of the button to click.
            QTest::mouseClick(f->findChild<QPushButton*>(how), Qt::LeftButton);
        }
        QStringList shownIn, shownOut;
        for (int i = 0; i < groupIn->count(); ++i)
            shownIn << groupIn->item(i)->text();
        for (int i = 0; i < groupOut->count(); ++i)
            shownOut << groupOut->item(i)->text();
        QCOMPARE(shownIn, in);
        QCOMPARE(shownOut, out);
        if (!current.isEmpty()) {
            QCOMPARE(groupIn->currentItem()->text(), current);
            QVERIFY(groupIn->currentItem()->isSelected());
        }
        // Nothing is written before Save.
        QCOMPARE(stored(u"EXCLGRP"_s), u"OLD\r\n"_s);
    }

    // The placeholder is an ordinary list item, so the count is 1 and not 0. Disabling the list
    // keeps it from being picked and moved as if it were a group.
    void noGroupsDisablesTheBox()
    {
        addConfiguration(u"OLD\r\n"_s);
        auto f = form();
        auto* groupIn = f->findChild<QListWidget*>(u"GroupIn"_s);
        QCOMPARE(groupIn->count(), 1);
        QCOMPARE(groupIn->item(0)->text(), u"No Groups Found"_s);
        QVERIFY(!groupIn->isEnabled());
        QVERIFY(!f->findChild<QGroupBox*>(u"GroupBox"_s)->isEnabled());
    }

    void colourButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QString>("field");
        QTest::addColumn<qint64>("stored");
        // The chosen colour has red 0x12, green 0x34 and blue 0x56. The record keeps red in the
        // lowest byte and blue in the highest of the three, which gives 0x00563412.
        QTest::newRow("new fax background")
            << u"NewFaxBackBtn"_s << true << u"NFCOLOR"_s << qint64(0x00563412);
        QTest::newRow("routed fax font")
            << u"RoutedFaxFontBtn"_s << true << u"RFFONT"_s << qint64(0x00563412);
        QTest::newRow("deleted fax background")
            << u"DeletedFaxBackBtn"_s << true << u"DFCOLOR"_s << qint64(0x00563412);
        // The field starts blank and the colour dialog is cancelled, yet a number is expected
        // after Save: the default shown in the sample is written to the record.
        QTest::newRow("cancelled: the default stays")
            << u"NewFaxFontBtn"_s << false << u"NFFONT"_s << qint64(0x00400040);
    }
    void colourButtons()
    {
        QFETCH(QString, button);
        QFETCH(bool, chosen);
        QFETCH(QString, field);
        // This local hides the member function of the same name, hence the explicit this-> in the
        // last comparison.
        QFETCH(qint64, stored);
        addConfiguration(); // NFCOLOR blank: the samples show the defaults
        auto f = form();
        // With no colour queued the fake behaves as if the user had cancelled, which is what the
        // last data row needs.
        if (chosen)
            m_colours.answers = {QColor(0x12, 0x34, 0x56)};
        f->findChild<QTabWidget*>(u"TabbedNotebook1"_s)->setCurrentIndex(6);
        QTest::mouseClick(f->findChild<QPushButton*>(button), Qt::LeftButton);
        // One preset recorded means that the colour dialog was opened exactly once, also in the
        // cancelled case.
        QCOMPARE(m_colours.presets.size(), 1);
        // BackBtn and FontBtn are both seven characters long, so cutting seven turns NewFaxBackBtn
        // into NewFax, the object name of the sample label. Renamed buttons have to keep that
        // pattern.
        const QString sample = button.left(button.size() - 7);
        auto* label = f->findChild<QLabel*>(sample);
        QVERIFY(label->font().bold());
        // A Font button changes the sample's text colour and a Back button its background, so the
        // name decides which palette role is compared.
        const bool font = button.endsWith(u"FontBtn"_s);
        QCOMPARE(
            ListColours::fromColor(label->palette().color(font ? QPalette::WindowText : QPalette::Window)),
            stored);
        QTest::mouseClick(f->findChild<QToolButton*>(u"SaveBtn"_s), Qt::LeftButton);
        QCOMPARE(f->result(), int(QDialog::Accepted));
        QCOMPARE(this->stored(field).toLongLong(), stored);
    }

    void saveNoThenExit()
    {
        addConfiguration();
        auto f = form();
        auto* unit = f->findChild<QLineEdit*>(u"FAXUNIT"_s);
        unit->selectAll();
        QTest::keyClicks(unit, u"other"_s);
        // Queued before the click, because the question is asked and answered while the click is
        // being handled. No keeps the dialog open with its edits, and Exit then closes it without
        // a second question, so the call count stays at 1.
        m_boxes.answers = {MessageBoxes::Answer::No};
        QTest::mouseClick(f->findChild<QToolButton*>(u"SaveBtn"_s), Qt::LeftButton);
        QCOMPARE(m_boxes.calls.size(), 1);
        QCOMPARE(m_boxes.calls.first().text, u"Save Changes?"_s);
        QVERIFY(f->isVisible());
        QCOMPARE(unit->text(), u"OTHER"_s);
        QTest::mouseClick(f->findChild<QToolButton*>(u"ExitBtn"_s), Qt::LeftButton);
        QVERIFY(!f->isVisible());
        QCOMPARE(f->result(), int(QDialog::Rejected));
        QCOMPARE(m_boxes.calls.size(), 1);
        QCOMPARE(stored(u"FAXUNIT"_s), u"UNIT1"_s);
    }

    void aShortPasswordKeepsTheDialogOpen()
    {
        addConfiguration();
        auto f = form();
        // Four characters, one short of the minimum of five. The refusal leaves the dialog open
        // and the record's password blank, as addConfiguration() left it.
        f->findChild<QLineEdit*>(u"MstPass"_s)->setText(u"abcd"_s);
        QTest::mouseClick(f->findChild<QToolButton*>(u"SaveBtn"_s), Qt::LeftButton);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error),
                 QStringList{u"Password must be 5 characters or longer."_s});
        QVERIFY(f->isVisible());
        QCOMPARE(stored(u"MPASS"_s), QString());
    }

    // Covers the stored form of several kinds of control: typed text in capitals or as typed, a
    // check box as True, a combo box as its number and memo lines joined with CR LF. ENCODING is
    // not touched and must keep its value.
    void saveWritesAndCloses()
    {
        addConfiguration();
        auto f = form();
        auto* path = f->findChild<QLineEdit*>(u"FAXPATH"_s);
        path->selectAll();
        QTest::keyClicks(path, u"/srv/new"_s);
        auto* unit = f->findChild<QLineEdit*>(u"FAXUNIT"_s);
        unit->selectAll();
        QTest::keyClicks(unit, u"unit-b"_s);
        f->findChild<QCheckBox*>(u"AUTOROUTE"_s)->setChecked(true);
        f->findChild<QComboBox*>(u"CHARSET"_s)->setCurrentIndex(1);
        f->findChild<QPlainTextEdit*>(u"FTYPE"_s)->setPlainText(u"Letter\nInvoice\nMemo"_s);
        QTest::mouseClick(f->findChild<QToolButton*>(u"SaveBtn"_s), Qt::LeftButton);
        QVERIFY(!f->isVisible());
        QCOMPARE(f->result(), int(QDialog::Accepted));
        QCOMPARE(stored(u"FAXPATH"_s), u"/srv/new"_s);
        QCOMPARE(stored(u"FAXUNIT"_s), u"UNIT-B"_s);
        QCOMPARE(stored(u"AUTOROUTE"_s), u"True"_s);
        QCOMPARE(stored(u"CHARSET"_s), u"1"_s);
        QCOMPARE(stored(u"FTYPE"_s), u"Letter\r\nInvoice\r\nMemo"_s);
        QCOMPARE(stored(u"ENCODING"_s), u"1"_s);
    }

    // Only what is typed is upper-cased: a save of one field leaves a name
    // another program stored in lower case, and the paths, as they were.
    void untouchedFieldsKeepTheirStoredCase()
    {
        addConfiguration();
        {
            // Lower case is written straight to the table, as the unit and login edits would turn
            // typed letters into capitals. The block ends the table's life before the dialog is
            // built.
            Table t(m_t->db(), u"FAXCF"_s);
            t.open();
            QVERIFY(t.first());
            t.edit();
            t.field(u"FAXLOGIN"_s).setString(u"login-lower"_s);
            t.field(u"FAXPATH"_s).setString(u"/tmp/Faxes/"_s);
            QVERIFY(t.post());
        }
        auto f = form();
        QCOMPARE(f->findChild<QLineEdit*>(u"FAXLOGIN"_s)->text(), u"login-lower"_s);
        // A field other than the two under test is changed, so that Save has something to write
        // and the whole record passes through the dialog.
        auto* refresh = f->findChild<QLineEdit*>(u"REFRESH"_s);
        refresh->selectAll();
        QTest::keyClicks(refresh, u"20"_s);
        QTest::mouseClick(f->findChild<QToolButton*>(u"SaveBtn"_s), Qt::LeftButton);
        QCOMPARE(stored(u"REFRESH"_s), u"20"_s);
        QCOMPARE(stored(u"FAXLOGIN"_s), u"login-lower"_s);
        QCOMPARE(stored(u"FAXPATH"_s), u"/tmp/Faxes/"_s);
    }

    // By default a QDialog closes on Escape, and Enter presses its default button, so the dialog
    // has to hold back both keys for these rows to pass.
    void keysThatDoNotClose_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Enter") << int(Qt::Key_Return);
    }
    void keysThatDoNotClose()
    {
        QFETCH(int, key);
        addConfiguration();
        auto f = form();
        auto* unit = f->findChild<QLineEdit*>(u"FAXUNIT"_s);
        unit->setFocus();
        QTest::keyClick(unit, Qt::Key(key));
        QVERIFY(f->isVisible());
        QVERIFY(m_boxes.calls.isEmpty());
    }

    void closeButtonWritesNothing()
    {
        addConfiguration();
        auto f = form();
        f->findChild<QLineEdit*>(u"FAXUNIT"_s)->setText(u"CHANGED"_s);
        // Closing the window discards the edit without a question, whereas SaveBtn asks Save
        // Changes? first.
        QVERIFY(f->close());
        QVERIFY(m_boxes.calls.isEmpty());
        QCOMPARE(stored(u"FAXUNIT"_s), u"UNIT1"_s);
    }

    // The write cannot have the record's lock: the engine's message, the
    // dialog closes, its edits are lost and the stored record is unchanged.
    void aRefusedLockClosesWithTheEnginesMessage()
    {
        addConfiguration();
        auto f = form();
        auto* unit = f->findChild<QLineEdit*>(u"FAXUNIT"_s);
        unit->selectAll();
        QTest::keyClicks(unit, u"changed"_s);
        // Refuses as many locks as LockAttempts says, so that a retry does not succeed. It is set
        // after the dialog is open and just before Save, so the refusals meet the write and not
        // the loading.
        m_t->db().refuseNextLocks(Database::LockAttempts);
        QTest::mouseClick(f->findChild<QToolButton*>(u"SaveBtn"_s), Qt::LeftButton);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error), QStringList{Database::lockFailedMessage()});
        QVERIFY(!f->isVisible());
        QCOMPARE(stored(u"FAXUNIT"_s), u"UNIT1"_s);
    }

    // Leaves out addConfiguration(), so FAXCF is empty. The exception has to come out of form(),
    // and make_unique frees the half-built dialog on the way.
    void noRecordFailsToCreate() { QVERIFY_THROWS_EXCEPTION(DbError, form()); }
};

// Supplies main() with a QApplication and runs the private slots. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCfgForm)
#include "TestCfgForm.moc"
