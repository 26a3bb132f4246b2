#include "AnnotationText.h"
#include "FakePlatform.h"
#include "FaxTiff.h"
#include "PrintJob.h"
#include "RotationRecorder.h"
#include "TPMultiImage.h"
#include "Table.h"
#include "TestDb.h"
#include "ViewerSession.h"

#include <QApplication>
#include <QInputDialog>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace Qt::StringLiterals;

// Where an annotation lies on the page, whatever the window it is drawn in:
// drawn with the mouse in the viewer at one width, shown again at another,
// turned, and printed, it covers the same part of the page each time.
//
// The page is a normal-resolution fax page, 1728 x 1100 as stored, shown
// with its rows doubled: 1728 x 2200 page pixels, fitted to the window.
class TestAnnotationPlace : public QObject
{
    Q_OBJECT

    static constexpr int kPageWidth = 1728;
    static constexpr int kPageHeight = 2200;
    static constexpr int kTolerance = 2; // page pixels
    inline static const QString kFaxName = u"FAX0000001"_s;

    // One workstation's viewer: the session and the drawing widget, the
    // page fitted to the widget's width.
    struct Viewer
    {
        static Table& byName(Table& pages)
        {
            pages.open();
            pages.selectTag(u"FAXNAME"_s);
            return pages;
        }

        Database& db;
        FakeMessageBoxes boxes;
        FakeSound sound;
        Table pages;
        ViewerSession session;
        TPMultiImage view;

        Viewer(Database& database, int width)
            : db(database), pages(db, u"FAXIMG"_s, u"FaxImage"_s),
              session(ViewerContext{db, byName(pages), boxes, sound}),
              view(session.display(), session.annotations())
        {
            view.resize(width, 600);
            session.setClientWidth([this] { return view.viewport()->width(); });
        }

        bool open()
        {
            view.show();
            if (!QTest::qWaitForWindowExposed(&view))
                return false;
            Table mn(db, u"FAXMN"_s);
            mn.open();
            mn.selectTag(u"FAXID"_s);
            if (!mn.seek(1) || !RotationRecorder::seekPage(pages, kFaxName + u".001"_s))
                return false;
            if (!session.open(u"FAXID"_s, mn.recNo()))
                return false;
            session.setShown(true);
            view.setAnnotationsVisible(true);
            return true;
        }

        // Page pixels to the widget's, worked out from what is on display:
        // the fitted bitmap's size against the page's, the zoom, the scroll.
        QPointF onScreen(QPointF page)
        {
            const PageDisplay& display = session.display();
            const QImage& bitmap = display.bitmap();
            const QSize turned = display.pageSize();
            const double zoom = display.zoom();
            return QPointF(page.x() * bitmap.width() / turned.width() * zoom,
                           page.y() * bitmap.height() / turned.height() * zoom) -
                   QPointF(display.scrollPosition());
        }
        // Screen pixels per page pixel, across and down; the fit's height is
        // rounded to tenths of the width, so the two differ a little.
        double scale() { return (onScreen(QPointF(1000, 0)).x() - onScreen(QPointF()).x()) / 1000; }
        double scaleDown() { return (onScreen(QPointF(0, 1000)).y() - onScreen(QPointF()).y()) / 1000; }
        // A rectangle of the widget's pixels in page pixels.
        QRect onPage(const QRect& screen)
        {
            const QPointF origin = onScreen(QPointF());
            return QRect(QPoint(int(std::lround((screen.left() - origin.x()) / scale())),
                                int(std::lround((screen.top() - origin.y()) / scaleDown()))),
                         QPoint(int(std::lround((screen.right() + 1 - origin.x()) / scale())),
                                int(std::lround((screen.bottom() + 1 - origin.y()) / scaleDown()))));
        }
    };

    std::unique_ptr<TestDb> m_t;

    void addFax()
    {
        // Normal resolution: 204 x 98 dpi, half the rows of a fine page.
        QImage paper(kPageWidth, kPageHeight / 2, QImage::Format_RGB32);
        paper.fill(Qt::white);
        QString error;
        const QByteArray tiff = FaxTiff::writeG4Page(paper, 204, 98, &error);
        QVERIFY2(!tiff.isEmpty(), qPrintable(error));
        Table mn(m_t->db(), u"FAXMN"_s);
        mn.open();
        mn.append();
        mn.field(u"FAXID"_s).setInteger(1);
        mn.field(u"STATUS"_s).setString(u"A"_s);
        mn.field(u"FAXNAME"_s).setString(kFaxName);
        mn.field(u"PAGES"_s).setInteger(1);
        QVERIFY(mn.post());
        Table img(m_t->db(), u"FAXIMG"_s);
        img.open();
        img.append();
        img.field(u"FAXNAME"_s).setString(kFaxName + u".001"_s);
        img.field(u"IMAGE"_s).setBytes(tiff);
        img.field(u"ITYPE"_s).setString(u"TIF"_s);
        QVERIFY(img.post());
    }

    static bool near(const QRect& a, const QRect& b, int tolerance)
    {
        return qAbs(a.left() - b.left()) <= tolerance && qAbs(a.top() - b.top()) <= tolerance &&
               qAbs(a.right() - b.right()) <= tolerance && qAbs(a.bottom() - b.bottom()) <= tolerance;
    }
    static QString text(const QRect& r)
    {
        return u"(%1,%2)-(%3,%4)"_s.arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
    }

    // The bounds of the clearly red pixels of a picture.
    static QRect redBounds(const QImage& picture)
    {
        const QImage image = picture.convertToFormat(QImage::Format_RGB32);
        QRect bounds;
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (qRed(line[x]) > 180 && qGreen(line[x]) < 90 && qBlue(line[x]) < 90)
                    bounds |= QRect(x, y, 1, 1);
            }
        }
        return bounds;
    }

    // A page rectangle turned with the page (W x H before the turn).
    static QRect turned(const QRect& r, int degrees, QSize page)
    {
        const int w = page.width();
        const int h = page.height();
        // The corners as the object keeps them, turned as points on the page.
        const int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
        switch (degrees) {
        case 90:
            return QRect(QPoint(h - y2, x1), QPoint(h - y1, x2));
        case 180:
            return QRect(QPoint(w - x2, h - y2), QPoint(w - x1, h - y1));
        case 270:
            return QRect(QPoint(y1, w - x2), QPoint(y2, w - x1));
        default:
            return QRect(QPoint(x1, y1), QPoint(x2, y2));
        }
    }

    // The drag from one page point to another with the mouse, in steps.
    static void drag(Viewer& v, QPoint fromPage, QPoint toPage)
    {
        QWidget* area = v.view.viewport();
        const QPoint a = v.onScreen(fromPage).toPoint();
        const QPoint b = v.onScreen(toPage).toPoint();
        QTest::mousePress(area, Qt::LeftButton, {}, a);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(area, a + (b - a) * step / 4);
        QTest::mouseRelease(area, Qt::LeftButton, {}, b);
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        addFax();
    }
    void cleanup() { m_t.reset(); }

    void drawnShownAndPrintedOnTheSamePagePixels_data()
    {
        QTest::addColumn<int>("toolNumber");
        QTest::addColumn<int>("drawWidth");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("turnAfter");   // by the viewer that drew it
        QTest::addColumn<int>("turnElsewhere"); // recorded by another workstation after
        QTest::addColumn<int>("showWidth");
        QTest::newRow("rectangle, narrow then wide") << int(TPMultiImage::Tool::Rectangle) << 640 << 1.0 << 0 << 0 << 1100;
        QTest::newRow("rectangle, wide then narrow") << int(TPMultiImage::Tool::Rectangle) << 1100 << 1.0 << 0 << 0 << 640;
        QTest::newRow("rectangle drawn zoomed in") << int(TPMultiImage::Tool::Rectangle) << 800 << 2.0 << 0 << 0 << 900;
        QTest::newRow("line") << int(TPMultiImage::Tool::Line) << 700 << 1.0 << 0 << 0 << 1000;
        QTest::newRow("highlighter") << int(TPMultiImage::Tool::Highlighter) << 900 << 1.0 << 0 << 0 << 700;
        QTest::newRow("stamp in a drawn box") << int(TPMultiImage::Tool::Stamp) << 900 << 1.0 << 0 << 0 << 650;
        QTest::newRow("note in a drawn box") << int(TPMultiImage::Tool::Note) << 650 << 1.0 << 0 << 0 << 900;
        QTest::newRow("turned a quarter after drawing") << int(TPMultiImage::Tool::Rectangle) << 700 << 1.0 << 90 << 0
                                                        << 1000;
        QTest::newRow("turned half by another workstation") << int(TPMultiImage::Tool::Rectangle) << 1000 << 1.0 << 0
                                                            << 180 << 700;
        QTest::newRow("turned here and elsewhere") << int(TPMultiImage::Tool::Rectangle) << 800 << 1.0 << 90 << 90
                                                   << 800;
    }
    void drawnShownAndPrintedOnTheSamePagePixels()
    {
        QFETCH(int, toolNumber);
        const auto tool = TPMultiImage::Tool(toolNumber);
        QFETCH(int, drawWidth);
        QFETCH(double, zoom);
        QFETCH(int, turnAfter);
        QFETCH(int, turnElsewhere);
        QFETCH(int, showWidth);
        const QRect target(QPoint(300, 500), QPoint(900, 700)); // page pixels, as drawn
        const QSize page(kPageWidth, kPageHeight);

        {
            Viewer v(m_t->db(), drawWidth);
            QVERIFY(v.open());
            QCOMPARE(v.session.display().pageSize(), page);
            QCOMPARE(v.session.display().bitmap().width(), v.view.viewport()->width());
            if (zoom != 1.0) {
                QVERIFY(v.session.display().zoomBy(zoom));
                v.session.display().setScrollPosition(QPoint(100, 200));
                // The drawn box must be on screen.
                QVERIFY(QRectF(v.view.viewport()->rect()).contains(v.onScreen(target.topLeft())));
            }
            QCOMPARE(v.session.setEditing(true, true), ViewerSession::EditResult::Done);
            v.view.setEditAnnotat(true);
            v.view.setTool(tool);
            if (tool == TPMultiImage::Tool::Note) {
                // The note's text is asked for once the box is drawn.
                QTimer::singleShot(0, this, [] {
                    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
                    QVERIFY(dialog);
                    dialog->setTextValue(u"Call back before noon"_s);
                    dialog->accept();
                });
            }
            drag(v, target.topLeft(), target.bottomRight());
            QCOMPARE(v.session.annotations().count(), 1);
            const AnnotationObject drawn = v.session.annotations().object(0);
            QVERIFY2(near(drawn.box(), target, kTolerance), qPrintable(text(drawn.box())));
            // What the dispatcher saw while drawing: a pen two or three
            // pixels wide on screen, letters 24 high, whatever the scale.
            const double seen = drawn.penWidth * v.scale();
            if (tool != TPMultiImage::Tool::Highlighter)
                QVERIFY2(seen > 0.5 && seen < 4, qPrintable(QString::number(seen)));
            if (tool == TPMultiImage::Tool::Note) {
                QCOMPARE(drawn.text, u"Call back before noon"_s);
                QVERIFY(qAbs(drawn.textHeight * v.scale() - 24) < 2);
            }
            if (turnAfter) {
                v.session.rotate(turnAfter);
                QCOMPARE(v.session.display().pageSize(), page.transposed());
                const QRect expected = turned(target, turnAfter, page);
                const QRect now = v.session.annotations().object(0).box();
                QVERIFY2(near(now, expected, kTolerance), qPrintable(text(now) + u" for "_s + text(expected)));
            }
            QVERIFY(v.session.savePendingAnnotations());
        }
        if (turnElsewhere)
            QCOMPARE(RotationRecorder::record(m_t->db(), kFaxName, turnElsewhere), 1);

        const int turn = (turnAfter + turnElsewhere) % 360;
        const QSize before = turnAfter ? page.transposed() : page;
        const QRect expected = turnElsewhere ? turned(turned(target, turnAfter, page), turnElsewhere, before)
                                             : turned(target, turnAfter, page);
        const QSize shownPage = turn % 180 ? page.transposed() : page;

        // Shown again at another width.
        Viewer w(m_t->db(), showWidth);
        QVERIFY(w.open());
        QCOMPARE(w.session.display().pageSize(), shownPage);
        QCOMPARE(w.session.annotations().count(), 1);
        const AnnotationObject shown = w.session.annotations().object(0);
        QVERIFY2(near(shown.box(), expected, kTolerance), qPrintable(text(shown.box()) + u" for "_s + text(expected)));

        const bool red = tool == TPMultiImage::Tool::Rectangle || tool == TPMultiImage::Tool::Line;
        if (red) {
            // Painted where it lies: the red on screen, back in page pixels,
            // the page scrolled so that the whole object is in view.
            const int top = int(w.onScreen(expected.topLeft()).y()) - 40;
            w.session.display().setScrollPosition(QPoint(0, qMax(0, top)));
            QVERIFY(w.onScreen(expected.bottomRight()).y() < w.view.viewport()->height());
            const QRect painted = redBounds(w.view.viewport()->grab().toImage());
            QVERIFY(!painted.isEmpty());
            const QRect back = w.onPage(painted);
            // The pen's half width and a screen pixel's rounding either way.
            const int slack =
                kTolerance + int(std::ceil(shown.penWidth / 2.0 + 1.5 / qMin(w.scale(), w.scaleDown())));
            QVERIFY2(near(back, expected, slack), qPrintable(text(back) + u" for "_s + text(expected)));
        }

        // And printed: the print program's picture of the page.
        PrintRequest request;
        request.faxName = kFaxName;
        request.annotations = true;
        PrintJob job(m_t->db(), request);
        QString error;
        QCOMPARE(job.find(&error), PrintJob::Done);
        PrintPage printed;
        QCOMPARE(job.loadPage(1, &printed, &error), PrintJob::Done);
        QCOMPARE(printed.image.size(), shownPage);
        QCOMPARE(printed.annotations.size(), 1);
        QVERIFY2(near(printed.annotations.first().box(), expected, kTolerance),
                 qPrintable(text(printed.annotations.first().box())));
        if (red) {
            const QImage paper = PrintJob::render(printed, shownPage / 2, true);
            const double s = double(paper.width()) / shownPage.width();
            const QRect onPaper = redBounds(paper);
            const QRect back(QPoint(int(onPaper.left() / s), int(onPaper.top() / s)),
                             QPoint(int((onPaper.right() + 1) / s), int((onPaper.bottom() + 1) / s)));
            const int slack = kTolerance + int(std::ceil(shown.penWidth / 2.0 + 1.5 / s));
            QVERIFY2(near(back, expected, slack), qPrintable(text(back) + u" for "_s + text(expected)));
        }
    }

    // The other things the mouse does while editing: a freehand stroke keeps
    // its points, a cancelled note leaves nothing, a click with the stamp
    // gives a box its text fits, and Select and Move moves what it picks.
    void mouseEditing()
    {
        Viewer v(m_t->db(), 800);
        QVERIFY(v.open());
        QCOMPARE(v.session.setEditing(true, true), ViewerSession::EditResult::Done);
        v.view.setEditAnnotat(true);
        AnnotationDocument& doc = v.session.annotations();

        v.view.setTool(TPMultiImage::Tool::Pen);
        drag(v, QPoint(200, 200), QPoint(600, 400));
        QCOMPARE(doc.count(), 1);
        QCOMPARE(doc.object(0).kind, AnnotationKind::Pen);
        QCOMPARE(doc.object(0).points.size(), 5); // the press and four moves
        QVERIFY(near(doc.object(0).box(), QRect(QPoint(200, 200), QPoint(600, 400)), kTolerance));

        v.view.setTool(TPMultiImage::Tool::Note);
        QTimer::singleShot(0, this, [] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->setTextValue(u"not wanted"_s);
            dialog->reject();
        });
        drag(v, QPoint(200, 800), QPoint(900, 1000));
        QCOMPARE(doc.count(), 1);

        v.view.setLogin(u"DISPATCH"_s);
        v.view.setTool(TPMultiImage::Tool::Stamp);
        drag(v, QPoint(300, 1200), QPoint(302, 1201));
        QCOMPARE(doc.count(), 2);
        const AnnotationObject stamp = doc.object(1);
        QVERIFY(stamp.text.endsWith(u" DISPATCH"_s));
        QVERIFY(near(QRect(stamp.box().topLeft(), QSize(1, 1)), QRect(300, 1200, 1, 1), kTolerance));
        const QFontMetrics metrics([&] {
            QFont f = v.view.font();
            f.setPixelSize(stamp.textHeight);
            f.setBold(true);
            return f;
        }());
        QVERIFY2(stamp.box().width() > metrics.horizontalAdvance(stamp.text), "the whole text fits in one line");
        QVERIFY(stamp.box().height() < 2 * metrics.height());

        // Select the pen stroke by its end and move it 100 across, 50 down.
        v.view.setTool(TPMultiImage::Tool::Select);
        drag(v, QPoint(600, 400), QPoint(700, 450));
        QCOMPARE(doc.selection(), QList<int>{0});
        QVERIFY2(near(doc.object(0).box(), QRect(QPoint(300, 250), QPoint(700, 450)), kTolerance + 1),
                 qPrintable(text(doc.object(0).box())));
        // A click on bare paper drops the selection and moves nothing.
        drag(v, QPoint(1500, 1100), QPoint(1510, 1110));
        QVERIFY(doc.selection().isEmpty());
        QCOMPARE(doc.count(), 2);
        QVERIFY(doc.undoStack()->canUndo());
    }

    // A text written before frames were recorded lies on the page as it
    // stands: it is shown and printed where its points say, not moved.
    void versionOneTextIsTakenAsItStands()
    {
        const AnnotationObject box = AnnotationObject::rectangle(QRect(100, 200, 300, 100), Qt::red, 4);
        {
            Table img(m_t->db(), u"FAXIMG"_s);
            img.open();
            img.selectTag(u"FAXNAME"_s);
            QVERIFY(RotationRecorder::seekPage(img, kFaxName + u".001"_s));
            img.edit();
            img.field(u"ANNOT"_s).setString(AnnotationText::write({box}));
            img.field(u"IROTATE"_s).setInteger(90);
            QVERIFY(img.post());
        }
        QVERIFY(AnnotationText::write({box}).startsWith(u"DORVEX-ANNOT 1\n"_s));
        Viewer v(m_t->db(), 800);
        QVERIFY(v.open());
        QCOMPARE(v.session.annotations().objects(), QList<AnnotationObject>{box});
        PrintRequest request;
        request.faxName = kFaxName;
        PrintJob job(m_t->db(), request);
        QString error;
        QCOMPARE(job.find(&error), PrintJob::Done);
        PrintPage printed;
        QCOMPARE(job.loadPage(1, &printed, &error), PrintJob::Done);
        QCOMPARE(printed.annotations, QList<AnnotationObject>{box});
    }
};

QTEST_MAIN(TestAnnotationPlace)
#include "TestAnnotationPlace.moc"
