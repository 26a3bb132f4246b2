/*
 * Paints annotation objects onto small images in memory and checks the colour of chosen pixels or
 * counts the painted ones. Most checks are rows of one table, each naming an object, a scale, a
 * background and one pixel with its expected colour. The other tests cover text, where exact
 * pixels depend on the font and so amounts are compared, and what the painter must leave alone:
 * its own state, and the page when an object is broken.
 */
#include "AnnotationPainter.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(AnnotationObject)
Q_DECLARE_METATYPE(AnnotationKind)

namespace {

const QColor red(255, 0, 0);
const QColor blue(0, 0, 255);

// The format has no transparency, so a pixel read back is opaque and can be compared directly with
// a qRgb() value.
QImage page(const QColor& background)
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(background);
    return image;
}

// Starts from a fresh page each time, so two results differ only by what was painted, which
// textIsDrawn() relies on.
QImage painted(const AnnotationObject& object, qreal scale, const QColor& background = Qt::white)
{
    QImage image = page(background);
    QPainter painter(&image);
    AnnotationPainter::paint(painter, object, scale);
    return image;
}

// Pixels inside rect that differ from the background.
int inkIn(const QImage& image, const QRect& rect, QRgb background)
{
    // Any difference counts as ink, including the pale pixels of smoothed edges. The rectangle
    // must lie within the image, since pixels outside cannot be read.
    int ink = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            ink += image.pixel(x, y) != background ? 1 : 0;
    }
    return ink;
}

// Each channel is compared on its own and the tolerance is inclusive, so 0 asks for the exact
// colour.
bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString rgb(QRgb value)
{
    return u"(%1,%2,%3)"_s.arg(qRed(value)).arg(qGreen(value)).arg(qBlue(value));
}

} // namespace

class TestAnnotationPainter : public QObject
{
    Q_OBJECT

private slots:
    void pixels_data()
    {
        QTest::addColumn<AnnotationObject>("object");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("expected");
        QTest::addColumn<int>("tolerance");

        const QColor white = Qt::white;
        const QColor black = Qt::black;
        const QColor grey(128, 128, 128);
        // A pen of 4 centred on the edges covers 2 pixels to either side: the left border runs
        // from about x 18 to 22.
        const auto box = AnnotationObject::rectangle(QRect(QPoint(20, 20), QPoint(120, 80)), red, 4);
        QTest::newRow("rectangle: left border") << box << 1.0 << white << QPoint(20, 50) << red << 0;
        QTest::newRow("rectangle: bottom border") << box << 1.0 << white << QPoint(70, 80) << red << 0;
        // The outermost corner pixel, which a rounded join would leave white.
        QTest::newRow("rectangle: corner is square") << box << 1.0 << white << QPoint(18, 18) << red << 0;
        QTest::newRow("rectangle: inside untouched") << box << 1.0 << white << QPoint(70, 50) << white << 0;
        QTest::newRow("rectangle: far away untouched")
            << box << 1.0 << white << QPoint(390, 290) << white << 0;
        // Coordinates are multiplied by the scale: the left edge at 20 is painted at 40, and y 100
        // lies between 40 and 160.
        QTest::newRow("rectangle at scale 2: border moves")
            << box << 2.0 << white << QPoint(40, 100) << red << 0;
        QTest::newRow("rectangle at scale 2: old border is inside")
            << box << 2.0 << white << QPoint(60, 100) << white << 0;
        // The edge at 20 moves to 10, and the rectangle now spans y 10 to 40.
        QTest::newRow("rectangle at scale 0.5") << box << 0.5 << white << QPoint(10, 25) << red << 0;

        // A width of 6 reaches about 3 above and below y 150, so a pixel at 160 is well clear of
        // it.
        const auto line = AnnotationObject::line({20, 150}, {300, 150}, blue, 6);
        QTest::newRow("line: middle") << line << 1.0 << white << QPoint(160, 150) << blue << 0;
        QTest::newRow("line: beside") << line << 1.0 << white << QPoint(160, 160) << white << 0;

        const auto pen = AnnotationObject::pen({{20, 200}, {100, 280}, {180, 200}}, red, 6);
        QTest::newRow("pen: on its first segment") << pen << 1.0 << white << QPoint(60, 240) << red << 0;
        QTest::newRow("pen: on its second segment") << pen << 1.0 << white << QPoint(140, 240) << red << 0;
        // Midway between the first point (20, 200) and the last (180, 200), where a closing
        // segment would pass.
        QTest::newRow("pen: not closed back to the start")
            << pen << 1.0 << white << QPoint(100, 200) << white << 0;
        // One point gives no segment to draw, yet it has to leave a mark as wide as the pen.
        const auto dot = AnnotationObject::pen({{300, 250}}, blue, 10);
        QTest::newRow("pen: a single point is a dot") << dot << 1.0 << white << QPoint(300, 250) << blue << 0;

        // Head length 3*2+10 = 16 back from the tip at x 300, 8 either side at its base.
        const auto arrow = AnnotationObject::arrow({20, 50}, {300, 50}, red, 2);
        QTest::newRow("arrow: shaft") << arrow << 1.0 << white << QPoint(100, 50) << red << 0;
        // 10 back from the tip the head is 8 * 10 / 16 = 5 to either side, so it covers 3 below
        // the shaft. The shaft alone, 2 wide, would not.
        QTest::newRow("arrow: head is wide near the tip")
            << arrow << 1.0 << white << QPoint(290, 53) << red << 0;
        QTest::newRow("arrow: no head at the start") << arrow << 1.0 << white << QPoint(30, 53) << white << 0;
        // The same arrow with its points swapped: the pixel that was white at the start is now
        // inside the head.
        const auto backwards = AnnotationObject::arrow({300, 50}, {20, 50}, red, 2);
        QTest::newRow("arrow: head follows the second point")
            << backwards << 1.0 << white << QPoint(30, 53) << red << 0;

        // Source over: 96/255 of yellow over the page.
        const auto marker =
            AnnotationObject::highlighter(QRect(QPoint(50, 50), QPoint(250, 150)), Qt::yellow);
        // Red and green stay at 255 and blue drops to 255 - 96 = 159. The tolerance of 2 allows
        // for rounding in the blend.
        QTest::newRow("highlighter over white")
            << marker << 1.0 << white << QPoint(150, 100) << QColor(255, 255, 159) << 2;
        // Over black only the highlighter's own share remains, 96 in red and green, so print under
        // it is tinted but still dark.
        QTest::newRow("highlighter over black print stays dark")
            << marker << 1.0 << black << QPoint(150, 100) << QColor(96, 96, 0) << 2;
        QTest::newRow("highlighter: outside untouched")
            << marker << 1.0 << white << QPoint(40, 100) << white << 0;

        const auto note =
            AnnotationObject::note(QRect(QPoint(50, 50), QPoint(350, 250)), u"Call back"_s, blue, 2, 20);
        QTest::newRow("note: frame") << note << 1.0 << grey << QPoint(50, 150) << blue << 0;
        // Far below the single line of text, so it shows the fill: a note covers the page under
        // it, while the stamp further down lets the grey through.
        QTest::newRow("note: white under the text, over a grey page")
            << note << 1.0 << grey << QPoint(200, 200) << white << 0;
        QTest::newRow("note: outside untouched") << note << 1.0 << grey << QPoint(30, 150) << grey << 0;

        const auto stamp = AnnotationObject::stamp(QRect(QPoint(50, 50), QPoint(350, 250)),
                                                   u"12/20/2026 9:15 DISPATCH"_s, red, 3, 16);
        QTest::newRow("stamp: frame") << stamp << 1.0 << grey << QPoint(350, 150) << red << 0;
        QTest::newRow("stamp: no fill") << stamp << 1.0 << grey << QPoint(80, 80) << grey << 0;
    }

    void pixels()
    {
        QFETCH(AnnotationObject, object);
        QFETCH(qreal, scale);
        QFETCH(QColor, background);
        QFETCH(QPoint, at);
        QFETCH(QColor, expected);
        QFETCH(int, tolerance);

        // The colour is read at image coordinates, so rows with a scale give the position after
        // scaling.
        const QRgb seen = painted(object, scale, background).pixel(at);
        QVERIFY2(near(seen, expected.rgb(), tolerance),
                 qPrintable(u"pixel %1 expected %2"_s.arg(rgb(seen), rgb(expected.rgb()))));
    }

    // The text of notes and stamps is drawn in the box, in the object's colour.
    void textIsDrawn_data()
    {
        QTest::addColumn<AnnotationKind>("kind");
        QTest::newRow("note") << AnnotationKind::Note;
        QTest::newRow("stamp") << AnnotationKind::Stamp;
    }

    void textIsDrawn()
    {
        QFETCH(AnnotationKind, kind);

        const QRect box(QPoint(50, 50), QPoint(350, 250));
        AnnotationObject object = AnnotationObject::note(box, u"WWW MMM"_s, blue, 2, 30);
        // Only the kind differs between the rows; box, text, colour and sizes are shared, so both
        // kinds are held to the same counts.
        object.kind = kind;
        // Inset by 10 to leave out the frame, whose pen is only 2 wide. What is counted inside can
        // then only come from the text.
        const QRect inner = box.adjusted(10, 10, -10, -10);
        const QRgb background = qRgb(255, 255, 255);

        const QImage withText = painted(object, 1.0);
        object.text.clear();
        const QImage withoutText = painted(object, 1.0);
        // Shows that the inner area is blank without text, which gives the count after it its
        // meaning.
        QCOMPARE(inkIn(withoutText, inner, background), 0);
        QVERIFY(inkIn(withText, inner, background) > 200);
        // Blue letters: no pixel turns red or green.
        for (int y = inner.top(); y <= inner.bottom(); ++y) {
            for (int x = inner.left(); x <= inner.right(); ++x) {
                const QRgb p = withText.pixel(x, y);
                // Blue blended over white lowers red and green and leaves blue at 255, so this
                // holds for smoothed edge pixels too.
                QVERIFY(qBlue(p) >= qRed(p) && qBlue(p) >= qGreen(p));
            }
        }
    }

    // The stamp's box made for its text shows all of it: what is painted
    // inside the box is the whole line, as the same text drawn unbounded
    // in the same font.
    void stampBoxShowsTheWholeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("height");
        QTest::newRow("date, time and login") << u"1/1/2027 0:40 DISPATCH"_s << 24;
        QTest::newRow("wide letters") << u"12/31/2027 23:59 WWWWWWWWWWWWWWWWWWWWWWWWW"_s << 24;
        QTest::newRow("large letters") << u"1/1/2027 0:40 DISPATCH"_s << 40;
    }
    void stampBoxShowsTheWholeText()
    {
        QFETCH(QString, text);
        QFETCH(int, height);
        QImage image(1400, 200, QImage::Format_RGB32);
        // The temporary painter ends with this statement, which frees the image for the painter
        // used below.
        const QFont base = QPainter(&image).font();
        // Measured with the same text, letter height and pen width as the stamp painted into it;
        // with other values the box would not belong to that stamp.
        const QSize size = AnnotationPainter::textBoxSize(base, text, height, 2, true);
        const QRect box(QPoint(20, 20), size);
        AnnotationObject stamp = AnnotationObject::stamp(box, text, blue, 2, height);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            AnnotationPainter::paint(p, stamp, 1.0);
        }
        // Leaves the frame out of the count: 2 + 24 / 4 + 1 = 9 for letters of 24, and 13 for
        // letters of 40.
        const int margin = 2 + height / 4 + 1;
        const QRect inner = box.adjusted(margin, margin, -margin, -margin);
        const int painted = inkIn(image, inner, qRgb(255, 255, 255));

        QImage whole(image.size(), QImage::Format_RGB32);
        whole.fill(Qt::white);
        {
            // The inner block ends the painter before the pixels are counted.
            QPainter p(&whole);
            // The reference must use the same font as the stamp, bold and of the same pixel
            // height, or the two amounts of ink could not be compared.
            QFont font = base;
            font.setPixelSize(height);
            font.setBold(true);
            p.setFont(font);
            p.setPen(blue);
            p.setRenderHint(QPainter::Antialiasing);
            p.drawText(QRect(0, 0, whole.width(), whole.height()), Qt::AlignLeft | Qt::AlignTop, text);
        }
        const int unbounded = inkIn(whole, whole.rect(), qRgb(255, 255, 255));
        // Without this, a font that draws nothing would pass the next check with 0 >= 0.
        QVERIFY(unbounded > 0);
        // Up to 5 percent may differ, as smoothed edges can fall differently at another position:
        // of 1000 pixels, 950 must show. Multiplying first keeps the integer division from losing
        // the fraction.
        QVERIFY2(painted >= unbounded * 95 / 100,
                 qPrintable(u"%1 of %2 ink pixels inside a %3x%4 box"_s.arg(painted)
                                .arg(unbounded)
                                .arg(size.width())
                                .arg(size.height())));
    }

    void drawsInOrderAndKeepsThePainter()
    {
        QImage image = page(Qt::white);
        QPainter painter(&image);
        painter.translate(100, 0);
        // A colour no object uses, so a pen left behind by paint() would be noticed below.
        const QPen pen(Qt::green, 1);
        painter.setPen(pen);
        const QList<AnnotationObject> objects{
            AnnotationObject::rectangle(QRect(QPoint(20, 20), QPoint(120, 80)), red, 4),
            AnnotationObject::line({0, 50}, {200, 50}, blue, 4),
        };
        AnnotationPainter::paint(painter, objects, 1.0);
        // Both the transform and the pen have to come back unchanged, since a caller may go on
        // drawing with the same painter.
        QCOMPARE(painter.transform(), QTransform::fromTranslate(100, 0));
        QCOMPARE(painter.pen(), pen);
        painter.end();

        QCOMPARE(image.pixel(120, 30), red.rgb()); // the caller's translation applies
        // Where the border would be without the translation.
        QCOMPARE(image.pixel(20, 30), qRgb(255, 255, 255));
        // This is (20, 50) before the translation, where the line crosses the rectangle's left
        // border.
        QCOMPARE(image.pixel(120, 50), blue.rgb()); // the later object lies on top
    }

    void brokenObjectDrawsNothing()
    {
        AnnotationObject broken = AnnotationObject::line({10, 10}, {300, 200}, red, 5);
        // A line with one point left is invalid. paint() has to skip it without drawing a dot or a
        // partial line.
        broken.points.removeLast();
        const QImage image = painted(broken, 1.0);
        QCOMPARE(inkIn(image, image.rect(), qRgb(255, 255, 255)), 0);
    }
};

// Drawing text needs Qt's font system and with it an application object, which this macro creates
// before the tests run.
QTEST_MAIN(TestAnnotationPainter)
#include "TestAnnotationPainter.moc"
