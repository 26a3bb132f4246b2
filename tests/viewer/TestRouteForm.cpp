/*
 * Opens the fax viewer on a small database and checks its layout, commands, keys, annotations,
 * printing hand-over and saving. Before each run init creates the database with a two-page new fax
 * and a three-page dispatched one; openOn then positions the shared page table, loads the viewer
 * and shows it. The viewer moves through that same table, so the tests learn which page is on
 * display from the table's current record. Commands are triggered through actions found by object
 * name, and their effects are read from the session, the widgets, the fakes or a second table on
 * the same data. The table has to be released before the database it belongs to.
 */
#include "FakePlatform.h"
#include "FormControls.h"
#include "PcxCodec.h"
#include "TImgForm.h"
#include "TPMultiImage.h"
#include "TRouteForm.h"
#include "Table.h"
#include "TestDb.h"
#include "ViewerKeys.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>

using namespace Qt::StringLiterals;

// The viewer window as built, driven offscreen on a small database, once
// per engine: its controls, menu and keys.
class TestRouteForm : public QObject
{
    Q_OBJECT

private:
    // Declared before m_pages, which works on this database, so that it is also destroyed after
    // it.
    std::unique_ptr<TestDb> m_t;
    std::unique_ptr<Table> m_pages;
    FakeMessageBoxes m_boxes;
    FakeSound m_sound;
    FakeHelp m_help;

    static QByteArray png(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // A buffer has no file name to take the format from, so it is named here.
        image.save(&buffer, "PNG");
        return bytes;
    }
    // Pads the number to seven digits: 1 gives "FAX0000001". Its pages add a three-digit suffix,
    // so page 2 is "FAX0000001.002".
    static QString faxName(int id) { return u"FAX%1"_s.arg(id, 7, 10, QChar(u'0')); }

    // Writes one FAXMN record for the fax and one FAXIMG record for each page, tied together by
    // the fax name. It returns void because QVERIFY leaves the function it stands in with a plain
    // return.
    void addFax(int id, const QString& status, int pages)
    {
        Table mn(m_t->db(), u"FAXMN"_s);
        mn.open();
        mn.append();
        mn.field(u"FAXID"_s).setInteger(id);
        mn.field(u"STATUS"_s).setString(status);
        mn.field(u"FAXNAME"_s).setString(faxName(id));
        mn.field(u"PAGES"_s).setInteger(pages);
        // The status line shows this text after "From:".
        mn.field(u"REMOTEID"_s).setString(u"Station %1"_s.arg(id));
        QVERIFY(mn.post());
        Table img(m_t->db(), u"FAXIMG"_s);
        img.open();
        for (int page = 1; page <= pages; ++page) {
            img.append();
            img.field(u"FAXNAME"_s).setString(faxName(id) + u".%1"_s.arg(page, 3, 10, QChar(u'0')));
            // The size matters to other tests: the height is 1.273 times the width, more than the
            // 1.2 at which the fit is cut, and saved annotations are expected on a 1000 x 1273
            // frame.
            img.field(u"IMAGE"_s).setBytes(png(1000, 1273));
            img.field(u"ITYPE"_s).setString(u"PNG"_s);
            QVERIFY(img.post());
        }
    }

    // The viewer opened on a fax the way the list opens it, and shown.
    std::unique_ptr<TRouteForm> openOn(int id, ViewerPrinting printing = {}, FileDialogs* files = nullptr)
    {
        Table mn(m_t->db(), u"FAXMN"_s);
        mn.open();
        mn.selectTag(u"FAXID"_s);
        // Both seeks are needed: the first finds the record number to load, the second puts the
        // shared page table on the fax's first page before the viewer takes it over. A failure
        // gives a null pointer, which the tests check before they go on.
        if (!mn.seek(id) || !m_pages->seek(faxName(id) + u".001"_s))
            return nullptr;
        // The status line test relies on the green for a new fax and the yellow for a dispatched
        // one.
        const StatusColours colours{Qt::green, Qt::darkGreen, Qt::yellow, Qt::black, Qt::red, Qt::white};
        // The viewer works on m_pages itself, so its page changes are visible to the tests. With
        // files left null the save command stays disabled, and with an empty printing so does the
        // print command.
        auto form = std::make_unique<TRouteForm>(ViewerContext{m_t->db(), *m_pages, m_boxes, m_sound, false, files},
                                                 colours, u"DISPATCH"_s, &m_help, printing);
        // The local table ends with this function, so the viewer is given the record number and
        // not the table.
        if (!form->load(u"FAXID"_s, mn.recNo()))
            return nullptr;
        form->show();
        // Sizes and scroll ranges are only settled once the window is on screen.
        if (!QTest::qWaitForWindowExposed(form.get()))
            return nullptr;
        return form;
    }

    // Tool bar contents as "name hint" lines, "|" for a spacer.
    static QStringList contents(const QToolBar* bar)
    {
        QStringList out;
        for (const QAction* a : bar->actions())
            out << (a->isSeparator() ? u"|"_s : a->objectName() + u' ' + a->toolTip());
        return out;
    }

    // Reads the current record of the table shared with the viewer; trimming keeps blanks around
    // the name out of the comparison.
    QString pageOnDisplay() { return m_pages->text(u"FAXNAME"_s).trimmed(); }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_pages = std::make_unique<Table>(m_t->db(), u"FAXIMG"_s, u"FaxImage"_s);
        m_pages->open();
        // The seeks by page name in openOn go through this tag.
        m_pages->selectTag(u"FAXNAME"_s);
        m_boxes = FakeMessageBoxes();
        m_sound = FakeSound();
        m_help = FakeHelp();
        // This flag and the one below are static and outlive any viewer, so a key or dispatch test
        // could otherwise change the start of the next one.
        ViewerKeys::setLatched(false);
        ViewerSession::setAfterDispatch(false);
        addFax(1, u"A"_s, 2);
        addFax(2, u"B"_s, 3);
    }
    void cleanup()
    {
        // The table goes first because it works on the database that the next line destroys.
        m_pages.reset();
        m_t.reset();
    }

    void windowAsBuilt()
    {
        auto form = openOn(1);
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), u"Dorvex - Fax Viewer"_s);
        QVERIFY(form->isMaximized());
        const auto* main = form->findChild<QToolBar*>(u"Panel2"_s);
        QVERIFY(main);
        // The viewer was opened without a print function, which is why the print button has the
        // "not available" hint. The print test opens it with one and finds plain "Print Fax".
        QCOMPARE(contents(main),
                 (QStringList{u"PrintBtn Print Fax (not available in this version)"_s,
                              u"InfoBtn Fax Information"_s, u"RouteBtn Dispatch Fax"_s, u"|"_s,
                              u"PrevFaxBtn Previous Fax"_s, u"PrevPageBtn Previous Page"_s,
                              u"NextPageBtn Next Page"_s, u"NextFaxBtn Next Fax"_s, u"|"_s,
                              u"NoteBtn Create Annotation"_s, u"ShowAnnot Show Annotations"_s, u"|"_s,
                              u"SizeBtn Fax Dimensions"_s, u"|"_s, u"DeleteBtn Delete Fax"_s, u"|"_s,
                              u"ToolBtn Toggle Viewer Toolbar"_s, u"|"_s, u"ExitBtn Exit Fax Viewer"_s}));
        const auto* page = form->findChild<QToolBar*>(u"RzToolbar1"_s);
        QVERIFY(page);
        QCOMPARE(contents(page),
                 (QStringList{u"Rotate90 Rotate 90 Degrees"_s, u"Rotate180 Rotate 180 Degrees"_s,
                              u"SpeedButton4 Zoom In"_s, u"SpeedButton5 Zoom Out"_s,
                              u"FitReleaseBtn Normal View"_s, u"ImageOpBtn Adjust Image Quality"_s,
                              u"SaveBtn Save Image Locally"_s}));
        // Every button shows a picture beside its text, no two alike in one bar.
        for (const QToolBar* bar : {main, page}) {
            QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
            // Holds one hash of the pixels for each picture. Equal pictures fall together, so the
            // set is as large as the number of buttons only if all of them differ.
            QSet<qint64> pictures;
            int buttons = 0;
            for (const QAction* a : bar->actions()) {
                if (a->isSeparator())
                    continue;
                ++buttons;
                QVERIFY2(!a->text().isEmpty(), qPrintable(a->objectName()));
                // Drawn at one common size, so that the hashes compare the pictures themselves and
                // not their dimensions.
                const QImage picture = a->icon().pixmap(18, 18).toImage();
                QVERIFY2(!picture.isNull(), qPrintable(a->objectName()));
                pictures.insert(qint64(qHashBits(picture.constBits(), size_t(picture.sizeInBytes()))));
            }
            QCOMPARE(pictures.size(), buttons);
        }
        // Commands of other windows are in place and cannot be run yet;
        // saving needs file dialogs, which this opening was not given.
        for (const char* name : {"PrintBtn", "InfoBtn", "RouteBtn", "DeleteBtn", "SaveBtn"})
            QVERIFY2(!form->action(QString::fromLatin1(name))->isEnabled(), name);
        QVERIFY(form->action(u"ImageOpBtn"_s)->isEnabled());
        // Top to bottom: main toolbar, status line, page area, status bar.
        const auto* line = form->findChild<QLabel*>(u"Panel3"_s);
        const auto* area = form->findChild<QWidget*>(u"Panel1"_s);
        const auto* bar = form->findChild<QWidget*>(u"Panel4"_s);
        QCOMPARE(line->height(), 20);
        // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the first row
        // below it. The three checks together show that the parts meet without gap or overlap.
        QCOMPARE(line->y(), main->geometry().bottom() + 1);
        QCOMPARE(area->y(), line->geometry().bottom() + 1);
        QCOMPARE(bar->y(), area->geometry().bottom() + 1);
        QCOMPARE(area->width(), form->width());
        QVERIFY(line->font().bold());
        // The page is fitted to the width: 1273/1000 is cut to 1.2.
        const QImage& bitmap = form->session().display().bitmap();
        const int width = form->pageView()->viewport()->width();
        QCOMPARE(bitmap.width(), width);
        // With a viewport 800 wide the full ratio would give a height of 1018; the cut gives 800 *
        // 12 / 10 = 960. The division is in whole numbers, so a width of 801 gives 961.
        QCOMPARE(bitmap.height(), width * 12 / 10);
        QCOMPARE(form->pageView()->horizontalScrollBar()->maximum(), 0);
    }

    void statusLineTextAndColours_data()
    {
        QTest::addColumn<int>("fax");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("back");
        // "Recvd:" is followed by blanks only, because addFax sets no time of reception.
        QTest::newRow("new") << 1 << u" [New Fax] [From: Station 1] [Page 1 of 2] [Recvd:  ] ID:1 "_s
                             << QColor(Qt::green);
        QTest::newRow("dispatched") << 2
                                    << u" [Dispatched Fax] [From: Station 2] [Page 1 of 3] [Recvd:  ] ID:2 "_s
                                    << QColor(Qt::yellow);
    }
    void statusLineTextAndColours()
    {
        QFETCH(int, fax);
        QFETCH(QString, text);
        QFETCH(QColor, back);
        auto form = openOn(fax);
        QVERIFY(form);
        const auto* line = form->findChild<QLabel*>(u"Panel3"_s);
        QCOMPARE(line->text(), text);
        QCOMPARE(line->palette().color(QPalette::Window), back);
    }

    // Checks the order of the items first, then that the toggles and the navigation item act on
    // the same state as the toolbar buttons.
    void popupMenuInOrder()
    {
        auto form = openOn(1);
        QVERIFY(form);
        QMenu* pop = form->popupMenu();
        QCOMPARE(pop->objectName(), u"Pop1"_s);
        QStringList items;
        for (const QAction* a : pop->actions())
            items << (a->isSeparator() ? u"-"_s : a->text());
        QCOMPARE(items,
                 (QStringList{u"Next Page"_s, u"Previous Page"_s, u"-"_s, u"Next Fax"_s, u"Previous Fax"_s,
                              u"-"_s, u"Print Fax..."_s, u"Printer Setup..."_s, u"Delete Fax..."_s,
                              u"Fax Information"_s, u"-"_s, u"Dispatch Fax"_s, u"-"_s, u"Viewer Toolbar"_s,
                              u"Status Line"_s, u"-"_s, u"Exit Viewer"_s}));
        // The toggles start checked and hide what they name.
        QAction* statusItem = pop->findChild<QAction*>(u"StatusLineItem"_s);
        QVERIFY(statusItem->isChecked());
        auto* line = form->findChild<QLabel*>(u"Panel3"_s);
        const auto* area = form->findChild<QWidget*>(u"Panel1"_s);
        const int areaTop = area->y();
        const int areaHeight = area->height();
        statusItem->trigger();
        // Hiding the line only requests a new layout; the pending events must run before positions
        // are measured again.
        QTest::qWait(0);
        QVERIFY(!statusItem->isChecked());
        QVERIFY(!line->isVisible());
        // The page area takes over the 20 pixels of the hidden status line: it starts 20 higher
        // and is 20 taller.
        QCOMPARE(area->y(), areaTop - 20);
        QCOMPARE(area->height(), areaHeight + 20);
        QAction* toolbarItem = pop->findChild<QAction*>(u"ViewerToolbarItem"_s);
        // Triggered from the toolbar button on purpose: the menu item must lose its check mark
        // along with it.
        form->action(u"ToolBtn"_s)->trigger();
        QVERIFY(!toolbarItem->isChecked());
        QVERIFY(!form->findChild<QToolBar*>(u"RzToolbar1"_s)->isVisible());
        // "Next Fax" runs the command.
        pop->findChild<QAction*>(u"NextFaxBtnItem"_s)->trigger();
        // The menu runs the same command as the button, and a change of fax lands on the first
        // page of the new one.
        QCOMPARE(pageOnDisplay(), faxName(2) + u".001"_s);
    }

    // Each row is a sequence of separate key clicks from page 1 of fax 1, with the page that must
    // be on display afterwards.
    void keys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("page");
        QTest::newRow("Page Down: next page") << QList<int>{Qt::Key_PageDown} << faxName(1) + u".002"_s;
        // keyClick presses and releases Ctrl, so it is no longer down when Page Down arrives. The
        // viewer remembers it, and an arrow key in between does not clear that.
        QTest::newRow("Ctrl released, arrow, Page Down: next fax")
            << QList<int>{Qt::Key_Control, Qt::Key_Down, Qt::Key_PageDown} << faxName(2) + u".001"_s;
        // The same sequence with a letter in place of the arrow: the letter clears the remembered
        // Ctrl, so Page Down moves by a page and not by a fax.
        QTest::newRow("Ctrl, a letter, Page Down: next page")
            << QList<int>{Qt::Key_Control, Qt::Key_X, Qt::Key_PageDown} << faxName(1) + u".002"_s;
        QTest::newRow("Page Down, Page Up: back on page 1")
            << QList<int>{Qt::Key_PageDown, Qt::Key_PageUp} << faxName(1) + u".001"_s;
        QTest::newRow("Escape keeps the viewer open") << QList<int>{Qt::Key_Escape} << faxName(1) + u".001"_s;
    }
    void keys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, page);
        auto form = openOn(1);
        QVERIFY(form);
        form->pageView()->setFocus();
        for (int key : keys)
            QTest::keyClick(form->pageView(), Qt::Key(key));
        QCOMPARE(pageOnDisplay(), page);
        // Only this check tells whether Escape closed the window, since the page would be the same
        // either way.
        QVERIFY(form->isVisible());
    }

    void printHandsOverThePageOnDisplay()
    {
        QList<std::pair<qint64, int>> asked;
        // This flag and the next start at the opposite of what is expected, so a callback that
        // never runs cannot pass.
        bool busyWhilePrinting = false;
        bool toolbarWhilePrinting = true;
        int setups = 0;
        // Declared before the callbacks, which capture it by reference, and filled only when
        // openOn returns. They use it when a command is triggered, by which time it is set.
        std::unique_ptr<TRouteForm> form;
        ViewerPrinting printing;
        printing.print = [&](qint64 recno, int page) {
            asked.append({recno, page});
            busyWhilePrinting = form->session().busy();
            toolbarWhilePrinting = form->findChild<QToolBar*>(u"Panel2"_s)->isEnabled();
            // Navigation is ignored while the print dialog is up.
            form->session().nextPage();
        };
        printing.printerSetup = [&] { ++setups; };
        // Fax 2 has three pages, so from page 2 there is a next page to go to. Only then does
        // staying on page 2 show that navigation was ignored.
        form = openOn(2, printing);
        QVERIFY(form);
        QCOMPARE(form->action(u"PrintBtn"_s)->toolTip(), u"Print Fax"_s);
        form->action(u"NextPageBtn"_s)->trigger();
        form->action(u"PrintBtn"_s)->trigger();
        QCOMPARE(asked.size(), 1);
        // The callback gets the record number of the fax and the page number counted from 1, here
        // 2 after one step forward.
        QCOMPARE(asked.first().first, form->session().faxRecno());
        QCOMPARE(asked.first().second, 2);
        QVERIFY(busyWhilePrinting);
        QVERIFY(!toolbarWhilePrinting);
        QCOMPARE(pageOnDisplay(), faxName(2) + u".002"_s);
        // The busy state lasts only as long as the callback; once it returns, the toolbar and the
        // page view must be usable again.
        QVERIFY(!form->session().busy());
        QVERIFY(form->findChild<QToolBar*>(u"Panel2"_s)->isEnabled());
        QVERIFY(form->pageView()->isEnabled());
        form->popupMenu()->findChild<QAction*>(u"PrintBtnItem"_s)->trigger();
        // The second request also proves that the first one left nothing blocked.
        QCOMPARE(asked.size(), 2);
        form->popupMenu()->findChild<QAction*>(u"PrinterSetupItem"_s)->trigger();
        QCOMPARE(setups, 1);
    }

    void dispatchOpensTheSlip_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("opened");
        // Two openings are expected because the test triggers the button and then the menu item,
        // each counting once.
        QTest::newRow("button and menu item") << false << 2;
        QTest::newRow("nothing while printing") << true << 0;
    }
    void dispatchOpensTheSlip()
    {
        QFETCH(bool, busy);
        QFETCH(int, opened);
        auto form = openOn(1);
        QVERIFY(form);
        int slips = 0;
        // Giving the viewer this function is what enables the command; as opened by openOn, the
        // button is disabled.
        form->setDispatch([&] { ++slips; });
        QAction* item = form->popupMenu()->findChild<QAction*>(u"RouteBtnItem"_s);
        QVERIFY(form->action(u"RouteBtn"_s)->isEnabled());
        QVERIFY(item->isEnabled());
        // Sets the state that printing would set, without a print dialog, so that the row tests
        // the block on its own.
        form->session().setBusy(busy);
        form->action(u"RouteBtn"_s)->trigger();
        item->trigger();
        QCOMPARE(slips, opened);
    }

    void informationOpensForTheFaxOnDisplay_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("opened");
        QTest::newRow("button and menu item") << false << 2;
        QTest::newRow("nothing while printing") << true << 0;
    }
    void informationOpensForTheFaxOnDisplay()
    {
        QFETCH(bool, busy);
        QFETCH(int, opened);
        auto form = openOn(1);
        QVERIFY(form);
        QAction* item = form->popupMenu()->findChild<QAction*>(u"InfoBtnItem"_s);
        QVERIFY(item);
        // Until a function is set there is nothing to open, so the button and the menu item are
        // both disabled.
        QVERIFY(!form->action(u"InfoBtn"_s)->isEnabled());
        QVERIFY(!item->isEnabled());
        int windows = 0;
        // One call has to enable both the button and the menu item, and both then run this same
        // function.
        form->setInformation([&] { ++windows; });
        QVERIFY(form->action(u"InfoBtn"_s)->isEnabled());
        QVERIFY(item->isEnabled());
        form->session().setBusy(busy);
        form->action(u"InfoBtn"_s)->trigger();
        item->trigger();
        QCOMPARE(windows, opened);
    }

    void f1HelpTopics()
    {
        auto form = openOn(1);
        QVERIFY(form);
        form->pageView()->setFocus();
        QTest::keyClick(form->pageView(), Qt::Key_F1);
        // The key goes to the page view, which has the focus, and still has to reach the viewer's
        // help exactly once.
        QCOMPARE(m_help.topics, QList<int>{212});
    }

    void dimensionsBox()
    {
        auto form = openOn(1);
        QVERIFY(form);
        // Kept as a reference and read only after the rotation, so the expected text carries the
        // turned picture's size.
        const QImage& bitmap = form->session().display().bitmap();
        form->action(u"Rotate90"_s)->trigger();
        form->action(u"SizeBtn"_s)->trigger();
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Information),
                 QStringList{
                     u"Fax Width  = [%1]\r\nFax Height = [%2]"_s.arg(bitmap.width()).arg(bitmap.height())});
        // The fitted page is higher than wide, 12 to 10, so a quarter turn leaves it wider than
        // high. Fitting it again to the width would have changed the numbers in the box.
        QVERIFY(bitmap.width() > bitmap.height()); // turned, not fitted again
    }

    void exitSavesAndTheFrameDoesNot_data()
    {
        QTest::addColumn<bool>("byExit");
        QTest::newRow("Exit Fax Viewer saves") << true;
        QTest::newRow("the window frame does not") << false;
    }
    // Both rows make the same change and differ only in how the window is closed.
    void exitSavesAndTheFrameDoesNot()
    {
        QFETCH(bool, byExit);
        auto form = openOn(1);
        QVERIFY(form);
        form->action(u"NoteBtn"_s)->trigger();
        QVERIFY(form->session().editing());
        // Starting to annotate also switches the display of annotations on, so that new objects
        // can be seen.
        QVERIFY(form->action(u"ShowAnnot"_s)->isChecked());
        QCOMPARE(form->action(u"NoteBtn"_s)->toolTip(), u"Stop Annotating"_s);
        QCOMPARE(form->findChild<QLabel*>(u"MessagePane"_s)->text(),
                 u"Right-click mouse in viewer for Annotation menu"_s);
        QVERIFY(form->findChild<QLabel*>(u"AnnoIndicator"_s)->isEnabled());
        // Added straight to the document, without the mouse, so its points are already in page
        // pixels and can be compared with the stored text unchanged.
        const AnnotationObject line = AnnotationObject::line(QPoint(5, 5), QPoint(50, 50), Qt::red, 2);
        QVERIFY(form->session().annotations().add(line));
        if (byExit)
            form->action(u"ExitBtn"_s)->trigger();
        else
            form->close();
        QVERIFY(!form->isVisible());
        // A second table reads what was really stored, independent of the record that the viewer's
        // own table holds.
        Table img(m_t->db(), u"FAXIMG"_s);
        img.open();
        img.selectTag(u"FAXNAME"_s);
        QVERIFY(img.seek(faxName(1) + u".001"_s));
        // On the page's own 1000 x 1273 pixels, whatever the window's width.
        QCOMPARE(img.field(u"ANNOT"_s).asString(),
                 byExit ? AnnotationText::write({line}, AnnotationFrame{QSize(1000, 1273), 0}) : QString());
    }

    // The same drag is done twice, outside and inside editing, and the same right-click is sent
    // during and after it, so only the editing state can account for the differences.
    void editingTakesTheMouseAndTheRightClick()
    {
        auto form = openOn(1);
        QVERIFY(form);
        TPMultiImage* view = form->pageView();
        // Counts the signal that announces a finished annotation; the whole drag of press, move
        // and release must give one.
        QSignalSpy changes(&form->session().annotations(), &AnnotationDocument::OnAnnoDone);
        // Outside editing a drag on a page that fits draws nothing.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(view->viewport(), QPoint(200, 150));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(200, 150));
        QCOMPARE(form->session().annotations().count(), 0);

        form->action(u"NoteBtn"_s)->trigger();
        view->setTool(TPMultiImage::Tool::Line);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(view->viewport(), QPoint(200, 150));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(200, 150));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(form->session().annotations().count(), 1);
        const AnnotationObject& line = form->session().annotations().object(0);
        QCOMPARE(line.kind, AnnotationKind::Line);
        // The drag is given in viewport coordinates and the object is kept in page coordinates, so
        // the expected ends go through toPage.
        QCOMPARE(line.points.first(), view->toPage(QPoint(100, 100)));
        QCOMPARE(line.points.last(), view->toPage(QPoint(200, 150)));
        QVERIFY(form->findChild<QLabel*>(u"Panel3"_s)->text().endsWith(u" (Annotated)"_s));

        // While editing a right-click opens the annotation layer's menu, not Pop1.
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(50, 50),
                                view->viewport()->mapToGlobal(QPoint(50, 50)));
        // sendEvent delivers the event at once, so the menu can be checked on the next line.
        QCoreApplication::sendEvent(view->viewport(), &click);
        QVERIFY(view->annotationMenu()->isVisible());
        QVERIFY(!form->popupMenu()->isVisible());
        // An open popup takes the mouse input, so it is closed before the double-click that
        // follows.
        view->annotationMenu()->hide();

        // A double-click on the indicator runs Create Annotation as the button stands.
        form->action(u"NoteBtn"_s)->setChecked(false);
        // The setChecked before this changes only the look of the button: it does not emit
        // triggered, so editing is still on. The double-click then runs the command, which finds
        // the button up and ends editing.
        QTest::mouseDClick(form->findChild<QLabel*>(u"AnnoIndicator"_s), Qt::LeftButton);
        QVERIFY(!form->session().editing());
        QCOMPARE(form->action(u"NoteBtn"_s)->toolTip(), u"Create Annotation"_s);
        QCOMPARE(form->findChild<QLabel*>(u"MessagePane"_s)->text(), QString());
        // The same event as before now opens the viewer's own menu, since editing has ended.
        QCoreApplication::sendEvent(view->viewport(), &click);
        QVERIFY(form->popupMenu()->isVisible());
        form->popupMenu()->hide();
    }

    void createAnnotationNeedsAMaximizedWindow()
    {
        auto form = openOn(1);
        QVERIFY(form);
        form->showNormal();
        // Lets the change of window state be processed before it is checked and before the command
        // looks at it.
        QTest::qWait(0);
        QVERIFY(!form->isMaximized());
        form->action(u"NoteBtn"_s)->trigger();
        // Triggering had pressed the button, so the refusal must also release it again; otherwise
        // it would show editing as active.
        QVERIFY(!form->action(u"NoteBtn"_s)->isChecked());
        QVERIFY(!form->session().editing());
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Confirmation),
                 QStringList{u"Please maximize Viewer first!."_s});
    }

    void dragPansALargePage()
    {
        auto form = openOn(1);
        QVERIFY(form);
        TPMultiImage* view = form->pageView();
        form->action(u"SpeedButton4"_s)->trigger(); // zoom in: larger than the control
        // Starts from the top left corner, so that the scroll position afterwards equals the
        // distance dragged.
        form->session().display().scrollHome();
        // Without room to scroll, the drag would have nothing to move.
        QVERIFY(view->verticalScrollBar()->maximum() > 0);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(200, 300));
        QTest::mouseMove(view->viewport(), QPoint(150, 200));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(150, 200));
        // The page follows the mouse, so dragging left and up scrolls right and down: 200 - 150 =
        // 50 across and 300 - 200 = 100 down.
        QCOMPARE(form->session().display().scrollPosition(), QPoint(50, 100));
        QCOMPARE(view->verticalScrollBar()->value(), 100);
        QCOMPARE(view->horizontalScrollBar()->value(), 50);
    }

    void pageAreaShowsItsCaptionWhileLoading()
    {
        auto form = openOn(1);
        QVERIFY(form);
        auto* stack = form->findChild<QStackedWidget*>();
        QStringList seen;
        // The session calls this while it loads, the only time the caption is up. Each call in
        // which the page view is not the visible widget of the stack notes the caption's text.
        form->session().setLetMessagesRun([&] {
            if (stack->currentWidget() != form->pageView())
                seen << qobject_cast<QLabel*>(stack->currentWidget())->text();
        });
        form->action(u"NextFaxBtn"_s)->trigger();
        // value(0) gives an empty string when nothing was noted, so the comparison fails cleanly
        // without reading past the list.
        QCOMPARE(seen.value(0), u"...Working..."_s);
        QCOMPARE(stack->currentWidget(), form->pageView());
    }
    // Quality opens the image operations dialog preset from the page
    // display; Accept sets the display, Exit leaves it as it was.
    void qualityCommand_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("Accept") << true;
        QTest::newRow("Exit") << false;
    }
    void qualityCommand()
    {
        QFETCH(bool, accept);
        auto form = openOn(1);
        QVERIFY(form);
        PageDisplay& display = form->session().display();
        // Set to a value other than the default, so that the preset shows whether the dialog
        // really reads the display.
        display.setReduceDither(1);
        // A copy of its own, which keeps the old pixels for the comparison after the dialog.
        const QImage before = display.bitmap();
        QString title;
        ImageOperations preset;
        bool seen = false;
        // Installed before the trigger, because the command does not return until the dialog is
        // closed. The handler changes the settings in both rows and only then chooses Accept or
        // Exit.
        whenModal<TImgForm>(this, [&](TImgForm* dialog) {
            seen = true;
            title = dialog->windowTitle();
            preset = dialog->operations();
            dialog->findChild<QComboBox*>(u"imResolution"_s)->setCurrentIndex(1);
            dialog->findChild<QCheckBox*>(u"imDITHER"_s)->setChecked(true);
            dialog->findChild<QCheckBox*>(u"imAND"_s)->setChecked(true);
            dialog->findChild<QAction*>(accept ? u"OKBtn"_s : u"CancelBtn"_s)->trigger();
        });
        form->action(u"ImageOpBtn"_s)->trigger();
        // Shows that the handler ran; without a dialog, the Exit row could otherwise pass its
        // later checks unchanged.
        QVERIFY(seen);
        QCOMPARE(title, u"Dorvex Image Operations"_s);
        // The expected preset is a default set of operations with just the dither type changed, to
        // match the display.
        ImageOperations expectedPreset;
        expectedPreset.ditherType = 1;
        QCOMPARE(preset, expectedPreset);

        QCOMPARE(display.ImageReadRes(), accept ? ReadResolution::SixteenColour : ReadResolution::Monochrome);
        QCOMPARE(display.ImageDither(), accept);
        // Exit leaves the flags at 8 although the dialog's boxes were changed; Accept brings them
        // to 10.
        QCOMPARE(display.B_W_CopyFlags(), accept ? 10 : 8);
        // The handler does not touch the dither type, so it comes through as 1 in both rows.
        QCOMPARE(display.ReduceDither(), 1);
        // The page on display is fitted again, not reloaded.
        QCOMPARE(display.bitmap(), before);
        QVERIFY(form->findChild<QLabel*>(u"MessagePane"_s)->text().isEmpty());
        QVERIFY(m_boxes.calls.isEmpty());
    }

    // Save asks for a name in the home folder and writes 1-bit PCX
    // whatever the name; Cancel writes nothing.
    void saveCommand_data()
    {
        QTest::addColumn<QString>("name"); // empty: cancelled
        QTest::newRow("TIFF name") << u"page.tif"_s;
        QTest::newRow("bare name") << u"page"_s;
        QTest::newRow("cancelled") << QString();
    }
    void saveCommand()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The viewer receives a pointer to this object, so it is declared first and outlives the
        // form.
        FakeFileDialogs files;
        // With no answer prepared, the fake dialog behaves as if the user had cancelled.
        if (!name.isEmpty())
            files.answers << dir.filePath(name);
        auto form = openOn(1, {}, &files);
        QVERIFY(form);
        QAction* save = form->action(u"SaveBtn"_s);
        QVERIFY(save->isEnabled());
        save->trigger();

        // The dialog is asked for once in the cancelled row too, which shows that the command did
        // run.
        QCOMPARE(files.requests.size(), 1);
        QCOMPARE(files.requests.first().title, u"Save Image"_s);
        QCOMPARE(files.requests.first().folder, QDir::homePath());
        QVERIFY(files.requests.first().fileName.isEmpty());
        QVERIFY(m_boxes.calls.isEmpty());
        if (name.isEmpty()) {
            QVERIFY(QDir(dir.path()).isEmpty());
            return;
        }
        // Opened under exactly the name that was given: no extension is added to "page", and
        // "page.tif" keeps its own.
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        QVERIFY(PcxCodec::isPcx(data));
        // The byte at offset 3 of a PCX header is the number of bits per pixel and plane.
        QCOMPARE(int(quint8(data.at(3))), 1);
        QString error;
        const QImage back = PcxCodec::read(data, &error);
        QVERIFY2(!back.isNull(), qPrintable(error));
        const QImage& shown = form->session().display().bitmap();
        // The file holds the picture as fitted to the window, not the stored 1000 x 1273 page.
        QCOMPARE(back.size(), shown.size());
        // The shown picture is first reduced to one bit, as saving does. Both sides then go to
        // RGB32, so that different colour tables or storage formats cannot make equal pictures
        // differ.
        QCOMPARE(back.convertToFormat(QImage::Format_RGB32),
                 shown.convertToFormat(QImage::Format_Mono).convertToFormat(QImage::Format_RGB32));
    }
};

QTEST_MAIN(TestRouteForm)
#include "TestRouteForm.moc"
