/*
 * Checks, without a database or a window, the functions that name fax pages, fit and scale their
 * pictures, compose the status line and map keys to viewer actions. Qt Test pairs a slot with the
 * slot of the same name ending in _data: the latter fills a table, and the former runs once per
 * row and fetches the columns by name. The functions tested are static and get their input as
 * arguments, except for the Ctrl latch, which lives in ViewerKeys between calls and is therefore
 * reset at the start of its test. Expected values are written out as literals, so a change of
 * rounding, padding or wording shows up as a failed row.
 */
#include "AreaScale.h"
#include "FitToWidth.h"
#include "PageName.h"
#include "PeakMemory.h"
#include "StatusLine.h"
#include "ViewerKeys.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The viewer's rules that need no records: page names, the fit, the status
// line and the keyboard's Ctrl latch.
class TestViewerLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The page number is padded to at least three digits and never shortened by the padding: 12
    // becomes 012, while 1000 keeps its four digits. The 25-character limit is applied last, to
    // the whole name.
    void pageNames_data()
    {
        QTest::addColumn<QString>("faxName");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("name");
        QTest::newRow("first page") << u"FAX0000042"_s << 1 << u"FAX0000042.001"_s;
        QTest::newRow("two digits padded") << u"FAX0000042"_s << 12 << u"FAX0000042.012"_s;
        QTest::newRow("four digits as they are") << u"FAX0000042"_s << 1000 << u"FAX0000042.1000"_s;
        QTest::newRow("trailing blanks of the field dropped") << u"FAX7   "_s << 2 << u"FAX7.002"_s;
        // 20 characters of fax name, then "." and five digits: 26, cut to 25.
        QTest::newRow("longer than 25 cut")
            << u"ABCDEFGHIJKLMNOPQRST"_s << 10000 << u"ABCDEFGHIJKLMNOPQRST.1000"_s;
        // The boundary of the cut: 20 characters, the dot and four digits make exactly 25, so
        // nothing is lost.
        QTest::newRow("exactly 25 kept")
            << u"ABCDEFGHIJKLMNOPQRST"_s << 1000 << u"ABCDEFGHIJKLMNOPQRST.1000"_s;
    }
    void pageNames()
    {
        QFETCH(QString, faxName);
        QFETCH(int, page);
        QFETCH(QString, name);
        QCOMPARE(PageName::forPage(faxName, page), name);
        QVERIFY(name.size() <= PageName::kMaxLength);
    }

    // Each row feeds one stored name to three functions: its number is read back, the name of
    // another page of the same fax is built from it, and it is tested for being the first page.
    void siblingsAndNumbers_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("other");
        QTest::addColumn<QString>("sibling");
        QTest::addColumn<bool>("first");
        QTest::newRow("next of the first") << u"FAX1.001"_s << 1 << 2 << u"FAX1.002"_s << true;
        QTest::newRow("back to the first") << u"FAX1.002"_s << 2 << 1 << u"FAX1.001"_s << false;
        QTest::newRow("dots in the fax name: the last counts")
            << u"A.B.C.010"_s << 10 << 11 << u"A.B.C.011"_s << false;
        // Going from 1000 to 999 shortens the extension, so a sibling's extension is formatted
        // anew and does not take over the width of the old one.
        QTest::newRow("page 1000") << u"FAX1.1000"_s << 1000 << 999 << u"FAX1.999"_s << false;
        // The number alone does not decide what a first page is: 0001 reads as 1, yet
        // isFirstPage() is false because the extension is not literally .001. The sibling comes
        // out with the usual three digits.
        QTest::newRow("0001 is not the .001 extension") << u"FAX1.0001"_s << 1 << 2 << u"FAX1.002"_s << false;
        // The stored name is read through a 25-character buffer: a 26th
        // character is not part of the number.
        QTest::newRow("read through 25 characters")
            << u"ABCDEFGHIJKLMNOPQRST.10009"_s << 1000 << 1001 << u"ABCDEFGHIJKLMNOPQRST.1001"_s << false;
        // 20 characters, the dot and five digits make 26, so the last digit of 10000 is dropped,
        // just as forPage() does it.
        QTest::newRow("next name cut to 25")
            << u"ABCDEFGHIJKLMNOPQRST.9999"_s << 9999 << 10000 << u"ABCDEFGHIJKLMNOPQRST.1000"_s << false;
        // Without a dot there is no number, which reads as 0, and the whole text counts as the fax
        // name, to which the extension is added.
        QTest::newRow("no dot") << u"FAX1"_s << 0 << 1 << u"FAX1.001"_s << false;
    }
    void siblingsAndNumbers()
    {
        QFETCH(QString, record);
        QFETCH(int, number);
        QFETCH(int, other);
        QFETCH(QString, sibling);
        QFETCH(bool, first);
        QCOMPARE(PageName::pageNumber(record), number);
        QCOMPARE(PageName::sibling(record, other), sibling);
        QCOMPARE(PageName::isFirstPage(record), first);
    }

    // The ratio is height * 10 / width in whole numbers, and the fitted height is client width *
    // tenths / 10. For 1728 x 2292 that is 22920 / 1728 = 13, then 1000 * 13 / 10 = 1300. The
    // remainder of the first division is dropped, so 1299/1000 still counts as 12.
    void fitArithmetic_data()
    {
        QTest::addColumn<QSize>("bitmap");
        QTest::addColumn<int>("clientWidth");
        QTest::addColumn<int>("tenths");
        QTest::addColumn<QSize>("fitted");
        QTest::newRow("1273/1000 gives 12") << QSize(1000, 1273) << 800 << 12 << QSize(800, 960);
        QTest::newRow("ratio just under 1.3 stays 12")
            << QSize(1000, 1299) << 1000 << 12 << QSize(1000, 1200);
        QTest::newRow("A4 fax page, fine") << QSize(1728, 2292) << 1000 << 13 << QSize(1000, 1300);
        QTest::newRow("landscape cut to tenths") << QSize(2292, 1728) << 1000 << 7 << QSize(1000, 700);
        // The multiplication has to come first: 333 * 12 = 3996, and a tenth of that is 399.
        // Dividing first would give 33 * 12 = 396.
        QTest::newRow("height odd: integer division") << QSize(1000, 1273) << 333 << 12 << QSize(333, 399);
        // 50 * 10 / 1000 is 0, so the height is 0 while the width is kept. This differs from the
        // default QSize() of the next two rows, which is -1 x -1 and means that there was nothing
        // to fit.
        QTest::newRow("very flat page has no height") << QSize(1000, 50) << 800 << 0 << QSize(800, 0);
        QTest::newRow("no picture: nothing to fit") << QSize(0, 0) << 800 << 0 << QSize();
        QTest::newRow("no client width") << QSize(1000, 1273) << 0 << 12 << QSize();
    }
    void fitArithmetic()
    {
        QFETCH(QSize, bitmap);
        QFETCH(int, clientWidth);
        QFETCH(int, tenths);
        QFETCH(QSize, fitted);
        QCOMPARE(FitToWidth::tenths(bitmap), tenths);
        QCOMPARE(FitToWidth::fittedSize(bitmap, clientWidth), fitted);
    }

    void fitStretchesTheWholePicture()
    {
        // Black left half, white right half: the fitted copy keeps the split.
        QImage page(1000, 1273, QImage::Format_Mono);
        // Index 0 is white and 1 is black, so fill(0) makes blank paper and setPixel(x, y, 1) puts
        // ink on it.
        page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        page.fill(0);
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < 500; ++x)
                page.setPixel(x, y, 1);
        const QImage fitted = FitToWidth::fit(page, 400);
        QCOMPARE(fitted.size(), QSize(400, 480));
        // The split at x = 500 lands at 200 in the 400 wide copy. Both samples lie far from it,
        // where no pixel mixes black and white, and near opposite ends of the height, so the copy
        // must be filled from top to bottom.
        QCOMPARE(qGray(fitted.pixel(10, 470)), 0);
        QCOMPARE(qGray(fitted.pixel(390, 10)), 255);
        QVERIFY(FitToWidth::fit(QImage(), 400).isNull());
    }

    // Each new pixel is the average of what it covers, shrinking and
    // growing, from 1-bit and indexed pages alike.
    void areaScale_data()
    {
        QTest::addColumn<QImage>("page");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("output"); // AreaScale::Output
        QTest::addColumn<QList<QRgb>>("pixels");
        const QList<QRgb> paper{qRgb(255, 255, 255), qRgb(0, 0, 0)};
        // Ink is given as pixel indexes counted row by row: in a picture 4 wide, index 5 is x = 1,
        // y = 1.
        const auto mono = [&](int width, int height, const QList<int>& ink) {
            QImage image(width, height, QImage::Format_Mono);
            image.setColorTable(paper);
            image.fill(0);
            for (int i : ink)
                image.setPixel(i % width, i / width, 1);
            return image;
        };
        const int grey = int(AreaScale::Output::Grey);
        const int colour = int(AreaScale::Output::Colour);
        const auto g = [](int level) { return qRgb(level, level, level); };
        // Each 2 x 2 block holds two black and two white pixels. Their mean is 127.5, which has to
        // round up to 128.
        QTest::newRow("checkerboard halved: mid grey")
            << mono(4, 4, {0, 2, 5, 7, 8, 10, 13, 15}) << QSize(2, 2) << grey
            << QList<QRgb>{g(128), g(128), g(128), g(128)};
        // Two white pixels of three: 2 * 255 / 3 = 170.
        QTest::newRow("one black of three") << mono(3, 1, {0}) << QSize(1, 1) << grey << QList<QRgb>{g(170)};
        // Each new pixel covers two thirds of an old one. The outer two lie wholly within one old
        // pixel and keep its level, while the middle one takes a third from each side and averages
        // to 128.
        QTest::newRow("black and white grown to three")
            << mono(2, 1, {0}) << QSize(3, 1) << grey << QList<QRgb>{g(0), g(128), g(255)};
        QTest::newRow("a black pixel grown stays black")
            << mono(1, 1, {0}) << QSize(2, 2) << grey << QList<QRgb>{g(0), g(0), g(0), g(0)};
        // The colour table is not grey here, so averaging the indexes instead of the colours they
        // stand for would give a wrong result. Red and blue are averaged per channel: 127.5 rounds
        // to 128 in both, and green stays 0.
        QImage indexed(2, 1, QImage::Format_Indexed8);
        indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
        indexed.setPixel(0, 0, 0);
        indexed.setPixel(1, 0, 1);
        QTest::newRow("red and blue to purple")
            << indexed << QSize(1, 1) << colour << QList<QRgb>{qRgb(128, 0, 128)};
        QTest::newRow("1-bit page in colour")
            << mono(2, 1, {1}) << QSize(1, 1) << colour << QList<QRgb>{qRgb(128, 128, 128)};
    }
    void areaScale()
    {
        QFETCH(QImage, page);
        QFETCH(QSize, size);
        QFETCH(int, output);
        QFETCH(QList<QRgb>, pixels);
        const QImage scaled = AreaScale::scaled(page, size, AreaScale::Output(output));
        QCOMPARE(scaled.size(), size);
        // The format follows the output asked for and not the page: a 1-bit page scaled in colour
        // comes back as RGB32.
        QCOMPARE(scaled.format(),
                 output == int(AreaScale::Output::Grey) ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
        // Pixels are gathered row by row, the order in which the table lists them, with alpha
        // forced to opaque because qRgb() makes opaque values.
        QList<QRgb> got;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                got << (scaled.pixel(x, y) | 0xff000000u);
        QCOMPARE(got, pixels);
        QVERIFY(AreaScale::scaled(QImage(), size, AreaScale::Output(output)).isNull());
        QVERIFY(AreaScale::scaled(page, QSize(0, 3), AreaScale::Output(output)).isNull());
    }

    // The fit reads a 1-bit page's rows as they lie: a 5000 x 5000 page
    // (3 MB) fitted to 500 takes little beyond the result, not the 25 MB
    // of the page widened to grey.
    void fitReadsTheBitsWhereTheyLie()
    {
        // A row of 5000 bits takes 628 bytes with its padding to 32 bits, which makes about 3 MB
        // for the page.
        QImage page(5000, 5000, QImage::Format_Mono);
        page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        page.fill(0);
        for (int y = 0; y < page.height(); y += 3)
            page.setPixel(y, y, 1);
        // The page is built before this call, so that the lambda does nothing but the fit.
        const PeakMemory::Run run = PeakMemory::inChild([&] {
            const QImage fitted = FitToWidth::fit(page, 500);
            return fitted.size() == QSize(500, 500);
        });
        QVERIFY(run.finished);
        // The limit lies well above the 500 x 500 grey result, a quarter of a megabyte, and well
        // below the 25 MB of a widened page, so it tells the two apart with room for noise.
        QVERIFY2(run.grewMb < 12, qPrintable(u"%1 MB"_s.arg(run.grewMb)));
    }

    // Width 16 fills two bytes exactly, while 13 leaves five bits in the second one. In the last
    // row bit 1 means white, so code that takes set bits for ink without looking at the colour
    // table would return the negative.
    void fitKeepsEveryPixelAtTheSameSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("blackIsOne");
        QTest::newRow("whole bytes, bit 1 black") << 16 << true;
        QTest::newRow("bits left over in the last byte") << 13 << true;
        QTest::newRow("colour table the other way round") << 13 << false;
    }
    void fitKeepsEveryPixelAtTheSameSize()
    {
        QFETCH(int, width);
        QFETCH(bool, blackIsOne);
        // A square page fits at its own width unchanged: the grey levels are
        // exactly those of the 1-bit picture.
        QImage page(width, width, QImage::Format_Mono);
        const QRgb black = qRgb(0, 0, 0);
        const QRgb white = qRgb(255, 255, 255);
        page.setColorTable(blackIsOne ? QList<QRgb>{white, black} : QList<QRgb>{black, white});
        // This sets the pixels where x - y is a multiple of 5: 0, 5 and 10 in row 0, then 1, 6 and
        // 11 in row 1. As 5 does not divide 8, neighbouring bytes differ, and swapped bits or
        // shifted rows are noticed.
        for (int y = 0; y < width; ++y)
            for (int x = 0; x < width; ++x)
                page.setPixel(x, y, (x * 7 + y * 3) % 5 == 0 ? 1 : 0);
        const QImage fitted = FitToWidth::fit(page, width);
        QCOMPARE(fitted.size(), page.size());
        QCOMPARE(fitted.format(), QImage::Format_Grayscale8);
        for (int y = 0; y < width; ++y)
            for (int x = 0; x < width; ++x)
                QCOMPARE(qGray(fitted.pixel(x, y)), qGray(page.pixel(x, y)));
    }

    void statusLineTexts_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("annotated");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        // The part shared by all rows begins after "[From: ", since that label belongs to the
        // prefix. A status without a prefix therefore starts straight at the number.
        const QString rest = u"+1 212 555 0142] [Page 2 of 3] [Recvd: 12/1/2026 9:05:00 AM] ID:42 "_s;
        QTest::newRow("new") << u"A"_s << false << u" [New Fax] [From: "_s + rest
                             << int(StatusLine::Kind::New);
        QTest::newRow("dispatched") << u"B"_s << false << u" [Dispatched Fax] [From: "_s + rest
                                    << int(StatusLine::Kind::Dispatched);
        QTest::newRow("deleted") << u"C"_s << false << u" [Deleted Fax] [From: "_s + rest
                                 << int(StatusLine::Kind::Deleted);
        QTest::newRow("purged: no prefix") << u"D"_s << false << rest << int(StatusLine::Kind::Other);
        QTest::newRow("empty status: no prefix")
            << QString() << false << rest << int(StatusLine::Kind::Other);
        // The mark is appended after the blank that already ends the line, so two blanks stand
        // before "(Annotated)".
        QTest::newRow("annotated page")
            << u"A"_s << true << u" [New Fax] [From: "_s + rest + u" (Annotated)"_s
            << int(StatusLine::Kind::New);
    }
    void statusLineTexts()
    {
        QFETCH(QString, status);
        QFETCH(bool, annotated);
        QFETCH(QString, text);
        QFETCH(int, kind);
        // The fields are set by position, and all of them are texts, so two swapped ones would
        // still compile. The page on display is not among them: it goes to compose() as a number.
        const FaxTexts fax{u"+1 212 555 0142"_s, u"3"_s, u"12/1/2026"_s, u"9:05:00 AM"_s, u"42"_s, status};
        const StatusLine line = StatusLine::compose(fax, 2, annotated);
        QCOMPARE(line.text, text);
        QCOMPARE(int(line.kind), kind);
    }

    void statusLineColours_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("recoloured");
        QTest::addColumn<QColor>("back");
        QTest::addColumn<QColor>("text");
        QTest::newRow("new") << u"A"_s << true << QColor(Qt::green) << QColor(Qt::darkGreen);
        QTest::newRow("dispatched") << u"B"_s << true << QColor(Qt::yellow) << QColor(Qt::black);
        QTest::newRow("deleted") << u"C"_s << true << QColor(Qt::red) << QColor(Qt::white);
        QTest::newRow("other keeps the colours") << u"X"_s << false << QColor(Qt::blue) << QColor(Qt::cyan);
    }
    void statusLineColours()
    {
        QFETCH(QString, status);
        QFETCH(bool, recoloured);
        QFETCH(QColor, back);
        QFETCH(QColor, text);
        const StatusColours colours{QColor(Qt::green), QColor(Qt::darkGreen), QColor(Qt::yellow),
                                    QColor(Qt::black), QColor(Qt::red),       QColor(Qt::white)};
        // Blue and cyan do not occur in the colours above. If they are still there after the call,
        // colours() has left its outputs alone, as it must when it returns false.
        QColor gotBack(Qt::blue);
        QColor gotText(Qt::cyan);
        QCOMPARE(StatusLine::colours(StatusLine::kindOf(status), colours, &gotBack, &gotText), recoloured);
        QCOMPARE(gotBack, back);
        QCOMPARE(gotText, text);
    }

    // A row is a sequence of key presses. Only the action of the last one is compared, together
    // with the state of the latch after it.
    void ctrlLatch_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("annotationsChanged");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("latchAfter");
        using A = ViewerKeys::Action;
        QTest::newRow("Page Down alone: next page")
            << QList<int>{Qt::Key_PageDown} << false << int(A::NextPage) << false;
        QTest::newRow("Ctrl then Page Down: next fax")
            << QList<int>{Qt::Key_Control, Qt::Key_PageDown} << false << int(A::NextFax) << false;
        QTest::newRow("Ctrl then Page Up: previous fax")
            << QList<int>{Qt::Key_Control, Qt::Key_PageUp} << false << int(A::PreviousFax) << false;
        QTest::newRow("arrows and Enter keep the latch")
            << QList<int>{Qt::Key_Control, Qt::Key_Down, Qt::Key_Left, Qt::Key_Return, Qt::Key_PageDown}
            << false << int(A::NextFax) << false;
        QTest::newRow("another key clears it")
            << QList<int>{Qt::Key_Control, Qt::Key_A, Qt::Key_PageDown} << false << int(A::NextPage) << false;
        // The first move uses the latch up, so Page Up after it goes back one page and not one
        // fax.
        QTest::newRow("the latch is cleared by the move")
            << QList<int>{Qt::Key_Control, Qt::Key_PageDown, Qt::Key_PageUp} << false << int(A::PreviousPage)
            << false;
        QTest::newRow("Ctrl alone stays latched")
            << QList<int>{Qt::Key_Control} << false << int(A::None) << true;
        QTest::newRow("Delete deletes and clears the latch")
            << QList<int>{Qt::Key_Control, Qt::Key_Delete} << false << int(A::DeleteFax) << false;
        // Swallowed is a result of its own, distinct from the None that Ctrl gives, so a caller
        // can tell a Delete held back by pending changes from a key without an action.
        QTest::newRow("Delete with annotation changes pending does nothing")
            << QList<int>{Qt::Key_Delete} << true << int(A::Swallowed) << false;
    }
    void ctrlLatch()
    {
        QFETCH(QList<int>, keys);
        QFETCH(bool, annotationsChanged);
        QFETCH(int, action);
        QFETCH(bool, latchAfter);
        // The latch outlives a row: the one with Ctrl alone ends with it set. Without this reset
        // the outcome of a row would depend on the one before it.
        ViewerKeys::setLatched(false);
        ViewerKeys::Action last = ViewerKeys::Action::None;
        for (int key : keys)
            last = ViewerKeys::press(key, annotationsChanged);
        QCOMPARE(int(last), action);
        QCOMPARE(ViewerKeys::latched(), latchAfter);
    }
};

// QImage and QColor work without a QGuiApplication, so these tests run where there is no display.
// The moc output is included below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestViewerLogic)
#include "TestViewerLogic.moc"
