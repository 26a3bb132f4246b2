/*
 * Checks the PCX reader and writer against files built in memory, so no sample files are needed. A
 * fixture turns header fields and raw scan bytes into a complete file, and the expected picture is
 * spelled out in letters. The data slots pair the two, and the matching test slots pass the bytes
 * to PcxCodec::read and compare the result. Malformed files also go through a PageDisplay, whose
 * earlier bitmap must survive the failed load. The writer is judged by its header bytes, its file
 * size and by reading its output back, and finally good files are damaged at random from a fixed
 * seed.
 */
#include "PageBudget.h"
#include "PageDisplay.h"
#include "PcxCodec.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kWhite = 0xffffffffu;
constexpr QRgb kBlack = 0xff000000u;

// A PCX file put together field by field, so that each malformed variant
// differs from a good file in one place only.
struct PcxFixture
{
    int version = 5;
    int encoding = 1;
    int bitsPerPixel = 1;
    int planes = 1;
    // The window edges are inclusive, so the width is xMax - xMin + 1: 0 to 9 is ten pixels. With
    // the defaults the picture is a single pixel.
    int xMin = 0;
    int yMin = 0;
    int xMax = 0;
    int yMax = 0;
    // Length of one plane's line, not of the whole scan line: three planes of 2 bytes take 6 bytes
    // of scan data per line.
    int bytesPerLine = 2;
    QList<QRgb> headerPalette;
    // The scan lines unencoded, one after the other (planes of a line in turn).
    QByteArray scan;
    // Encode the scan data as one stream, so runs cross scan lines.
    bool runsCrossLines = false;
    // Appended after the scan data (an 8-bit palette, say).
    QByteArray trailer;
    // Drop this many bytes from the end of the encoded scan data.
    int cutScan = 0;

    // Puts the file together as header, encoded scan data and trailer. Only the scan data is
    // encoded and cut; the trailer goes in as it stands, so a test can clear scan and use trailer
    // to supply hand-made run codes. Fields are narrowed to their width in the file without a
    // check, so coordinates must stay within 0 to 65535.
    QByteArray build() const
    {
        QByteArray header(PcxCodec::kHeaderSize, '\0');
        auto* h = reinterpret_cast<uchar*>(header.data());
        h[0] = 0x0a;
        h[1] = uchar(version);
        h[2] = uchar(encoding);
        h[3] = uchar(bitsPerPixel);
        qToLittleEndian<quint16>(quint16(xMin), h + 4);
        qToLittleEndian<quint16>(quint16(yMin), h + 6);
        qToLittleEndian<quint16>(quint16(xMax), h + 8);
        qToLittleEndian<quint16>(quint16(yMax), h + 10);
        // Three bytes per colour from offset 16, at most 16 colours, so the last one ends at byte
        // 63. Entries not given stay zero from the header's fill.
        for (qsizetype i = 0; i < headerPalette.size() && i < 16; ++i) {
            h[16 + 3 * i] = uchar(qRed(headerPalette.at(i)));
            h[17 + 3 * i] = uchar(qGreen(headerPalette.at(i)));
            h[18 + 3 * i] = uchar(qBlue(headerPalette.at(i)));
        }
        h[65] = uchar(planes);
        qToLittleEndian<quint16>(quint16(bytesPerLine), h + 66);

        QByteArray body;
        if (encoding == 0) {
            body = scan;
        } else {
            // At least 1, even for the fixtures with 0 planes or 0 bytes per line: a step of 0
            // would keep the loop below from ending. When runs may cross lines the step is the
            // whole scan, and an empty scan skips the loop altogether.
            const qsizetype line = qMax<qsizetype>(1, qsizetype(bytesPerLine) * qMax(planes, 1));
            const qsizetype chunk = runsCrossLines ? scan.size() : line;
            for (qsizetype start = 0; start < scan.size(); start += chunk)
                body += encodeRle(scan.mid(start, chunk));
        }
        body.chop(cutScan);
        return header + body + trailer;
    }

    static QByteArray encodeRle(const QByteArray& raw)
    {
        QByteArray out;
        for (qsizetype i = 0; i < raw.size();) {
            qsizetype run = 1;
            // A count has six bits, so a run stops at 63 and the rest starts a new one: 216 equal
            // bytes become runs of 63, 63, 63 and 27.
            while (i + run < raw.size() && run < 63 && raw.at(i + run) == raw.at(i))
                ++run;
            const auto byte = uchar(raw.at(i));
            // A single byte of 0xc0 or more would be read as a count, so it is written as a run of
            // one: 0xff becomes c1 ff. Smaller single bytes stand for themselves.
            if (run > 1 || byte >= 0xc0)
                out.append(char(0xc0 | run));
            out.append(char(byte));
            i += run;
        }
        return out;
    }
};

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// The 256-colour palette that follows the scan data: the marker byte 0x0c, then 768 bytes of red,
// green and blue. Takes at most 256 colours; a shorter list leaves the remaining entries black.
QByteArray trailingPalette(const QList<QRgb>& colours)
{
    QByteArray out(1 + 768, '\0');
    out[0] = char(0x0c);
    for (qsizetype i = 0; i < colours.size(); ++i) {
        out[1 + 3 * i] = char(qRed(colours.at(i)));
        out[2 + 3 * i] = char(qGreen(colours.at(i)));
        out[3 + 3 * i] = char(qBlue(colours.at(i)));
    }
    return out;
}

// Pictures as rows of colour names, one letter a pixel.
QImage picture(const QStringList& rows, const QHash<QChar, QRgb>& colours)
{
    QImage image(int(rows.first().size()), int(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, colours.value(rows.at(y).at(x)));
    }
    return image;
}

// Must stay above kMonoPicture, which is built from it during start-up: objects in one source file
// are initialized in the order they are defined.
const QHash<QChar, QRgb> kBlackWhite = {{u'#', kBlack}, {u'.', kWhite}};

// A 10 x 2 black-and-white picture in 1-bit PCX lines of 2 bytes.
PcxFixture monoFixture()
{
    PcxFixture f;
    f.xMax = 9;
    f.yMax = 1;
    f.bytesPerLine = 2;
    // A set bit is white.
    f.scan = bytes({0x0f, 0xff, 0xff, 0x3f});
    return f;
}

const QImage kMonoPicture = picture({u"####......"_s, u"........##"_s}, kBlackWhite);

// A small picture unlike those in the test files. Loaded into a display beforehand, it shows
// afterwards whether a refused file changed anything.
QImage sentinel()
{
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    return image;
}

} // namespace

// Qt Test pairs the slots by name: the rows of layouts_data() are fed to layouts() one at a time,
// and so on. Renaming one of a pair means renaming the other, and the column names must match
// those given to QFETCH.
class TestPcxCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layouts_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QImage>("expected");
        QTest::addColumn<QImage::Format>("format");

        QTest::newRow("1 bit, a set bit is white")
            << monoFixture().build() << kMonoPicture << QImage::Format_Mono;

        PcxFixture window = monoFixture();
        // Both edges move by one, so the size is still 10 x 2 and the same picture is expected:
        // the origin must not shift or crop the pixels.
        window.xMin = 1;
        window.yMin = 1;
        window.xMax = 10;
        window.yMax = 2;
        QTest::newRow("window not at 0, 0") << window.build() << kMonoPicture << QImage::Format_Mono;

        PcxFixture raw = monoFixture();
        raw.encoding = 0;
        QTest::newRow("uncompressed") << raw.build() << kMonoPicture << QImage::Format_Mono;

        PcxFixture crossing;
        crossing.xMax = 7;
        crossing.yMax = 2;
        crossing.bytesPerLine = 2;
        crossing.scan = bytes({0xff, 0xff, 0xff, 0xff, 0x7f, 0xff});
        crossing.runsCrossLines = true;
        QTest::newRow("a run crosses scan lines")
            << crossing.build() << picture({u"........"_s, u"........"_s, u"#......."_s}, kBlackWhite)
            << QImage::Format_Mono;

        PcxFixture overlong = monoFixture();
        overlong.scan.clear();
        // The scan is empty, so the trailer takes its place: one run of five 0xff bytes where two
        // lines of 2 bytes need four. The fifth must be dropped, not make the file fail.
        overlong.trailer = bytes({0xc5, 0xff});
        QTest::newRow("a run past the picture's end is cut")
            << overlong.build() << picture({u".........."_s, u".........."_s}, kBlackWhite)
            << QImage::Format_Mono;

        const QRgb red = qRgb(200, 10, 20);
        const QRgb teal = qRgb(0, 120, 130);
        const QRgb pale = qRgb(250, 240, 200);
        PcxFixture indexed;
        indexed.bitsPerPixel = 8;
        indexed.xMax = 2;
        indexed.yMax = 1;
        // Odd, as some writers leave it; the reader takes it as it is.
        indexed.bytesPerLine = 3;
        // Indexes 0, 1 and 255 use both ends of the palette. 255 also has its top two bits set, so
        // it is stored as c1 ff and tests the escape on the way in.
        indexed.scan = bytes({0, 1, 255, 255, 1, 0});
        QList<QRgb> palette(256, qRgb(0, 0, 0));
        palette[0] = red;
        palette[1] = teal;
        palette[255] = pale;
        indexed.trailer = trailingPalette(palette);
        const QHash<QChar, QRgb> three = {{u'r', red}, {u't', teal}, {u'p', pale}};
        QTest::newRow("8 bit, odd bytes per line, palette at the end")
            << indexed.build() << picture({u"rtp"_s, u"ptr"_s}, three) << QImage::Format_Indexed8;

        PcxFixture padded = indexed;
        padded.bytesPerLine = 4;
        // The 9 that ends each line is padding. A reader that ignored bytesPerLine would start the
        // second row with it and miss "ptr".
        padded.scan = bytes({0, 1, 255, 9, 255, 1, 0, 9});
        QTest::newRow("8 bit, padded lines")
            << padded.build() << picture({u"rtp"_s, u"ptr"_s}, three) << QImage::Format_Indexed8;

        PcxFixture grey = indexed;
        grey.trailer.clear();
        // With no palette the index itself is the grey level, so 128 is expected as (128, 128,
        // 128).
        grey.scan = bytes({0, 128, 255, 255, 128, 0});
        const QHash<QChar, QRgb> greys = {{u'k', qRgb(0, 0, 0)}, {u'g', qRgb(128, 128, 128)}, {u'w', kWhite}};
        QTest::newRow("8 bit without a palette is grey")
            << grey.build() << picture({u"kgw"_s, u"wgk"_s}, greys) << QImage::Format_Indexed8;

        // Pixel 0 is colour 5 (planes 0 and 2), pixel 1 colour 10 (planes 1 and 3).
        PcxFixture planar;
        planar.planes = 4;
        planar.xMax = 1;
        planar.bytesPerLine = 2;
        // One line of four planes, 2 bytes each. 0x80 marks pixel 0 and 0x40 pixel 1, and plane n
        // adds 2 to the power n: pixel 0 gets 1 + 4 = 5, pixel 1 gets 2 + 8 = 10. The other
        // palette entries are a dark grey, so a wrong plane order shows up as a wrong colour.
        planar.scan = bytes({0x80, 0, 0x40, 0, 0x80, 0, 0x40, 0});
        planar.headerPalette = QList<QRgb>(16, qRgb(9, 9, 9));
        planar.headerPalette[5] = red;
        planar.headerPalette[10] = teal;
        QTest::newRow("4 planes of 1 bit, header palette")
            << planar.build() << picture({u"rt"_s}, three) << QImage::Format_Indexed8;

        // Version 3 files carry no palette: the EGA colours apply.
        PcxFixture ega = planar;
        ega.version = 3;
        ega.headerPalette.clear();
        const QHash<QChar, QRgb> egaColours = {{u'm', qRgb(0xaa, 0, 0xaa)}, {u'g', qRgb(0x55, 0xff, 0x55)}};
        QTest::newRow("4 planes, version 3")
            << ega.build() << picture({u"mg"_s}, egaColours) << QImage::Format_Indexed8;

        PcxFixture rgb;
        rgb.bitsPerPixel = 8;
        rgb.planes = 3;
        rgb.xMax = 1;
        rgb.bytesPerLine = 2;
        // The planes follow each other as red 200, 0, green 10, 120 and blue 20, 130, which gives
        // (200, 10, 20) and (0, 120, 130).
        rgb.scan = bytes({200, 0, 10, 120, 20, 130});
        QTest::newRow("24 bit in 3 planes")
            << rgb.build() << picture({u"rt"_s}, {{u'r', red}, {u't', teal}}) << QImage::Format_RGB32;
    }

    void layouts()
    {
        QFETCH(QByteArray, file);
        QFETCH(QImage, expected);
        QFETCH(QImage::Format, format);
        QString error;
        const QImage image = PcxCodec::read(file, &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        // The format is checked on the image as read, because the conversion below would hide a
        // wrong depth. The conversion is needed since the expected pictures are all 32-bit and
        // comparing images takes the format into account.
        QCOMPARE(image.format(), format);
        if (format == QImage::Format_Mono)
            QVERIFY(BitmapDepth::isBlackOnWhite(image));
        QCOMPARE(image.convertToFormat(QImage::Format_RGB32), expected);
    }

    // Each file must be refused, and a page display given it keeps its picture.
    void malformed_data()
    {
        QTest::addColumn<QByteArray>("file");

        QTest::newRow("shorter than the header") << monoFixture().build().left(100);
        QByteArray manufacturer = monoFixture().build();
        manufacturer[0] = char(0x0b);
        QTest::newRow("wrong manufacturer byte") << manufacturer;

        PcxFixture encoding = monoFixture();
        encoding.encoding = 2;
        QTest::newRow("unknown encoding") << encoding.build();

        PcxFixture truncated;
        truncated.xMax = 15;
        truncated.yMax = 7;
        // These 16 values have no equal neighbours and stay below 0xc0, so they encode one to one.
        // Cutting 5 bytes therefore leaves 11 of the 16 that 8 lines of 2 bytes need.
        for (int i = 0; i < 16; ++i)
            truncated.scan.append(char(i * 17 % 191));
        truncated.cutScan = 5;
        QTest::newRow("truncated RLE") << truncated.build();

        PcxFixture runWithoutByte = monoFixture();
        runWithoutByte.scan.clear();
        // The first pair yields three of the four bytes needed; the second count is then the last
        // byte of the file, with no value after it.
        runWithoutByte.trailer = bytes({0xc3, 0xff, 0xc3});
        QTest::newRow("run count without its byte") << runWithoutByte.build();

        PcxFixture uncompressedShort = monoFixture();
        uncompressedShort.encoding = 0;
        uncompressedShort.scan.chop(1);
        QTest::newRow("uncompressed data too short") << uncompressedShort.build();

        PcxFixture noScan = monoFixture();
        noScan.scan.clear();
        QTest::newRow("no scan data") << noScan.build();

        PcxFixture narrow8;
        narrow8.bitsPerPixel = 8;
        narrow8.xMax = 87;
        narrow8.yMax = 51;
        // 88 pixels of 8 bits need 88 bytes a line; 12 would only do for 1-bit pixels. The scan
        // does hold all 52 lines of 12 bytes, so the data is not short for the line length stated.
        narrow8.bytesPerLine = 12;
        narrow8.scan = QByteArray(12 * 52, '\x05');
        QTest::newRow("bytes per line too small, 8 bit") << narrow8.build();

        PcxFixture narrow1 = monoFixture();
        // 17 pixels need 3 bytes, while the fixture's lines have 2.
        narrow1.xMax = 16;
        narrow1.scan = QByteArray(4, '\xff');
        QTest::newRow("bytes per line too small, 1 bit") << narrow1.build();

        PcxFixture narrowPlanes;
        narrowPlanes.bitsPerPixel = 8;
        narrowPlanes.planes = 3;
        narrowPlanes.xMax = 4;
        narrowPlanes.bytesPerLine = 4;
        narrowPlanes.scan = QByteArray(12, '\x01');
        QTest::newRow("bytes per line too small, 24 bit") << narrowPlanes.build();

        PcxFixture zeroLine = monoFixture();
        zeroLine.bytesPerLine = 0;
        QTest::newRow("bytes per line 0") << zeroLine.build();

        PcxFixture huge = monoFixture();
        huge.xMax = 65535;
        // 8192 bytes hold exactly 65536 one-bit pixels, so the line length agrees with the width.
        huge.bytesPerLine = 8192;
        QTest::newRow("65536 wide") << huge.build();

        PcxFixture tall = monoFixture();
        tall.yMax = 20000;
        QTest::newRow("20001 high") << tall.build();

        // Within the size limit but far more pixels than the data can hold:
        // refused before 400 MB are taken.
        PcxFixture hollow;
        hollow.bitsPerPixel = 8;
        hollow.xMax = 19999;
        hollow.yMax = 19999;
        hollow.bytesPerLine = 20000;
        // Encoded, the 300 zeros shrink to five pairs, 10 bytes in all, and a pair can yield no
        // more than 63 bytes.
        hollow.scan = QByteArray(300, '\0');
        QTest::newRow("20000 x 20000 with almost no data") << hollow.build();

        PcxFixture empty = monoFixture();
        // Width 4 - 5 + 1 = 0, the nearest case to a valid window; taken as an unsigned number, a
        // negative width could look huge.
        empty.xMin = 5;
        empty.xMax = 4;
        QTest::newRow("window right edge before left") << empty.build();

        PcxFixture twoBits = monoFixture();
        twoBits.bitsPerPixel = 2;
        QTest::newRow("2 bits per pixel") << twoBits.build();

        PcxFixture noPlanes = monoFixture();
        noPlanes.planes = 0;
        QTest::newRow("no planes") << noPlanes.build();

        PcxFixture twoPlanes8 = monoFixture();
        twoPlanes8.bitsPerPixel = 8;
        twoPlanes8.planes = 2;
        twoPlanes8.bytesPerLine = 10;
        twoPlanes8.scan = QByteArray(40, '\x01');
        QTest::newRow("8 bits in 2 planes") << twoPlanes8.build();
    }

    void malformed()
    {
        QFETCH(QByteArray, file);
        QString error;
        QVERIFY(PcxCodec::read(file, &error).isNull());
        QVERIFY(!error.isEmpty());

        PageDisplay display;
        display.setBitmap(sentinel());
        // A size over the page budget is told apart from damage.
        const QSize claimed = PcxCodec::headerSize(file);
        // The expected result is worked out from the size the header claims, so rows need no
        // column for it. A header that yields an empty size counts as unreadable, not as too
        // large.
        const bool tooLarge = !claimed.isEmpty() && !PageBudget::fits(claimed);
        QCOMPARE(display.loadFromMemory(u"PCX", file),
                 tooLarge ? PageDecoder::Result::TooLarge : PageDecoder::Result::Unreadable);
        QCOMPARE(display.bitmap(), sentinel());
    }

    void sizeLimit_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("taken");
        QTest::newRow("20000 wide") << 20000 << 1 << true;
        QTest::newRow("20001 wide") << 20001 << 1 << false;
        QTest::newRow("20000 high") << 1 << 20000 << true;
        QTest::newRow("20001 high") << 1 << 20001 << false;
    }

    void sizeLimit()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, taken);
        PcxFixture f;
        f.xMax = width - 1;
        f.yMax = height - 1;
        // Rounded up to whole 16-bit words: 1 pixel takes 2 bytes, 20000 take 2500 and 20001 take
        // 2502. With a matching line length and complete scan data, only the size is left as a
        // ground for refusal.
        f.bytesPerLine = (width + 15) / 16 * 2;
        f.scan = QByteArray(qsizetype(f.bytesPerLine) * height, '\xff');
        QString error;
        const QImage image = PcxCodec::read(f.build(), &error);
        QCOMPARE(!image.isNull(), taken);
        if (taken)
            QCOMPARE(image.size(), QSize(width, height));
    }

    void writtenHeader_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("bytesPerLine");
        QTest::newRow("37 wide") << QSize(37, 11) << 6;
        QTest::newRow("16 wide") << QSize(16, 3) << 2;
        QTest::newRow("17 wide") << QSize(17, 3) << 4;
        QTest::newRow("1 pixel") << QSize(1, 1) << 2;
        QTest::newRow("fax width") << QSize(1728, 20) << 216;
    }

    void writtenHeader()
    {
        QFETCH(QSize, size);
        QFETCH(int, bytesPerLine);
        QImage page(size, QImage::Format_Mono);
        // Index 1 is black here, the reverse of the file, where a set bit is white. The page
        // filled with 0 is white and must therefore be written as 0xff bytes.
        page.setColorTable({kWhite, kBlack});
        page.fill(0);
        page.setDotsPerMeterX(8031); // 204 dpi
        page.setDotsPerMeterY(7717); // 196 dpi
        const QByteArray file = PcxCodec::writeMono(page);
        QVERIFY(file.size() > PcxCodec::kHeaderSize);
        const auto* h = reinterpret_cast<const uchar*>(file.constData());
        QCOMPARE(h[0], uchar(0x0a));
        QCOMPARE(h[1], uchar(5));
        QCOMPARE(h[2], uchar(1));
        QCOMPARE(h[3], uchar(1));
        QCOMPARE(qFromLittleEndian<quint16>(h + 4), quint16(0));
        QCOMPARE(qFromLittleEndian<quint16>(h + 6), quint16(0));
        QCOMPARE(qFromLittleEndian<quint16>(h + 8), quint16(size.width() - 1));
        QCOMPARE(qFromLittleEndian<quint16>(h + 10), quint16(size.height() - 1));
        QCOMPARE(qFromLittleEndian<quint16>(h + 12), quint16(204));
        QCOMPARE(qFromLittleEndian<quint16>(h + 14), quint16(196));
        QCOMPARE(h[65], uchar(1));
        QCOMPARE(qFromLittleEndian<quint16>(h + 66), quint16(bytesPerLine));
        // Palette entry 0 black, 1 white.
        QCOMPARE(QByteArray(file.constData() + 16, 6), bytes({0, 0, 0, 255, 255, 255}));

        // A white line is runs of at most 63 bytes that end with the line:
        // 216 bytes make 63 + 63 + 63 + 27, four pairs.
        const int pairsPerLine = (bytesPerLine + 62) / 63;
        // Every white byte needs a count, even alone, hence two bytes per run. The sum also
        // requires white padding: at 37 wide, 11 of the 48 bits are spare, and clearing them would
        // break the line's single run into several codes.
        QCOMPARE(file.size(), PcxCodec::kHeaderSize + size.height() * pairsPerLine * 2);
        QCOMPARE(PcxCodec::read(file, nullptr), page);
    }

    // Random damage to good files: a clean refusal or a picture within the
    // limits, never a crash (the test runner, and a sanitizer build, catch those).
    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("original");
        QImage page(200, 50, QImage::Format_Mono);
        page.setColorTable({kWhite, kBlack});
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x)
                page.setPixel(x, y, (x * y + x / 7) % 3 == 0 ? 1 : 0);
        }
        QTest::newRow("written 1 bit") << PcxCodec::writeMono(page);

        PcxFixture indexed;
        indexed.bitsPerPixel = 8;
        indexed.xMax = 40;
        indexed.yMax = 30;
        indexed.bytesPerLine = 41;
        for (int i = 0; i < 41 * 31; ++i)
            indexed.scan.append(char(i % 7 == 0 ? 200 : i % 5));
        indexed.trailer = trailingPalette(QList<QRgb>(256, qRgb(1, 2, 3)));
        QTest::newRow("8 bit with palette") << indexed.build();
    }

    void damagedFiles()
    {
        QFETCH(QByteArray, original);
        // The fixed seed makes each run damage the files in the same way, so a failure can be
        // repeated.
        QRandomGenerator random(20261220);
        for (int round = 0; round < 3000; ++round) {
            QByteArray file = original;
            // A third of the rounds shorten the file, possibly to nothing, as bounded() excludes
            // its upper limit. The others overwrite one to six bytes, odd rounds in the header and
            // even ones anywhere. Both originals are longer than the header, which keeps the
            // position inside the file.
            if (round % 3 == 0) {
                file.truncate(random.bounded(int(file.size())));
            } else {
                const int changes = 1 + random.bounded(6);
                for (int i = 0; i < changes; ++i) {
                    // Header fields half the time, anywhere otherwise.
                    const int at =
                        round % 2 ? random.bounded(PcxCodec::kHeaderSize) : random.bounded(int(file.size()));
                    file[at] = char(random.bounded(256));
                }
            }
            const QImage image = PcxCodec::read(file, nullptr);
            if (!image.isNull()) {
                QVERIFY(image.width() <= PcxCodec::kMaxSide);
                QVERIFY(image.height() <= PcxCodec::kMaxSide);
            }
        }
    }
};

// No GUI application is started, so the tests run without a display; QImage does not need one. The
// .moc include below has to stay, because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestPcxCodec)
#include "TestPcxCodec.moc"
