/*
 * Runs the user options dialog for the user DISPATCH and follows a change from the control to the
 * UserConfig behind it and on to the user's FAXEE record. open() loads the configuration from a
 * fresh database and builds the form on top of it; the tests then click and type. Colour and file
 * choices are queued in the fakes before the click that asks for them, and an empty queue stands
 * for Cancel. The form is built on the configuration, and that on the database, so cleanup() takes
 * them down in that order.
 */
#include "ControlsFit.h"
#include "FakePlatform.h"
#include "TPCfgForm.h"
#include "Table.h"
#include "TestDb.h"
#include "UserConfig.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Six different values, so a button or sample tied to the wrong colour shows up in
// colourButtons(). The numbers carry red in the lowest byte, so 0x102030 is red 0x30, green 0x20
// and blue 0x10.
ListColours inForce()
{
    return {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0x0D0E0F, 0xF0F0F0};
}

} // namespace

// The user options dialog as the dispatcher sees and works it: its
// controls, texts and hints, and what each click and key does.
class TestPCfgForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDb> m_t;
    FakeMessageBoxes m_boxes;
    FakeSound m_sound;
    FakeColourDialog m_colours;
    FakeFileDialogs m_files;
    FakeHelp m_help;
    // typedWavName() reads the typed name back from m_options, which shows that the configuration
    // writes into that very object. Both are declared before m_config, so they outlive it.
    ListColours m_inForce;
    UserOptions m_options;
    std::unique_ptr<UserConfig> m_config;
    std::unique_ptr<TPCfgForm> m_form;

    // show() returns at once, where exec() would hold the test until the dialog closed. The
    // configuration is loaded first, so the form is built on the user's own values. Tests call
    // this before child(), which searches m_form.
    TPCfgForm& open()
    {
        m_config =
            std::make_unique<UserConfig>(m_t->db(), u"DISPATCH"_s, m_inForce, m_options, m_boxes, m_sound);
        m_config->load();
        m_form = std::make_unique<TPCfgForm>(*m_config, &m_colours, &m_files, m_help);
        m_form->show();
        m_form->activateWindow();
        return *m_form;
    }
    // A missing control gives a warning and null, so controls() can fail its own row with QVERIFY
    // while the rest of the run goes on.
    template <typename T> T* child(const QString& name)
    {
        T* w = m_form->findChild<T*>(name);
        if (!w)
            qWarning("no %s", qPrintable(name));
        return w;
    }
    QAction* action(const QString& name) { return child<QAction>(name); }
    QColor background(const QString& sample)
    {
        return child<QLabel>(sample)->palette().color(QPalette::Window);
    }
    QColor font(const QString& sample)
    {
        return child<QLabel>(sample)->palette().color(QPalette::WindowText);
    }

    struct Stored
    {
        qint64 newBack = 0;
        bool useWav = false;
        bool markNew = false;
        QString wav;
    };
    // Opens the table anew on each call, so the result is what has reached the database and not
    // what the form holds. The index by login must be selected before seek() can look up DISPATCH.
    // Without such a record the defaults come back: 0, false, false and an empty name.
    Stored stored()
    {
        Table ee(m_t->db(), u"FAXEE"_s);
        ee.open();
        ee.selectTag(u"SHORTN"_s);
        if (!ee.seek(u"DISPATCH"_s))
            return {};
        return {ee.field(u"NFCOLOR"_s).asInteger(), ee.field(u"USEWAV"_s).asBoolean(),
                ee.field(u"MARKNEW"_s).asBoolean(), ee.text(u"WAVFILE"_s)};
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_boxes = FakeMessageBoxes();
        m_sound = FakeSound();
        m_colours = FakeColourDialog();
        m_files = FakeFileDialogs();
        m_help = FakeHelp();
        m_inForce = inForce();
        m_options = UserOptions();
    }
    void cleanup()
    {
        m_form.reset();
        m_config.reset();
        m_t.reset();
    }

    void window()
    {
        TPCfgForm& form = open();
        QCOMPARE(form.windowTitle(), u"Dorvex Configuration for DISPATCH"_s);
        QCOMPARE(form.size(), QSize(459, 372));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        // Every control gets the room it needs to show its text.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY2(squeezedControls(form).isEmpty(), qPrintable(squeezedControls(form).join(u"; ")));
        // Modal although show() was used: the form sets this itself, as open() does not ask for
        // it.
        QVERIFY(form.isModal());
        auto* notebook = child<QTabWidget>(u"Notebook"_s);
        QCOMPARE(notebook->count(), 1);
        QCOMPARE(notebook->tabText(0), u"Configuration"_s);
        QCOMPARE(child<QLabel>(u"DorvexLabel"_s)->text(), u"Dorvex"_s);
        // The side title stands upright: taller than wide.
        QVERIFY(child<QLabel>(u"DorvexLabel"_s)->height() > child<QLabel>(u"DorvexLabel"_s)->width());
        QCOMPARE(child<QGroupBox>(u"GridColors"_s)->title(), u"Grid Colors:"_s);
        QCOMPARE(child<QLabel>(u"WavLabel"_s)->text(), u"Notification WAV File:"_s);
        const QList<QAction*> tools = child<QToolBar>(u"ToolBar"_s)->actions();
        QCOMPARE(tools.size(), 2);
        QCOMPARE(tools[0]->objectName(), u"SaveBtn"_s);
        QCOMPARE(tools[0]->toolTip(), u"Save and Exit"_s);
        QCOMPARE(tools[1]->objectName(), u"ExitBtn"_s);
        QCOMPARE(tools[1]->toolTip(), u"Exit"_s);
        // The first colour button has the focus, so the keys start at the top of the page.
        QVERIFY(form.focusWidget());
        QCOMPARE(form.focusWidget()->objectName(), u"NewBackBtn"_s);
    }

    // WAVBtn is a line edit despite its name, so its empty text is not compared in controls();
    // only its hint is. The empty text of WAVPlay is compared, since a tool button is a
    // QAbstractButton.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hint");
        QTest::newRow("new sample") << u"NewFax"_s << u"New/Unread Fax"_s << QString();
        QTest::newRow("new background") << u"NewBackBtn"_s << u"Background Color"_s << QString();
        QTest::newRow("new font") << u"NewFontBtn"_s << u"Font Color"_s << QString();
        QTest::newRow("routed sample") << u"RoutedFax"_s << u"Routed/Viewed Fax"_s << QString();
        QTest::newRow("routed background") << u"RoutedBackBtn"_s << u"Background Color"_s << QString();
        QTest::newRow("routed font") << u"RoutedFontBtn"_s << u"Font Color"_s << QString();
        QTest::newRow("deleted sample") << u"DeletedFax"_s << u"Deleted Fax"_s << QString();
        QTest::newRow("deleted background") << u"DeletedBackBtn"_s << u"Background Color"_s << QString();
        QTest::newRow("deleted font") << u"DeletedFontBtn"_s << u"Font Color"_s << QString();
        QTest::newRow("sound switch") << u"UseWav"_s << u"Audible Notification"_s << QString();
        QTest::newRow("hide deleted") << u"HideDeleted"_s << u"Hide Deleted Faxes"_s << QString();
        QTest::newRow("WAV edit") << u"WAVBtn"_s << QString()
                                  << u"Select WAV file to be played when new faxes arrive"_s;
        QTest::newRow("play") << u"WAVPlay"_s << QString() << u"Play WAV File"_s;
        QTest::newRow("mark new") << u"MarkNew"_s << u"Automatically mark Annotated faxes as New?"_s
                                  << QString();
    }
    // Texts and hints, and the order of the controls: on the screen top to
    // bottom (left to right within a row), and the same for the Tab key.
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, hint);
        open();
        QWidget* w = child<QWidget>(name);
        QVERIFY(w);
        if (auto* label = qobject_cast<QLabel*>(w))
            QCOMPARE(label->text(), text);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            QCOMPARE(button->text(), text);
        QCOMPARE(w->toolTip(), hint);
        if (name.endsWith(u"Fax"_s))
            QVERIFY(static_cast<QLabel*>(w)->font().bold());
    }

    void order()
    {
        open();
        const QStringList focusable{u"NewBackBtn"_s,    u"NewFontBtn"_s,     u"RoutedBackBtn"_s,
                                    u"RoutedFontBtn"_s, u"DeletedBackBtn"_s, u"DeletedFontBtn"_s,
                                    u"UseWav"_s,        u"HideDeleted"_s,    u"WAVBtn"_s,
                                    u"WAVPlay"_s,       u"MarkNew"_s};
        QStringList chain;
        QWidget* w = child<QWidget>(u"NewBackBtn"_s);
        // The focus chain is a ring that also passes through widgets outside the list, such as the
        // labels, so those are skipped. The walk ends when all 11 names are found; the limit of
        // 100 steps ends it when one never turns up, and the comparison then fails on the shorter
        // list.
        for (int i = 0; i < 100 && chain.size() < focusable.size(); ++i, w = w->nextInFocusChain()) {
            if (focusable.contains(w->objectName()) && !chain.contains(w->objectName()))
                chain.append(w->objectName());
        }
        QCOMPARE(chain, focusable);
        // On the screen: the three samples one under the other, then the
        // check boxes, the WAV edit with Play to its right, and Mark New.
        auto top = [&](const QString& n) { return child<QWidget>(n)->mapTo(m_form.get(), QPoint(0, 0)); };
        // top() gives positions in the form's coordinates, because a widget's own pos() counts
        // from its parent and controls under different parents could not be compared.
        QVERIFY(top(u"NewFax"_s).y() < top(u"RoutedFax"_s).y());
        QVERIFY(top(u"RoutedFax"_s).y() < top(u"DeletedFax"_s).y());
        QVERIFY(top(u"NewFax"_s).x() < top(u"NewBackBtn"_s).x());
        QVERIFY(top(u"NewBackBtn"_s).x() < top(u"NewFontBtn"_s).x());
        QVERIFY(top(u"DeletedFax"_s).y() < top(u"UseWav"_s).y());
        QVERIFY(top(u"UseWav"_s).x() < top(u"HideDeleted"_s).x());
        QVERIFY(top(u"UseWav"_s).y() < top(u"WavLabel"_s).y());
        QVERIFY(top(u"WavLabel"_s).y() < top(u"WAVBtn"_s).y());
        QVERIFY(top(u"WAVBtn"_s).x() < top(u"WAVPlay"_s).x());
        QVERIFY(top(u"WAVBtn"_s).y() < top(u"MarkNew"_s).y());
    }

    // Each colour button opens the colour dialog preset to its own colour;
    // OK changes that colour of the sample, Cancel nothing.
    void colourButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("sample");
        QTest::addColumn<bool>("back");
        QTest::addColumn<qint64>("preset");
        // The presets come from inForce() because the dialog of a fresh user starts with the
        // colours in force. The back column tells whether the button works on the background or on
        // the letters of its sample.
        const ListColours c = inForce();
        QTest::newRow("new background") << u"NewBackBtn"_s << u"NewFax"_s << true << c.newBack;
        QTest::newRow("new font") << u"NewFontBtn"_s << u"NewFax"_s << false << c.newText;
        QTest::newRow("routed background")
            << u"RoutedBackBtn"_s << u"RoutedFax"_s << true << c.dispatchedBack;
        QTest::newRow("routed font") << u"RoutedFontBtn"_s << u"RoutedFax"_s << false << c.dispatchedText;
        QTest::newRow("deleted background")
            << u"DeletedBackBtn"_s << u"DeletedFax"_s << true << c.deletedBack;
        QTest::newRow("deleted font") << u"DeletedFontBtn"_s << u"DeletedFax"_s << false << c.deletedText;
    }
    void colourButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, sample);
        QFETCH(bool, back);
        QFETCH(qint64, preset);
        open();
        auto shown = [&] { return back ? background(sample) : font(sample); };
        QCOMPARE(shown(), ListColours::toColor(preset));
        // No colour is queued yet, so the dialog answers as if cancelled: the preset is recorded
        // and the sample keeps its colour.
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); // cancelled
        QCOMPARE(m_colours.presets, QList<QColor>{ListColours::toColor(preset)});
        QCOMPARE(shown(), ListColours::toColor(preset));
        m_colours.answers = {QColor(0x12, 0x34, 0x56)};
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
        QCOMPARE(shown(), QColor(0x12, 0x34, 0x56));
        QVERIFY(m_form->isVisible());
        QVERIFY(m_config->coloursChanged());
    }

    // The sound switch enables the WAV edit, its browse button and Play,
    // at once, by click and by key.
    void soundSwitch_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("click") << false;
        QTest::newRow("space key") << true;
    }
    void soundSwitch()
    {
        QFETCH(bool, byKey);
        open(); // a new record: sound on
        auto* useWav = child<QCheckBox>(u"UseWav"_s);
        QVERIFY(useWav->isChecked());
        // The order is edit, browse action, Play. The browse button is an action of its own, so
        // its state is checked apart from the edit's.
        auto enabled = [&] {
            return QList<bool>{child<QLineEdit>(u"WAVBtn"_s)->isEnabled(),
                               action(u"WAVBtnBrowse"_s)->isEnabled(),
                               child<QToolButton>(u"WAVPlay"_s)->isEnabled()};
        };
        QCOMPARE(enabled(), (QList<bool>{true, true, true}));
        auto toggle = [&] {
            if (byKey) {
                useWav->setFocus();
                QTest::keyClick(useWav, Qt::Key_Space);
            } else {
                QTest::mouseClick(useWav, Qt::LeftButton);
            }
        };
        toggle();
        QVERIFY(!useWav->isChecked());
        QCOMPARE(enabled(), (QList<bool>{false, false, false}));
        QVERIFY(!m_config->values().useWav);
        toggle();
        QCOMPARE(enabled(), (QList<bool>{true, true, true}));
    }

    void browse_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a file chosen")
            << u"/home/dispatch/Sounds/Bell.wav"_s << u"/home/dispatch/Sounds/Bell.wav"_s;
        QTest::newRow("cancelled") << QString() << u"/sounds/old.wav"_s;
        // The edit would cut it to the field, and a cut path names another file.
        QTest::newRow("a path wider than the field: refused")
            << u"/sounds/"_s + QString(200, u'w') + u".wav"_s << u"/sounds/old.wav"_s;
    }
    // The chosen path keeps its case: on this system it is part of the name.
    void browse()
    {
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        open();
        // A known path goes in first, so that a cancelled or refused choice can be told from one
        // that empties the edit. The configuration takes it over from setText() too, as the
        // comparison with values() needs in those rows.
        child<QLineEdit>(u"WAVBtn"_s)->setText(u"/sounds/old.wav"_s);
        if (!answer.isEmpty())
            m_files.answers = {answer};
        action(u"WAVBtnBrowse"_s)->trigger();
        QCOMPARE(m_files.openRequests.size(), 1);
        QCOMPARE(m_files.openRequests.first().title, u"Select WAV File"_s);
        QCOMPARE(child<QLineEdit>(u"WAVBtn"_s)->text(), shown);
        QCOMPARE(m_config->values().wavFile, shown);
        // The limit is 200 characters. The long row has 8 + 200 + 4 = 212 and expects one error;
        // the chosen file has 30 and expects none, as does the empty answer.
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error),
                 answer.size() > 200 ? QStringList{UserConfig::wavTooLongText(200)} : QStringList());
    }

    void typedWavName()
    {
        open();
        auto* edit = child<QLineEdit>(u"WAVBtn"_s);
        edit->setFocus();
        QTest::keyClicks(edit, u"/tmp/Ding.wav"_s);
        QCOMPARE(edit->text(), u"/tmp/Ding.wav"_s);
        // The edit stops at the same 200 characters that browse() checks, so typing cannot reach a
        // length that browsing refuses.
        QCOMPARE(edit->maxLength(), 200);
        QTest::mouseClick(child<QToolButton>(u"WAVPlay"_s), Qt::LeftButton);
        QCOMPARE(m_sound.playedFiles, QStringList{u"/tmp/Ding.wav"_s});
        QCOMPARE(m_options.wavFile, u"/tmp/Ding.wav"_s);
    }

    // How the dialog closes, and what it writes on the way.
    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("changeColour");
        QTest::addColumn<bool>("written");
        // The rule behind the rows: a changed check box alone is written by Save but dropped by
        // Exit and Escape, while a changed colour makes Exit, Escape and the close button write
        // the record, the check box included.
        QTest::newRow("Save after a check box change") << u"save"_s << false << true;
        QTest::newRow("Exit after a check box change") << u"exit"_s << false << false;
        QTest::newRow("Exit after a colour change") << u"exit"_s << true << true;
        QTest::newRow("Escape after a check box change") << u"escape"_s << false << false;
        QTest::newRow("Escape after a colour change") << u"escape"_s << true << true;
        QTest::newRow("close button after a colour change") << u"close"_s << true << true;
    }
    void closing()
    {
        QFETCH(QString, how);
        QFETCH(bool, changeColour);
        QFETCH(bool, written);
        open();
        // Read after open(), so it includes whatever loading has stored; rows without a colour
        // change must leave the colour at this value.
        const Stored before = stored();
        QTest::mouseClick(child<QCheckBox>(u"MarkNew"_s), Qt::LeftButton);
        if (changeColour) {
            m_colours.answers = {QColor(0x01, 0x02, 0x03)};
            QTest::mouseClick(child<QPushButton>(u"NewBackBtn"_s), Qt::LeftButton);
        }
        if (how == u"save"_s)
            action(u"SaveBtn"_s)->trigger();
        else if (how == u"exit"_s)
            action(u"ExitBtn"_s)->trigger();
        else if (how == u"escape"_s)
            QTest::keyClick(child<QCheckBox>(u"MarkNew"_s), Qt::Key_Escape);
        else
            m_form->close();
        QVERIFY(!m_form->isVisible());
        // Only Save gives Accepted. The other ways give Rejected even in the rows where they
        // write, so a caller cannot tell from the result whether the record changed.
        QCOMPARE(m_form->result(), how == u"save"_s ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(stored().markNew, written);
        // QColor(1, 2, 3) is stored as 0x030201, which is 3 * 65536 + 2 * 256 + 1 = 197121: blue
        // highest, red lowest.
        QCOMPARE(stored().newBack, changeColour ? qint64(0x030201) : before.newBack);
        QVERIFY(m_boxes.calls.isEmpty());
    }

    // Save with a sample's background as its font: the error, and the
    // dialog stays; Exit then closes without writing.
    void sameColours()
    {
        open();
        m_colours.answers = {ListColours::toColor(inForce().deletedText)};
        QTest::mouseClick(child<QPushButton>(u"DeletedBackBtn"_s), Qt::LeftButton);
        action(u"SaveBtn"_s)->trigger();
        QVERIFY(m_form->isVisible());
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error),
                 QStringList{u"Error. Background and Font color are the same!"_s});
        action(u"ExitBtn"_s)->trigger();
        QVERIFY(!m_form->isVisible());
        // The first box came from Save. The second comes from Exit, which saves after a colour
        // change and meets the same clash, but closes all the same.
        QCOMPARE(m_boxes.calls.size(), 2);
        QCOMPARE(m_form->lastSave(), UserConfig::SaveResult::SameColours);
        QCOMPARE(m_inForce, inForce());
    }

    // The topic depends on the control that has the focus: the check boxes for sound and for
    // hiding deleted faxes lead to 208, and the other three controls tried here to 209.
    void help_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("topic");
        QTest::newRow("Hide Deleted Faxes") << u"HideDeleted"_s << 208;
        QTest::newRow("Audible Notification") << u"UseWav"_s << 208;
        QTest::newRow("Mark New") << u"MarkNew"_s << 209;
        QTest::newRow("a colour button") << u"NewBackBtn"_s << 209;
        QTest::newRow("the WAV edit") << u"WAVBtn"_s << 209;
    }
    void help()
    {
        QFETCH(QString, focus);
        QFETCH(int, topic);
        open();
        // A widget gets the keyboard focus only in the active window, so the form is made active
        // before setFocus().
        QApplication::setActiveWindow(m_form.get());
        QWidget* w = child<QWidget>(focus);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_F1);
        // One entry exactly: the key must not be answered a second time on its way up through the
        // parents.
        QCOMPARE(m_help.topics, QList<int>{topic});
        QVERIFY(m_form->isVisible());
    }
};

// QTEST_MAIN supplies main() with a QApplication, which the widgets need. The moc file is included
// because the Q_OBJECT class stands in a source file and not in a header.
QTEST_MAIN(TestPCfgForm)
#include "TestPCfgForm.moc"
