#include "Database.h"
#include "FakePlatform.h"
#include "Table.h"
#include "TestDb.h"
#include "ViewerSession.h"

#include "FaxTiff.h"
#include "MonoBits.h"
#include "PcxCodec.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The viewer's moves between pages and faxes, its rotation records and its
// annotation saves, on the records of a fresh database, once per engine.
class TestViewerSession : public QObject
{
    Q_OBJECT

private:
    // Declared ahead of m_pages because members are destroyed in reverse order: the table has to
    // go before the database it was opened on.
    std::unique_ptr<TestDb> m_t;
    std::unique_ptr<Table> m_pages;
    // The sessions report into these two fakes. Resetting them by assignment keeps the same
    // objects, so it also works while a session is open.
    FakeMessageBoxes m_boxes;
    FakeSound m_sound;
    // The window width the session asks for through its callback. 0 stands for no width, and pages
    // then stay unfitted.
    int m_clientWidth = 0;

    // A page picture whose width tells which fax and page it is.
    static int widthOf(int faxId, int page) { return 100 * faxId + 10 * page; }
    // Page 2 of fax 1 is 120 wide and page 1 of fax 2 is 210; widths stay distinct while page
    // numbers are below 10. The height is 50 for all.
    static QByteArray picture(int width)
    {
        QImage image(width, 50, QImage::Format_RGB32);
        image.fill(Qt::white);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // PNG keeps the size and pixels exactly. QBuffer writes straight into bytes, so nothing
        // needs flushing before the return.
        image.save(&buffer, "PNG");
        return bytes;
    }
    // Padded with zeros to seven digits: 1 gives FAX0000001. The equal length keeps one fax name
    // from being the beginning of another, which rotations() relies on.
    static QString faxName(int faxId) { return u"FAX%1"_s.arg(faxId, 7, 10, QChar(u'0')); }

    // A fax with page records for the pages given (its PAGES says how many
    // it was sent with: the last of them).
    void addFax(int faxId, const QString& status, const QList<int>& pages, int rotation = 0,
                const QList<int>& emptyImages = {})
    {
        // Creates the fax record first and then one image record for each page. A failed QVERIFY
        // in here marks the test as failed but leaves only this helper; the calling test runs on.
        Table mn(m_t->db(), u"FAXMN"_s);
        mn.open();
        mn.append();
        mn.field(u"FAXID"_s).setInteger(faxId);
        mn.field(u"STATUS"_s).setString(status);
        mn.field(u"FAXNAME"_s).setString(faxName(faxId));
        mn.field(u"REMOTEID"_s).setString(u"+1 555 010%1"_s.arg(faxId));
        // Taken from the last entry, so pages must be in ascending order. {1, 2, 4} gives 4
        // although there are three records, and a fax without page records still says 1.
        mn.field(u"PAGES"_s).setInteger(pages.isEmpty() ? 1 : pages.last());
        mn.field(u"RECDATE"_s).setDate(QDate(2026, 12, 1));
        mn.field(u"RECTIME"_s).setString(u"9:05:00 AM"_s);
        QVERIFY(mn.post());
        Table img(m_t->db(), u"FAXIMG"_s);
        img.open();
        for (int page : pages) {
            img.append();
            img.field(u"FAXNAME"_s).setString(faxName(faxId) + u".%1"_s.arg(page, 3, 10, QChar(u'0')));
            // For pages in emptyImages the field is never set, which gives a record without a
            // picture.
            if (!emptyImages.contains(page))
                img.field(u"IMAGE"_s).setBytes(picture(widthOf(faxId, page)));
            img.field(u"ITYPE"_s).setString(u"PNG"_s);
            img.field(u"IROTATE"_s).setInteger(rotation);
            QVERIFY(img.post());
        }
    }

    // Looks the fax up with a table of its own, so the cursors of a session are not moved. Returns
    // 0 when there is no such fax.
    qint64 recnoOf(int faxId)
    {
        Table mn(m_t->db(), u"FAXMN"_s);
        mn.open();
        mn.selectTag(u"FAXID"_s);
        return mn.seek(faxId) ? mn.recNo() : 0;
    }

    // A session opened on a fax as the list opens it: the page cursor on
    // its first page, the list in fax id order.
    std::unique_ptr<ViewerSession> openOn(int faxId, bool firstPageOnly = false, FileDialogs* files = nullptr)
    {
        // Returns null if the first page or the fax cannot be found, so callers check the pointer
        // before using it. Without a files argument the session has no dialogs to save through.
        auto session = std::make_unique<ViewerSession>(
            ViewerContext{m_t->db(), *m_pages, m_boxes, m_sound, firstPageOnly, files});
        session->setClientWidth([this] { return m_clientWidth; });
        // The shared cursor must stand on the first page before open() is called; open() is given
        // the fax record, not the page.
        if (!m_pages->seek(faxName(faxId) + u".001"_s))
            return nullptr;
        // A real width during the opening, so that the first page is fitted as it would be in a
        // window.
        m_clientWidth = 300;
        if (!session->open(u"FAXID"_s, recnoOf(faxId)))
            return nullptr;
        // Showing the window updates the status line.
        session->updateStatusLine();
        // From here on pages are not fitted, so each keeps the width that
        // tells it apart; the first page is read again unfitted.
        m_clientWidth = 0;
        session->loadPage();
        return session;
    }

    // Reads the shared cursor and not the picture, so tests compare the display's width
    // separately. Trailing blanks of the field are removed.
    QString pageOnDisplay() { return m_pages->text(u"FAXNAME"_s).trimmed(); }

    // The recorded rotations of a fax in page order, read through a separate table so that the
    // result is what was stored and not what the session holds. The list is empty when the fax has
    // no pages.
    QList<qint64> rotations(int faxId)
    {
        QList<qint64> out;
        Table img(m_t->db(), u"FAXIMG"_s);
        img.open();
        img.selectTag(u"FAXNAME"_s);
        // The key is the fax name without a page extension; the walk starts at the record found
        // for it.
        if (!img.seek(faxName(faxId)))
            return out;
        // hasRecord() comes first, because after the last page of the last fax there is no record
        // left to take a name from.
        while (img.hasRecord() && img.text(u"FAXNAME"_s).startsWith(faxName(faxId))) {
            out << img.field(u"IROTATE"_s).asInteger();
            img.next();
        }
        return out;
    }

private Q_SLOTS:
    // Runs before each row of each test, so each starts with new tables, silent fakes and no
    // faxes.
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_pages = std::make_unique<Table>(m_t->db(), u"FAXIMG"_s, u"FaxImage"_s);
        m_pages->open();
        // Puts the cursor in page name order, which the seek in openOn() needs.
        m_pages->selectTag(u"FAXNAME"_s);
        m_boxes = FakeMessageBoxes();
        m_sound = FakeSound();
        // This flag belongs to the class and not to a session, so one left set by an earlier test
        // would change where the first nextFax() goes.
        ViewerSession::setAfterDispatch(false);
    }
    void cleanup()
    {
        // The table is closed before the database under it goes away.
        m_pages.reset();
        m_t.reset();
    }

    // Each letter in commands is one key press. A move that is not possible either beeps or, when
    // just the first page may be seen, shows a warning; the rows count both.
    void pageNavigation_data()
    {
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<bool>("firstPageOnly");
        QTest::addColumn<QString>("commands"); // N next page, P previous page
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<QStringList>("warnings");
        const QStringList none;
        const QStringList firstOnly{ViewerSession::firstPageOnlyText()};
        QTest::newRow("one-page fax: next beeps") << QList<int>{1} << false << u"N"_s << 1 << 1 << none;
        QTest::newRow("one-page fax: previous beeps") << QList<int>{1} << false << u"P"_s << 1 << 1 << none;
        QTest::newRow("three pages forward") << QList<int>{1, 2, 3} << false << u"NN"_s << 3 << 0 << none;
        // The first two moves reach page 3; the third finds no further page, beeps and stays.
        QTest::newRow("past the last page beeps")
            << QList<int>{1, 2, 3} << false << u"NNN"_s << 3 << 1 << none;
        QTest::newRow("and back") << QList<int>{1, 2, 3} << false << u"NNP"_s << 2 << 0 << none;
        // With pages to hold back, the refusal is a warning and no beep. The one-page fax in the
        // next row has nothing to hold back and beeps as usual.
        QTest::newRow("FSTPAGE: warning, stays on page 1")
            << QList<int>{1, 2, 3} << true << u"N"_s << 1 << 0 << firstOnly;
        QTest::newRow("FSTPAGE on a one-page fax only beeps")
            << QList<int>{1} << true << u"N"_s << 1 << 1 << none;
        // Next gives the warning and stays on page 1; Previous is then tried in the normal way and
        // beeps, since page 1 is the first.
        QTest::newRow("FSTPAGE does not hold back Previous")
            << QList<int>{1, 2, 3} << true << u"NP"_s << 1 << 1 << firstOnly;
        // The first move reaches page 2. Page 3 has no record, so both further moves beep,
        // although page 4 exists.
        QTest::newRow("pages 1, 2 and 4: next from 2 beeps")
            << QList<int>{1, 2, 4} << false << u"NNN"_s << 2 << 2 << none;
        QTest::newRow("pages 1 and 3: page 3 never reached")
            << QList<int>{1, 3} << false << u"N"_s << 1 << 1 << none;
    }
    void pageNavigation()
    {
        QFETCH(QList<int>, pages);
        QFETCH(bool, firstPageOnly);
        QFETCH(QString, commands);
        QFETCH(int, page);
        QFETCH(int, beeps);
        QFETCH(QStringList, warnings);
        addFax(1, u"A"_s, pages);
        auto s = openOn(1, firstPageOnly);
        QVERIFY(s);
        for (QChar c : commands)
            c == u'N' ? s->nextPage() : s->previousPage();
        // The cursor, the page number, the picture and the status line have to name the same page,
        // also after a move that was refused.
        QCOMPARE(pageOnDisplay(), faxName(1) + u".%1"_s.arg(page, 3, 10, QChar(u'0')));
        QCOMPARE(s->pageNumber(), page);
        QCOMPARE(s->display().bitmap().width(), widthOf(1, page));
        QCOMPARE(m_sound.defaultBeeps, beeps);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Warning), warnings);
        QVERIFY(s->statusLineText().contains(u"[Page %1 of "_s.arg(page)));
        QVERIFY(s->displayVisible());
    }

    // The viewer's zoom commands: in by 1.2, out by 0.8, normal view back
    // to 1 at the top left, each from where the last left the page.
    void zoomCommands()
    {
        addFax(1, u"A"_s, {1});
        auto s = openOn(1);
        QVERIFY(s);
        s->display().setViewportSize(QSize(100, 100));
        const QList<std::pair<char, double>> steps{
            {'I', 1.2}, {'I', 1.44}, {'O', 1.152}, {'O', 0.9216}, {'N', 1.0}};
        for (const auto& [command, zoom] : steps) {
            if (command == 'I')
                s->zoomIn();
            else if (command == 'O')
                s->zoomOut();
            else
                s->normalView();
            QVERIFY2(qAbs(s->display().zoom() - zoom) < 1e-9,
                     qPrintable(u"%1: %2"_s.arg(QLatin1Char(command)).arg(s->display().zoom())));
        }
        QCOMPARE(s->display().scrollPosition(), QPoint(0, 0));
    }

    // faxOnCursor and faxShown differ where the next fax has no first page. caption is the text
    // left after the last command; going back, or failing to move on, leaves the initial one.
    void faxNavigation_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("afterDispatch");
        QTest::addColumn<QString>("commands"); // F next fax, B previous fax
        QTest::addColumn<int>("faxOnCursor");
        QTest::addColumn<int>("faxShown");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<QString>("caption");
        const QString working = u"...Working..."_s;
        const QString retrieving = u"...Retrieving next New Fax, if any ..."_s;
        const QString initial = u". . . Working . . ."_s;
        QTest::newRow("next fax") << 1 << false << u"F"_s << 2 << 2 << 0 << working;
        QTest::newRow("previous fax") << 2 << false << u"B"_s << 1 << 1 << 0 << initial;
        QTest::newRow("previous on the first beeps") << 1 << false << u"B"_s << 1 << 1 << 1 << initial;
        QTest::newRow("next on the last beeps") << 4 << false << u"F"_s << 4 << 4 << 1 << initial;
        // Fax 3 has no page records: the cursor is on it, the display is not.
        QTest::newRow("missing first page of the next fax") << 2 << false << u"F"_s << 3 << 2 << 1 << working;
        // The first step goes to fax 3 and beeps for its missing page; the second goes on from
        // there to fax 4, so the failed step does not hold the viewer back.
        QTest::newRow("and on past it") << 2 << false << u"FF"_s << 4 << 4 << 1 << working;
        // With the flag set, the next fax is the first in the list and not the one after fax 2.
        // The second F in the row below finds the flag used up and steps normally, from 1 to 2.
        QTest::newRow("after a dispatch: the first fax") << 2 << true << u"F"_s << 1 << 1 << 0 << retrieving;
        QTest::newRow("after a dispatch, then one forward") << 2 << true << u"FF"_s << 2 << 2 << 0 << working;
    }
    void faxNavigation()
    {
        QFETCH(int, start);
        QFETCH(bool, afterDispatch);
        QFETCH(QString, commands);
        QFETCH(int, faxOnCursor);
        QFETCH(int, faxShown);
        QFETCH(int, beeps);
        QFETCH(QString, caption);
        addFax(1, u"A"_s, {1, 2});
        addFax(2, u"B"_s, {1});
        // An empty list gives a fax record without page records.
        addFax(3, u"A"_s, {});
        addFax(4, u"C"_s, {1, 2, 3});
        auto s = openOn(start);
        QVERIFY(s);
        s->nextPage(); // on page 2 where there is one: a new fax starts on page 1
        // The step to page 2 beeps on a fax with one page; the reset leaves just the beeps of the
        // commands to be counted.
        m_sound = FakeSound();
        // Set after the opening, directly before the moves it is meant for.
        ViewerSession::setAfterDispatch(afterDispatch);
        for (QChar c : commands)
            c == u'F' ? s->nextFax() : s->previousFax();
        QCOMPARE(s->faxCursor()->field(u"FAXID"_s).asInteger(), faxOnCursor);
        QCOMPARE(m_sound.defaultBeeps, beeps);
        QCOMPARE(s->pageCaption(), caption);
        if (afterDispatch)
            QVERIFY(!ViewerSession::afterDispatch());
        // Left out when the fax on display is the one the test started on: the viewer may then
        // still be on page 2, so the .001 check would not hold.
        if (faxShown != start) {
            QCOMPARE(pageOnDisplay(), faxName(faxShown) + u".001"_s);
            QCOMPARE(s->display().bitmap().width(), widthOf(faxShown, 1));
            QVERIFY(s->statusLineText().contains(u"ID:%1 "_s.arg(faxShown)));
        }
    }

    // Fax 3 is the last in the list, so an ordinary next would beep and stay. Landing on fax 1
    // shows that the flag was kept after the first viewer was gone, and that using it clears it.
    void afterDispatchOutlivesTheWindow()
    {
        addFax(1, u"A"_s, {1});
        addFax(2, u"A"_s, {1});
        addFax(3, u"A"_s, {1});
        ViewerSession::setAfterDispatch(true);
        openOn(2).reset(); // the viewer closed after the dispatch
        auto s = openOn(3);
        QVERIFY(s);
        s->nextFax();
        QCOMPARE(s->faxCursor()->field(u"FAXID"_s).asInteger(), 1);
        QVERIFY(!ViewerSession::afterDispatch());
    }

    // Checks the whole text made from the record: the stored date comes out as month/day/year
    // without padding, followed by the time as stored.
    void statusLineFollowsTheFax()
    {
        addFax(1, u"C"_s, {1, 2});
        auto s = openOn(1);
        QVERIFY(s);
        QCOMPARE(s->statusLineText(),
                 u" [Deleted Fax] [From: +1 555 0101] [Page 1 of 2] [Recvd: 12/1/2026 9:05:00 AM] ID:1 "_s);
        QCOMPARE(s->statusLine().kind, StatusLine::Kind::Deleted);
    }

    // Page 2 has no picture: a message is shown and the 110 pixels of page 1 stay on display,
    // while the page number and the status line do move on to 2. Page 3 then loads normally.
    void emptyImageKeepsThePicture()
    {
        addFax(1, u"A"_s, {1, 2, 3}, 0, {2});
        auto s = openOn(1);
        QVERIFY(s);
        const int before = s->display().bitmap().width();
        s->nextPage();
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Information), QStringList{ViewerSession::blobErrorText()});
        QCOMPARE(s->display().bitmap().width(), before);
        QCOMPARE(s->pageNumber(), 2);
        QVERIFY(s->statusLineText().contains(u"[Page 2 of 3]"_s));
        s->nextPage();
        QCOMPARE(s->display().bitmap().width(), widthOf(1, 3));
    }

    // A page over the page budget (a 2.7 kB G4 page of 20000 x 20000 at
    // normal resolution, 20000 x 40000 as shown) is not decoded: blank paper
    // in its proportions stands in for it, with a message, the fax stays
    // open and its other pages show as usual.
    void pageOverTheBudget_data()
    {
        QTest::addColumn<int>("large");
        QTest::newRow("first page") << 1;
        QTest::newRow("middle page") << 2;
    }
    void pageOverTheBudget()
    {
        QFETCH(int, large);
        addFax(1, u"A"_s, {1, 2, 3});
        QString error;
        const QByteArray bomb = FaxTiff::writeG4Page(MonoBits::blank(20000, 20000), 204, 98, &error);
        QVERIFY2(!bomb.isEmpty() && bomb.size() < 8192, qPrintable(error));
        QVERIFY(m_pages->seek(faxName(1) + u".%1"_s.arg(large, 3, 10, QChar(u'0'))));
        m_pages->edit();
        m_pages->field(u"IMAGE"_s).setBytes(bomb);
        m_pages->field(u"ITYPE"_s).setString(u"TIF"_s);
        QVERIFY(m_pages->post());

        auto s = openOn(1);
        QVERIFY(s);
        const QString message = u"page %1 is too large to show: 20000 \u00d7 40000 pixels"_s.arg(large);
        if (large > 1) {
            QVERIFY(s->message().isEmpty());
            s->nextPage();
        }
        QCOMPARE(s->pageNumber(), large);
        QCOMPARE(s->message(), message);
        QVERIFY(m_boxes.texts(MessageBoxes::Kind::Warning).contains(message + u'.'));
        const QImage& paper = s->display().bitmap();
        QCOMPARE(paper.size(), QSize(1000, 2000));
        QCOMPARE(paper.pixel(500, 1000), qRgb(255, 255, 255));
        // The next page shows, and the message goes with the large one.
        s->nextPage();
        QCOMPARE(s->pageNumber(), large + 1);
        QCOMPARE(s->display().bitmap().width(), widthOf(1, large + 1));
        QVERIFY(s->message().isEmpty());
    }

    // stored is the rotation all pages begin with, turns are applied in order, and recorded lists
    // the values expected afterwards, page by page.
    void rotationRecordedOnEveryPage_data()
    {
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QList<int>>("turns");
        QTest::addColumn<QList<qint64>>("recorded");
        QTest::newRow("90 on three pages")
            << QList<int>{1, 2, 3} << 0 << QList<int>{90} << QList<qint64>{90, 90, 90};
        // 270 + 180 = 450, recorded as 90: the sum is kept within one full turn.
        QTest::newRow("180 on pages at 270 records 90")
            << QList<int>{1, 2} << 270 << QList<int>{180} << QList<qint64>{90, 90};
        QTest::newRow("90 four times records 0 again")
            << QList<int>{1, 2} << 0 << QList<int>{90, 90, 90, 90} << QList<qint64>{0, 0};
        // The walk stops at the first missing page: page 4 is not reached.
        QTest::newRow("pages 1, 2 and 4: page 4 untouched")
            << QList<int>{1, 2, 4} << 0 << QList<int>{180} << QList<qint64>{180, 180, 0};
    }
    void rotationRecordedOnEveryPage()
    {
        QFETCH(QList<int>, pages);
        QFETCH(int, stored);
        QFETCH(QList<int>, turns);
        QFETCH(QList<qint64>, recorded);
        addFax(1, u"A"_s, pages, stored);
        addFax(2, u"A"_s, {1, 2}); // its neighbour keeps its pages as they are
        auto s = openOn(1);
        QVERIFY(s);
        for (int turn : turns)
            s->rotate(turn);
        QCOMPARE(rotations(1), recorded);
        QCOMPARE(rotations(2), (QList<qint64>{0, 0}));
        // The message pane must be empty again once the records are written.
        QCOMPARE(s->message(), QString());
    }

    // The window fits the opened page again to the width it has once shown:
    // from the picture the opening loaded, the same as a fresh load and
    // fit, and only while that picture is still the one on display.
    void openedPageFittedAgain()
    {
        // Recorded as turned by 90, so the 110 x 50 picture comes up as 50 x 110 and the refit has
        // to deal with a rotated page as well.
        addFax(1, u"A"_s, {1, 2}, 90);
        // Built by hand and not with openOn(), which loads the page a second time and so takes
        // away the very picture this test needs.
        ViewerSession session(ViewerContext{m_t->db(), *m_pages, m_boxes, m_sound, false, nullptr});
        session.setClientWidth([this] { return m_clientWidth; });
        QVERIFY(m_pages->seek(faxName(1) + u".001"_s));
        // The page is 300 wide after the opening; going to 120 then makes a refit that did nothing
        // visible.
        m_clientWidth = 300;
        QVERIFY(session.open(u"FAXID"_s, recnoOf(1)));
        QCOMPARE(session.display().bitmap().width(), 300);

        m_clientWidth = 120;
        QVERIFY(session.refitOpenedPage());
        // Kept for the comparison below, where the same page is loaded afresh and fitted to the
        // same width.
        const QImage refitted = session.display().bitmap();
        session.loadPage();
        QVERIFY(session.fit());
        QCOMPARE(refitted, session.display().bitmap());
        // The fresh load took the opened picture's place.
        QVERIFY(!session.refitOpenedPage());

        // The page cursor has not moved, so a second session can open on the same page without
        // another seek.
        ViewerSession turned(ViewerContext{m_t->db(), *m_pages, m_boxes, m_sound, false, nullptr});
        turned.setClientWidth([this] { return m_clientWidth; });
        QVERIFY(turned.open(u"FAXID"_s, recnoOf(1)));
        // A turn changes the picture on display, so the one kept from the opening no longer
        // matches and must be refused.
        turned.rotate(90);
        QVERIFY(!turned.refitOpenedPage());
    }

    // A page move with annotations shown builds the status line once, after
    // the page's annotations are in.
    void statusLineBuiltOnceAPage()
    {
        addFax(1, u"A"_s, {1, 2});
        {
            // The inner block ends this table before the session opens and reads the same records.
            Table img(m_t->db(), u"FAXIMG"_s);
            img.open();
            img.selectTag(u"FAXNAME"_s);
            QVERIFY(img.seek(faxName(1) + u".002"_s));
            img.edit();
            img.field(u"ANNOT"_s)
                .setString(
                    AnnotationText::write({AnnotationObject::line(QPoint(1, 1), QPoint(9, 9), Qt::red, 2)}));
            QVERIFY(img.post());
        }
        auto s = openOn(1);
        QVERIFY(s);
        // Done before the spy is attached, so that a status line built for showing annotations is
        // not counted.
        s->setShown(true);
        QSignalSpy built(s.get(), &ViewerSession::statusLineChanged);
        s->nextPage();
        QCOMPARE(built.count(), 1);
        // The single update must already contain the annotation of page 2; one sent before the
        // annotations were read would lack this ending.
        QVERIFY2(s->statusLineText().endsWith(u" (Annotated)"_s), qPrintable(s->statusLineText()));
    }

    // Page 1 is 110 x 50 and becomes 50 x 110. The dimensions text follows the turned picture, so
    // its width is the old height.
    void quarterTurnSwapsTheDisplayedSides()
    {
        addFax(1, u"A"_s, {1, 2});
        auto s = openOn(1);
        QVERIFY(s);
        const QSize before = s->display().bitmap().size();
        s->rotate(90);
        QCOMPARE(s->display().bitmap().size(), before.transposed());
        QCOMPARE(s->dimensionsText(),
                 u"Fax Width  = [%1]\r\nFax Height = [%2]"_s.arg(before.height()).arg(before.width()));
        // The next page comes up turned by its record.
        s->nextPage();
        QCOMPARE(s->display().bitmap().size(), QSize(50, widthOf(1, 2)));
    }

    // Uses refuseNextLocks() to make one write fail, first for a rotation and then for an
    // annotation save.
    void lockedRecordsStopTheWrite()
    {
        addFax(1, u"A"_s, {1, 2});
        auto s = openOn(1);
        QVERIFY(s);
        // Every attempt on page 1 is refused: nothing is written, the engine's
        // message is shown, the display has turned all the same.
        const QSize before = s->display().bitmap().size();
        // As many refusals as one write makes attempts, so that write fails for good and the one
        // after it gets its lock. Page 2 staying at 0 therefore shows that the turn gave up after
        // page 1.
        m_t->db().refuseNextLocks(Database::LockAttempts);
        s->rotate(90);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error), QStringList{Database::lockFailedMessage()});
        QCOMPARE(rotations(1), (QList<qint64>{0, 0}));
        QCOMPARE(s->display().bitmap().size(), before.transposed());
        QCOMPARE(s->message(), QString());

        // A failed annotation save keeps the flag and the page.
        s->setEditing(true, true);
        QVERIFY(s->annotations().add(AnnotationObject::line(QPoint(1, 1), QPoint(9, 9), Qt::red, 2)));
        m_t->db().refuseNextLocks(Database::LockAttempts);
        // Leaving the page saves first. The save fails, so the move is called off and the drawn
        // line is not lost.
        s->nextPage();
        QVERIFY(s->annotationsChanged());
        QCOMPARE(s->pageNumber(), 1);
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error).size(), 2);
        // Once the record can be had, the next attempt writes it and moves on.
        s->nextPage();
        QVERIFY(!s->annotationsChanged());
        QCOMPARE(s->pageNumber(), 2);
    }

    // Another station holds a page while it turns it itself. On the server
    // the pages before the held one are turned and the held one ends in the
    // lock failure; the embedded engine's lock is the whole database, so
    // nothing is written. Once the other station commits, the next turn adds
    // to its value on every page: no turn is lost or recorded twice.
    void pageHeldByAnotherStation_data()
    {
        // whileHeld is what the records show before the other station commits, afterRelease what
        // they show after its commit and a second turn.
        QTest::addColumn<int>("heldPage");
        QTest::addColumn<QList<qint64>>("whileHeld");
        QTest::addColumn<QList<qint64>>("afterRelease");
        const bool pg = TestDb::usePostgres();
        // Page 1 gets 90 from the other station and 90 from the second turn, so 180; pages 2 and 3
        // get just the second turn.
        QTest::newRow("page 1 held") << 1 << QList<qint64>{0, 0, 0} << QList<qint64>{180, 90, 90};
        // On the server the first turn reaches page 1 before it meets the lock, so page 1 collects
        // both turns: 90 + 90 = 180. Page 2 has the other station's 90 and the second turn's 90.
        // With the embedded engine the first turn writes nothing, which leaves page 1 at 90.
        QTest::newRow("page 2 held") << 2 << (pg ? QList<qint64>{90, 0, 0} : QList<qint64>{0, 0, 0})
                                     << (pg ? QList<qint64>{180, 180, 90} : QList<qint64>{90, 180, 90});
    }
    void pageHeldByAnotherStation()
    {
        QFETCH(int, heldPage);
        QFETCH(QList<qint64>, whileHeld);
        QFETCH(QList<qint64>, afterRelease);
        addFax(1, u"A"_s, {1, 2, 3});
        auto s = openOn(1);
        QVERIFY(s);
        {
            // A second connection to the same data, standing in for the other station. It must be
            // gone before removeDatabase() below, hence the inner block.
            QSqlDatabase raw = m_t->rawConnection(u"rawStation"_s);
            QSqlQuery other(raw);
            // BEGIN IMMEDIATE takes the embedded engine's write lock at once. On the server the
            // transaction locks nothing yet; the UPDATE below locks its row.
            QVERIFY(other.exec(TestDb::usePostgres() ? u"BEGIN"_s : u"BEGIN IMMEDIATE"_s));
            QVERIFY(other.prepare(
                u"UPDATE \"FAXIMG\" SET \"IROTATE\" = \"IROTATE\" + 90 WHERE \"FAXNAME\" = ?"_s));
            other.bindValue(0, faxName(1) + u".%1"_s.arg(heldPage, 3, 10, QChar(u'0')));
            QVERIFY2(other.exec(), qPrintable(other.lastError().text()));

            s->rotate(90);
            QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error), QStringList{Database::lockFailedMessage()});
            // The lock failure is reported to the user and must not remain behind as an engine
            // error.
            QCOMPARE(m_t->db().engine().errorCode(), 0);
            // The other station has not committed yet, so its own 90 is not visible and the held
            // page still reads 0.
            QCOMPARE(rotations(1), whileHeld);
            QVERIFY(other.exec(u"COMMIT"_s));
        }
        QSqlDatabase::removeDatabase(u"rawStation"_s);
        s->rotate(90);
        // Still the one box from before: the second turn met no lock.
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Error).size(), 1);
        QCOMPARE(rotations(1), afterRelease);
    }

    void annotationSaves_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("draw");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("editing on, nothing drawn: rewritten as shown") << QString() << false << true;
        QTest::newRow("drawn on an empty page") << QString() << true << true;
        QTest::newRow("foreign text left alone") << u"<annotations/>"_s << false << false;
        QTest::newRow("foreign text replaced once drawn on") << u"<annotations/>"_s << true << true;
    }
    void annotationSaves()
    {
        QFETCH(QString, stored);
        QFETCH(bool, draw);
        QFETCH(bool, rewritten);
        addFax(1, u"A"_s, {1, 2});
        {
            Table img(m_t->db(), u"FAXIMG"_s);
            img.open();
            img.selectTag(u"FAXNAME"_s);
            QVERIFY(img.seek(faxName(1) + u".001"_s));
            img.edit();
            img.field(u"ANNOT"_s).setString(stored);
            QVERIFY(img.post());
        }
        auto s = openOn(1);
        QVERIFY(s);
        QCOMPARE(s->setEditing(true, true), ViewerSession::EditResult::Done);
        QVERIFY(s->shown());
        QVERIFY(s->annotationsChanged());
        const AnnotationObject line = AnnotationObject::line(QPoint(1, 1), QPoint(20, 20), Qt::red, 2);
        if (draw)
            QVERIFY(s->annotations().add(line));
        s->nextPage();
        QVERIFY(!s->annotationsChanged());
        QCOMPARE(s->noteHint(), u"Click to create Annotation"_s);
        QVERIFY(!s->editing());
        Table img(m_t->db(), u"FAXIMG"_s);
        img.open();
        img.selectTag(u"FAXNAME"_s);
        QVERIFY(img.seek(faxName(1) + u".001"_s));
        // The page's own size as stored (this page is 110 x 50), not turned.
        const AnnotationFrame frame{QSize(110, 50), 0};
        const QString expected = rewritten ? (draw ? AnnotationText::write({line}, frame) : QString()) : stored;
        QCOMPARE(img.field(u"ANNOT"_s).asString(), expected);
    }

    // Saving depends on the annotations being shown at the moment the page is left. Here they are
    // hidden first, so the line drawn on page 1 is never stored, and the mark is carried over to
    // page 2.
    void changesLostWhenHiddenBeforeLeaving()
    {
        addFax(1, u"A"_s, {1, 2, 3});
        auto s = openOn(1);
        QVERIFY(s);
        s->setEditing(true, true);
        QVERIFY(s->annotations().add(AnnotationObject::line(QPoint(1, 1), QPoint(9, 9), Qt::red, 2)));
        // Editing has to end first, because annotations cannot be hidden while they are edited.
        s->setEditing(false, true);
        s->setShown(false);
        s->nextPage(); // nothing written: the flag stays set
        QVERIFY(s->annotationsChanged());
        s->setShown(true);
        s->nextPage(); // page 2 is written with its own objects: none
        QVERIFY(!s->annotationsChanged());
        Table img(m_t->db(), u"FAXIMG"_s);
        img.open();
        img.selectTag(u"FAXNAME"_s);
        QVERIFY(img.seek(faxName(1) + u".001"_s));
        // Page 1 is still empty: the later save went to page 2, the page being left at that time.
        QCOMPARE(img.field(u"ANNOT"_s).asString(), QString());
    }

    // The same stored annotation is there all the time; both the ending of the status line and the
    // hint on the button follow the shown state, not the record.
    void annotatedShowsOnlyWhileShown()
    {
        addFax(1, u"A"_s, {1});
        const QString text =
            AnnotationText::write({AnnotationObject::line(QPoint(1, 1), QPoint(9, 9), Qt::red, 2)});
        {
            Table img(m_t->db(), u"FAXIMG"_s);
            img.open();
            img.selectTag(u"FAXNAME"_s);
            QVERIFY(img.seek(faxName(1) + u".001"_s));
            img.edit();
            img.field(u"ANNOT"_s).setString(text);
            QVERIFY(img.post());
        }
        auto s = openOn(1);
        QVERIFY(s);
        QVERIFY(!s->statusLineText().endsWith(u" (Annotated)"_s));
        s->setShown(true);
        QCOMPARE(s->showHint(), u"Hide Annotations"_s);
        QVERIFY(s->statusLineText().endsWith(u" (Annotated)"_s));
        s->setShown(false);
        QCOMPARE(s->showHint(), u"Show Annotations"_s);
        QVERIFY(!s->statusLineText().endsWith(u" (Annotated)"_s));
    }

    void editingNeedsAMaximizedWindow()
    {
        addFax(1, u"A"_s, {1});
        auto s = openOn(1);
        QVERIFY(s);
        // A refusal changes nothing in the session; it beeps and asks the user to maximize the
        // window.
        QCOMPARE(s->setEditing(true, false), ViewerSession::EditResult::NotMaximized);
        QVERIFY(!s->editing());
        QVERIFY(!s->annotationsChanged());
        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Confirmation), QStringList{ViewerSession::maximizeText()});
        QCOMPARE(m_sound.defaultBeeps, 1);
        // Annotations cannot be hidden while they are edited.
        s->setEditing(true, true);
        s->setShown(false);
        QVERIFY(s->shown());
    }

    // Accept takes effect from the next load: the page on display keeps its
    // bits and depth, is fitted again, and the message pane comes back.
    void imageOperationsApplyFromTheNextLoad_data()
    {
        // nextPageDepth is the bits per pixel expected on page 2, which is the first page read
        // with the new settings: 4 without monochrome and 1 with it, dithered or not.
        QTest::addColumn<bool>("monochrome");
        QTest::addColumn<bool>("dither");
        QTest::addColumn<int>("nextPageDepth");
        QTest::newRow("sixteen colours") << false << false << 4;
        QTest::newRow("sixteen colours dithered") << false << true << 4;
        QTest::newRow("no change") << true << false << 1;
        QTest::newRow("monochrome dithered") << true << true << 1;
    }
    void imageOperationsApplyFromTheNextLoad()
    {
        QFETCH(bool, monochrome);
        QFETCH(bool, dither);
        QFETCH(int, nextPageDepth);
        addFax(1, u"A"_s, {1, 2});
        auto s = openOn(1);
        QVERIFY(s);
        // The window's width: the page is fitted on Accept.
        m_clientWidth = 300;
        // 110 x 50 has 4 tenths, so the page is now 300 x 120.
        QVERIFY(s->fit());
        const QImage before = s->display().bitmap();

        QStringList messages;
        // Collects each message as it is sent, because the text is cleared again before
        // applyImageOperations() returns and could not be seen afterwards.
        connect(s.get(), &ViewerSession::messageChanged, this, [&] { messages << s->message(); });
        // Starts from the current settings, so the fields not changed below keep their values and
        // the later comparison covers all of them.
        ImageOperations ops = ImageOperations::fromDisplay(s->display());
        ops.monochrome = monochrome;
        ops.dither = dither;
        ops.orImage = true;
        ops.ditherType = 2;
        s->applyImageOperations(ops);

        QCOMPARE(messages, (QStringList{u"Applying image properties..."_s, QString()}));
        // Fitting again to the same width must give the same picture; new settings that reached
        // the page on display would show here.
        QCOMPARE(s->display().bitmap(), before);
        QCOMPARE(ImageOperations::fromDisplay(s->display()), ops);
        // Anti-aliasing is on from the start; orImage adds the second flag to it and does not
        // replace it.
        QCOMPARE(s->display().B_W_CopyFlags(), PageDisplay::kCopyAntiAlias | PageDisplay::kCopyOr);
        QCOMPARE(s->display().ReduceDither(), 2);

        // Unfitted again, so the next page shows at its read resolution.
        m_clientWidth = 0;
        s->nextPage();
        QCOMPARE(pageOnDisplay(), faxName(1) + u".002"_s);
        QCOMPARE(s->display().bitsPerPixel(), nextPageDepth);
    }

    // Accept on a page already fitted leaves it as it is, however often,
    // also where the width times the ratio leaves a remainder: the page was
    // fitted at 4 tenths, its fitted bitmap worked out anew comes to 3.
    void acceptAgainLeavesTheFittedPage_data()
    {
        // The fitted height is clientWidth * 4 / 10, cut: 813 gives 325 and 997 gives 398. Worked
        // out from the fitted bitmap instead, 3250 / 813 would be 3 tenths, and the next Accept
        // would shrink the page to 243.
        QTest::addColumn<int>("clientWidth");
        QTest::addColumn<int>("height"); // 110 x 50: 4 tenths
        QTest::newRow("a width of whole tenths") << 300 << 120;
        QTest::newRow("813 wide") << 813 << 325;
        QTest::newRow("997 wide") << 997 << 398;
    }
    void acceptAgainLeavesTheFittedPage()
    {
        QFETCH(int, clientWidth);
        QFETCH(int, height);
        addFax(1, u"A"_s, {1});
        auto s = openOn(1);
        QVERIFY(s);
        m_clientWidth = clientWidth;
        QVERIFY(s->fit());
        QCOMPARE(s->display().bitmap().size(), QSize(clientWidth, height));
        // Several rounds, since an error in the ratio would make the page shorter each time.
        for (int accepted = 1; accepted <= 3; ++accepted) {
            s->applyImageOperations(ImageOperations::fromDisplay(s->display()));
            QCOMPARE(s->display().bitmap().size(), QSize(clientWidth, height));
        }
        // A new width is fitted at the page's ratio, not the fitted bitmap's.
        m_clientWidth = 641;
        QVERIFY(s->fit());
        // 641 * 4 / 10 = 256. With the 3 tenths of a fitted bitmap it would be 192.
        QCOMPARE(s->display().bitmap().size(), QSize(641, 256));
        m_clientWidth = 0;
    }

    // Each viewer starts again from the initial settings.
    void newViewerStartsFromInitialSettings()
    {
        addFax(1, u"A"_s, {1});
        {
            // This viewer ends with the inner block, so the second one is opened after it is gone.
            auto s = openOn(1);
            QVERIFY(s);
            // Begins with the initial settings and changes five of them, so a value carried over
            // to the next viewer would be noticed below.
            ImageOperations ops;
            ops.antiAlias = false;
            ops.deleteImage = true;
            ops.monochrome = false;
            ops.dither = true;
            ops.ditherType = 3;
            s->applyImageOperations(ops);
            QCOMPARE(ImageOperations::fromDisplay(s->display()), ops);
        }
        QVERIFY(m_pages->seek(faxName(1) + u".001"_s));
        auto s = openOn(1);
        QVERIFY(s);
        // A default ImageOperations is the initial state, and the display of a new viewer has to
        // match it in full. The checks after it look at the display's own properties.
        QCOMPARE(ImageOperations::fromDisplay(s->display()), ImageOperations());
        QCOMPARE(s->display().B_W_CopyFlags(), PageDisplay::kCopyAntiAlias);
        QCOMPARE(s->display().ImageReadRes(), ReadResolution::Monochrome);
        QVERIFY(!s->display().ImageDither());
        QCOMPARE(s->display().ReduceDither(), 0);
    }

    // The file is 1-bit PCX whatever the name says, and holds the page as
    // shown, bit for bit.
    void saveImageWritesPcx_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("TIFF extension") << u"page.tif"_s;
        QTest::newRow("PCX extension") << u"page.pcx"_s;
        QTest::newRow("no extension") << u"page"_s;
        QTest::newRow("PNG extension") << u"scan.PNG"_s;
    }
    void saveImageWritesPcx()
    {
        QFETCH(QString, name);
        addFax(1, u"A"_s, {1});
        FakeFileDialogs files;
        auto s = openOn(1, false, &files);
        QVERIFY(s);
        QVERIFY(s->canSaveImage());
        // Drawn in 32 bits, where setPixel() takes a colour, and brought back to 1 bit below.
        QImage shown = s->display().bitmap().convertToFormat(QImage::Format_RGB32);
        // A black wedge from 15 pixels in row 5 to 57 in row 19. It has no symmetry, so a
        // mirrored, upside-down or wrongly turned file cannot match.
        for (int y = 5; y < 20; ++y)
            for (int x = 0; x < y * 3 && x < shown.width(); ++x)
                shown.setPixel(x, y, qRgb(0, 0, 0));
        s->display().setBitmap(shown.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither));
        // Turns the display alone and no records. The page becomes 50 x 110, and 50 pixels do not
        // fill whole bytes, so the end of each line is tested too.
        s->display().rotate(90);
        // Taken after the turn: the file must hold the page as it is shown, not as it was loaded.
        const QImage expected = s->display().bitmap();

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Queued before the call, since the fake dialog answers with it as soon as it is asked.
        files.answers << dir.filePath(name);
        QVERIFY(s->saveImageLocally());

        QCOMPARE(files.requests.size(), 1);
        const FileDialogs::SaveRequest& request = files.requests.first();
        QCOMPARE(request.title, u"Save Image"_s);
        QCOMPARE(request.folder, QDir::homePath());
        QVERIFY(request.fileName.isEmpty());
        QVERIFY(request.confirmOverwrite);
        QVERIFY(request.confirmCreate);

        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        QVERIFY(PcxCodec::isPcx(data));
        // The PCX header has the bits per pixel at byte 3 and the number of planes at byte 65; 1
        // and 1 make a two-colour picture.
        QCOMPARE(int(quint8(data.at(3))), 1);  // bits per pixel
        QCOMPARE(int(quint8(data.at(65))), 1); // planes
        QString error;
        const QImage back = PcxCodec::read(data, &error);
        QVERIFY2(!back.isNull(), qPrintable(error));
        QCOMPARE(back.size(), expected.size());
        // Both sides are brought to the same format first, so that the colours are compared and
        // not the way the bits and colour table are arranged.
        QCOMPARE(back.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
        QVERIFY(m_boxes.calls.isEmpty());
    }

    // The dialog is asked once and gives no name. The call then returns false like a failure does,
    // but without a message box.
    void saveImageCancelledWritesNothing()
    {
        addFax(1, u"A"_s, {1});
        FakeFileDialogs files; // no answer: the dispatcher cancels
        auto s = openOn(1, false, &files);
        QVERIFY(s);
        const QImage before = s->display().bitmap();
        QVERIFY(!s->saveImageLocally());
        QCOMPARE(files.requests.size(), 1);
        QVERIFY(m_boxes.calls.isEmpty());
        QCOMPARE(s->display().bitmap(), before);
    }

    void saveImageFailureShowsTheReason()
    {
        addFax(1, u"A"_s, {1});
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        FakeFileDialogs files;
        // The folder does not exist, so the file cannot be created.
        const QString name = dir.filePath(u"no such folder/page.pcx"_s);
        files.answers << name;
        auto s = openOn(1, false, &files);
        QVERIFY(s);
        QVERIFY(!s->saveImageLocally());
        // Exactly one box, of the error kind and with a text in it, so the user is told why
        // nothing was saved.
        QCOMPARE(m_boxes.calls.size(), 1);
        QCOMPARE(m_boxes.calls.first().kind, MessageBoxes::Kind::Error);
        QVERIFY(!m_boxes.calls.first().text.isEmpty());
        QVERIFY(!QFile::exists(name));
    }

    // openOn() passes no dialogs here. Saving is then reported as unavailable, and calling it
    // anyway returns false.
    void saveImageNeedsFileDialogs()
    {
        addFax(1, u"A"_s, {1});
        auto s = openOn(1);
        QVERIFY(s);
        QVERIFY(!s->canSaveImage());
        QVERIFY(!s->saveImageLocally());
    }
};

// Runs without a window system: pictures are QImage objects, and boxes, sounds and file dialogs
// are fakes.
QTEST_GUILESS_MAIN(TestViewerSession)
#include "TestViewerSession.moc"
