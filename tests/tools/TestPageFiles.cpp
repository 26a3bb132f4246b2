#include "AdminTool.h"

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
