/*
 * Runs the built dorvexdb program as a child process against a database made for each test row,
 * then checks its exit code, its output and the records it left. init() only prepares the database
 * object; a test either calls m_t->create() itself or leaves the creation to the tool. Results are
 * read back through the tool's own dump command or through a Table on the same data. Qt Test calls
 * a _data function before init(), so those functions build their fixture files in m_dir and must
 * not touch m_t.
 */
#include "../support/SharedImages.h"
#include "AdminTool.h"
#include "FaxTiff.h"
#include "MasterPassword.h"
#include "ProgramRun.h"
#include "Table.h"
#include "TestDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QtEndian>
#include <tiffio.h>
#include <tiffvers.h>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The admin tool as scripts use it: its command line, its exit codes and
// what it leaves in the database. Run once per engine.
class TestDorvexDb : public QObject
{
    Q_OBJECT

private:
    using Result = ProgramRun;

    // Set by init() and dropped by cleanup(), so it is null while a _data function runs.
    std::unique_ptr<TestDb> m_t;

    static QString imagesDir()
    {
        // The images lie beside the source directory, not in it, so they may be absent. A test
        // that reads them asks DORVEX_REQUIRE_SHARED_IMAGES first.
        return QDir::cleanPath(QStringLiteral(DORVEX_SOURCE_DIR) + u"/../shared/testdata/images"_s);
    }

    // A run that does not end within the time limit is killed and reports
    // exit code -1, so a tool that hangs fails the test instead of blocking it.
    static Result runTool(const QStringList& args, int timeoutMs = 300000)
    {
        return ProgramRun::of(QStringLiteral(DORVEXDB_BINARY), args, timeoutMs);
    }

    // "dorvexdb COMMAND <this database> args..."
    Result tool(const QString& command, const QStringList& args = {}, int timeoutMs = 300000)
    {
        // The location goes between the command and its own arguments because the data path is the
        // first positional argument of each command: "dump PATH FAXMN", or "dump PATH --server
        // ADDRESS FAXMN" on the server engine.
        QStringList all{command};
        all += m_t->locationArgs();
        all += args;
        return runTool(all, timeoutMs);
    }

    // The key fields of the table's records that are not marked, joined by
    // '|' (group and login for FAXUG).
    QStringList keysOf(const QString& table)
    {
        const int keyFields = table == u"FAXUG"_s ? 2 : 1;
        QStringList keys;
        // Column 0 of a dump is the record number and column 1 the mark, so the key starts at
        // column 2. A removed record stays in the table with "*" as its mark and is left out here.
        // A FAXUG row of group SALES and login BOB gives "SALES|BOB", a FAXUSR row just "BOB".
        for (const QStringList& row : dumpRows(table)) {
            if (row.value(1).isEmpty())
                keys << row.mid(2, keyFields).join(u'|');
        }
        return keys;
    }

    // Data rows of a dump (the header dropped), each split into its columns.
    QList<QStringList> dumpRows(const QString& table, const QString& tag = {})
    {
        const Result r =
            tool(u"dump"_s, tag.isEmpty() ? QStringList{table} : QStringList{table, u"--tag"_s, tag});
        if (r.exitCode != 0)
            qWarning("dump failed: %s", qPrintable(r.err));
        QList<QStringList> rows;
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < lines.size(); ++i)
            rows << lines[i].split(u'\t');
        return rows;
    }

    // Writes a small valid Group 4 page into m_dir and returns its path. One dotted row across the
    // middle, a black pixel in every third column, is enough content for tests that care about the
    // storing and not about the picture.
    QString smallTiff(const QString& name, int width = 64, int height = 32)
    {
        QImage img(width, height, QImage::Format_Mono);
        img.fill(0);
        for (int x = 0; x < width; x += 3)
            img.setPixel(x, height / 2, 1);
        const QByteArray data = FaxTiff::writeG4Page(img, 204, 196, nullptr);
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return path;
    }

    // A full-size fine page of typed-looking lines: letters of a few random
    // strokes, so that it codes to tens of kilobytes as a real page does.
    static QByteArray textPage()
    {
        QImage img(1728, 2200, QImage::Format_Mono);
        img.fill(0);
        // The fixed seed draws the same page on each call, so its coded size does not vary from
        // run to run.
        QRandomGenerator random(42);
        const auto fill = [&](int x, int y, int w, int h) {
            for (int j = y; j < y + h; ++j)
                for (int i = x; i < x + w; ++i)
                    img.setPixel(i, j, 1);
        };
        // Text lines start 44 pixels apart and letters 14 pixels apart. The loop conditions keep a
        // margin of 120 rows above and below and of 100 columns at the sides, so the strokes stay
        // inside the image and setPixel() is not called out of range.
        for (int line = 120; line + 30 < img.height() - 120; line += 44) {
            for (int x = 100; x + 14 < img.width() - 100; x += 14) {
                if (random.bounded(6) == 0)
                    continue; // a space
                for (int stroke = 0; stroke < 3; ++stroke) {
                    // An upright stroke is 3 wide and 8 to 24 high, a flat one 4 to 10 wide and 3
                    // high.
                    const bool upright = random.bounded(2) == 0;
                    const int w = upright ? 3 : 4 + int(random.bounded(7));
                    const int h = upright ? 8 + int(random.bounded(17)) : 3;
                    // The offsets are bounded by what the stroke leaves free in its cell. A flat
                    // stroke 10 wide may start at 0 or 1 and so ends by column 11 of 14; an
                    // upright one 24 high may start at 0 to 2 and ends by row 26 of 44. Letters
                    // therefore touch neither the next letter nor the next line. The std::min
                    // keeps the bound at 1 or more.
                    fill(x + int(random.bounded(12 - std::min(w, 11))), line + int(random.bounded(27 - h)), w,
                         h);
                }
            }
        }
        return FaxTiff::writeG4Page(img, 204, 196, nullptr);
    }

    // Writes the first `rows` rows of a fixed 96 x 40 picture as a G3 1-D
    // page with fill bits in one strip; returns the strip's size, or -1.
    static qint64 writeG3(const QString& path, uint32_t rows)
    {
        TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
        if (!tif)
            return -1;
        const uint32_t width = 96;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX3));
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, uint32_t(GROUP3OPT_FILLBITS));
        // One strip holds the whole page, so the byte count of strip 0 is the size of all the
        // coded rows.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
        // damagedG3() depends on this fixed seed: pictures of 17, 18 and 40 rows have to agree in
        // the rows they share, or the sizes measured on the short ones would say nothing about the
        // long one.
        QRandomGenerator random(77);
        bool ok = true;
        for (uint32_t y = 0; y < rows && ok; ++y) {
            uchar row[width / 8];
            // The AND of two random bytes leaves about a quarter of the bits black. Each row is 96
            // / 8 = 12 bytes and changes colour often, so it codes to enough bytes to be damaged
            // in the middle.
            for (uchar& byte : row)
                byte = uchar(random.bounded(256)) & uchar(random.bounded(256));
            ok = TIFFWriteScanline(tif, row, y, 0) >= 0;
        }
        ok = ok && TIFFWriteDirectory(tif);
        TIFFClose(tif);
        // The file is opened again for reading because the strip's size is asked of the finished
        // file. The handle was closed above whether or not the writing went well, so no path here
        // leaks it.
        if (!ok || !(tif = TIFFOpen(QFile::encodeName(path).constData(), "r")))
            return -1;
        const auto size = qint64(TIFFGetStrileByteCount(tif, 0));
        TIFFClose(tif);
        return size;
    }

    // A G3 1-D page of 40 rows whose row 17 lost the end of its codes, as
    // line noise leaves it: libtiff reports a premature end of line there.
    QString damagedG3(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        // The rows above a row encode to the same bytes on their own, so the
        // strip of 17 rows ends where row 17's codes begin (after its
        // end-of-line code, which with fill bits ends within two bytes) and
        // the strip of 18 rows where they end.
        const qint64 above = writeG3(path, 17);
        // Each call overwrites the same file; the third, with 40 rows, is the one that stays and
        // gets damaged.
        const qint64 through = writeG3(path, 18);
        // Row 17 has to take 8 bytes or more, so that something is left to clear after the first
        // 4, and the full page has to be longer than its first 18 rows. An empty result tells the
        // test that the fixture could not be made.
        if (above < 0 || through < above + 8 || writeG3(path, 40) <= through)
            return {};
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite))
            return {};
        QByteArray data = file.readAll();
        // libtiff puts the strip right after the header. The zeros run into
        // the next row's end-of-line code and become part of it.
        for (qsizetype i = 8 + above + 4; i < 8 + through; ++i)
            data[i] = '\0';
        // readAll() left the position at the end of the file. The data has kept its length, so
        // writing from the start replaces the old content exactly.
        file.seek(0);
        file.write(data);
        return path;
    }

    // A 16 x 40 uncompressed page whose file ends inside row 20 of its strip;
    // the directory comes first, as fax software writes it before the data.
    QString cutInItsStrip(const QString& name)
    {
        // Tag numbers and values of the directory, in rising order as TIFF demands. The strip's
        // offset is not known here, so tag 273 has a 0 that the loop below replaces. The strip's
        // length of 80 is 40 rows of 16 pixels, which is 2 bytes each.
        const QList<std::pair<quint16, quint32>> tags{{256, 16}, {257, 40}, {258, 1},  {259, 1}, {262, 0},
                                                      {273, 0},  {277, 1},  {278, 40}, {279, 80}};
        // Header 8, entry count 2, nine entries of 12 bytes and the 4 bytes of the next
        // directory's offset: the strip begins at 8 + 2 + 108 + 4 = 122. A tag added to the list
        // moves it along.
        const quint32 stripOffset = 8 + 2 + 12 * quint32(tags.size()) + 4;
        // The length is given because the fourth byte is a NUL, at which a QByteArray made from
        // the bare literal would end.
        QByteArray data("II*\0", 4);
        const auto put16 = [&](quint16 v) { data.append(char(v & 0xff)).append(char(v >> 8)); };
        const auto put32 = [&](quint32 v) {
            put16(quint16(v & 0xffff));
            put16(quint16(v >> 16));
        };
        put32(8);
        put16(quint16(tags.size()));
        for (const auto& [tag, value] : tags) {
            // An entry has a type of 3 for a 16-bit value or 4 for a 32-bit one. The value can be
            // written as 32 bits in both cases: in little-endian order a short one then stands in
            // the first two bytes of the field, where a reader looks for it.
            const bool isShort = tag == 258 || tag == 259 || tag == 262 || tag == 277;
            put16(tag);
            put16(isShort ? 3 : 4);
            put32(1);
            put32(tag == 273 ? stripOffset : value);
        }
        // A next directory at offset 0 means that this page is the last.
        put32(0);
        // The row number is part of each row's first byte, so no two rows are alike.
        for (int y = 0; y < 40; ++y)
            data.append(char(0x80 | y)).append('\x01');
        // 41 bytes of the strip stay: rows 0 to 19 whole, at 2 bytes each, and the first byte of
        // row 20. Rows 20 to 39 cannot be read in full, which is the "20 of 40" that
        // ingestKeepsDamagedPages expects.
        data.truncate(stripOffset + 41);
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return {};
        return path;
    }

    // A copy of a shared multi-page TIFF whose first directory points past
    // the end of the file for the next one, as a transmission that stopped
    // after the first page leaves it.
    QString withLostSecondDirectory(const QString& sharedFile, const QString& name)
    {
        QFile original(imagesDir() + u'/' + sharedFile);
        if (!original.open(QIODevice::ReadOnly))
            return {};
        QByteArray data = original.readAll();
        // The offsets below are read as little-endian, so a file in the other byte order is
        // refused instead of being patched in the wrong place.
        if (!data.startsWith("II*"))
            return {};
        const auto ifd = qFromLittleEndian<quint32>(data.constData() + 4);
        // The offset of the next directory stands behind the 2-byte entry count and 12 bytes for
        // each entry. A directory at 8 with 10 entries has it at 8 + 2 + 120 = 130.
        const quint32 next = ifd + 2 + 12 * qFromLittleEndian<quint16>(data.constData() + ifd);
        // Pointing 4096 bytes past the end leaves the first page intact while nothing can be read
        // where the second should begin.
        qToLittleEndian<quint32>(quint32(data.size()) + 4096, data.data() + next);
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return {};
        return path;
    }

    // One directory serves the whole run. Fixtures that a _data function writes have to outlive
    // the cleanup() between the rows that use them, so they cannot live in m_t's own directory.
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Runs before each data row, so no row sees the records of another. The tables are not made
    // here, because the tests of init and sample need the tool to create them. When the engine is
    // missing the macro skips or fails, and the test body does not run.
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
    }
    void cleanup() { m_t.reset(); }

    void initCreatesTablesOnceOnly()
    {
        // m_t->create() is not called, so it is the tool that has to make the database.
        const Result first = tool(u"init"_s);
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        const Result dump = tool(u"dump"_s, {u"FAXMN"_s, u"--tag"_s, u"RTDISP"_s});
        QCOMPARE(dump.exitCode, 0);
        QVERIFY(dump.out.startsWith(u"RECNO\tMARK\tFAXID\tRECDATE\tRECTIME\tREMOTEID\tPAGES\tSTATUS\t"_s));
        // One line end in the whole output: the header alone, from a table without records.
        QCOMPARE(dump.out.count(u'\n'), 1);

        const Result second = tool(u"init"_s);
        // A second init must fail and say that it changed nothing, so a script that runs it twice
        // by mistake does not lose a site.
        QCOMPARE(second.exitCode, 1);
        QVERIFY2(second.err.contains(u"nothing was changed"_s), qPrintable(second.err));
    }

    // A listing is safe on a terminal: every control character in a value
    // is written escaped, never raw.
    void dumpEscapesControlCharacters_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("listed");
        QTest::newRow("escape sequence") << u"\x1b[2J\x1b]0;owned\x07x"_s << u"\\x1b[2J\\x1b]0;owned\\x07x"_s;
        QTest::newRow("NUL") << QString(QChar(0)) + u"x"_s << u"\\x00x"_s;
        QTest::newRow("DEL and a C1 control") << u"a\x7f\u009bb"_s << u"a\\x7f\\x9bb"_s;
        QTest::newRow("tab, line ends, backslash") << u"a\tb\r\nc\\"_s << u"a\\tb\\r\\nc\\\\"_s;
        QTest::newRow("other languages as they are")
            << u"Gr\u00fc\u00dfe \u65e5\u672c"_s << u"Gr\u00fc\u00dfe \u65e5\u672c"_s;
    }
    void dumpEscapesControlCharacters()
    {
        QFETCH(QString, value);
        QFETCH(QString, listed);
        m_t->create();
        // The NUL case can only run on the embedded engine, because a PostgreSQL text value cannot
        // contain that character. The other rows run on both.
        if (value.contains(QChar(0)) && m_t->db().isPostgres())
            QSKIP("PostgreSQL text holds no NUL");
        Table faxes(m_t->db(), u"FAXMN"_s);
        faxes.open();
        faxes.append();
        faxes.field(u"FAXID"_s).setInteger(1);
        faxes.field(u"SENDER"_s).setString(value);
        QVERIFY(faxes.post());
        faxes.close();
        const Result r = tool(u"dump"_s, {u"FAXMN"_s});
        QCOMPARE(r.exitCode, 0);
        // Tabs and line ends separate the dump's own columns and records, so they are the only
        // control characters allowed raw. Other_Control covers the range from 0x80 to 0x9f as well
        // as the ASCII ones, so a raw 0x9b would fail here.
        for (const QChar c : r.out)
            QVERIFY2(c == u'\t' || c == u'\n' || c.category() != QChar::Other_Control,
                     qPrintable(QString::number(c.unicode(), 16)));
        // The exact escapes are compared too: the check above would also pass if the characters
        // had simply been dropped.
        const QList<QStringList> rows = dumpRows(u"FAXMN"_s);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value(8), listed); // SENDER
    }

    // Exit code 2 stands for a command line that is wrong in itself: a missing or unknown word or
    // option. Exit code 1 stands for a well-formed command that could not be carried out, such as
    // one naming a table, tag, file, directory or server that is not there. Scripts can tell the
    // two apart, so a new row has to pick its code by that rule.
    void badUse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("withDatabase");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList{} << false << 2 << u"Usage"_s;
        QTest::newRow("unknown command")
            << QStringList{u"frobnicate"_s, u"x"_s} << false << 2 << u"unknown command"_s;
        QTest::newRow("missing data path") << QStringList{u"init"_s} << false << 2 << u"missing DATA_PATH"_s;
        QTest::newRow("unknown option")
            << QStringList{u"init"_s, u"x"_s, u"--bogus"_s} << false << 2 << u"bogus"_s;
        QTest::newRow("missing directory")
            << QStringList{u"init"_s, u"/nonexistent/dir"_s} << false << 1 << u"does not exist"_s;
        QTest::newRow("unreachable server")
            << QStringList{u"dump"_s, u"db"_s, u"FAXMN"_s, u"--server"_s, u"127.0.0.1:1"_s} << false << 1
            << u"Could not connect to server: 127.0.0.1:1"_s;
        QTest::newRow("server address naming another database")
            << QStringList{u"init"_s, u"db"_s, u"--server"_s,
                           u"host=127.0.0.1 port=1 dbname=postgres password=pw"_s}
            << false << 1 << u"names a database"_s;
        QTest::newRow("ingest without files")
            << QStringList{u"ingest"_s, u"@"_s, u"--remote-id"_s, u"X"_s} << true << 2 << u"FILE"_s;
        QTest::newRow("user add without full name")
            << QStringList{u"user"_s, u"@"_s, u"add"_s, u"BOB"_s} << true << 2 << u"FULL_NAME"_s;
        QTest::newRow("unknown action")
            << QStringList{u"group"_s, u"@"_s, u"rename"_s, u"X"_s} << true << 2 << u"unknown action"_s;
        QTest::newRow("unknown table")
            << QStringList{u"dump"_s, u"@"_s, u"NOSUCH"_s} << true << 1 << u"NOSUCH"_s;
        QTest::newRow("unknown tag") << QStringList{u"dump"_s, u"@"_s, u"FAXMN"_s, u"--tag"_s, u"NOTAG"_s}
                                     << true << 1 << u"NOTAG"_s;
        QTest::newRow("ingest a missing file")
            << QStringList{u"ingest"_s, u"@"_s, u"--remote-id"_s, u"X"_s, u"/nonexistent.tif"_s} << true << 1
            << u"/nonexistent.tif"_s;
    }
    void badUse()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, withDatabase);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        if (withDatabase) {
            m_t->create();
            // "@" stands for this test's database.
            const qsizetype at = args.indexOf(u"@"_s);
            args.removeAt(at);
            const QStringList location = m_t->locationArgs();
            // The location's words go in from last to first at the same index, which leaves them
            // in their own order where "@" stood. The count differs by engine: the path alone, or
            // the path, --server and the address.
            for (qsizetype i = location.size() - 1; i >= 0; --i)
                args.insert(at, location[i]);
        }
        const Result r = runTool(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    // Each row names a file, the pages it must give and the ITYPE its page records must have.
    // Multi-page TIFFs give one record for each page; the other formats give one record for the
    // file.
    void ingestWellFormedImages_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("type");
        const QList<std::tuple<const char*, int, const char*>> files{
            {"tm_group3_1d.tif", 1, "TIF"},
            {"tm_group3_1d_fill.tif", 1, "TIF"},
            {"tm_group3_2d.tif", 1, "TIF"},
            {"tm_group3_2d_fill.tif", 1, "TIF"},
            {"tm_group3_2d_lsb2msb.tif", 1, "TIF"},
            {"tm_group4.tif", 1, "TIF"},
            {"tm_G32DS.tif", 1, "TIF"},
            {"tm_packbits-fillorder-2.tif", 1, "TIF"},
            {"pillow_g4-multi.tiff", 3, "TIF"},
            {"pillow_g4-fillorder-test.tif", 1, "TIF"},
            {"pillow_hopper_g4.tif", 1, "TIF"},
            {"pillow_pport_g4.tif", 1, "TIF"},
            {"pillow_g4_orientation_6.tif", 1, "TIF"},
            {"pillow_compression.tif", 2, "TIF"},
            {"pillow_multipage.tiff", 3, "TIF"},
            {"libtiff_testfax4.tiff", 1, "TIF"},
            {"libtiff_miniswhite-1c-1b.tiff", 1, "TIF"},
            // A bogus strip byte count that libtiff recomputes from the file:
            // the whole page decodes, so the fax is kept.
            {"tm_CCITT-G4-300dpi-StripByteCounts0.tif", 1, "TIF"},
            {"pillow_hopper.png", 1, "PNG"},
            {"pillow_hopper.jpg", 1, "JPG"},
            {"pillow_hopper.gif", 1, "GIF"},
            {"pillow_hopper.bmp", 1, "BMP"},
            {"pillow_pal1.bmp", 1, "BMP"},
            // Read by the viewer's own decoders, as the viewer shows them.
            {"pillow_pil184.pcx", 1, "PCX"},
            {"pillow_p_4_planes.pcx", 1, "PCX"},
            {"pillow_odd_stride.pcx", 1, "PCX"},
            {"pillow_200x32_rgb_tl_rle.tga", 1, "TGA"},
            {"pillow_200x32_p_bl_raw.tga", 1, "TGA"},
        };
        for (const auto& [name, pages, type] : files)
            QTest::newRow(name) << QString::fromLatin1(name) << pages << QString::fromLatin1(type);
        // Needs the decoder fix of libtiff 4.7.1; older versions cannot read it.
        if (TIFFLIB_AT_LEAST(4, 7, 1))
            QTest::newRow("libtiff_testfax3_bug54_1dnoEOL.tif")
                << u"libtiff_testfax3_bug54_1dnoEOL.tif"_s << 1 << u"TIF"_s;
    }
    void ingestWellFormedImages()
    {
        QFETCH(QString, file);
        QFETCH(int, pages);
        QFETCH(QString, type);
        DORVEX_REQUIRE_SHARED_IMAGES(imagesDir());
        m_t->create();
        // The remote id holds blanks and a plus sign, so the test also shows that such an argument
        // arrives whole.
        const Result r = tool(u"ingest"_s, {u"--remote-id"_s, u"+1 555 0100"_s, imagesDir() + u'/' + file});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err)); // a whole page brings no warning
        const qint64 id = r.out.trimmed().toLongLong();
        QCOMPARE(id, 1);

        const QList<QStringList> faxes = dumpRows(u"FAXMN"_s);
        QCOMPARE(faxes.size(), 1);
        QCOMPARE(faxes[0][2], u"1"_s);                 // FAXID
        QCOMPARE(faxes[0][5], u"+1 555 0100"_s);       // REMOTEID
        QCOMPARE(faxes[0][6], QString::number(pages)); // PAGES
        QCOMPARE(faxes[0][7], u"A"_s);                 // STATUS
        // FAXNAME is the last column of FAXMN. It is the stem from which the names of the page
        // records are made.
        const QString faxName = faxes[0].last();

        Table img(m_t->db(), u"FAXIMG"_s);
        img.open();
        img.selectTag(u"FAXNAME"_s);
        int seen = 0;
        // In FAXNAME order the pages must come as stem.001, stem.002 and so on. The three digits
        // with leading zeros make the order of the text that of the page numbers, and a gap or a
        // stray record would break the comparison at that point.
        for (bool ok = img.first(); ok; ok = img.next()) {
            ++seen;
            QCOMPARE(img.text(u"FAXNAME"_s), faxName + u".%1"_s.arg(seen, 3, 10, QChar(u'0')));
            QCOMPARE(img.text(u"ITYPE"_s), type);
            const QByteArray data = img.field(u"IMAGE"_s).asBytes();
            // The two kinds are stored differently. A TIFF is taken apart and each page coded anew
            // as Group 4, so its bytes cannot be compared with the source and the page is decoded
            // instead. Other formats have to be in the record byte for byte.
            if (type == u"TIF"_s) {
                // Each page is a single-page Group 4 TIFF of its own.
                QString error;
                const QList<FaxTiff::FaxPage> decoded = FaxTiff::readPages(data, &error);
                QVERIFY2(decoded.size() == 1, qPrintable(error));
                QCOMPARE(decoded[0].image.depth(), 1);
            } else {
                QFile original(imagesDir() + u'/' + file);
                QVERIFY(original.open(QIODevice::ReadOnly));
                QCOMPARE(data, original.readAll()); // stored as it came
            }
        }
        QCOMPARE(seen, pages);
    }

    void ingestRejectsBadFiles_data()
    {
        QTest::addColumn<QStringList>("files");
        // Not one row decodes, a side over 20,000 pixels, or no directory.
        for (const char* name :
             {"tm_incorrect-compression-rle-as-g3.tif", "pillow_libtiff_segfault.tif",
              "pillow_oom-225817ca0f8c663be7ab4b9e717b02c661e66834.tif", "pillow_seek_too_large.tif",
              "libtiff_testfax3_bug_513.tiff", "libtiff_miniswhite-1c-1b.g3",
              // Pages the viewer's decoders cannot show: a clear error, not a page.
              "pillow_01r_00.pcx", "pillow_cross_scan_line_truncated.tga"})
            QTest::newRow(name) << QStringList{QString::fromLatin1(name)};
        if (!TIFFLIB_AT_LEAST(4, 7, 1))
            QTest::newRow("1-D fax without EOL codes on an older libtiff")
                << QStringList{u"libtiff_testfax3_bug54_1dnoEOL.tif"_s};
        QTest::newRow("a good file before a bad one writes nothing")
            << QStringList{u"tm_group4.tif"_s, u"pillow_seek_too_large.tif"_s};
    }
    // One bad file refuses the whole ingest, including good files named before it. In each row the
    // bad file is the last one, so the message has to name files.last(). Nothing may be printed as
    // an id and neither table may have gained a record.
    void ingestRejectsBadFiles()
    {
        QFETCH(QStringList, files);
        DORVEX_REQUIRE_SHARED_IMAGES(imagesDir());
        m_t->create();
        QStringList args{u"--remote-id"_s, u"X"_s};
        for (const QString& f : files)
            args << imagesDir() + u'/' + f;
        // The 60-second limit matters here: a decoder that loops on one of these files is killed
        // and gives exit code -1, which the next line reports as a failure.
        const Result r = tool(u"ingest"_s, args, 60000);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(files.last()), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QCOMPARE(dumpRows(u"FAXMN"_s).size(), 0);
        QCOMPARE(dumpRows(u"FAXIMG"_s).size(), 0);
    }

    // Faxes with damaged lines or cut short are stored whole, with one
    // warning line for each damaged page.
    void ingestKeepsDamagedPages_data()
    {
        QTest::addColumn<QStringList>("files"); // "shared:" names a file of the shared images
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("warnings"); // patterns, in order
        // Both builders return an empty name when they fail. The test function checks for that, as
        // a failure cannot be reported for a single row from here.
        const QString damaged = damagedG3(u"damaged.tif"_s);
        const QString cut = cutInItsStrip(u"cut.tif"_s);
        // Builds the pattern of one warning line. The file name is escaped because its dots would
        // otherwise match any character, and ".*" before it covers the directory, which differs
        // from run to run.
        const auto line = [](const QString& file, int page, const QString& rows) {
            return u"^dorvexdb: warning: .*%1: page %2: %3 rows damaged or missing"_s
                .arg(QRegularExpression::escape(file))
                .arg(page)
                .arg(rows);
        };
        QTest::newRow("G3 page with a line cut short")
            << QStringList{damaged} << 1 << QStringList{line(u"damaged.tif"_s, 1, u"1 of 40"_s)};
        QTest::newRow("page cut inside its strip")
            << QStringList{cut} << 1 << QStringList{line(u"cut.tif"_s, 1, u"20 of 40"_s)};
        QTest::newRow("G4 page with fewer rows than it declares")
            << QStringList{u"shared:tm_ccitt_tolessrows.tif"_s} << 1
            << QStringList{line(u"tm_ccitt_tolessrows.tif"_s, 1, u"2 of 6"_s)};
        QTest::newRow("G4 page with bad code words")
            << QStringList{u"shared:pillow_crash-0da013a13571cc8eb457a39fee8db18f8a3c7127.tif"_s} << 1
            << QStringList{
                   line(u"pillow_crash-0da013a13571cc8eb457a39fee8db18f8a3c7127.tif"_s, 1, u"60 of 84"_s)};
        QTest::newRow("pages after a lost directory")
            << QStringList{withLostSecondDirectory(u"pillow_g4-multi.tiff"_s, u"lost.tif"_s)} << 1
            << QStringList{
                   u"^dorvexdb: warning: .*lost.tif: The directory after page 1 is damaged; any later pages are lost"_s};
        // Three files go into one fax: 1 page, 3 whole pages and 1 page make 5. Only two warnings
        // are expected, each with the page number inside its own file and not within the fax.
        QTest::newRow("whole pages between damaged ones are not mentioned")
            << QStringList{damaged, u"shared:pillow_g4-multi.tiff"_s, cut} << 5
            << QStringList{line(u"damaged.tif"_s, 1, u"1 of 40"_s), line(u"cut.tif"_s, 1, u"20 of 40"_s)};
    }
    void ingestKeepsDamagedPages()
    {
        QFETCH(QStringList, files);
        QFETCH(int, pages);
        QFETCH(QStringList, warnings);
        for (QString& file : files) {
            // An empty name has two possible causes. If the shared images are absent, the builder
            // that copies one of them could not work, and the macro deals with that; if they are
            // there, building the fixture went wrong and the next check fails the test.
            if (file.isEmpty())
                DORVEX_REQUIRE_SHARED_IMAGES(imagesDir());
            QVERIFY2(!file.isEmpty(), "the fixture could not be built");
            if (file.startsWith(u"shared:"_s)) {
                DORVEX_REQUIRE_SHARED_IMAGES(imagesDir());
                file = imagesDir() + u'/' + file.mid(7);
            }
        }
        m_t->create();
        const Result r = tool(u"ingest"_s, QStringList{u"--remote-id"_s, u"X"_s} + files, 60000);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Damage is no error: the exit code is 0 and the fax gets its id on standard output, while
        // the warnings go to standard error. A script that reads the id is not disturbed by them.
        QCOMPARE(r.out.trimmed(), u"1"_s);
        const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
        // The count is compared first, so that the loop does not index past the patterns and an
        // extra warning is noticed.
        QVERIFY2(lines.size() == warnings.size(), qPrintable(r.err));
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(QRegularExpression(warnings[i]).match(lines[i]).hasMatch(), qPrintable(lines[i]));

        const QList<QStringList> faxes = dumpRows(u"FAXMN"_s);
        QCOMPARE(faxes.size(), 1);
        QCOMPARE(faxes[0][6], QString::number(pages)); // PAGES
        QCOMPARE(dumpRows(u"FAXIMG"_s).size(), pages);
    }

    // Only regular files of a sane size are read, and none of these may
    // block the tool.
    void ingestRefusesUnreadableInput_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("/dev/zero") << u"/dev/zero"_s << u"not a regular file"_s;
        const QString fifo = m_dir.filePath(u"page.fifo"_s);
        // A FIFO left from an earlier call is used again, as mkfifo() fails on a name that is
        // taken.
        if (!QFileInfo::exists(fifo) && ::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
            qWarning("mkfifo failed");
        QTest::newRow("a FIFO nobody writes to") << fifo << u"not a regular file"_s;
        QTest::newRow("a directory") << m_dir.path() << u"is a directory"_s;
        // Sparse: no disk space is used.
        const QString big = m_dir.filePath(u"big.tif"_s);
        // The limit is 256 * 1024 * 1024 = 268435456 bytes, and the file is one byte longer.
        // resize() on a new file sets the length without writing the content.
        QFile bigFile(big);
        if (!bigFile.open(QIODevice::WriteOnly) || !bigFile.resize(256 * 1024 * 1024 + 1))
            qWarning("could not make the sparse file");
        QTest::newRow("one byte over 256 MB") << big << u"larger than 256 MB"_s;
        const QString wide = m_dir.filePath(u"wide.png"_s);
        // One pixel over the limit of 20000 in one direction and a single row in the other: the
        // side itself has to be checked, since the area is tiny.
        QImage wideImage(20001, 1, QImage::Format_Mono);
        wideImage.fill(0);
        if (!wideImage.save(wide, "PNG"))
            qWarning("could not write the PNG");
        QTest::newRow("PNG wider than 20000 pixels") << wide << u"at most 20000 on a side"_s;
    }
    void ingestRefusesUnreadableInput()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        QVERIFY(QFileInfo::exists(file));
        m_t->create();
        // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end. A tool
        // that opened either without looking at the kind of file first would run into the 20
        // seconds and fail the exit code check.
        const Result r = tool(u"ingest"_s, {u"--remote-id"_s, u"X"_s, file}, 20000);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(file) && r.err.contains(message), qPrintable(r.err));
        QCOMPARE(dumpRows(u"FAXMN"_s).size(), 0);
    }

    // Several processes ask for the next fax id at the same moment. Four processes in five rounds
    // make 20 ingests, and no id may be given out twice or lost.
    void parallelIngestsGetDistinctIds()
    {
        m_t->create();
        const QString page = smallTiff(u"page.tif"_s);
        const int processes = 4;
        const int each = 5;
        QList<QProcess*> running;
        for (int p = 0; p < processes; ++p) {
            auto* proc = new QProcess(this);
            // Each process runs a short shell-free loop of ingests through
            // the tool's own command line, several at once.
            QStringList args{u"ingest"_s};
            args += m_t->locationArgs();
            args << u"--remote-id"_s << u"P%1"_s.arg(p) << page;
            proc->setProperty("args", args);
            running << proc;
        }
        QList<qint64> ids;
        for (int round = 0; round < each; ++round) {
            // All processes of a round are started before the first is waited for. With one loop
            // for both they would run one after the other and not compete for ids.
            for (QProcess* proc : running)
                proc->start(QStringLiteral(DORVEXDB_BINARY), proc->property("args").toStringList());
            for (QProcess* proc : running) {
                QVERIFY(proc->waitForFinished(60000));
                QVERIFY2(proc->exitCode() == 0, proc->readAllStandardError().constData());
                ids << proc->readAllStandardOutput().trimmed().toLongLong();
            }
        }
        // 20 distinct numbers with 1 as the lowest and 20 as the highest can only be 1 to 20
        // without a gap. The page count then shows that each ingest stored its page as well.
        QSet<qint64> distinct(ids.cbegin(), ids.cend());
        QCOMPARE(distinct.size(), processes * each);
        QCOMPARE(*std::min_element(ids.cbegin(), ids.cend()), 1);
        QCOMPARE(*std::max_element(ids.cbegin(), ids.cend()), processes * each);
        QCOMPARE(dumpRows(u"FAXIMG"_s).size(), processes * each);
    }

    // A dispatcher keeps posting to FAXMN while a long fax is stored. On
    // the server the ingest stops half-way, its transaction open, until the
    // posts and another ingest are done: its rows must hold up nobody. The
    // embedded engine has one writer at a time: the posts start while the
    // ingest runs and wait for it within their lock attempts.
    void postsGoOnDuringALargeIngest()
    {
        m_t->create();
        AdminTool here(m_t->dataPath(), m_t->serverId());
        const QByteArray page = textPage();
        QVERIFY(page.size() > 10000);
        // This fax gets id 1 and is the record that the dispatcher's part of the test edits below.
        QCOMPARE(here.ingest(u"FIRST"_s, {{page, u"TIF"_s}}), 1);

        const int pages = 300;
        const bool server = TestDb::usePostgres();
        // midway tells this thread that the ingest is under way; resume lets a halted ingest go
        // on. The variables after them are captured by reference in the worker, so the thread has
        // to end before this function does.
        QSemaphore midway;
        QSemaphore resume;
        std::atomic<bool> ingestDone = false;
        qint64 largeId = 0;
        QString ingestError;
        qint64 ingestMs = 0;
        std::unique_ptr<QThread> intake(QThread::create([&] {
            // An exception must not leave the thread's function, as that would end the program.
            // Its text is kept and checked after the thread has finished.
            try {
                // The worker makes its own AdminTool because a Qt SQL connection may only be used
                // in the thread that created it.
                AdminTool tool(m_t->dataPath(), m_t->serverId());
                tool.setPageStoredHook([&](int stored) {
                    // On the server the ingest halts after page 150 of 300 until resume is
                    // released, or for 60 seconds at most. The embedded engine must not halt here:
                    // the posts need the write lock that this ingest holds, so each side would
                    // wait for the other.
                    if (server && stored == pages / 2) {
                        midway.release();
                        resume.tryAcquire(1, 60000);
                    } else if (!server && stored == 1) {
                        midway.release();
                    }
                });
                QList<AdminTool::PageImage> fax(pages, {page, u"TIF"_s});
                QElapsedTimer timer;
                timer.start();
                largeId = tool.ingest(u"LARGE"_s, fax);
                ingestMs = timer.elapsed();
            } catch (const DbError& e) {
                ingestError = e.message();
            }
            ingestDone = true;
            // A second release, in case the ingest failed before the hook was reached: the wait
            // below then ends at once instead of after two minutes.
            midway.release();
        }));
        intake->start();
        QVERIFY(midway.tryAcquire(1, 120000));
        // Read before the posts begin. If the ingest had already ended, the rest would pass
        // without having tested anything, so this is checked further down.
        const bool postedDuringIngest = !ingestDone;

        QString postError;
        qint64 otherId = 0;
        // Errors are collected here too, so that a failed post still gets to resume.release() and
        // the wait for the thread. The checks come after both.
        try {
            Table fax(m_t->db(), u"FAXMN"_s);
            fax.open();
            fax.selectTag(u"FAXID"_s);
            for (int round = 1; round <= 3; ++round) {
                QVERIFY(fax.seek(1));
                fax.edit();
                fax.field(u"NOTES"_s).setString(u"round %1"_s.arg(round));
                fax.field(u"STATUS"_s).setString(u"B"_s);
                QVERIFY(fax.post());
            }
            // A second ingest while the first is still open shows that giving out an id does not
            // wait for the large transaction. On the embedded engine it is left out, as there is
            // one writer at a time.
            if (server) {
                AdminTool another(m_t->dataPath(), m_t->serverId());
                otherId = another.ingest(u"OTHER"_s, {{page, u"TIF"_s}});
            }
        } catch (const DbError& e) {
            postError = e.message();
        }
        resume.release();
        QVERIFY(intake->wait(120000));
        QVERIFY2(postError.isEmpty(), qPrintable(postError));
        QVERIFY2(ingestError.isEmpty(), qPrintable(ingestError));
        QVERIFY(postedDuringIngest);
        qInfo("the %d-page ingest took %lld ms", pages, ingestMs);

        QList<QStringList> faxes = dumpRows(u"FAXMN"_s, u"FAXID"_s);
        QCOMPARE(faxes.size(), server ? 3 : 2);
        QCOMPARE(faxes[0].mid(2, 1), QStringList{u"1"_s});
        QCOMPARE(faxes[0][7], u"B"_s);
        QVERIFY(faxes[0].contains(u"round 3"_s));
        // A set drops duplicates, so its size falls short if the large fax, the other one and fax
        // 1 do not have ids of their own.
        QSet<qint64> ids{1, largeId};
        if (server)
            ids.insert(otherId);
        QCOMPARE(ids.size(), server ? 3 : 2);
        for (const QStringList& row : faxes) {
            if (row[2].toLongLong() == largeId)
                QCOMPARE(row[6], QString::number(pages));
        }
        // One page of the first fax, 300 of the large one and, on the server, one of the other:
        // 302 there and 301 on the embedded engine.
        QCOMPARE(dumpRows(u"FAXIMG"_s).size(), 1 + pages + (server ? 1 : 0));
    }

    // A user who may read the data directory but not write it dumps the
    // database, and leaves the directory as it was. As root the tool runs
    // as nobody, since root may write whatever the modes say.
    void readOnlyDatabaseIsDumped_data()
    {
        // The file system number is fed to the database's probe, so both ways of journaling can be
        // tried on whatever disk the test runs on.
        QTest::addColumn<qint64>("fileSystem");
        QTest::addColumn<bool>("fileWritable");
        QTest::newRow("written on a local disk (log)") << qint64(0xEF53) << false;
        QTest::newRow("written on a network share (rollback journal)") << qint64(0x6969) << false;
        // The journals could not be made beside it.
        QTest::newRow("a writable file in a directory that is not") << qint64(0xEF53) << true;
    }
    void readOnlyDatabaseIsDumped()
    {
        QFETCH(qint64, fileSystem);
        QFETCH(bool, fileWritable);
        if (TestDb::usePostgres())
            QSKIP("the server keeps no files in the data directory");
        QStringList asReader;
        // Permission bits do not hold root back, so the test would prove nothing if the tool ran
        // as root. setpriv drops the user, the group and the supplementary groups before it starts
        // the tool. For another user the list stays empty and the tool is started directly.
        if (geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
            if (setpriv.isEmpty())
                QSKIP("setpriv is needed to run the tool as an unprivileged user");
            asReader << setpriv << u"--reuid=65534"_s << u"--regid=65534"_s << u"--clear-groups"_s << u"--"_s;
        }
        Database& db = m_t->db();
        // The probe is set before create(), because the kind of file system it reports has to be
        // known when the database is first written.
        db.setFileSystemProbe([fileSystem](const QString&) { return std::optional<qint64>(fileSystem); });
        m_t->create();
        {
            Table fax(db, u"FAXMN"_s);
            fax.open();
            fax.append();
            fax.field(u"FAXID"_s).setInteger(41);
            fax.field(u"REMOTEID"_s).setString(u"+1 555 0199"_s);
            QVERIFY(fax.post());
        }
        // The Table went out of scope above, so nothing uses the connection when it is closed.
        // After that the directory must hold the database file alone, without a journal beside it;
        // the same listing is compared again after the tool has run.
        db.close();
        const QString dir = QDir::cleanPath(m_t->dataPath());
        const QString file = dir + u'/' + Database::databaseFileName();
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{Database::databaseFileName()});
        QFile original(file);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        original.close();
        QFile::Permissions fileMode = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        if (fileWritable)
            fileMode |= QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        QVERIFY(QFile::setPermissions(file, fileMode));
        // Read and enter, but no writing, for everyone: no file can be made in or removed from the
        // directory. In the third row the file itself stays writable, and this is what still makes
        // the database read-only.
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        const auto runAsReader = [&](const QStringList& args) {
            QStringList all = asReader;
            all << QStringLiteral(DORVEXDB_BINARY) << args;
            // The first word is the program: setpriv when the list starts with it, otherwise the
            // tool itself. The rest are its arguments.
            QProcess p;
            p.start(all.takeFirst(), all);
            Result r;
            if (p.waitForFinished(60000)) {
                r.exitCode = p.exitCode();
                r.out = QString::fromUtf8(p.readAllStandardOutput());
                r.err = QString::fromUtf8(p.readAllStandardError());
            }
            return r;
        };
        const Result dump = runAsReader({u"dump"_s, dir, u"FAXMN"_s});
        const Result write = runAsReader({u"user"_s, dir, u"add"_s, u"BOB"_s, u"Bob Stone"_s});
        // The owner's write permission comes back before the first check. A failing check returns
        // from the function, and the temporary directory could not be removed if it were still
        // locked.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY2(dump.exitCode == 0, qPrintable(dump.err));
        QVERIFY2(dump.out.contains(u"\t41\t"_s) && dump.out.contains(u"+1 555 0199"_s), qPrintable(dump.out));
        // The reader really cannot write, and is told so in the tool's words.
        QCOMPARE(write.exitCode, 1);
        QVERIFY2(write.err.contains(Database::readOnlyMessage()), qPrintable(write.err));
        // The dump must not have left a journal or another helper file behind, and the comparison
        // of the bytes shows that the database file itself was not touched either.
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{Database::databaseFileName()});
        QVERIFY(original.open(QIODevice::ReadOnly));
        QVERIFY(original.readAll() == bytes);
    }

    // Faxes stored by other means (an older version, another component)
    // keep their ids: the next ingest numbers after the highest.
    void ingestNumbersAfterFaxesStoredOtherwise()
    {
        m_t->create();
        AdminTool tool(m_t->dataPath(), m_t->serverId());
        QCOMPARE(tool.ingest(u"FIRST"_s, {{textPage(), u"TIF"_s}}), 1);
        // Adds a fax with id 41 straight into the table, past the ingest. The next ingest has to
        // look at the highest id present and not just at its own last one, which was 1: it gives
        // 42, and the one after it 43.
        Table fax(m_t->db(), u"FAXMN"_s);
        fax.open();
        fax.append();
        fax.field(u"FAXID"_s).setInteger(41);
        QVERIFY(fax.post());
        QCOMPARE(tool.ingest(u"NEXT"_s, {{textPage(), u"TIF"_s}}), 42);
        QCOMPARE(tool.ingest(u"AFTER"_s, {{textPage(), u"TIF"_s}}), 43);
    }

    void peopleAndGroups()
    {
        m_t->create();
        // The login is given in lower case here and in upper case further on. Both have to mean
        // the same record, which is why adding BOB again is refused.
        QCOMPARE(tool(u"user"_s, {u"add"_s, u"bob"_s, u"Bob Stone"_s}).exitCode, 0);
        QCOMPARE(tool(u"user"_s, {u"add"_s, u"BOBBY"_s, u"Bobby Fox"_s}).exitCode, 0);
        const Result twice = tool(u"user"_s, {u"add"_s, u"BOB"_s, u"Again"_s});
        QCOMPARE(twice.exitCode, 1);
        QVERIFY(twice.err.contains(u"exists"_s));
        QCOMPARE(tool(u"group"_s, {u"add"_s, u"sales"_s}).exitCode, 0);
        QCOMPARE(tool(u"member"_s, {u"add"_s, u"SALES"_s, u"bob"_s}).exitCode, 0);
        QCOMPARE(tool(u"member"_s, {u"add"_s, u"SALES"_s, u"BOBBY"_s}).exitCode, 0);
        QCOMPARE(tool(u"member"_s, {u"add"_s, u"NOGROUP"_s, u"BOB"_s}).exitCode, 1);
        // --out turns into the status "O" and the absence of the option into "I"; the e-mail
        // address stays empty when none is given. The comparison of the FAXEE rows below relies on
        // that.
        QCOMPARE(tool(u"personnel"_s, {u"add"_s, u"bob"_s, u"--out"_s, u"--email"_s, u"bob@example.com"_s})
                     .exitCode,
                 0);
        QCOMPARE(tool(u"personnel"_s, {u"add"_s, u"BOBBY"_s}).exitCode, 0);

        const QList<QStringList> users = dumpRows(u"FAXUSR"_s, u"USER"_s);
        QCOMPARE(users.size(), 2);
        // The dump follows the USER tag, so BOB comes before BOBBY whatever the order of adding.
        QCOMPARE(users[0].mid(2), (QStringList{u"BOB"_s, u"Bob Stone"_s}));
        const QList<QStringList> staff = dumpRows(u"FAXEE"_s);
        QCOMPARE(staff[0].mid(2, 3), (QStringList{u"BOB"_s, u"O"_s, u"bob@example.com"_s}));
        QCOMPARE(staff[1].mid(2, 3), (QStringList{u"BOBBY"_s, u"I"_s, QString()}));

        // Removing BOB leaves BOBBY, whose name only begins the same way.
        QCOMPARE(tool(u"member"_s, {u"remove"_s, u"SALES"_s, u"BOB"_s}).exitCode, 0);
        // The second removal fails although the record is still in the table: a marked record no
        // longer counts as a member.
        QCOMPARE(tool(u"member"_s, {u"remove"_s, u"SALES"_s, u"BOB"_s}).exitCode, 1);
        QCOMPARE(tool(u"user"_s, {u"remove"_s, u"BOB"_s}).exitCode, 0);
        const QList<QStringList> after = dumpRows(u"FAXUSR"_s, u"USER"_s);
        QCOMPARE(after[0][1], u"*"_s); // marked, still listed
        QCOMPARE(after[1][1], QString());
        const QList<QStringList> members = dumpRows(u"FAXUG"_s, u"GROUP"_s);
        QCOMPARE(members.size(), 2);
        // Mark and login are joined for the comparison: "*BOB" is the removed member, and "BOBBY"
        // without a star the one that must not have been caught by a search for names beginning
        // with BOB.
        QCOMPARE(members[0][1] + members[0][3], u"*BOB"_s);
        QCOMPARE(members[1][1] + members[1][3], u"BOBBY"_s);
    }

    // Every name is looked up the way it is stored: trimmed, upper case, and
    // no wider than its field. The steps before the last must succeed.
    void namesAreStoredKeys_data()
    {
        // A step is one command line without the database's location. The last step is the one
        // under test: its exit code and message are compared, and afterwards the unmarked keys of
        // the named table.
        QTest::addColumn<QList<QStringList>>("steps");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("keys");
        using Steps = QList<QStringList>;
        // The login field holds 25 characters. The longer login is the same text with one more
        // letter, so cutting it to the field's width would wrongly hit the first user; the rows
        // that use both expect a refusal instead.
        const QString user25 = QString(25, u'L');
        const QString user26 = user25 + u'X';
        const QString group26 = QString(26, u'G');
        const QStringList addBob{u"user"_s, u"add"_s, u"bob"_s, u"Bob Stone"_s};
        const QStringList addSales{u"group"_s, u"add"_s, u"sales"_s};
        const QStringList bobInSales{u"member"_s, u"add"_s, u"SALES"_s, u"BOB"_s};

        QTest::newRow("user stored trimmed") << Steps{{u"user"_s, u"add"_s, u" bob  "_s, u"Bob"_s}} << 0
                                             << QString() << u"FAXUSR"_s << QStringList{u"BOB"_s};
        QTest::newRow("trailing blanks find the user")
            << Steps{addBob, {u"user"_s, u"add"_s, u"BOB  "_s, u"Again"_s}} << 1 << u"exists already"_s
            << u"FAXUSR"_s << QStringList{u"BOB"_s};
        QTest::newRow("leading blanks find the user")
            << Steps{addBob, {u"user"_s, u"add"_s, u"  Bob"_s, u"Again"_s}} << 1 << u"exists already"_s
            << u"FAXUSR"_s << QStringList{u"BOB"_s};
        QTest::newRow("login as wide as the field")
            << Steps{{u"user"_s, u"add"_s, user25.toLower(), u"Long"_s}} << 0 << QString() << u"FAXUSR"_s
            << QStringList{user25};
        QTest::newRow("login wider than the field")
            << Steps{{u"user"_s, u"add"_s, user25, u"Long"_s}, {u"user"_s, u"add"_s, user26, u"Longer"_s}}
            << 1 << u"longer than the 25 characters"_s << u"FAXUSR"_s << QStringList{user25};
        QTest::newRow("empty login") << Steps{{u"user"_s, u"add"_s, QString(), u"Nobody"_s}} << 1
                                     << u"login is empty"_s << u"FAXUSR"_s << QStringList{};
        QTest::newRow("blank login") << Steps{{u"user"_s, u"add"_s, u"   "_s, u"Nobody"_s}} << 1
                                     << u"login is empty"_s << u"FAXUSR"_s << QStringList{};
        QTest::newRow("remove with blanks and lower case")
            << Steps{addBob, {u"user"_s, u"remove"_s, u" bob "_s}} << 0 << QString() << u"FAXUSR"_s
            << QStringList{};
        QTest::newRow("remove a login wider than the field")
            << Steps{{u"user"_s, u"add"_s, user25, u"Long"_s}, {u"user"_s, u"remove"_s, user26}} << 1
            << u"longer than the 25 characters"_s << u"FAXUSR"_s << QStringList{user25};
        QTest::newRow("group with trailing blanks")
            << Steps{addSales, {u"group"_s, u"add"_s, u"Sales "_s}} << 1 << u"exists already"_s << u"FAXGRP"_s
            << QStringList{u"SALES"_s};
        QTest::newRow("group wider than the field")
            << Steps{{u"group"_s, u"add"_s, group26}} << 1 << u"group name"_s << u"FAXGRP"_s << QStringList{};
        QTest::newRow("empty group") << Steps{{u"group"_s, u"add"_s, u" "_s}} << 1 << u"group name is empty"_s
                                     << u"FAXGRP"_s << QStringList{};
        // Removing a group has to take its memberships along, so FAXUG is the table looked at here
        // and not FAXGRP.
        QTest::newRow("group removed with blanks")
            << Steps{addSales, bobInSales, {u"group"_s, u"remove"_s, u" sales"_s}} << 0 << QString()
            << u"FAXUG"_s << QStringList{};
        QTest::newRow("member added with blanks")
            << Steps{addSales, {u"member"_s, u"add"_s, u" sales"_s, u"bob "_s}} << 0 << QString()
            << u"FAXUG"_s << QStringList{u"SALES|BOB"_s};
        QTest::newRow("member added twice, once with blanks")
            << Steps{addSales, bobInSales, {u"member"_s, u"add"_s, u"SALES"_s, u"BOB "_s}} << 1
            << u"member of SALES already"_s << u"FAXUG"_s << QStringList{u"SALES|BOB"_s};
        QTest::newRow("member removed with blanks")
            << Steps{addSales, bobInSales, {u"member"_s, u"remove"_s, u"sales "_s, u" bob"_s}} << 0
            << QString() << u"FAXUG"_s << QStringList{};
        QTest::newRow("member login wider than the field")
            << Steps{addSales, {u"member"_s, u"add"_s, u"SALES"_s, user26}} << 1 << u"longer than the 25"_s
            << u"FAXUG"_s << QStringList{};
        QTest::newRow("empty member login") << Steps{addSales, {u"member"_s, u"add"_s, u"SALES"_s, QString()}}
                                            << 1 << u"login is empty"_s << u"FAXUG"_s << QStringList{};
        QTest::newRow("personnel with blanks")
            << Steps{{u"personnel"_s, u"add"_s, u"bob"_s}, {u"personnel"_s, u"add"_s, u"Bob "_s}} << 1
            << u"personnel record already"_s << u"FAXEE"_s << QStringList{u"BOB"_s};
        // The personnel field is 15 wide, narrower than a login.
        QTest::newRow("personnel login as wide as its field")
            << Steps{{u"personnel"_s, u"add"_s, QString(15, u'p')}} << 0 << QString() << u"FAXEE"_s
            << QStringList{QString(15, u'P')};
        // The 16-letter login would equal the 15-letter one if it were cut, so a tool that cut it
        // would report an existing record and not the length.
        QTest::newRow("personnel login wider than its field")
            << Steps{{u"personnel"_s, u"add"_s, QString(15, u'P')},
                     {u"personnel"_s, u"add"_s, QString(16, u'P')}}
            << 1 << u"longer than the 15 characters"_s << u"FAXEE"_s << QStringList{QString(15, u'P')};
        QTest::newRow("personnel removed with blanks")
            << Steps{{u"personnel"_s, u"add"_s, u"bob"_s}, {u"personnel"_s, u"remove"_s, u" BOB "_s}} << 0
            << QString() << u"FAXEE"_s << QStringList{};
    }
    void namesAreStoredKeys()
    {
        QFETCH(QList<QStringList>, steps);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, table);
        QFETCH(QStringList, keys);
        m_t->create();
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QStringList& step = steps[i];
            const Result r = tool(step.first(), step.mid(1));
            // A failing preparation step stops the test with its own command line in the message,
            // so it is not mistaken for a failure of the step under test.
            if (i + 1 < steps.size()) {
                QVERIFY2(r.exitCode == 0, qPrintable(step.join(u' ') + u": "_s + r.err));
                continue;
            }
            QVERIFY2(r.exitCode == exitCode, qPrintable(step.join(u' ') + u": "_s + r.err));
            QVERIFY2(r.err.contains(message), qPrintable(r.err));
        }
        // Compared after refusals too: a refused command must leave the keys as the earlier steps
        // made them. keysOf() leaves out marked records, so a removal shows as an empty list.
        QCOMPARE(keysOf(table), keys);
    }

    void sampleIsACompleteSite()
    {
        const Result r = tool(u"sample"_s);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(u"12 faxes"_s));

        // The tool created this database, so the test opens it and does not call create().
        Database& db = m_t->db();
        db.open();
        Table cf(db, u"FAXCF"_s);
        cf.open();
        QVERIFY(cf.first());
        QVERIFY(!cf.text(u"FAXUNIT"_s).isEmpty());
        QVERIFY(!cf.text(u"FAXLOGIN"_s).isEmpty());
        // Absolute on both engines, so the stop file is found from anywhere.
        QVERIFY2(QDir::isAbsolutePath(cf.text(u"FAXPATH"_s)), qPrintable(cf.text(u"FAXPATH"_s)));
        QVERIFY(QFileInfo(cf.text(u"FAXPATH"_s)).isDir());
        QVERIFY(cf.text(u"FTYPE"_s).contains(u"\r\n"_s));
        QCOMPARE(cf.field(u"NFCOLOR"_s).asInteger(), 4259584);

        // Every fax has all its pages, named by the page rule.
        QMap<QString, int> statuses;
        int normalResolution = 0;
        Table fax(db, u"FAXMN"_s);
        fax.open();
        fax.selectTag(u"RTDISP"_s);
        Table img(db, u"FAXIMG"_s);
        img.open();
        img.selectTag(u"FAXNAME"_s);
        for (bool ok = fax.first(); ok; ok = fax.next()) {
            statuses[fax.text(u"STATUS"_s)]++;
            const int pages = int(fax.field(u"PAGES"_s).asInteger());
            QVERIFY(pages >= 1 && pages <= 4);
            for (int p = 1; p <= pages; ++p) {
                // Page 2 of a fax has the fax's FAXNAME with ".002" behind it. Looking up each
                // number up to PAGES shows that the count in the fax record and the stored page
                // records belong together.
                const QString key = fax.text(u"FAXNAME"_s) + u".%1"_s.arg(p, 3, 10, QChar(u'0'));
                QVERIFY2(img.seek(key), qPrintable(key));
                const QList<FaxTiff::FaxPage> decoded =
                    FaxTiff::readPages(img.field(u"IMAGE"_s).asBytes(), nullptr);
                QCOMPARE(decoded.size(), 1);
                QCOMPARE(decoded[0].image.width(), 1728);
                // A normal-resolution fax page has 98 lines to the inch, half of the 196 of a fine
                // one. The value is rounded because a resolution in a TIFF need not be whole. The
                // sample must contain at least one such page.
                if (qRound(decoded[0].yDpi) == 98)
                    ++normalResolution;
            }
        }
        QVERIFY(statuses[u"A"_s] > 0 && statuses[u"B"_s] > 0 && statuses[u"C"_s] > 0);
        // The three counts have to make up the 12 faxes, which rules out a fax with any other
        // status.
        QCOMPARE(statuses[u"A"_s] + statuses[u"B"_s] + statuses[u"C"_s], 12);
        QVERIFY(normalResolution > 0);

        QVERIFY(dumpRows(u"FAXRT"_s).size() > 0);
        QCOMPARE(dumpRows(u"FAXAR"_s).size(), 1);
        int outOfOffice = 0;
        for (const QStringList& row : dumpRows(u"FAXEE"_s)) {
            if (row[3] == u"O"_s) {
                ++outOfOffice;
                // A person who is out must have an address. Column 3 is the status and column 4
                // the e-mail address, as in peopleAndGroups.
                QVERIFY(row[4].contains(u'@'));
            }
        }
        QCOMPARE(outOfOffice, 1);
        QCOMPARE(dumpRows(u"FAXGRP"_s).size(), 3);

        // A second sample would overwrite a site: refused.
        QCOMPARE(tool(u"sample"_s).exitCode, 1);
    }

    // "dorvexdb config <this database> args..." with the given standard input
    // and scramble key setting (a null one unset).
    Result configWith(const QStringList& args, const QByteArray& input, const QByteArray& keySetting)
    {
        // The child gets a copy of this process's environment with the key setting replaced or
        // taken out. A setting in the environment of whoever runs the tests therefore has no
        // influence on the result.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (keySetting.isNull())
            env.remove(QLatin1StringView(ScrambleKey::SettingName));
        else
            env.insert(QLatin1StringView(ScrambleKey::SettingName), QString::fromLatin1(keySetting));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(DORVEXDB_BINARY), QStringList{u"config"_s} + m_t->locationArgs() + args);
        p.write(input);
        // What was written is still sent, and then the tool sees the end of its input. Without
        // this a tool that waits for a line would hang in the cases that give it none.
        p.closeWriteChannel();
        Result r;
        if (!p.waitForFinished(60000))
            return r;
        // A crash is turned into -2, a code that no row expects, because exitCode() means nothing
        // when the process did not end normally.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private Q_SLOTS:
    // A password has 5 to 25 characters of Latin-1 and comes as the first line of standard input.
    // Refused rows expect the password from before the call, so a refusal must leave the record
    // alone. An empty line and no input at all are different cases: the first clears the password,
    // the second is an error.
    void masterPasswordFromStandardInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("keySetting");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored"); // the password MPASS then holds

        const QStringList flag{u"--master-password"_s};
        const QByteArray unset;
        const QString before = u"Before 1"_s;
        QTest::newRow("set") << flag << QByteArray("Secret 1\n") << unset << 0
                             << u"Set the master password."_s << u"Secret 1"_s;
        QTest::newRow("blanks at both ends kept")
            << flag << QByteArray("  pass word  \n") << unset << 0 << u"Set"_s << u"  pass word  "_s;
        QTest::newRow("CR LF line end")
            << flag << QByteArray("Secret 1\r\n") << unset << 0 << u"Set"_s << u"Secret 1"_s;
        QTest::newRow("last line without a line end")
            << flag << QByteArray("Secret 1") << unset << 0 << u"Set"_s << u"Secret 1"_s;
        QTest::newRow("only the first line")
            << flag << QByteArray("Secret 1\nsecond\n") << unset << 0 << u"Set"_s << u"Secret 1"_s;
        QTest::newRow("Latin-1 letters typed as UTF-8")
            << flag << u"Grüße 1\n"_s.toUtf8() << unset << 0 << u"Set"_s << u"Grüße 1"_s;
        QTest::newRow("25 characters") << flag << QByteArray("abcdefghijklmnopqrstuvwxy\n") << unset << 0
                                       << u"Set"_s << u"abcdefghijklmnopqrstuvwxy"_s;
        QTest::newRow("empty line clears")
            << flag << QByteArray("\n") << unset << 0 << u"Cleared the master password."_s << QString();
        QTest::newRow("the site's key")
            << flag << QByteArray("Secret 1\n") << QByteArray("513 3 5") << 0 << u"Set"_s << u"Secret 1"_s;
        QTest::newRow("4 characters refused")
            << flag << QByteArray("abcd\n") << unset << 1 << u"5 characters or longer"_s << before;
        QTest::newRow("26 characters refused")
            << flag << QByteArray("abcdefghijklmnopqrstuvwxyz\n") << unset << 1 << u"at most 25"_s << before;
        QTest::newRow("beyond Latin-1 refused")
            << flag << u"pass€word\n"_s.toUtf8() << unset << 1 << u"Latin-1"_s << before;
        QTest::newRow("no input at all refused")
            << flag << QByteArray() << unset << 1 << u"No line"_s << before;
        QTest::newRow("malformed key setting refused")
            << flag << QByteArray("Secret 1\n") << QByteArray("513 3") << 1 << u"DORVEX_SCRAMBLE_KEY"_s
            << before;
        QTest::newRow("password on the command line refused")
            << QStringList{u"--master-password=Secret 1"_s} << QByteArray() << unset << 2
            << u"Unexpected value"_s << before;
        QTest::newRow("without --master-password")
            << QStringList{} << QByteArray("Secret 1\n") << unset << 2 << u"--master-password"_s << before;
        QTest::newRow("an argument too many") << QStringList{u"--master-password"_s, u"Secret 1"_s}
                                              << QByteArray() << unset << 2 << u"expected"_s << before;
    }
    void masterPasswordFromStandardInput()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, keySetting);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        m_t->create();
        // The test scrambles and reads with the key the tool is meant to use. A setting that does
        // not parse falls back to the default key, which serves the rows where the tool refuses to
        // change anything.
        const ScrambleKey key = ScrambleKey::parse(QString::fromLatin1(keySetting)).value_or(ScrambleKey());
        {
            // Stores the earlier password through the table itself, so a row that expects a
            // refusal has something to find unchanged. The block closes the table before the tool
            // runs.
            Table cf(m_t->db(), u"FAXCF"_s);
            cf.open();
            cf.append();
            cf.field(u"FAXUNIT"_s).setString(u"DURUZODA-1"_s);
            cf.field(u"MPASS"_s).setString(MasterPassword::scramble(u"Before 1"_s, key));
            QVERIFY(cf.post());
        }

        const Result r = configWith(args, input, keySetting);
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
        QVERIFY2((r.out + r.err).contains(message), qPrintable(r.out + r.err));
        // The password never comes back out, refused or not, wherever it was given.
        QStringList given = QString::fromUtf8(input).split(u'\n');
        for (const QString& arg : args)
            given << (arg.startsWith(u"--"_s) ? arg.section(u'=', 1) : arg);
        for (const QString& text : given) {
            // Blank texts are passed over, since an empty one is contained in any output. The
            // others are searched for without their outer blanks, so a trimmed copy of the
            // password would be found as well.
            if (!text.trimmed().isEmpty())
                QVERIFY2(!(r.out + r.err).contains(text.trimmed()), qPrintable(r.out + r.err));
        }

        const QString mpass = MasterPassword::read(m_t->db());
        // The stored value is unscrambled and compared with the whole password, blanks at its ends
        // included. The line after it checks that a cleared password is stored as an empty field
        // and not as the scrambled form of nothing.
        QCOMPARE(MasterPassword::unscramble(mpass, key), std::optional<QString>(stored));
        QCOMPARE(mpass.isEmpty(), stored.isEmpty());
        // With a key of the site's own the stored value must not match under the default key.
        // Otherwise a tool that ignored the setting could pass.
        if (!keySetting.isEmpty() && exitCode == 0)
            QVERIFY(!MasterPassword::matches(mpass, stored, ScrambleKey()));
    }

    // The command changes an existing record and does not make one. On a database with empty
    // tables it has to fail, and the table has to be still without a record afterwards.
    void masterPasswordNeedsAConfigurationRecord()
    {
        m_t->create();
        const Result r = configWith({u"--master-password"_s}, "Secret 1\n", QByteArray());
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(u"no configuration record"_s), qPrintable(r.err));
        Table cf(m_t->db(), u"FAXCF"_s);
        cf.open();
        QVERIFY(!cf.first());
    }
};

// Supplies main(), which runs the private slots as tests. The class is declared in a source file,
// so the meta-object code made for it has to be included after it.
QTEST_MAIN(TestDorvexDb)
#include "TestDorvexDb.moc"
