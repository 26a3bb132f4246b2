// Writes the fuzz targets' seed corpus: a few small inputs of each kind,
// made with the project's own writers and byte by byte here, one folder per
// target under the directory given.
//   make_fuzz_corpus DIR
#include "AnnotationText.h"
#include "DbfWriter.h"
#include "FuzzDbf.h"
#include "FaxTiff.h"
#include "MonoBits.h"
#include "PcxCodec.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QDateTime>
#include <QtEndian>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Set by main before the first seed is written; put resolves each path against it.
QDir g_root;
// Goes false on a failed folder or file and stays so; main turns it into the exit code.
bool g_ok = true;

// Writes one seed as target/name under g_root, replacing an older one. A failure is recorded in
// g_ok and the remaining seeds are still written.
void put(const char* target, const char* name, const QByteArray& bytes)
{
    if (!g_root.mkpath(QString::fromLatin1(target))) {
        g_ok = false;
        return;
    }
    QFile file(g_root.filePath(QString::fromLatin1(target) + u'/' + QString::fromLatin1(name)));
    // A short write counts as a failure too, so a truncated seed does not pass unnoticed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "make_fuzz_corpus: cannot write %s/%s\n", target, name);
        g_ok = false;
    }
}

// A page with a little of everything: a frame, a diagonal, a filled box.
QImage page(int width, int height)
{
    QImage image = MonoBits::blank(width, height);
    for (int x = 0; x < width; ++x) {
        MonoBits::set(image.scanLine(0), x);
        MonoBits::set(image.scanLine(height - 1), x);
    }
    for (int y = 0; y < height; ++y) {
        MonoBits::set(image.scanLine(y), 0);
        // Scales the row to a column: y stays below height, so the result stays below width. At 96
        // x 64 the last row, 63, gives column 94.
        MonoBits::set(image.scanLine(y), (y * width) / height);
        // Both bounds are exclusive: 64 rows fill 22 to 31, while a page of 9 rows has no row
        // above 3 and below 4 and so gets no box.
        if (y > height / 3 && y < height / 2)
            for (int x = width / 2; x < width * 3 / 4; ++x)
                MonoBits::set(image.scanLine(y), x);
    }
    return image;
}

// Red grows to the right and green downwards, while blue takes x ^ y, so neighbouring pixels
// differ and the encoders get more than flat areas.
QImage colourPage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x ^ y) & 0xff));
    return image;
}

// Encodes in memory with Qt's writer for the format. When that fails it prints the reason and
// returns no bytes, leaving g_ok alone; the caller's seed then holds just its leading bytes.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) {
        std::fprintf(stderr, "make_fuzz_corpus: no %s writer: %s\n", format,
                     qPrintable(writer.errorString()));
        return {};
    }
    return bytes;
}

// The choice byte the page targets read first (read resolution, dither,
// turn, fit width), then the bytes.
QByteArray withChoice(uchar choice, const QByteArray& bytes)
{
    // fuzzPage takes bit 0 for sixteen colours, bit 1 for dithering, (choice >> 2) % 5 for the
    // turn and the high four bits for the width. 0x13 thus means sixteen colours, dithered, turned
    // by 33 degrees and fitted to 64 + 1 * 16 = 80.
    return QByteArray(1, char(choice)) + bytes;
}

// Builds the 18-byte TGA header, its numbers little-endian. The id length in byte 0 stays zero, so
// the colour map, or the pixels when there is none, must follow directly.
QByteArray tgaHeader(int type, int width, int height, int bits, int descriptor = 0, int mapLength = 0,
                     int mapBits = 0)
{
    QByteArray h(18, '\0');
    auto* p = reinterpret_cast<uchar*>(h.data());
    // The map flag follows from mapLength, so the two cannot disagree.
    p[1] = mapLength > 0 ? 1 : 0;
    p[2] = uchar(type);
    qToLittleEndian<quint16>(quint16(mapLength), p + 5);
    p[7] = uchar(mapBits);
    qToLittleEndian<quint16>(quint16(width), p + 12);
    qToLittleEndian<quint16>(quint16(height), p + 14);
    p[16] = uchar(bits);
    p[17] = uchar(descriptor);
    return h;
}

// Builds a PCX header for pixel data the caller appends. bytesPerLine is for one plane, so a line
// of the image takes planes * bytesPerLine bytes once unpacked.
QByteArray pcxHeader(int bits, int planes, int width, int height, int bytesPerLine, bool rle)
{
    QByteArray h(PcxCodec::kHeaderSize, '\0');
    auto* p = reinterpret_cast<uchar*>(h.data());
    p[0] = 0x0a;
    p[1] = 5;
    p[2] = rle ? 1 : 0;
    p[3] = uchar(bits);
    // PCX stores the last column and row, not the size: width 4 is written as 3, with the first
    // corner left at zero.
    qToLittleEndian<quint16>(quint16(width - 1), p + 8);
    qToLittleEndian<quint16>(quint16(height - 1), p + 10);
    qToLittleEndian<quint16>(200, p + 12);
    qToLittleEndian<quint16>(200, p + 14);
    // Sixteen palette entries of three bytes from byte 16; the last one ends at byte 63, clear of
    // the plane count at 65.
    for (int i = 0; i < 16; ++i) {
        p[16 + 3 * i] = uchar(i * 16);
        p[17 + 3 * i] = uchar(255 - i * 16);
        p[18 + 3 * i] = uchar(i * 8);
    }
    p[65] = uchar(planes);
    qToLittleEndian<quint16>(quint16(bytesPerLine), p + 66);
    return h;
}

void tiffSeeds()
{
    QString error;
    put("fuzz_tiff", "fine-g4", withChoice(0x00, FaxTiff::writeG4Page(page(96, 64), 204, 196, &error)));
    put("fuzz_tiff", "normal-g4", withChoice(0x13, FaxTiff::writeG4Page(page(80, 40), 204, 98, &error)));
    put("fuzz_tiff", "tall-g4", withChoice(0x26, FaxTiff::writeG4Page(page(24, 200), 200, 200, &error)));
    // Colour and grey come from Qt's TIFF writer, as writeG4Page serves the fax pages above.
    put("fuzz_tiff", "colour", withChoice(0x01, encoded(colourPage(24, 16), "tiff")));
    put("fuzz_tiff", "grey",
        withChoice(0x12, encoded(colourPage(16, 16).convertToFormat(QImage::Format_Grayscale8), "tiff")));
}

void pcxSeeds()
{
    put("fuzz_pcx", "mono", withChoice(0x00, PcxCodec::writeMono(page(40, 24))));
    put("fuzz_pcx", "mono-turned", withChoice(0x17, PcxCodec::writeMono(page(13, 9))));
    // 8 bits, raw, with the 256-colour palette at the end.
    QByteArray indexed = pcxHeader(8, 1, 4, 3, 4, false);
    // Three rows of 4 bytes, holding the palette indexes 0, 20 and so on up to 220.
    for (int i = 0; i < 12; ++i)
        indexed.append(char(i * 20));
    // The marker byte that must stand directly before the 768 palette bytes closing the file.
    indexed.append('\x0c');
    for (int i = 0; i < 256; ++i)
        indexed.append(char(i)).append(char(255 - i)).append(char(i / 2));
    put("fuzz_pcx", "indexed", withChoice(0x01, indexed));
    // 24 bits in three planes, run-length: a run of 3, then single bytes.
    QByteArray rgb = pcxHeader(8, 3, 3, 2, 4, true);
    // A byte with its top two bits set is a run count: c3 80 gives three 80s, and 10 completes the
    // first 4-byte plane. The run c4 ff starts in the second plane and ends in the third.
    for (int line = 0; line < 2; ++line)
        rgb.append("\xc3\x80\x10\x20\x30\xc4\xff\x01\x02\x03\x04", 11);
    put("fuzz_pcx", "rgb", withChoice(0x02, rgb));
    // 16 colours in four 1-bit planes.
    QByteArray planar = pcxHeader(1, 4, 8, 2, 2, false);
    // Two rows of four planes at 2 bytes each, 16 bytes in all. Only the first byte of each pair
    // holds pixels at width 8. The first pixel takes the top bits of f0, aa, cc and 0f, which are
    // 1, 1, 1, 0: colour 7 with the first plane lowest.
    planar.append(QByteArray::fromHex("f00f aa55 cc33 0ff0 1248 8421 ffff 0000"));
    put("fuzz_pcx", "planar16", withChoice(0x05, planar));
}

void tgaSeeds()
{
    // Pixels are stored blue, green, red: red and green, then blue and white. With descriptor 0
    // the bottom row comes first.
    put("fuzz_tga", "rgb24-raw",
        withChoice(0x00, tgaHeader(2, 2, 2, 24) + QByteArray::fromHex("0000ff00ff00ff0000ffffff")));
    // A packet byte with the high bit set repeats one pixel, otherwise raw pixels follow; the low
    // seven bits are the count less one. 81 repeats a pixel twice and 01 brings two raw ones,
    // filling the width of 4. Descriptor 0x28 means top row first and 8 alpha bits.
    put("fuzz_tga", "rgba32-rle-top",
        withChoice(0x01, tgaHeader(10, 4, 1, 32, 0x28) + QByteArray::fromHex("81ff000080"
                                                                             "0100ff00ff0000ff80")));
    put("fuzz_tga", "grey-rle",
        withChoice(0x16, tgaHeader(11, 8, 2, 8) + QByteArray::fromHex("8700"
                                                                      "87ff")));
    // The two 3-byte map entries, red and white, come before the four index bytes.
    put("fuzz_tga", "mapped",
        withChoice(0x03, tgaHeader(1, 2, 2, 8, 0, 2, 24) + QByteArray::fromHex("0000ffffffff") +
                             QByteArray::fromHex("00010100")));
}

// The GIF is spelled out as bytes because Qt reads that format but does not write it.
void qtImageSeeds()
{
    // The second byte picks the code: 0 JPG, 1 PNG, 2 GIF, 3 BMP.
    const auto seed = [](uchar choice, uchar code, const QByteArray& bytes) {
        // Both bytes must lead in this order: the target picks the format by the second, removes
        // it and hands the rest to fuzzPage.
        return QByteArray(1, char(choice)) + char(code) + bytes;
    };
    put("fuzz_qt_images", "jpeg", seed(0x00, 0, encoded(colourPage(16, 16), "jpeg")));
    put("fuzz_qt_images", "png-mono", seed(0x02, 1, encoded(page(32, 20), "png")));
    put("fuzz_qt_images", "png-colour", seed(0x11, 1, encoded(colourPage(12, 12), "png")));
    put("fuzz_qt_images", "bmp", seed(0x01, 3, encoded(colourPage(8, 6), "bmp")));
    // A 2 x 2 GIF89a, byte by byte: a two-colour table and one LZW block.
    put("fuzz_qt_images", "gif",
        seed(0x00, 2,
             QByteArray("GIF89a\x02\x00\x02\x00\x80\x00\x00", 13) +
                 QByteArray("\x00\x00\x00\xff\xff\xff", 6) +
                 QByteArray("\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00", 10) +
                 QByteArray("\x02\x03\x84\x1d\x05\x00\x3b", 7)));
}

void annotationSeeds()
{
    // The seeds below pick objects by position, 0 the pen, 1 the line and 5 the note, so a new
    // kind belongs at the end. The note carries a line break, a tab, quotes, a backslash and
    // non-ASCII letters to exercise the escaping.
    const QList<AnnotationObject> objects{
        AnnotationObject::pen({QPoint(10, 10), QPoint(12, 14), QPoint(20, 30)}, Qt::red, 3),
        AnnotationObject::line(QPoint(10, 10), QPoint(200, 10), Qt::black, 2),
        AnnotationObject::arrow(QPoint(10, 10), QPoint(200, 10), Qt::blue, 2),
        AnnotationObject::rectangle(QRect(10, 10, 190, 90), Qt::red, 2),
        AnnotationObject::highlighter(QRect(10, 10, 190, 90), QColor(255, 255, 0, 96)),
        AnnotationObject::note(QRect(10, 10, 290, 90), u"Call back\nbefore noon\t(Ana) \"\\\u00e9\u65e5"_s,
                               Qt::black, 1, 24),
        AnnotationObject::stamp(QRect(10, 200, 290, 40), u"12/20/2026 9:15 DISPATCH"_s, QColor(192, 0, 0), 2,
                                24),
    };
    put("fuzz_annotation_text", "every-kind", AnnotationText::write(objects).toUtf8());
    put("fuzz_annotation_text", "one-line", AnnotationText::write({objects.at(1)}).toUtf8());
    put("fuzz_annotation_text", "crlf",
        AnnotationText::write({objects.at(0), objects.at(5)}).replace(u"\n"_s, u"\r\n"_s).toUtf8());
    // Cut before the conversion to UTF-8, so the text ends early without a split character.
    put("fuzz_annotation_text", "cut-off", AnnotationText::write(objects).left(120).toUtf8());
}

void initFileSeeds()
{
    put("fuzz_init_file", "sample", "SAMPLE\r\n\r\n");
    put("fuzz_init_file", "server", "/srv/dorvex/data\r\nhost=db.example.com port=5433 sslmode=require\r\n");
    // Bare line feeds, and a third line although the reader gives back two.
    put("fuzz_init_file", "network-path", "\\\\SERVER\\SHARE\\Dorvex Data\\\n[::1]:5432\nthird\n");
    // A UTF-8 byte order mark before a byte that is not valid UTF-8. The literal is broken after
    // the mark because D is a hex digit and would be taken into the escape.
    put("fuzz_init_file", "latin1-bom",
        "\xef\xbb\xbf"
        "D:\\B\xfc"
        "ro\r\n");
}

void printFieldSeeds()
{
    const auto fields = [](const QList<QByteArray>& list) {
        QByteArray out;
        // The NUL goes between fields only; one at the end would make the target's split yield an
        // extra empty argument.
        for (qsizetype i = 0; i < list.size(); ++i)
            out += (i ? QByteArray(1, '\0') : QByteArray()) + list.at(i);
        return out;
    };
    put("fuzz_print_fields", "desktop",
        fields(
            {"FAX00000001", "/srv/dorvex/data", "2", "False", "Front_Laser", "1", "True", "1", "(desktop)"}));
    put("fuzz_print_fields", "pdf-one-page",
        fields({"FAX00000001", "/srv/dorvex/data", "3", "true", "/tmp/fax.pdf", "2", "FALSE", "2",
                "localhost"}));
    // Values that look like options must still arrive as fields: the target aborts when their
    // count differs from that of the arguments.
    put("fuzz_print_fields", "option-like",
        fields({"-platform", "offscreen", "1", "True", "-reverse", "0", "True", "0", "--help"}));
    // One field short of the nine.
    put("fuzz_print_fields", "eight", fields({"FAX1", "/d", "1", "True", "p", "1", "True", "1"}));
}

// The import tests' fixtures in small: each dialect with its field types
// and memo file.
void dbfSeeds()
{
    const QDate day(2026, 12, 20);
    // Puts the table's length before table and memo, so the target can split them again.
    const auto seed = [](const char* name, const DbfWriter& w) { put("fuzz_dbf", name, FuzzDbf::join(w.table(), w.memo())); };
    DbfWriter three(0x03, {{"USER", 'C', 25}, {"FULLNAME", 'C', 40}}, 0x01, 437);
    three.add({u"USER1"_s, u"Jos\u00e9 M\u00fcller"_s});
    three.add({u"LEFT"_s, u"Gone"_s}, true);
    seed("dbase3", three);
    DbfWriter threeMemo(0x83, {{"FAXID", 'N', 10}, {"RTDATE", 'D', 8}, {"ROUTED", 'L', 1}, {"NOTES", 'M', 10}}, 0x02, 850);
    // 700 characters do not fit one 512-byte dBASE III memo block, so the reader has to go on into
    // the next.
    threeMemo.add({2, day, true, QString(700, u'n')});
    // A row with neither a date nor a memo.
    threeMemo.add({3, QDate(), false, QVariant()});
    seed("dbase3-memo", threeMemo);
    DbfWriter four(0x8B, {{"REMOTEID", 'C', 20}, {"RATE", 'N', 8, 2}, {"USERS", 'M', 10}}, 0x57, 1252);
    four.setMemoBlockSize(1024);
    four.add({u"+1 555 0102"_s, 1.25, u"USER1\r\nUSER2\r\n"_s});
    seed("dbase4", four);
    DbfWriter fox(0xF5, {{"GROUP", 'C', 10}, {"FTYPE", 'M', 10}}, 0x03, 1252);
    fox.add({u"SALES"_s, u"Invoice\r\nLetter"_s});
    seed("foxpro2", fox);
    // The last number of MAYBE and IMAGE is the field's flags: 0x02 allows null, 0x04 marks binary
    // data.
    DbfWriter vfp(0x30, {{"ID", 'I', 4}, {"STAMP", 'T', 8}, {"PRICE", 'Y', 8}, {"RATIO", 'B', 8},
                         {"MAYBE", 'N', 6, 0, 0x02}, {"IMAGE", 'M', 4, 0, 0x04}, {"ANNOT", 'M', 4}, {"G", 'G', 4}},
                  0x03, 1252);
    // One value per field, in field order. The 300 bytes of 0x1A would end a dBASE III memo at
    // once, but FoxPro memos go by their stored length.
    vfp.add({7, QDateTime(day, QTime(9, 15), Qt::UTC), 12.5, 0.5, QVariant(), QByteArray(300, '\x1A'), u"note"_s,
             QByteArray("OLE")});
    seed("visual-foxpro", vfp);
    DbfWriter vfp31(0x31, {{"NAME", 'C', 8}, {"NOTES", 'M', 4}}, 0xC9, 1251);
    vfp31.setMemoBlockSize(32);
    // With its 8-byte header the memo takes 108 bytes, so it spans four blocks of 32.
    vfp31.add({u"x"_s, QString(100, u'z')});
    seed("visual-foxpro-31", vfp31);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: make_fuzz_corpus DIR\n");
        return 2;
    }
    g_root = QDir(QString::fromLocal8Bit(argv[1]));
    // Creates DIR itself, parents included; an existing one is fine.
    if (!g_root.mkpath(u"."_s))
        return 1;
    // Each call fills its own target's folder, so their order does not matter.
    tiffSeeds();
    pcxSeeds();
    tgaSeeds();
    qtImageSeeds();
    annotationSeeds();
    initFileSeeds();
    printFieldSeeds();
    dbfSeeds();
    return g_ok ? 0 : 1;
}
