/*
 * Checks TgaReader against small TGA files built in memory, so every expected pixel can be worked
 * out by hand. A TgaFixture holds the header fields and data blocks, and build() turns them into
 * the bytes given to TgaReader::read(). The data-driven tests cover accepted layouts, malformed
 * files and randomly damaged ones, and one more test covers the largest accepted width. Malformed
 * files also go through PageDisplay, which has to report the right kind of failure and keep the
 * bitmap it already had.
 */
#include "PageBudget.h"
#include "PageDisplay.h"
#include "TgaReader.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Descriptor bit saying that the first stored row is the top one. With the bit clear, as in a
// default fixture, the bottom row comes first.
constexpr int kTopLeft = 0x20;

// A TGA file put together field by field; pixels are given as the file
// stores them (blue, green, red, alpha order for true colour).
struct TgaFixture
{
    // The defaults describe an uncompressed 2 x 2 true colour image of 24 bits, so a fixture sets
    // only what differs. Nothing ties the fields to the data blocks, which lets a test claim more
    // than it stores.
    int imageType = 2;
    int mapType = 0;
    int mapLength = 0;
    int mapEntryBits = 0;
    int width = 2;
    int height = 2;
    int pixelBits = 24;
    int descriptor = 0;
    QByteArray id;
    QByteArray colourMap;
    QByteArray pixels;

    QByteArray build() const
    {
        // Bytes not written below stay 0: the index of the first map entry (3 and 4) and the image
        // origin (8 to 11).
        QByteArray header(18, '\0');
        auto* h = reinterpret_cast<uchar*>(header.data());
        // The id length has one byte in the header, so an id over 255 bytes would wrap and shift
        // everything read after it.
        h[0] = uchar(id.size());
        h[1] = uchar(mapType);
        h[2] = uchar(imageType);
        qToLittleEndian<quint16>(quint16(mapLength), h + 5);
        h[7] = uchar(mapEntryBits);
        qToLittleEndian<quint16>(quint16(width), h + 12);
        qToLittleEndian<quint16>(quint16(height), h + 14);
        h[16] = uchar(pixelBits);
        h[17] = uchar(descriptor);
        return header + id + colourMap + pixels;
    }
};

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kWhite = qRgb(255, 255, 255);

// Red, green on the top row; blue, white below, stored bottom row first.
TgaFixture trueColour()
{
    TgaFixture f;
    f.pixels = bytes({255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0});
    return f;
}

// Row 0 is the top row. bottomRow needs at least as many entries as topRow, because the width
// comes from topRow alone. The format matters as well: QCOMPARE treats images of different formats
// as unequal, so the reader has to deliver Format_ARGB32, for greyscale too.
QImage expected(QList<QRgb> topRow, QList<QRgb> bottomRow)
{
    QImage image(int(topRow.size()), 2, QImage::Format_ARGB32);
    for (int x = 0; x < image.width(); ++x) {
        image.setPixel(x, 0, topRow.at(x));
        image.setPixel(x, 1, bottomRow.at(x));
    }
    return image;
}

// Differs in size from the fixtures' pictures, so a bitmap replaced by a failed load would show up
// in the comparison.
QImage sentinel()
{
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    return image;
}

} // namespace

// Qt Test runs a slot once for each row added by the slot of the same name ending in _data, so the
// two names must change together, as must the column names and types that QFETCH asks for.
class TestTgaReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layouts_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QImage>("picture");
        const QImage picture = expected({kRed, kGreen}, {kBlue, kWhite});

        QTest::newRow("true colour, bottom-left origin") << trueColour().build() << picture;

        TgaFixture topLeft = trueColour();
        topLeft.descriptor = kTopLeft;
        // The same four pixels as trueColour(), now with red and green first because the top row
        // leads.
        topLeft.pixels = bytes({0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255});
        QTest::newRow("true colour, top-left origin") << topLeft.build() << picture;

        TgaFixture withId = trueColour();
        withId.id = "scanner 7"_ba;
        QTest::newRow("with an image id") << withId.build() << picture;

        // One run of 3 whites crosses from the bottom row into the top row.
        TgaFixture rle = trueColour();
        rle.imageType = 10;
        // 0x00 is a raw packet of one pixel, the blue at bottom left. 0x82 has the run bit set and
        // a count of 2 + 1 = 3, so white fills bottom right and then both top pixels.
        rle.pixels = bytes({0x00, 255, 0, 0, 0x82, 255, 255, 255});
        QTest::newRow("RLE, a run crosses scan lines")
            << rle.build() << expected({kWhite, kWhite}, {kBlue, kWhite});

        TgaFixture grey;
        grey.imageType = 3;
        grey.pixelBits = 8;
        grey.pixels = bytes({0, 255, 128, 64});
        QTest::newRow("greyscale") << grey.build()
                                   << expected({qRgb(128, 128, 128), qRgb(64, 64, 64)},
                                               {qRgb(0, 0, 0), kWhite});

        TgaFixture greyRle = grey;
        greyRle.imageType = 11;
        // 0x83 repeats one grey byte 3 + 1 = 4 times, the whole picture.
        greyRle.pixels = bytes({0x83, 77});
        QTest::newRow("greyscale RLE")
            << greyRle.build()
            << expected({qRgb(77, 77, 77), qRgb(77, 77, 77)}, {qRgb(77, 77, 77), qRgb(77, 77, 77)});

        TgaFixture mapped;
        mapped.imageType = 1;
        mapped.mapType = 1;
        mapped.mapLength = 4;
        mapped.mapEntryBits = 24;
        mapped.pixelBits = 8;
        // Entries are blue, green, red: 0 is red, 1 green, 2 blue and 3 white. The indices 2, 3,
        // 0, 1 therefore give blue and white below, red and green on top.
        mapped.colourMap = bytes({0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255});
        mapped.pixels = bytes({2, 3, 0, 1});
        QTest::newRow("colour-mapped") << mapped.build() << picture;

        TgaFixture mappedRle = mapped;
        mappedRle.imageType = 9;
        // 0x01 is a raw packet of two indices, 2 and 3, for the bottom row. 0x81 repeats index 0
        // twice, which makes the top row red.
        mappedRle.pixels = bytes({0x01, 2, 3, 0x81, 0});
        QTest::newRow("colour-mapped RLE") << mappedRle.build() << expected({kRed, kRed}, {kBlue, kWhite});

        // The fourth byte is 0 everywhere, and the descriptor declares no
        // alpha bits: opaque.
        TgaFixture noAlpha = trueColour();
        noAlpha.pixelBits = 32;
        noAlpha.pixels = bytes({255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0});
        QTest::newRow("32 bit without alpha bits") << noAlpha.build() << picture;

        TgaFixture alpha = noAlpha;
        // The low four bits of the descriptor give the number of alpha bits, so the fourth byte
        // now counts. It is 0 only for the last stored pixel, the green at top right.
        alpha.descriptor = 8;
        alpha.pixels = bytes({255, 0, 0, 255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 255, 0, 0});
        QImage transparentGreen = picture;
        transparentGreen.setPixel(1, 0, qRgba(0, 255, 0, 0));
        QTest::newRow("32 bit with alpha") << alpha.build() << transparentGreen;
    }

    void layouts()
    {
        QFETCH(QByteArray, file);
        QFETCH(QImage, picture);
        QString error;
        const QImage image = TgaReader::read(file, &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        QCOMPARE(image, picture);
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("file");
        // One byte less than the 18-byte header.
        QTest::newRow("shorter than the header") << trueColour().build().left(17);
        TgaFixture truncated = trueColour();
        truncated.pixels.chop(1);
        QTest::newRow("raw pixels cut short") << truncated.build();
        TgaFixture rleShort = trueColour();
        rleShort.imageType = 10;
        // Three of the four pixels: the data ends on a packet boundary, so only the pixel total
        // reveals the gap.
        rleShort.pixels = bytes({0x82, 255, 255, 255});
        QTest::newRow("RLE one pixel short") << rleShort.build();
        TgaFixture rleHeaderOnly = rleShort;
        rleHeaderOnly.pixels = bytes({0x82, 255, 255, 255, 0x80});
        QTest::newRow("RLE packet without its pixel") << rleHeaderOnly.build();
        TgaFixture rawPacketShort = rleShort;
        // 0x03 announces four raw pixels, 12 bytes, but only 6 follow.
        rawPacketShort.pixels = bytes({0x03, 1, 2, 3, 4, 5, 6});
        QTest::newRow("RLE raw packet cut short") << rawPacketShort.build();
        TgaFixture mapShort;
        mapShort.imageType = 1;
        mapShort.mapType = 1;
        mapShort.mapLength = 256;
        mapShort.mapEntryBits = 24;
        mapShort.pixelBits = 8;
        // 256 entries of 3 bytes need 768 bytes.
        mapShort.colourMap = QByteArray(100, '\0');
        QTest::newRow("colour map cut short") << mapShort.build();
        TgaFixture noMap = mapShort;
        noMap.mapType = 0;
        noMap.mapLength = 0;
        noMap.colourMap.clear();
        // All four indices are present, so the absent map is the reason to refuse the file, not
        // short pixel data.
        noMap.pixels = bytes({0, 0, 0, 0});
        QTest::newRow("colour-mapped without a map") << noMap.build();
        TgaFixture wide = trueColour();
        wide.width = 20001;
        wide.height = 1;
        // Pixel data is complete for the claimed size, so only the width can be at fault.
        // sizeLimit() covers the accepted side of the same boundary.
        wide.pixels = QByteArray(20001 * 3, '\x7f');
        QTest::newRow("20001 wide") << wide.build();
        TgaFixture high = trueColour();
        high.width = 1;
        high.height = 65535;
        QTest::newRow("65535 high") << high.build();
        TgaFixture zero = trueColour();
        zero.width = 0;
        QTest::newRow("0 wide") << zero.build();
        TgaFixture type4 = trueColour();
        type4.imageType = 4;
        QTest::newRow("unknown image type") << type4.build();
        TgaFixture none = trueColour();
        none.imageType = 0;
        QTest::newRow("no image data type") << none.build();
        TgaFixture mapType2 = trueColour();
        mapType2.mapType = 2;
        QTest::newRow("unknown colour map type") << mapType2.build();
        TgaFixture depth = trueColour();
        depth.pixelBits = 0;
        QTest::newRow("0 bits per pixel") << depth.build();
    }

    void malformed()
    {
        QFETCH(QByteArray, file);
        QString error;
        QVERIFY(TgaReader::read(file, &error).isNull());
        QVERIFY(!error.isEmpty());

        PageDisplay display;
        display.setBitmap(sentinel());
        // A size over the page budget is told apart from damage.
        const QSize claimed = TgaReader::headerSize(file);
        // QSize::isEmpty() is true when either side is 0 or less, so the "0 wide" row is expected
        // to be Unreadable, not TooLarge.
        const bool tooLarge = !claimed.isEmpty() && !PageBudget::fits(claimed);
        QCOMPARE(display.loadFromMemory(u"TGA", file),
                 tooLarge ? PageDecoder::Result::TooLarge : PageDecoder::Result::Unreadable);
        QCOMPARE(display.bitmap(), sentinel());
    }

    void sizeLimit()
    {
        TgaFixture edge = trueColour();
        edge.width = 20000;
        edge.height = 1;
        edge.imageType = 10;
        // 20000 black pixels in runs of 128 (157 packets, the last shorter).
        for (int left = 20000; left > 0; left -= 128)
            edge.pixels += bytes({0x80 | (qMin(left, 128) - 1), 0, 0, 0});
        QString error;
        const QImage image = TgaReader::read(edge.build(), &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        QCOMPARE(image.size(), QSize(20000, 1));
        QCOMPARE(image.pixel(19999, 0), qRgb(0, 0, 0));
    }

    // Random damage to good files: a clean refusal or a picture within the
    // limits, never a crash (the test runner, and a sanitizer build, catch those).
    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("original");
        TgaFixture rle = trueColour();
        rle.imageType = 10;
        rle.width = 40;
        rle.height = 30;
        rle.descriptor = kTopLeft;
        // The pixels inherited from trueColour() would otherwise be read as packets ahead of the
        // ones built here.
        rle.pixels.clear();
        for (int i = 0; i < 40 * 30;) {
            // Runs vary from 1 to 90 pixels, within the 128 a packet can hold: i = 0 gives 1, i =
            // 1 gives 8, i = 9 gives 64. The qMin below trims the last run to end exactly at pixel
            // 1200.
            const int run = 1 + (i * 7) % 90;
            rle.pixels += bytes({0x80 | (qMin(run, 40 * 30 - i) - 1), i % 256, 40, 200});
            i += run;
        }
        QTest::newRow("true colour RLE") << rle.build();

        TgaFixture mapped;
        mapped.imageType = 9;
        mapped.mapType = 1;
        mapped.mapLength = 16;
        mapped.mapEntryBits = 24;
        mapped.pixelBits = 8;
        mapped.width = 32;
        mapped.height = 32;
        for (int i = 0; i < 16 * 3; ++i)
            mapped.colourMap.append(char(i * 5));
        // 256 raw packets of four indices each fill the 1024 pixels, and the modulo keeps each
        // index inside the 16-entry map.
        for (int i = 0; i < 32 * 32; i += 4)
            mapped.pixels += bytes({0x03, i % 16, (i + 1) % 16, (i + 2) % 16, (i + 3) % 16});
        QTest::newRow("colour-mapped RLE") << mapped.build();
    }

    void damagedFiles()
    {
        QFETCH(QByteArray, original);
        // The undamaged file must be readable, or the rounds below would prove little. Passing
        // nullptr also checks that the error text is optional.
        QVERIFY(!TgaReader::read(original, nullptr).isNull());
        // The fixed seed repeats the same damage on each run, so a failing round can be
        // reproduced.
        QRandomGenerator random(20261220);
        for (int round = 0; round < 3000; ++round) {
            // Starts again from the original each round. QByteArray detaches on the first write,
            // so damage does not build up.
            QByteArray file = original;
            if (round % 3 == 0) {
                // bounded(n) stays below n, so at least one byte is lost and the file may end up
                // empty.
                file.truncate(random.bounded(int(file.size())));
            } else {
                const int changes = 1 + random.bounded(6);
                for (int i = 0; i < changes; ++i) {
                    // Header fields half the time, anywhere otherwise.
                    const int at = round % 2 ? random.bounded(18) : random.bounded(int(file.size()));
                    file[at] = char(random.bounded(256));
                }
            }
            const QImage image = TgaReader::read(file, nullptr);
            // Either outcome is allowed, since damage may hit only pixel values or write back the
            // byte that was there.
            if (!image.isNull()) {
                QVERIFY(image.width() <= TgaReader::kMaxSide);
                QVERIFY(image.height() <= TgaReader::kMaxSide);
            }
        }
    }
};

// Runs with a QCoreApplication and no GUI application, so the tests need no display and must keep
// to classes such as QImage that work without one. The moc include after it is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestTgaReader)
#include "TestTgaReader.moc"
