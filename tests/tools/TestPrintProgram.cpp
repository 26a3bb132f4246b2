/*
 * Runs the print program as a child process against a fresh test database and judges it by exit
 * code, output text and the PDF it leaves. Before each test a three-page fax is stored and two of
 * its page records are changed, so a turned page and an annotated one are at hand. A test then
 * builds the argument list, spoils or swaps single fields or records where it needs to, and starts
 * the program. Successful jobs are read back through poppler's tools as small pictures or an image
 * listing; failed ones must name their cause and leave no PDF.
 */
#include "AdminTool.h"
#include "AnnotationText.h"
#include "FaxTiff.h"
#include "ProgramRun.h"
#include "Table.h"
#include "TestDb.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

// The print program as the console starts it: nine fields, a fax read from
// the database, pages written to a PDF that poppler reads back, and the exit
// codes of what can go wrong. Run once per engine.
class TestPrintProgram : public QObject
{
    Q_OBJECT

private:
    using Result = ProgramRun;

    // Made anew by init() and dropped by cleanup(), so a test may rewrite records without the next
    // one seeing it.
    std::unique_ptr<TestDb> m_t;
    // Lives as long as the test object, so files of earlier tests and rows are still there. Tests
    // that check a PDF's absence therefore remove it first.
    QTemporaryDir m_out;
    // The name init() got for the stored fax. Page records are keyed by it with a three-digit
    // number, as in name.002, and fields() passes it as the first argument.
    QString m_faxName;

    static Result runPrint(const QStringList& args)
    {
        return ProgramRun::of(QStringLiteral(DXPRT32_BINARY), args);
    }

    // A received fax page: Group 4, 100 dpi, letter proportions, a black bar
    // across its top.
    static AdminTool::PageImage page()
    {
        // 850 x 1100 pixels at 100 dpi make 8.5 x 11 inches. The bar takes rows 50 to 109, in the
        // top tenth of the page, which the print checks rely on.
        QImage image(850, 1100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.fillRect(QRect(50, 50, 750, 60), Qt::black);
        p.end();
        QString error;
        const QByteArray tiff = FaxTiff::writeG4Page(image, 100, 100, &error);
        // QVERIFY cannot be used here: on failure it returns without a value, and this function
        // has to return a page.
        if (tiff.isEmpty())
            qFatal("%s", qPrintable(error));
        return {tiff, u"TIF"_s};
    }

    // The point must lie inside the image. Pure red also counts as dark, since qGray gives 255 *
    // 11 / 32 = 87, so this tells black from white only on pages without the red frame.
    static bool dark(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 100; }

    // Builds the list in the order the program expects: fax name, data path, resolution, one-page
    // flag, printer, page, annotations flag, priority, server. Tests replace entries by index from
    // 0, while the program's messages count from 1, so index 2 is "field 3". A PDF path in the
    // printer's place sends the pages to that file.
    QStringList fields(const QString& onePage, const QString& printer, const QString& page,
                       const QString& annotations, const QString& priority = u"1"_s) const
    {
        return {m_faxName, m_t->dataPath(), u"1"_s,   onePage,   printer,
                page,      annotations,     priority, serverId()};
    }

    // Falls back to the engine's default when the test database names no server, so the ninth
    // field agrees with the database init() filled.
    QString serverId() const
    {
        return m_t->serverId().isEmpty() ? Engine::defaultServerId() : m_t->serverId();
    }

    // Reads the table through an AdminTool of its own, opened on the same data path and server, so
    // the text shows what is stored and not what a test still holds in a Table.
    QString dump(const QString& table) const
    {
        AdminTool tool(m_t->dataPath(), m_t->serverId());
        tool.open();
        QString text;
        QTextStream out(&text);
        tool.dump(table, QString(), out);
        out.flush();
        return text;
    }

    // The PDF's pages as pictures, in order.
    QList<QImage> pdfPages(const QString& pdf)
    {
        // The pictures are named after the PDF: all.pdf gives all-1.png and so on. Each PDF needs
        // its own base name, because leftovers with the same prefix would be read as its pages.
        const QString prefix = m_out.filePath(QFileInfo(pdf).completeBaseName());
        QProcess p;
        p.start(u"pdftoppm"_s, {u"-r"_s, u"30"_s, u"-png"_s, pdf, prefix});
        // A program that cannot start, hangs for a minute or fails gives an empty list, which the
        // callers' page counts then report.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return {};
        QList<QImage> pages;
        QDir dir(m_out.path());
        // Sorting by name gives page order here, as the documents have at most three pages and so
        // one-digit numbers.
        const QStringList names =
            dir.entryList({QFileInfo(prefix).fileName() + u"-*.png"_s}, QDir::Files, QDir::Name);
        for (const QString& name : names)
            pages.append(QImage(dir.filePath(name)).convertToFormat(QImage::Format_RGB32));
        return pages;
    }

    // The limits leave room for shades that scaling makes at the edges of a line, while black,
    // white and grey never pass. At 30 dpi the frame still covers several thousand pixels: about
    // 2200 x 40 at 100 dpi, times 0.09.
    static int redPixels(const QImage& image)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                    ++count;
            }
        }
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A missing print program fails the run, while missing poppler tools only skip it. QSKIP
        // in initTestCase() skips every test of the class.
        QVERIFY(QFileInfo::exists(QStringLiteral(DXPRT32_BINARY)));
        if (QStandardPaths::findExecutable(u"pdftoppm"_s).isEmpty())
            QSKIP("pdftoppm (poppler-utils) is not installed");
    }

    // A three-page fax: page 2 turned a quarter, page 3 with a thick red
    // frame drawn on it.
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        AdminTool tool(m_t->dataPath(), m_t->serverId());
        tool.open();
        const qint64 id = tool.ingest(u"+1 555 0100"_s, {page(), page(), page()});
        m_faxName = AdminTool::faxNameFor(id);

        // The tag must be selected before seek(), which looks the page up by its full name. Each
        // change then goes through edit() and post(); without post() the program, reading from the
        // database, would not see it.
        Table pages(m_t->db(), u"FAXIMG"_s);
        pages.open();
        pages.selectTag(u"FAXNAME"_s);
        QVERIFY(pages.seek(m_faxName + u".002"_s));
        pages.edit();
        pages.field(u"IROTATE"_s).setInteger(90);
        QVERIFY(pages.post());
        QVERIFY(pages.seek(m_faxName + u".003"_s));
        pages.edit();
        pages.field(u"ANNOT"_s)
            .setString(
                AnnotationText::write({AnnotationObject::rectangle(QRect(100, 300, 600, 500), Qt::red, 40)}));
        QVERIFY(pages.post());
        pages.close();
    }
    // Qt Test calls this after a failed test too, so the next init() starts without the old
    // database.
    void cleanup() { m_t.reset(); }

    void printsEveryPageToPdf()
    {
        // Both tables are dumped before and after the job, to show that printing changes neither
        // the fax's record nor its pages.
        const QString before = dump(u"FAXIMG"_s) + dump(u"FAXMN"_s);
        const QString pdf = m_out.filePath(u"all.pdf"_s);
        const Result r = runPrint(fields(u"False"_s, pdf, u"1"_s, u"True"_s));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QList<QImage> pages = pdfPages(pdf);
        // With the one-page flag False, the page field "1" does not limit the job: all three pages
        // come out.
        QCOMPARE(pages.size(), 3);
        QVERIFY(pages[0].height() > pages[0].width());
        QVERIFY2(pages[1].width() > pages[1].height(), "the turned page prints landscape");
        QVERIFY(pages[2].height() > pages[2].width());
        QCOMPARE(redPixels(pages[0]), 0);
        QCOMPARE(redPixels(pages[1]), 0);
        // Black stays black and white white: the bar at the top, paper below.
        const QImage& first = pages[0];
        // The bar lies between about 5 and 10 percent of the height, so the top fifth holds it
        // even with a margin added by fitting the page to the paper.
        bool barAtTop = false;
        for (int y = 0; y < first.height() / 5; ++y)
            barAtTop = barAtTop || dark(first, first.width() / 2, y);
        QVERIFY(barAtTop);
        QVERIFY(!dark(first, first.width() / 2, first.height() / 2));
        // The frame's outline: a 40-pixel line round a 600 x 500 box.
        QVERIFY2(redPixels(pages[2]) > 200, qPrintable(QString::number(redPixels(pages[2]))));
        // The bar across the top of the turned page is down its right side.
        const QImage& turned = pages[1];
        // After a clockwise quarter turn the bar's rows 50 to 109 become columns about 990 to 1050
        // of 1100, well within the right-hand quarter.
        bool barOnRight = false;
        for (int x = turned.width() * 3 / 4; x < turned.width(); ++x)
            barOnRight = barOnRight || dark(turned, x, turned.height() / 2);
        QVERIFY(barOnRight);
        QCOMPARE(dump(u"FAXIMG"_s) + dump(u"FAXMN"_s), before);
    }

    // Page 3 still carries the frame in its record; only the seventh field differs from the job
    // that prints it.
    void annotationsLeftOutWhenNotAsked()
    {
        const QString pdf = m_out.filePath(u"plain.pdf"_s);
        const Result r = runPrint(fields(u"False"_s, pdf, u"1"_s, u"False"_s));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QList<QImage> pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 3);
        QCOMPARE(redPixels(pages[2]), 0);
    }

    void printsOnePage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<bool>("red");
        QTest::newRow("the turned page") << u"2"_s << true << false;
        QTest::newRow("the annotated page") << u"3"_s << false << true;
    }
    void printsOnePage()
    {
        QFETCH(QString, page);
        QFETCH(bool, landscape);
        QFETCH(bool, red);
        const QString pdf = m_out.filePath(u"page%1.pdf"_s.arg(page));
        // With the one-page flag True the page field decides, and exactly one page must come out
        // whichever is asked for.
        const Result r = runPrint(fields(u"True"_s, pdf, page, u"True"_s));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QList<QImage> pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].width() > pages[0].height(), landscape);
        QCOMPARE(redPixels(pages[0]) > 0, red);
    }

    // The resolution asked for is the one the pages are drawn at.
    void resolutionSetsThePictures_data()
    {
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<int>("dpi");
        QTest::newRow("low") << u"1"_s << 100;
        QTest::newRow("middle") << u"2"_s << 200;
        QTest::newRow("high") << u"3"_s << 300;
    }
    void resolutionSetsThePictures()
    {
        QFETCH(QString, resolution);
        QFETCH(int, dpi);
        QStringList args = fields(u"True"_s, m_out.filePath(u"r%1.pdf"_s.arg(dpi)), u"1"_s, u"False"_s);
        // Index 2 is the resolution, which fields() otherwise fixes at "1".
        args[2] = resolution;
        const Result r = runPrint(args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(u" at %1 dpi"_s.arg(dpi)), qPrintable(r.out));
        // pdfimages lists the page picture with its resolution on the page.
        QProcess p;
        p.start(u"pdfimages"_s, {u"-list"_s, m_out.filePath(u"r%1.pdf"_s.arg(dpi))});
        QVERIFY(p.waitForFinished(60000));
        const QStringList lines =
            QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3); // two header lines, one picture
        // pdfimages separates its columns by runs of blanks, which simplified() reduces to one.
        // The columns begin page, num, type, width, so the width is at index 3.
        const QStringList columns = lines[2].simplified().split(u' ');
        // Fitted to A4 or Letter: about 8 1/2 inches of picture across.
        const int width = columns.at(3).toInt();
        // The tolerance of 0.3 inch admits both papers: at 300 dpi A4 is 2481 pixels wide and
        // Letter 2550, 69 apart with 90 allowed.
        QVERIFY2(qAbs(width - dpi * 8.27) < dpi * 0.3, qPrintable(lines[2]));
    }

    // Priority 0, 1, 2: nice 10, 5, 0 on top of the starter's own.
    void priorityLowersTheJob_data()
    {
        QTest::addColumn<QString>("priority");
        QTest::addColumn<int>("increment");
        QTest::newRow("low") << u"0"_s << 10;
        QTest::newRow("normal") << u"1"_s << 5;
        QTest::newRow("high") << u"2"_s << 0;
    }
    void priorityLowersTheJob()
    {
        QFETCH(QString, priority);
        QFETCH(int, increment);
        const Result r =
            runPrint(fields(u"True"_s, m_out.filePath(u"nice.pdf"_s), u"1"_s, u"False"_s, priority));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QRegularExpressionMatch m = QRegularExpression(u"nice (-?\\d+)"_s).match(r.out);
        QVERIFY2(m.hasMatch(), qPrintable(r.out));
        // The child inherits this process's nice value, so the increment is added to that and not
        // to 0. Linux stops at 19: started at 12, the low priority gives 19 and not 22.
        QCOMPARE(m.captured(1).toInt(), std::min(19, getpriority(PRIO_PROCESS, 0) + increment));
    }

    void failuresHaveTheirExitCodes_data()
    {
        // The exit codes fall into groups: 2 for a malformed field, 3 for an unknown fax, 4 for a
        // missing page, 6 for an unknown printer, 7 for a database that cannot be opened. Each row
        // spoils one field of an otherwise good job, so the code can come from nothing else.
        QTest::addColumn<int>("field"); // -1: drop the last field
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("eight fields") << -1 << QString() << 2 << u"expected 9 fields"_s;
        QTest::newRow("empty fax name") << 0 << QString() << 2 << u"field 1"_s;
        QTest::newRow("resolution 4") << 2 << u"4"_s << 2 << u"field 3"_s;
        QTest::newRow("one page flag Yes") << 3 << u"Yes"_s << 2 << u"field 4"_s;
        QTest::newRow("page not a number") << 5 << u"two"_s << 2 << u"field 6"_s;
        QTest::newRow("annotations flag 1") << 6 << u"1"_s << 2 << u"field 7"_s;
        QTest::newRow("priority 3") << 7 << u"3"_s << 2 << u"field 8"_s;
        QTest::newRow("no such fax") << 0 << u"FAX99999999"_s << 3 << u"No fax named"_s;
        QTest::newRow("a name that only begins the fax's") << 0 << u"FAX"_s << 3 << u"No fax named"_s;
        QTest::newRow("page beyond the fax") << 5 << u"4"_s << 4 << u".004"_s;
        QTest::newRow("page 0 before any viewing") << 5 << u"0"_s << 4 << u".000"_s;
        QTest::newRow("unknown printer") << 4 << u"No_Such_Printer"_s << 6 << u"No_Such_Printer"_s;
        QTest::newRow("no database there") << 1 << u"/nonexistent/dorvex/data"_s << 7 << u"Cannot open"_s;
        // A fax's name is a field like any other, never one of Qt's options:
        // the next field would be taken for a plugin directory, a platform
        // to load, or the fields would shift by one.
        QTest::newRow("name -platformpluginpath")
            << 0 << u"-platformpluginpath"_s << 3 << u"No fax named \"-platformpluginpath\""_s;
        QTest::newRow("name -platform") << 0 << u"-platform"_s << 3 << u"No fax named \"-platform\""_s;
        QTest::newRow("name -reverse") << 0 << u"-reverse"_s << 3 << u"No fax named \"-reverse\""_s;
        QTest::newRow("name --help") << 0 << u"--help"_s << 3 << u"No fax named \"--help\""_s;
        QTest::newRow("printer -platform") << 4 << u"-platform"_s << 6 << u"No printer named \"-platform\""_s;
        // Longer than any fax's name: no search pattern the engine refuses.
        QTest::newRow("a 100 kB name") << 0 << QString(100000, u'F') << 3 << u"No fax named \"FFFF"_s;
    }
    void failuresHaveTheirExitCodes()
    {
        QFETCH(int, field);
        QFETCH(QString, value);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString pdf = m_out.filePath(u"failed.pdf"_s);
        // The rows share one file name, so a PDF left by an earlier row would be blamed on this
        // one.
        QFile::remove(pdf);
        QStringList args = fields(u"True"_s, pdf, u"1"_s, u"True"_s);
        if (field < 0)
            args.removeLast();
        else
            args[field] = value;
        const Result r = runPrint(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY2(!QFileInfo::exists(pdf), "a failed job leaves no file");
    }

    // A fax whose name looks like an option prints like any other.
    void optionLikeNamePrints()
    {
        const QString name = u"-platform"_s;
        Table faxes(m_t->db(), u"FAXMN"_s);
        faxes.open();
        // init() stored a single fax, so the first record is the one to rename.
        QVERIFY(faxes.first());
        faxes.edit();
        faxes.field(u"FAXNAME"_s).setString(name);
        QVERIFY(faxes.post());
        faxes.close();
        Table pages(m_t->db(), u"FAXIMG"_s);
        pages.open();
        pages.selectTag(u"FAXNAME"_s);
        for (int n = 1; n <= 3; ++n) {
            // The number is padded to three digits, so 1 gives .001. The old name is still needed
            // for each lookup, which is why m_faxName changes only after the loop.
            QVERIFY(pages.seek(m_faxName + u".%1"_s.arg(n, 3, 10, QChar(u'0'))));
            pages.edit();
            pages.field(u"FAXNAME"_s).setString(name + u".%1"_s.arg(n, 3, 10, QChar(u'0')));
            QVERIFY(pages.post());
        }
        pages.close();
        m_faxName = name;
        const QString pdf = m_out.filePath(u"option.pdf"_s);
        const Result r = runPrint(fields(u"False"_s, pdf, u"1"_s, u"False"_s));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(pdfPages(pdf).size(), 3);
    }

    // The page count is a number in the fax's record; the pages are what
    // the page records hold. A count of 2^31 - 1 is reported as missing
    // pages, counted, not gone through one by one.
    void hugePageCount_data()
    {
        QTest::addColumn<QString>("onePage");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("every page") << u"False"_s << 4;
        QTest::newRow("one page") << u"True"_s << 0;
    }
    void hugePageCount()
    {
        QFETCH(QString, onePage);
        QFETCH(int, exitCode);
        // No WHERE clause is needed: the new database holds just the one fax.
        m_t->db().exec(u"UPDATE \"FAXMN\" SET \"PAGES\" = 2147483647"_s);
        const QString pdf = m_out.filePath(u"huge.pdf"_s);
        QFile::remove(pdf);
        // Page 2 has a record, so the one-page job succeeds whatever the count says; the job for
        // every page must account for all of them.
        const Result r = runPrint(fields(onePage, pdf, u"2"_s, u"False"_s));
        QCOMPARE(r.exitCode, exitCode);
        if (exitCode == 0) {
            QCOMPARE(pdfPages(pdf).size(), 1);
            return;
        }
        // Records 1 to 3 exist, so the gaps start at .004. Ten are named, up to .013, and the rest
        // are counted: 2147483647 - 13 = 2147483634.
        const QString missing = u"no page record %1.004, %1.005, "_s.arg(m_faxName);
        QVERIFY2(r.err.contains(missing), qPrintable(r.err));
        QVERIFY2(r.err.contains(u"%1.013 and 2147483634 more; nothing printed"_s.arg(m_faxName)),
                 qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(pdf));
    }

    // A page over the page budget stops the job with its size, before the
    // memory for it is taken.
    void pageTooLarge_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("size");
        QImage blank(20000, 20000, QImage::Format_Mono);
        blank.fill(0);
        QString error;
        // 2.7 kB of Group 4 at 204 x 98 dpi: rows doubled, 20000 x 40000.
        QTest::newRow("blank 20000 x 20000 normal-resolution G4")
            << FaxTiff::writeG4Page(blank, 204, 98, &error) << u"TIF"_s << u"20000 \u00d7 40000"_s;
        // An 18-byte header with the sizes low byte first: 0x20, 0x4e is 0x4e20, or 20000. Type 11
        // is grey in runs, at 8 bits a pixel.
        QByteArray tga(18, '\0');
        tga[2] = 11;
        tga[12] = char(0x20);
        tga[13] = char(0x4e); // 20000
        tga[14] = char(0x20);
        tga[15] = char(0x4e);
        tga[16] = 8;
        // Each packet is two bytes: 0xff for a run of 128, then 0xff for white. 20000 x 20000 /
        // 128 = 3125000 packets fill the picture completely, so the job must stop for its size and
        // not for data that ends early.
        tga += QByteArray(2 * 3125000, '\xff'); // runs of 128 white pixels
        QTest::newRow("run-length TGA claiming 20000 x 20000") << tga << u"TGA"_s << u"20000 \u00d7 20000"_s;
    }
    void pageTooLarge()
    {
        QFETCH(QByteArray, image);
        QFETCH(QString, type);
        QFETCH(QString, size);
        QVERIFY(!image.isEmpty());
        Table pages(m_t->db(), u"FAXIMG"_s);
        pages.open();
        pages.selectTag(u"FAXNAME"_s);
        QVERIFY(pages.seek(m_faxName + u".002"_s));
        pages.edit();
        // Written straight into the record, because AdminTool::pagesOf() refuses a page over the
        // budget and ingesting could not put it there.
        pages.field(u"IMAGE"_s).setBytes(image);
        pages.field(u"ITYPE"_s).setString(type);
        // Takes off the quarter turn init() gave this page, so that only its size is tested.
        pages.field(u"IROTATE"_s).setInteger(0);
        QVERIFY(pages.post());
        pages.close();
        const QString pdf = m_out.filePath(u"large.pdf"_s);
        QFile::remove(pdf);
        const Result r = runPrint(fields(u"False"_s, pdf, u"1"_s, u"False"_s));
        QCOMPARE(r.exitCode, 5);
        QVERIFY2(r.err.contains(u"page 2 is too large to show: %1 pixels; nothing printed"_s.arg(size)),
                 qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(pdf));
        // For children, ru_maxrss is the peak of the largest one waited for so far, in kB on
        // Linux, so earlier jobs count as well. The limit is 1 GiB; 20000 x 40000 pixels at four
        // bytes each would need about 3.2 GB.
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        QVERIFY2(usage.ru_maxrss < 1024 * 1024, qPrintable(u"%1 kB"_s.arg(usage.ru_maxrss)));
    }

    void helpNamesTheFields()
    {
        // As the only argument --help asks for the usage text; among nine fields the same word is
        // a fax name.
        const Result r = runPrint({u"--help"_s});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith(u"Usage: dxprt32"_s));
        QVERIFY(r.out.contains(Engine::defaultServerId()));
    }
};

// No GUI application is needed: the tests only fill rectangles on a QImage and read pixels, and
// draw no text.
QTEST_GUILESS_MAIN(TestPrintProgram)
#include "TestPrintProgram.moc"
