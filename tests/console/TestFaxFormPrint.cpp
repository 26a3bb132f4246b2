/*
 * Drives the fax list window's print commands with fakes in place of the printers and the program
 * starter, and checks what the print program would have been given. init() seeds a configuration
 * record, two faxes and the init file before a test, and makeForm() then opens a window on them.
 * printAndPress() works the modal print dialog from inside its own event loop, after which the
 * test reads the outcome from the fakes, the form or the dialog's page text.
 */
#include "FakePlatform.h"
#include "InitFile.h"
#include "PageSpinBox.h"
#include "TFaxForm.h"
#include "TPrintForm.h"
#include "Table.h"
#include "TestDb.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// Print and Printer Setup in the fax list window, once per engine: the
// commands are live, the dialog is made once and kept, and OK starts the
// print program for the list's current fax.
class TestFaxFormPrint : public QObject
{
    Q_OBJECT

private:
    // Made in init() and released in cleanup(); the forms are locals of the tests, so they are
    // gone before their database is.
    std::unique_ptr<TestDb> m_t;
    QTemporaryDir m_programDir;
    FakeMessageBoxes m_boxes;
    FakeSound m_sound;
    FakeNetworkDrives m_drives;
    FakeUserName m_user{u"DISPATCH"_s};
    FakeHelp m_help;
    // init() resets this fake and the next by assignment, so the addresses that makeForm() hands
    // out stay valid.
    FakePrinters m_printers;
    FakeProgramStarter m_programs;

    // The platform object ends with this call, while the fakes are members that outlive the form.
    // With false, printers and programs are left as ConsolePlatform sets them.
    std::unique_ptr<TFaxForm> makeForm(bool withPrinting = true)
    {
        ConsolePlatform platform{m_boxes, m_sound, m_drives, m_user, m_help};
        if (withPrinting) {
            platform.printers = &m_printers;
            platform.programs = &m_programs;
        }
        return std::make_unique<TFaxForm>(platform, m_programDir.path(), QStringList{},
                                          m_programDir.filePath(u"DORVEXD.INI"_s));
    }

    // Runs the print command and, once the dialog shows, presses a button.
    static void printAndPress(TFaxForm& form, const std::function<void()>& command, const char* button,
                              QString* pageText = nullptr)
    {
        // Queued before command() runs, because command() comes back only when the dialog has
        // closed. The form as context object cancels the timer if the form goes first.
        QTimer::singleShot(0, &form, [&form, button, pageText] {
            TPrintForm* dialog = form.printForm();
            // A failure here leaves only the lambda: the test is marked as failed, but command()
            // still runs to its end.
            QVERIFY(dialog && dialog->isVisible());
            if (pageText)
                *pageText = dialog->findChild<PageSpinBox*>(u"PageToPrint"_s)->text();
            dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        });
        command();
    }

    // The text must match with its mnemonic, so "&Print Fax..." and "Print Fax..." are different
    // items. One text may be found in several menus.
    static QList<QAction*> menuItems(QWidget* form, const QString& text)
    {
        QList<QAction*> found;
        for (QMenu* menu : form->findChildren<QMenu*>()) {
            for (QAction* a : menu->actions()) {
                if (a->text() == text)
                    found.append(a);
            }
        }
        return found;
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_boxes = FakeMessageBoxes();
        m_printers = FakePrinters();
        m_printers.printer = Printers::Printer{u"Fax Printer"_s, u"LPT1:"_s};
        m_programs = FakeProgramStarter();
        Table cf(m_t->db(), u"FAXCF"_s);
        cf.open();
        cf.append();
        cf.field(u"FAXUNIT"_s).setString(u"UNIT"_s);
        cf.field(u"FAXLOGIN"_s).setString(u"LOGIN"_s);
        cf.field(u"FAXPATH"_s).setString(m_programDir.path() + u"/FAXES"_s);
        QVERIFY(cf.post());
        Table mn(m_t->db(), u"FAXMN"_s);
        mn.open();
        for (int id = 1; id <= 2; ++id) {
            mn.append();
            mn.field(u"FAXID"_s).setInteger(id);
            mn.field(u"STATUS"_s).setString(u"A"_s);
            // Fax 2 has five pages and fax 1 only one, so page 4 lies inside the first and beyond
            // the second; presetPageFromTheViewer() relies on this.
            mn.field(u"PAGES"_s).setInteger(id == 2 ? 5 : 1);
            mn.field(u"FAXNAME"_s).setString(u"FAX0000000%1"_s.arg(id));
            QVERIFY(mn.post());
        }
        // With PostgreSQL the path is a slash and the database name, otherwise the data directory.
        const QString path =
            TestDb::usePostgres() ? u"/"_s + m_t->db().serverDatabaseName() : m_t->dataPath();
        QVERIFY(InitFile::write(m_programDir.path(), path, m_t->serverId(), nullptr));
    }
    void cleanup() { m_t.reset(); }

    void commandsAreLive()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        for (const QString& text :
             {u"&Print Fax..."_s, u"Print Fax..."_s, u"&Printer Setup..."_s, u"Printer Setup..."_s}) {
            const QList<QAction*> items = menuItems(form.get(), text);
            // Without this check a missing command would pass, since the loop below would have
            // nothing to test.
            QVERIFY2(!items.isEmpty(), qPrintable(text));
            for (QAction* a : items)
                QVERIFY2(a->isEnabled(), qPrintable(text));
        }
    }

    void withoutPrintingTheCommandsStayDisabled()
    {
        auto form = makeForm(false);
        QVERIFY(form->started());
        for (const QString& text : {u"&Print Fax..."_s, u"&Printer Setup..."_s}) {
            for (QAction* a : menuItems(form.get(), text))
                QVERIFY2(!a->isEnabled(), qPrintable(text));
        }
    }

    void okPrintsTheListsCurrentFax()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        const QString faxName = form->session()->list->text(u"FAXNAME"_s);
        QVERIFY(!faxName.isEmpty());
        printAndPress(
            *form, [&] { form->PrintBtnClick(); }, "OKBtn");
        QCOMPARE(m_programs.starts.size(), 1);
        // The last argument is the test's own server id with PostgreSQL, and the engine's default
        // otherwise.
        const QString serverId = TestDb::usePostgres() ? m_t->serverId() : Engine::defaultServerId();
        // The whole list is compared, so order and number matter too: the fax name comes first,
        // the data path second, the printer's name at index 4.
        QCOMPARE(m_programs.starts[0].arguments,
                 (QStringList{faxName, form->session()->dataPath, u"3"_s, u"False"_s, u"Fax Printer"_s,
                              u"1"_s, u"True"_s, u"1"_s, serverId}));
        QVERIFY(!form->refreshFlags().listBusy);
    }

    // The viewer's page on display becomes the preset page, and stays it for
    // the list's next Print; the dialog is the same one throughout.
    void presetPageFromTheViewer()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        QCOMPARE(form->presetPage(), 0);
        // Moves the list to the five-page fax, so that page 4 is a page it has.
        QVERIFY(form->session()->list->locate(u"FAXNAME"_s, u"FAX00000002"_s, false));
        QString shown;
        printAndPress(
            *form, [&] { form->printFax(4); }, "CancelBtn", &shown);
        QCOMPARE(shown, u"4"_s);
        // Kept to show that the second Print reuses this same dialog.
        TPrintForm* first = form->printForm();
        QVERIFY(m_programs.starts.isEmpty());

        // The one-page fax shows the preset page unchanged.
        QVERIFY(form->session()->list->locate(u"FAXNAME"_s, u"FAX00000001"_s, false));
        printAndPress(
            *form, [&] { form->PrintBtnClick(); }, "CancelBtn", &shown);
        QCOMPARE(shown, u"4"_s);
        QCOMPARE(form->printForm(), first);
        QCOMPARE(form->presetPage(), 4);
    }

    void printerSetupFromTheList()
    {
        auto form = makeForm();
        QVERIFY(form->started());
        // Differs from the printer set in init(), so the argument checked at the end cannot match
        // by way of the old one.
        m_printers.chosen = Printers::Printer{u"Back_Office"_s, u"10.0.0.7"_s};
        menuItems(form.get(), u"&Printer Setup..."_s).first()->trigger();
        QCOMPARE(m_printers.setups, 1);
        // The next command names the printer chosen.
        printAndPress(
            *form, [&] { form->PrintBtnClick(); }, "OKBtn");
        QCOMPARE(m_programs.starts.size(), 1);
        QCOMPARE(m_programs.starts[0].arguments.at(4), u"Back_Office"_s);
    }
};

// Supplies main() with a QApplication; the .moc file must follow because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(TestFaxFormPrint)
#include "TestFaxFormPrint.moc"
