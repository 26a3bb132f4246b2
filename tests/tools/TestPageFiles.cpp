#include "AdminTool.h"
#include "FaxTiff.h"
#include "MonoBits.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// An uncompressed true-colour TGA page, bottom row first, with the footer of
// the format's second edition; an image id when given.
QByteArray tgaPage(int width, int height, const QByteArray& id = {})
{
    QByteArray data;
    data.append(char(id.size())); // id length
    data.append(char(0));         // no colour map
    data.append(char(2));         // uncompressed true colour
    data.append(QByteArray(5, '\0'));
    data.append(QByteArray(4, '\0')); // x, y origin
    data.append(char(width & 0xff)).append(char(width >> 8));
    data.append(char(height & 0xff)).append(char(height >> 8));
    data.append(char(24)); // bits a pixel
    data.append(char(0));  // descriptor: bottom-left origin, no alpha
    data.append(id);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const char v = (x / 8 + y / 8) % 2 ? char(0) : char(0xff);
            data.append(v).append(v).append(v);
        }
    }
    data.append(QByteArray(8, '\0')); // no extension or developer area
    data.append("TRUEVISION-XFILE.", 17).append('\0');
    return data;
}

// A grey TGA compressed in runs (type 11), rows of black and white
// halves, as scanners write them; Qt's reader does not take it.
QByteArray tgaRunLengthPage(int width, int height)
{
    QByteArray data;
    data.append(char(0)).append(char(0)).append(char(11)); // no id, no colour map, grey RLE
    data.append(QByteArray(5, '\0'));
    data.append(QByteArray(4, '\0'));
    data.append(char(width & 0xff)).append(char(width >> 8));
    data.append(char(height & 0xff)).append(char(height >> 8));
    data.append(char(8)).append(char(0x20)); // 8 bits, top-left origin
    for (int y = 0; y < height; ++y) {
        for (int half = 0; half < 2; ++half) {
            const int run = half == 0 ? width / 2 : width - width / 2;
            data.append(char(0x80 | (run - 1))).append(half == 0 ? char(0) : char(0xff));
        }
    }
    return data;
}

// A 1-bit PCX page (version 5, run-length), all white but a black square.
QByteArray pcxPage(int width, int height)
{
    const int bytesPerLine = ((width + 15) / 16) * 2;
    QByteArray data(128, '\0');
    data[0] = 0x0A;
    data[1] = 5;
    data[2] = 1;
    data[3] = 1;
    data[8] = char((width - 1) & 0xff);
    data[9] = char((width - 1) >> 8);
    data[10] = char((height - 1) & 0xff);
    data[11] = char((height - 1) >> 8);
    data[12] = char(200);
    data[14] = char(200);
    data[16 + 3] = data[16 + 4] = data[16 + 5] = char(0xff); // palette entry 1 white
    data[65] = 1;
    data[66] = char(bytesPerLine & 0xff);
    data[67] = char(bytesPerLine >> 8);
    data[68] = 1;
    for (int y = 0; y < height; ++y) {
        for (int b = 0; b < bytesPerLine; ++b) {
            const uchar value = (y > 8 && y < 24 && b == 2) ? 0x00 : 0xff;
            data.append(char(0xC1)).append(char(value)); // a run of one: values of 0xC0 and up need one
        }
    }
    return data;
}

QByteArray saved(const char* format)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = 8; x < 40; ++x)
        image.setPixel(x, 20, qRgb(0, 0, 0));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, format) ? data : QByteArray();
}

} // namespace

// The pages `ingest` and the intake take from an image file: each format it
// accepts is stored as it is, under its page type.
class TestPageFiles : public QObject
{
    Q_OBJECT

private slots:
    void imagePages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("type");
        QTest::newRow("PNG") << u"page.png"_s << saved("PNG") << u"PNG"_s;
        QTest::newRow("JPEG") << u"page.jpg"_s << saved("JPEG") << u"JPG"_s;
        QTest::newRow("BMP") << u"page.bmp"_s << saved("BMP") << u"BMP"_s;
        // Qt writes no GIF: one white pixel, the smallest GIF there is.
        const QByteArray gif("GIF89a\x01\0\x01\0\x80\0\0\xff\xff\xff\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02"
                             "D\x01\0;",
                             35);
        QTest::newRow("GIF") << u"page.gif"_s << gif << u"GIF"_s;
        // Its first bytes are a cursor's: the name tells.
        QTest::newRow("TGA, true colour") << u"page.tga"_s << tgaPage(64, 48) << u"TGA"_s;
        QTest::newRow("TGA, suffix in capitals") << u"PAGE.TGA"_s << tgaPage(64, 48) << u"TGA"_s;
        QTest::newRow("TGA with an image id") << u"page.tga"_s << tgaPage(40, 30, "scanner 2") << u"TGA"_s;
        QTest::newRow("a PNG named .tga is a PNG") << u"page.tga"_s << saved("PNG") << u"PNG"_s;
        // Run-length TGA and PCX, which only the viewer's own decoders read.
        QTest::newRow("TGA, run-length") << u"page.tga"_s << tgaRunLengthPage(64, 48) << u"TGA"_s;
        QTest::newRow("PCX, 1 bit") << u"page.pcx"_s << pcxPage(64, 48) << u"PCX"_s;
        QTest::newRow("PCX without its suffix") << u"scan"_s << pcxPage(64, 48) << u"PCX"_s;
    }

    void imagePages()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, data);
        QFETCH(QString, type);
        QVERIFY(!data.isEmpty());
        QList<AdminTool::PageImage> pages;
        try {
            pages = AdminTool::pagesOf(name, data);
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].type, type);
        QCOMPARE(pages[0].data, data);
    }

    // A page the viewer would refuse to show is not stored: a 2.7 kB blank
    // Group 4 page of 20000 x 20000 at normal resolution shows with its rows
    // doubled, 20000 x 40000.
    void pageOverTheBudgetIsRefused()
    {
        QString error;
        const QByteArray bomb = FaxTiff::writeG4Page(MonoBits::blank(20000, 20000), 204, 98, &error);
        QVERIFY2(!bomb.isEmpty() && bomb.size() < 8192, qPrintable(error));
        try {
            AdminTool::pagesOf(u"bomb.tif"_s, bomb);
            QFAIL("the page over the budget was taken");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), u"bomb.tif: page 1 is too large to show: 20000 \u00d7 40000 pixels"_s);
        }
    }

    // Without its name a TGA page is not known for one.
    void tgaNeedsItsName()
    {
        try {
            AdminTool::pagesOf(u"page"_s, tgaPage(64, 48));
            QFAIL("a TGA page without its suffix was taken");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(u"not a fax page image"_s), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestPageFiles)
#include "TestPageFiles.moc"
