/*
 * Drives the print options dialog through its real widgets and checks what reaches the fakes
 * behind it. A test builds a form over the fakes, mostly hands it a fax, a page count and a preset
 * page through prepare, operates controls found by object name, and then reads the recorded
 * message boxes, help topics or program starts. The fakes are members shared by the tests and the
 * form, so init clears them before each run. The form takes its printer label while it is
 * constructed, so a test that needs another label must set the printer before it calls makeForm.
 */
#include "ControlsFit.h"
#include "FakePlatform.h"
#include "FormControls.h"
#include "PageSpinBox.h"
#include "TPrintForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// The print options dialog: its controls, what Print prepares, what OK
// starts, and what it keeps from one Print to the next.
class TestPrintForm : public QObject
{
    Q_OBJECT

private:
    FakeMessageBoxes m_boxes;
    FakeHelp m_help;
    FakePrinters m_printers;
    FakeProgramStarter m_programs;

    // These three strings come back unchanged in the print command, as its first, second and last
    // arguments.
    const PrintTarget m_fax{u"FAX00000042"_s, u"/srv/dorvex/data/"_s, u"(desktop)"_s};

    // Constructing the form already asks m_printers for the printer and may raise an error box, so
    // the fakes must be set up before this call. The form works on the members themselves, which
    // is why later changes to them still take effect.
    std::unique_ptr<TPrintForm> makeForm()
    {
        return std::make_unique<TPrintForm>(PrintPlatform{m_boxes, m_help, m_printers, m_programs},
                                            u"/opt/dorvex/bin"_s);
    }
    // The leading :: is needed because this member hides the global helper of the same name. The
    // controls test checks the results for null; the other tests use them directly.
    template <typename T> static T* child(QWidget* form, const char* name)
    {
        return ::child<T>(form, QString::fromLatin1(name));
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so neither calls
    // nor settings such as refuseWith carry over.
    void init()
    {
        m_boxes = {};
        m_help = {};
        m_printers = {};
        m_printers.printer = Printers::Printer{u"Fax Printer"_s, u"LPT1:"_s};
        m_programs = {};
    }

    void controlsTextsAndHints()
    {
        auto form = makeForm();
        form->show();
        // The geometry checks below need a window that has been laid out, so the test waits until
        // it is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // With the variable set to a file path, a picture of the window is written there; no check
        // depends on it.
        if (qEnvironmentVariableIsSet("DORVEX_PRINTFORM_SHOT"))
            form->grab().save(qEnvironmentVariable("DORVEX_PRINTFORM_SHOT"));
        QCOMPARE(form->windowTitle(), u"Dorvex Print Options"_s);
        QVERIFY2(squeezedControls(*form).isEmpty(), qPrintable(squeezedControls(*form).join(u"; ")));
        QCOMPARE(form->size(), QSize(270, 272));
        QVERIFY(!(form->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(form->windowFlags() & Qt::WindowSystemMenuHint));
        QVERIFY(child<QWidget>(form.get(), "DorvexLabel"));

        const struct
        {
            const char* group;
            const char* title;
        } groups[] = {{"PrinterGroup", "Selected Printer:"},
                      {"ResolutionGroup", "Print Resolution:"},
                      {"PriorityGroup", "Background Priority"},
                      {"OptionsGroup", "Print Options:"}};
        // Starting at -1 lets the first group sit at top 0; after that each top must be strictly
        // greater than the one before.
        int lastTop = -1;
        for (const auto& g : groups) {
            auto* box = child<QGroupBox>(form.get(), g.group);
            QVERIFY2(box, g.group);
            QCOMPARE(box->title(), QString::fromLatin1(g.title));
            // Top to bottom in this order.
            QVERIFY2(box->geometry().top() > lastTop, g.group);
            lastTop = box->geometry().top();
        }
        // The parent's name shows that the label lies inside the printer group and not merely near
        // it.
        QCOMPARE(child<QLabel>(form.get(), "PrtLabel")->parentWidget()->objectName(), u"PrinterGroup"_s);

        const struct
        {
            const char* name;
            const char* group;
            const char* hint;
            int value;
        } sliders[] = {{"PrintRes", "ResolutionGroup", "Select print resolution", 2},
                       {"PrintPri", "PriorityGroup", "Select priority for background print job", 1}};
        for (const auto& s : sliders) {
            auto* slider = child<QSlider>(form.get(), s.name);
            QVERIFY2(slider, s.name);
            QCOMPARE(slider->parentWidget()->objectName(), QString::fromLatin1(s.group));
            QCOMPARE(slider->toolTip(), QString::fromLatin1(s.hint));
            QCOMPARE(slider->minimum(), 0);
            QCOMPARE(slider->maximum(), 2);
            QCOMPARE(slider->value(), s.value);
            // "Low" at the left end, "High" at the right.
            QStringList ends;
            // findChildren follows the order of the children, so the "Low" label has to come
            // before "High" in the group.
            for (QLabel* l : slider->parentWidget()->findChildren<QLabel*>())
                ends.append(l->text());
            QCOMPARE(ends, (QStringList{u"Low"_s, u"High"_s}));
        }

        auto* thisPage = child<QRadioButton>(form.get(), "PrtThisPage");
        auto* allPages = child<QRadioButton>(form.get(), "PrtAllPages");
        auto* annots = child<QCheckBox>(form.get(), "Annots");
        auto* page = child<PageSpinBox>(form.get(), "PageToPrint");
        QVERIFY(thisPage && allPages && annots && page);
        QCOMPARE(thisPage->text(), u"Print page:"_s);
        QCOMPARE(allPages->text(), u"Print all pages"_s);
        QVERIFY(allPages->isChecked());
        QVERIFY(!thisPage->isChecked());
        QCOMPARE(annots->text(), u"Print Annotations"_s);
        QCOMPARE(annots->toolTip(), u"Include Annotations, if any"_s);
        QVERIFY(annots->isChecked());
        QCOMPARE(page->minimum(), 1);
        // "Print all pages" is the starting choice, so the page number has no use yet and its box
        // is disabled.
        QVERIFY(!page->isEnabled());
        // The page box stands beside "Print page:".
        QCOMPARE(page->parentWidget(), thisPage->parentWidget());
        // Positions are relative to the parent, so this comparison only means something because
        // both controls share one, as checked just before.
        QVERIFY(page->geometry().left() > thisPage->geometry().right());

        const struct
        {
            const char* name;
            const char* hint;
        } buttons[] = {{"PrtSetBtn", "Printer Setup"}, {"OKBtn", "Print Fax"}, {"CancelBtn", "Cancel"}};
        int lastLeft = -1;
        for (const auto& b : buttons) {
            auto* button = child<QPushButton>(form.get(), b.name);
            QVERIFY2(button, b.name);
            QCOMPARE(button->toolTip(), QString::fromLatin1(b.hint));
            QVERIFY2(button->geometry().left() > lastLeft, b.name);
            lastLeft = button->geometry().left();
        }
        // Everything lies within the client area.
        for (QWidget* w : form->findChildren<QWidget*>()) {
            // A widget's geometry is relative to its parent, so only direct children can be held
            // against the form's own rectangle. Controls inside the groups and separate windows
            // are skipped.
            if (w->isWindow() || !w->parentWidget() || w->parentWidget() != form.get())
                continue;
            QVERIFY2(form->rect().contains(w->geometry()), qPrintable(w->objectName()));
        }
        QVERIFY(m_boxes.calls.isEmpty());
    }

    void printerLabel_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("label");
        QTest::newRow("device on port") << u"Fax Printer"_s << u"LPT1:"_s << u"Fax Printer on LPT1:"_s;
        // With an empty port the label is the device name alone, without " on ".
        QTest::newRow("no port stated") << u"Front_Laser"_s << QString() << u"Front_Laser"_s;
        QTest::newRow("a PDF file") << u"/tmp/fax.pdf"_s << u"FILE:"_s << u"/tmp/fax.pdf on FILE:"_s;
    }
    void printerLabel()
    {
        QFETCH(QString, device);
        QFETCH(QString, port);
        QFETCH(QString, label);
        // Replaces the printer from init and must come before makeForm, since the label is filled
        // during construction.
        m_printers.printer = Printers::Printer{device, port};
        auto form = makeForm();
        QCOMPARE(form->printerLabel(), label);
        QVERIFY(m_boxes.calls.isEmpty());
    }

    // Covers both moments at which a missing printer shows: construction gives one error and an
    // empty label, and OK later gives a different error while building the command.
    void noPrinterBeepsAndSaysSo()
    {
        m_printers.printer.reset();
        auto form = makeForm();
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error), QStringList{TPrintForm::noPrinterText()});
        QCOMPARE(m_boxes.calls.size(), 1); // an error box: it sounds the beep itself
        QCOMPARE(form->printerLabel(), QString());
        // OK then fails building the command: the general report, nothing
        // started, and the dialog closes.
        form->prepare(m_fax, 3, 1);
        form->show();
        child<QPushButton>(form.get(), "OKBtn")->click();
        // The error from construction is still recorded first, so the one raised by OK is the last
        // in the list.
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error).last(), TPrintForm::noDefaultPrinterText());
        QVERIFY(m_programs.starts.isEmpty());
        QVERIFY(!form->isVisible());
    }

    // Follows one print from the choice of a page to the started program. Page 3 of 5 is preset,
    // and the click on "Print page:" only enables the box without changing the number.
    void okStartsThePrintProgram()
    {
        auto form = makeForm();
        form->prepare(m_fax, 5, 3);
        form->show();
        child<QRadioButton>(form.get(), "PrtThisPage")->click();
        QVERIFY(child<PageSpinBox>(form.get(), "PageToPrint")->isEnabled());
        QCOMPARE(child<PageSpinBox>(form.get(), "PageToPrint")->text(), u"3"_s);
        child<QPushButton>(form.get(), "OKBtn")->click();
        QCOMPARE(m_programs.starts.size(), 1);
        QCOMPARE(m_programs.starts[0].program, u"/opt/dorvex/bin/"_s + PrintCommand::programName());
        // The order of the arguments is fixed. The resolution slider goes out one higher than it
        // stands, so its default of 2 becomes "3", while the priority slider's 1 stays "1". The
        // page number is the sixth argument, after the device name, which is passed without its
        // port.
        QCOMPARE(m_programs.starts[0].arguments,
                 (QStringList{u"FAX00000042"_s, u"/srv/dorvex/data/"_s, u"3"_s, u"True"_s, u"Fax Printer"_s,
                              u"3"_s, u"True"_s, u"1"_s, u"(desktop)"_s}));
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QVERIFY(m_boxes.calls.isEmpty());
    }

    // Asked from a modal window (the viewer), the dialog opens over that
    // window, not over its own home (the list window), and goes home again
    // when it closes, so that it outlives the viewer.
    void opensOverTheModalWindowInFront()
    {
        // Declared before the form and the viewer, both its children, so that it is destroyed
        // after them. In the other order it would delete the form, which lives on the stack.
        QWidget home;
        TPrintForm form(PrintPlatform{m_boxes, m_help, m_printers, m_programs}, u"/opt/dorvex/bin"_s, &home);
        home.show();
        auto viewer = std::make_unique<QDialog>(&home);
        viewer->setWindowModality(Qt::ApplicationModal);
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
        QWidget* parentWhileOpen = nullptr;
        // execFor does not return while the dialog is open, so the timer is set beforehand. It
        // fires inside the dialog's event loop, notes the parent at that moment and closes the
        // dialog, which lets execFor return.
        QTimer::singleShot(0, &form, [&] {
            parentWhileOpen = form.parentWidget();
            form.reject();
        });
        form.execFor(m_fax, 5, 1);
        QCOMPARE(parentWhileOpen, viewer.get());
        QCOMPARE(form.parentWidget(), &home);
        // A widget deletes its children, so a dialog still parented to the viewer would be
        // destroyed here.
        viewer.reset(); // the viewer goes; the dialog stays whole
        QCOMPARE(form.parentWidget(), &home);
        // Changing a widget's parent can turn it into an embedded child, so the dialog must also
        // still be a window of its own.
        QVERIFY(form.isWindow());
    }

    // Goes through "Print page:" first, because the box starts disabled and the last check would
    // otherwise pass without any handler running.
    void choosingAllPagesDisablesTheBox()
    {
        auto form = makeForm();
        form->prepare(m_fax, 5, 2);
        form->show();
        auto* page = child<PageSpinBox>(form.get(), "PageToPrint");
        child<QRadioButton>(form.get(), "PrtThisPage")->click();
        QVERIFY(page->isEnabled());
        child<QRadioButton>(form.get(), "PrtAllPages")->click();
        QVERIFY(!page->isEnabled());
    }

    // A one-page fax: the arrows do nothing and the preset page shows as it is.
    void onePageFaxPageBox()
    {
        auto form = makeForm();
        // One page with preset page 0, a number below the minimum of 1 that a new form's page box
        // has.
        form->prepare(m_fax, 1, 0);
        form->show();
        child<QRadioButton>(form.get(), "PrtThisPage")->click();
        auto* page = child<PageSpinBox>(form.get(), "PageToPrint");
        QCOMPARE(page->maximum(), 1);
        QCOMPARE(page->text(), u"0"_s);
        page->stepBy(1);
        QCOMPARE(page->text(), u"0"_s);
        QTest::keyClick(page, Qt::Key_Up);
        QCOMPARE(page->text(), u"0"_s);
        child<QPushButton>(form.get(), "OKBtn")->click();
        QCOMPARE(m_programs.starts.size(), 1);
        // The page argument takes the shown 0 as it is; it is not raised to 1.
        QCOMPARE(m_programs.starts[0].arguments.at(5), u"0"_s);
    }

    // Steps past either end stop at the end: 2 + 5 would be 7 and gives 3, then 3 - 9 would be -6
    // and gives 1.
    void arrowsStayWithinTheFax()
    {
        auto form = makeForm();
        form->prepare(m_fax, 3, 2);
        form->show();
        child<QRadioButton>(form.get(), "PrtThisPage")->click();
        auto* page = child<PageSpinBox>(form.get(), "PageToPrint");
        page->stepBy(5);
        QCOMPARE(page->text(), u"3"_s);
        page->stepBy(-9);
        QCOMPARE(page->text(), u"1"_s);
    }

    // The sliders and the annotations box keep the last choice; the pages
    // start at "all" again each time.
    void choicesKeptFromOnePrintToTheNext()
    {
        // One form serves both prints, because the choices are kept in the dialog object. The
        // first round ends with Cancel, so they survive without an OK.
        auto form = makeForm();
        form->prepare(m_fax, 5, 2);
        form->show();
        child<QSlider>(form.get(), "PrintRes")->setValue(0);
        child<QSlider>(form.get(), "PrintPri")->setValue(2);
        child<QCheckBox>(form.get(), "Annots")->setChecked(false);
        child<QRadioButton>(form.get(), "PrtThisPage")->click();
        child<QPushButton>(form.get(), "CancelBtn")->click();
        QVERIFY(m_programs.starts.isEmpty());
        QVERIFY(!form->isVisible());

        form->prepare(m_fax, 5, 4);
        form->show();
        QCOMPARE(child<QSlider>(form.get(), "PrintRes")->value(), 0);
        QCOMPARE(child<QSlider>(form.get(), "PrintPri")->value(), 2);
        QVERIFY(!child<QCheckBox>(form.get(), "Annots")->isChecked());
        QVERIFY(child<QRadioButton>(form.get(), "PrtAllPages")->isChecked());
        QVERIFY(!child<PageSpinBox>(form.get(), "PageToPrint")->isEnabled());
        // The new preset is already in the box although the box is disabled.
        QCOMPARE(child<PageSpinBox>(form.get(), "PageToPrint")->text(), u"4"_s);
        child<QPushButton>(form.get(), "OKBtn")->click();
        QCOMPARE(m_programs.starts.size(), 1);
        const QStringList f = m_programs.starts[0].arguments;
        // Slider position 0 is passed as "1", whereas the priority below goes out as it stands, 2
        // as "2".
        QCOMPARE(f.at(2), u"1"_s);
        QCOMPARE(f.at(3), u"False"_s);
        // With all pages chosen the page argument is "1", not the 4 that stands in the disabled
        // box.
        QCOMPARE(f.at(5), u"1"_s);
        QCOMPARE(f.at(6), u"False"_s);
        QCOMPARE(f.at(7), u"2"_s);
    }

    void missingProgramIsReportedAndTheDialogCloses()
    {
        // A text here makes the fake refuse the start; the dialog must show that same text
        // unchanged and still close.
        m_programs.refuseWith = u"File was not found: /opt/dorvex/bin/dxprt32"_s;
        auto form = makeForm();
        form->prepare(m_fax, 2, 1);
        form->show();
        child<QPushButton>(form.get(), "OKBtn")->click();
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error), QStringList{m_programs.refuseWith});
        QCOMPARE(m_boxes.calls.size(), 1); // an error box: it sounds the beep itself
        QVERIFY(!form->isVisible());
    }

    void setupButtonRefillsTheLabel_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("label");
        QTest::newRow("confirmed") << true << u"Back_Office on 10.0.0.7"_s;
        QTest::newRow("cancelled") << false << u"Fax Printer on LPT1:"_s;
    }
    void setupButtonRefillsTheLabel()
    {
        QFETCH(bool, confirmed);
        QFETCH(QString, label);
        auto form = makeForm();
        // What the fake setup offers as the new printer. It is set after construction, so the
        // label still holds the printer from init and the cancelled row can show that it stays.
        m_printers.chosen = Printers::Printer{u"Back_Office"_s, u"10.0.0.7"_s};
        m_printers.setupConfirms = confirmed;
        child<QPushButton>(form.get(), "PrtSetBtn")->click();
        // Counted in both rows, so the cancelled row proves that setup was opened and not just
        // that nothing happened.
        QCOMPARE(m_printers.setups, 1);
        QCOMPARE(form->printerLabel(), label);
    }

    // A printer chosen through the list's or the viewer's setup leaves the
    // label alone, but the command names it.
    void setupElsewhereChangesOnlyTheCommand()
    {
        auto form = makeForm();
        // Changed behind the form's back after its label was filled. The label keeps the old name
        // through prepare and show, while the command uses the printer that is current by then.
        m_printers.printer = Printers::Printer{u"Back_Office"_s, u"10.0.0.7"_s};
        form->prepare(m_fax, 2, 1);
        form->show();
        QCOMPARE(form->printerLabel(), u"Fax Printer on LPT1:"_s);
        child<QPushButton>(form.get(), "OKBtn")->click();
        QCOMPARE(m_programs.starts.size(), 1);
        QCOMPARE(m_programs.starts[0].arguments.at(4), u"Back_Office"_s);
    }

    void helpTopic()
    {
        auto form = makeForm();
        form->show();
        QTest::keyClick(form.get(), Qt::Key_F1);
        // Comparing the whole list also proves that one key press asks for help only once.
        QCOMPARE(m_help.topics, QList<int>{201});
    }
};

// Supplies main with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestPrintForm)
#include "TestPrintForm.moc"
