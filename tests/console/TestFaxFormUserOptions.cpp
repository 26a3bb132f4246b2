#include "FaxFormFixture.h"
#include "FaxListModel.h"
#include "FormControls.h"
#include "TPCfgForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

// The user options opened from the fax list window, and the list following
// what they save or play.
class TestFaxFormUserOptions : public QObject
{
    Q_OBJECT

private:
    FaxFormFixture m_f;
    FakeColourDialog m_colours;

    std::unique_ptr<TFaxForm> makeForm()
    {
        ConsolePlatform platform{m_f.boxes, m_f.sound, m_f.drives, m_f.user, m_f.help};
        platform.colours = &m_colours;
        return std::make_unique<TFaxForm>(platform, m_f.programDir.path(), QStringList(), m_f.layoutPath);
    }

    // Runs the work on the user options dialog once the command has opened
    // it, then closes it with Exit unless the work closed it.
    void whenOpen(std::function<void(TPCfgForm&)> work)
    {
        whenShown<TPCfgForm>(this, [work](TPCfgForm* dialog) {
            work(*dialog);
            if (dialog->isVisible())
                dialog->ExitBtnClick();
        });
    }

    static QColor legendBack(TFaxForm& form, const QString& label)
    {
        return form.findChild<QLabel*>(label)->palette().color(QPalette::Window);
    }
    static int rowOfStatus(TFaxForm& form, const QString& status)
    {
        for (int r = 0; r < form.model()->rowCount(); ++r) {
            if (form.model()->statusAt(r) == status)
                return r;
        }
        return -1;
    }

    void addPersonnel(bool useWav, const QString& wav)
    {
        Table ee(m_f.t->db(), u"FAXEE"_s);
        ee.open();
        ee.append();
        ee.field(u"SHORTN"_s).setString(u"DISPATCH"_s);
        ee.field(u"STATUS"_s).setString(u"I"_s);
        ee.field(u"USEWAV"_s).setBoolean(useWav);
        ee.field(u"WAVFILE"_s).setString(wav);
        QVERIFY(ee.post());
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_f.setUp();
        m_colours = FakeColourDialog();
    }

    void opensAndTheListFollows_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("tool button") << u"UserBtn"_s;
        QTest::newRow("double-click on the Status Colors group") << u"ColorGroup"_s;
        QTest::newRow("double-click on New") << u"NewLabel"_s;
        QTest::newRow("double-click on Dispatched") << u"DispatchedLabel"_s;
        QTest::newRow("double-click on Deleted") << u"DeletedLabel"_s;
    }
    void opensAndTheListFollows()
    {
        QFETCH(QString, from);
        auto form = makeForm();
        QVERIFY(form->started());
        form->show();
        const QColor system = FaxFormFixture::systemColours()[2];
        QCOMPARE(legendBack(*form, u"DispatchedLabel"_s), system);

        struct Seen
        {
            bool opened = false;
            QString title;
            bool busy = false;
            QString status;
        } seen;
        const QColor chosen(0x22, 0x44, 0x66);
        m_colours.answers = {chosen};
        whenOpen([&](TPCfgForm& dialog) {
            seen.opened = true;
            seen.title = dialog.windowTitle();
            seen.busy = form->refreshFlags().listBusy;
            seen.status = form->statusText();
            QTest::mouseClick(dialog.findChild<QPushButton*>(u"RoutedBackBtn"_s), Qt::LeftButton);
            dialog.SaveBtnClick();
        });
        if (from == u"UserBtn"_s) {
            QAction* button = form->findChild<QAction*>(u"UserBtn"_s);
            QVERIFY(button->isEnabled());
            QCOMPARE(button->toolTip(), u"User Configuration"_s);
            button->trigger();
        } else {
            QWidget* target = form->findChild<QWidget*>(from);
            QTest::mouseDClick(target, Qt::LeftButton, {}, QPoint(3, target->height() - 3));
        }
        QVERIFY(seen.opened);
        QCOMPARE(seen.title, u"Dorvex Configuration for DISPATCH"_s);
        QVERIFY(seen.busy);
        QCOMPARE(seen.status, QString());
        QVERIFY(!form->refreshFlags().listBusy);
        QCOMPARE(form->statusText(), QString());

        // The legend and the grid take the saved colours at once.
        QCOMPARE(ListColours::toColor(form->session()->colours.dispatchedBack), chosen);
        QCOMPARE(legendBack(*form, u"DispatchedLabel"_s), chosen);
        const int routed = rowOfStatus(*form, u"B"_s);
        QVERIFY(routed >= 0);
        QCOMPARE(form->model()->data(form->model()->index(routed, 0), Qt::BackgroundRole).value<QColor>(),
                 chosen);
        // The others are the ones in force before, now his own.
        QCOMPARE(legendBack(*form, u"NewLabel"_s), FaxFormFixture::systemColours()[0]);
        QVERIFY(m_f.boxes.calls.isEmpty());
    }

    // Play, then Exit without saving: new faxes are announced with the file
    // played, while the sound switch is on; nothing is written.
    void playThenExit()
    {
        addPersonnel(true, u"/sounds/old.wav"_s);
        auto form = makeForm();
        QVERIFY(form->started());
        QCOMPARE(form->session()->options.wavFile, u"/sounds/old.wav"_s);
        whenOpen([&](TPCfgForm& dialog) {
            dialog.findChild<QLineEdit*>(u"WAVBtn"_s)->setText(u"/sounds/New Bell.wav"_s);
            QTest::mouseClick(dialog.findChild<QToolButton*>(u"WAVPlay"_s), Qt::LeftButton);
            dialog.ExitBtnClick();
        });
        form->findChild<QAction*>(u"UserBtn"_s)->trigger();
        QCOMPARE(m_f.sound.playedFiles.value(m_f.sound.playedFiles.size() - 1), u"/sounds/New Bell.wav"_s);
        QCOMPARE(form->session()->options.wavFile, u"/sounds/New Bell.wav"_s);

        m_f.sound.playedFiles.clear();
        m_f.setStatus(3, u"A"_s); // one more new fax
        form->checkNewFaxes(true);
        QCOMPARE(m_f.sound.playedFiles, QStringList{u"/sounds/New Bell.wav"_s});

        Table ee(m_f.t->db(), u"FAXEE"_s);
        ee.open();
        QVERIFY(ee.first());
        QCOMPARE(ee.text(u"WAVFILE"_s), u"/sounds/old.wav"_s);
    }

    // Save of the sound switch alone: the list's announcement follows at once.
    void soundSwitchSaved()
    {
        addPersonnel(true, u"/sounds/old.wav"_s);
        auto form = makeForm();
        QVERIFY(form->started());
        whenOpen([&](TPCfgForm& dialog) {
            QTest::mouseClick(dialog.findChild<QCheckBox*>(u"UseWav"_s), Qt::LeftButton);
            dialog.SaveBtnClick();
        });
        form->findChild<QAction*>(u"UserBtn"_s)->trigger();
        QVERIFY(!form->session()->options.useWav);
        m_f.sound = FakeSound();
        m_f.setStatus(3, u"A"_s);
        form->checkNewFaxes(true);
        QCOMPARE(m_f.sound.playedFiles, QStringList());
        QCOMPARE(m_f.sound.defaultBeeps, 1);
    }

    // Black as the new-fax background is used at once; at the next start he
    // counts as having no colours of his own: the configuration's colours,
    // in the list and in the dialog.
    void blackBackgroundAtTheNextStart()
    {
        const QColor system = FaxFormFixture::systemColours()[0];
        {
            auto form = makeForm();
            QVERIFY(form->started());
            m_colours.answers = {QColor(0, 0, 0)};
            whenOpen([](TPCfgForm& dialog) {
                QTest::mouseClick(dialog.findChild<QPushButton*>(u"NewBackBtn"_s), Qt::LeftButton);
                dialog.SaveBtnClick();
            });
            form->findChild<QAction*>(u"UserBtn"_s)->trigger();
            QCOMPARE(legendBack(*form, u"NewLabel"_s), QColor(0, 0, 0));
            QCOMPARE(form->session()->colours.newBack, qint64(0));
        }
        auto next = makeForm();
        QVERIFY(next->started());
        QCOMPARE(legendBack(*next, u"NewLabel"_s), system);
        QColor shown;
        whenOpen([&](TPCfgForm& dialog) {
            shown = dialog.findChild<QLabel*>(u"NewFax"_s)->palette().color(QPalette::Window);
        });
        next->findChild<QAction*>(u"UserBtn"_s)->trigger();
        QCOMPARE(shown, system);
    }

    // A dispatcher without a record gets one on the first opening; the
    // list's options stay as start-up left them until he saves.
    void firstOpeningCreatesTheRecord()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        whenOpen([](TPCfgForm&) {});
        form->findChild<QAction*>(u"UserBtn"_s)->trigger();
        Table ee(m_f.t->db(), u"FAXEE"_s);
        ee.open();
        QVERIFY(ee.first());
        QCOMPARE(ee.text(u"SHORTN"_s), u"DISPATCH"_s);
        QCOMPARE(ee.text(u"STATUS"_s), u"I"_s);
        QVERIFY(ee.field(u"USEWAV"_s).asBoolean());
        QCOMPARE(ee.field(u"NFCOLOR"_s).asInteger(),
                 FaxFormFixture::colourNumber(FaxFormFixture::systemColours()[0]));
        QVERIFY(!ee.next());
        QCOMPARE(legendBack(*form, u"NewLabel"_s), FaxFormFixture::systemColours()[0]);
    }

    // The record cannot be read or made: the engine's message, and the
    // list is free again.
    void openingFails()
    {
        m_f.user.name = u"ABCDEFGHIJKLMNOPQ"_s; // wider than a personnel record's login
        auto form = makeForm();
        QVERIFY(form->started());
        form->findChild<QAction*>(u"UserBtn"_s)->trigger();
        QCOMPARE(m_f.boxes.texts(MessageBoxes::Kind::Error),
                 QStringList{UserConfig::loginTooLongText(u"ABCDEFGHIJKLMNOPQ"_s, 15)});
        QVERIFY(!form->refreshFlags().listBusy);
        QCOMPARE(form->statusText(), QString());
    }
};

QTEST_MAIN(TestFaxFormUserOptions)
#include "TestFaxFormUserOptions.moc"
