/*
 * Renders sample fax pages and judges them by their size, their raw bytes and the number of dark
 * pixels, with no stored reference images. longFax and shortFax supply a text that runs over pages
 * and one that is far too short for them. blackInRows counts the ink in a band of rows, and the
 * tests use it to check that text is present, where it sits, and how normal and fine resolution
 * compare. Exact byte comparison is kept for repeatability, differing pages and page number
 * limits.
 */
#include "SampleFaxPage.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Nine long, numbered paragraphs, enough to give the continuation pages different text. The fixed
// date and time keep the rendering independent of the clock.
SampleFaxPage::SampleFax longFax()
{
    SampleFaxPage::SampleFax fax;
    fax.senderCompany = u"Meridian Cold Storage Ltd."_s;
    fax.senderFaxNumber = u"+1 (617) 555-0182"_s;
    fax.senderAddress = u"1400 Harbor Point Drive\nSuite 210\nBoston, MA 02210"_s;
    fax.recipient = u"Dana Whitfield, Purchasing"_s;
    fax.subject = u"Revised delivery schedule for order 44871"_s;
    fax.sentAt = QDateTime(QDate(2024, 3, 14), QTime(10, 32));
    for (int i = 0; i < 9; ++i) {
        fax.paragraphs.append(
            u"Paragraph %1. Following our call we have reviewed the pallet counts for the next three weeks "
            u"and "
            "adjusted the loading slots at the north dock accordingly. Refrigerated trailers will arrive "
            "between "
            "six and eight in the morning, and our yard team will confirm each slot by phone the day before. "
            "Please "
            "check the quantities below against your own records and let us know about any difference."_s.arg(
                i + 1));
    }
    return fax;
}

// One short paragraph and no sender address. Pages after the first must still be filled, which
// pagesDiffer and continuationPagesHaveText check.
SampleFaxPage::SampleFax shortFax()
{
    SampleFaxPage::SampleFax fax;
    fax.senderCompany = u"Okafor Legal"_s;
    fax.senderFaxNumber = u"+234 1 555 0199"_s;
    fax.recipient = u"Registry"_s;
    fax.subject = u"Filing receipt"_s;
    fax.paragraphs = {u"Received with thanks."_s};
    fax.sentAt = QDateTime(QDate(2022, 11, 2), QTime(16, 5));
    return fax;
}

// Counts pixels darker than mid grey. The band must lie inside the image, since pixel() is not
// valid outside it.
int blackInRows(const QImage& image, int firstRow, int rows)
{
    int count = 0;
    for (int y = firstRow; y < firstRow + rows; ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    }
    return count;
}

// The share of dark pixels, from 0 for blank paper to 1 for solid black. The area is the divisor,
// so the image must not be empty; pageFormat checks the size before it calls this.
double inkRatio(const QImage& image)
{
    return double(blackInRows(image, 0, image.height())) / (double(image.width()) * image.height());
}

// Copies the raw scan lines, without the colour table. A row of 1728 one-bit pixels takes 216
// bytes, a multiple of the 4 bytes QImage aligns to, so there are no padding bytes to upset a
// comparison.
QByteArray bytesOf(const QImage& image)
{
    return QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
}

} // namespace

// Needed so that a whole fax can be a column of a test data table.
Q_DECLARE_METATYPE(SampleFaxPage::SampleFax)

class TestSampleFaxPage : public QObject
{
    Q_OBJECT

private slots:
    void pageFormat_data()
    {
        QTest::addColumn<SampleFaxPage::SampleFax>("fax");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<bool>("fine");
        QTest::addColumn<int>("height");
        QTest::newRow("fine cover page") << longFax() << 1 << 3 << true << 2156;
        QTest::newRow("normal cover page") << longFax() << 1 << 3 << false << 1078;
        QTest::newRow("fine continuation page") << longFax() << 2 << 3 << true << 2156;
        QTest::newRow("normal last page") << longFax() << 3 << 3 << false << 1078;
        QTest::newRow("single page fax") << shortFax() << 1 << 1 << true << 2156;
        // Without any text fields the page must still pass the ink checks, including the one for
        // the header line.
        QTest::newRow("empty fields") << SampleFaxPage::SampleFax() << 1 << 1 << false << 1078;
    }

    // The width is 1728 in both modes; only the height changes, from 2156 rows in fine mode to
    // half of that, 1078, in normal mode.
    void pageFormat()
    {
        QFETCH(SampleFaxPage::SampleFax, fax);
        QFETCH(int, page);
        QFETCH(int, pageCount);
        QFETCH(bool, fine);
        QFETCH(int, height);
        const QImage image = SampleFaxPage::render(fax, page, pageCount, fine);
        QCOMPARE(image.format(), QImage::Format_Mono);
        QCOMPARE(image.size(), QSize(1728, height));
        QCOMPARE(SampleFaxPage::pageHeight(fine), height);
        // A set bit means black: index 0 is white and index 1 is black.
        QCOMPARE(image.colorTable(), (QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}));
        // A printed page: mostly paper, but clearly with text on it.
        const double ratio = inkRatio(image);
        // On a fine page of 1728 by 2156 pixels the lower limit is about 55,900 dark pixels and
        // the upper about 931,400. A blank page or an inverted one falls outside.
        QVERIFY2(ratio > 0.015 && ratio < 0.25, qPrintable(QString::number(ratio)));
        // The sending machine's header line sits at the very top.
        const int bandRows = fine ? 40 : 20;
        // Both bands cover the same share of the page, as 40 of 2156 rows equals 20 of 1078.
        QVERIFY(blackInRows(image, 0, bandRows) > 300);
    }

    void deterministic_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("fine");
        QTest::newRow("page 1 fine") << 1 << true;
        QTest::newRow("page 2 normal") << 2 << false;
        QTest::newRow("page 3 fine") << 3 << true;
    }

    // Each call gets its own newly built fax, so equal bytes show that the result depends on the
    // arguments alone.
    void deterministic()
    {
        QFETCH(int, page);
        QFETCH(bool, fine);
        const QImage first = SampleFaxPage::render(longFax(), page, 3, fine);
        const QImage second = SampleFaxPage::render(longFax(), page, 3, fine);
        QCOMPARE(bytesOf(second), bytesOf(first));
    }

    void pagesDiffer_data()
    {
        QTest::addColumn<SampleFaxPage::SampleFax>("fax");
        QTest::addColumn<int>("pageA");
        QTest::addColumn<int>("pageB");
        QTest::newRow("cover and continuation") << longFax() << 1 << 2;
        QTest::newRow("two continuation pages") << longFax() << 2 << 3;
        QTest::newRow("short text repeated over pages") << shortFax() << 2 << 3;
    }

    // Both pages are rendered with the same fax, page count and resolution, so only the page
    // number can make them differ.
    void pagesDiffer()
    {
        QFETCH(SampleFaxPage::SampleFax, fax);
        QFETCH(int, pageA);
        QFETCH(int, pageB);
        const QImage a = SampleFaxPage::render(fax, pageA, 4, true);
        const QImage b = SampleFaxPage::render(fax, pageB, 4, true);
        QVERIFY(bytesOf(a) != bytesOf(b));
    }

    // Continuation pages carry body text of their own, not only a header.
    void continuationPagesHaveText_data()
    {
        QTest::addColumn<SampleFaxPage::SampleFax>("fax");
        QTest::addColumn<int>("page");
        QTest::newRow("long text, page 2") << longFax() << 2;
        QTest::newRow("long text, page 4") << longFax() << 4;
        QTest::newRow("one short paragraph, page 3") << shortFax() << 3;
    }

    // The count of 5 pages keeps every tested page, up to page 4, from being the last one.
    void continuationPagesHaveText()
    {
        QFETCH(SampleFaxPage::SampleFax, fax);
        QFETCH(int, page);
        const QImage image = SampleFaxPage::render(fax, page, 5, true);
        // Between the running head and the footer.
        const int body = blackInRows(image, 400, 1400);
        // The band covers rows 400 to 1799, about 2.4 million pixels, so 20,000 dark ones are
        // roughly 0.8 percent: more than a stray line, less than a full text.
        QVERIFY2(body > 20000, qPrintable(QString::number(body)));
    }

    // Normal mode draws the same page squashed to half height, so it carries
    // about half the black pixels of the fine page.
    void normalIsHalfHeightFine_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("cover page") << 1;
        QTest::newRow("continuation page") << 2;
    }

    void normalIsHalfHeightFine()
    {
        QFETCH(int, page);
        const QImage fine = SampleFaxPage::render(longFax(), page, 3, true);
        const QImage normal = SampleFaxPage::render(longFax(), page, 3, false);
        // Kept as doubles so that the division below is not cut to a whole number.
        const double fineBlack = blackInRows(fine, 0, fine.height());
        const double normalBlack = blackInRows(normal, 0, normal.height());
        const double ratio = normalBlack / fineBlack;
        QVERIFY2(ratio > 0.4 && ratio < 0.6, qPrintable(QString::number(ratio)));
        // Ink sits in the same places: compare the vertical ink profile in bands.
        for (int band = 0; band < 11; ++band) {
            // Eleven bands of 196 rows make up the 2156 rows of the fine page, and eleven of 98
            // the 1078 rows of the normal one, so each pair covers the same part of the page.
            const double fineBand = blackInRows(fine, band * 196, 196);
            const double normalBand = blackInRows(normal, band * 98, 98);
            // Allows 20 percent of the expected half plus 400 pixels. With 10,000 dark pixels in
            // the fine band, 5,000 are expected and 3,600 to 6,400 accepted. The fixed part keeps
            // nearly empty bands from failing over a few pixels.
            QVERIFY2(qAbs(normalBand - fineBand / 2) <= 0.2 * fineBand / 2 + 400,
                     qPrintable(u"band %1: %2 vs %3"_s.arg(band).arg(normalBand).arg(fineBand)));
        }
    }

    // Page numbers outside the range give the nearest valid page: with two pages, 0 renders as
    // page 1 and 9 as page 2.
    void pageNumberClamped()
    {
        const QImage first = SampleFaxPage::render(shortFax(), 1, 2, false);
        const QImage last = SampleFaxPage::render(shortFax(), 2, 2, false);
        QCOMPARE(bytesOf(SampleFaxPage::render(shortFax(), 0, 2, false)), bytesOf(first));
        QCOMPARE(bytesOf(SampleFaxPage::render(shortFax(), 9, 2, false)), bytesOf(last));
    }
};

QTEST_MAIN(TestSampleFaxPage)
#include "TestSampleFaxPage.moc"
