/*
 * Checks the print program's command without any window: how a print target, the chosen options
 * and a printer entry become nine ordered text fields, and how those fields are handed to a
 * program starter. A table of rows feeds the build test, and each row states the full list it
 * expects. A second table covers the limits, step and starting value of the page box, worked out
 * from a fax's page count and a preset page. The start tests use a fake starter that records the
 * request or refuses it, so no real process runs.
 */
#include "FakePlatform.h"
#include "PrintCommand.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Makes PrintTarget known to Qt's type system, so that addColumn and QFETCH can carry it as a
// table column.
Q_DECLARE_METATYPE(PrintTarget)

// The print program's command as the print options build it, and the page
// box as Print prepares it.
class TestPrintCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every row streams its values in the order of the addColumn calls, and a value of the wrong
    // type or in the wrong place makes the test abort or check something else. Note that priority
    // comes second among the options here, but is the eighth field of the command.
    void nineFields_data()
    {
        QTest::addColumn<PrintTarget>("target");
        QTest::addColumn<int>("resolution");
        QTest::addColumn<int>("priority");
        QTest::addColumn<bool>("onePage");
        QTest::addColumn<QString>("pageText");
        QTest::addColumn<bool>("annotations");
        QTest::addColumn<QString>("printerEntry");
        QTest::addColumn<QStringList>("fields");

        const PrintTarget fax{u"FAX00000042"_s, u"/srv/dorvex/data/"_s, u"(desktop)"_s};
        // Builds the expected list in command order and fills in the first, second and last fields
        // from the fax above. Its parameters follow the command, not the table columns:
        // resolution, one-page flag, printer, page, annotations, priority.
        auto expect = [](const QString& res, const QString& one, const QString& printer, const QString& page,
                         const QString& annots, const QString& pri) {
            return QStringList{u"FAX00000042"_s, u"/srv/dorvex/data/"_s, res, one, printer, page, annots, pri,
                               u"(desktop)"_s};
        };
        // Resolution is shifted by one, so slider value 2 is sent as "3", while priority 1 is sent
        // unchanged as "1".
        QTest::newRow("page 2 with annotations, high resolution, normal priority")
            << fax << 2 << 1 << true << u"2"_s << true << u"Fax Printer on LPT1:"_s
            << expect(u"3"_s, u"True"_s, u"Fax Printer"_s, u"2"_s, u"True"_s, u"1"_s);
        // With onePage false the typed "4" is dropped and "1" takes its place, so the page field
        // is never left blank.
        QTest::newRow("all pages sends page 1, whatever the box shows")
            << fax << 2 << 1 << false << u"4"_s << true << u"Fax Printer on LPT1:"_s
            << expect(u"3"_s, u"False"_s, u"Fax Printer"_s, u"1"_s, u"True"_s, u"1"_s);
        QTest::newRow("low resolution, low priority, no annotations")
            << fax << 0 << 0 << false << u"1"_s << false << u"Fax Printer on LPT1:"_s
            << expect(u"1"_s, u"False"_s, u"Fax Printer"_s, u"1"_s, u"False"_s, u"0"_s);
        QTest::newRow("middle resolution, high priority")
            << fax << 1 << 2 << false << u"1"_s << true << u"Fax Printer on LPT1:"_s
            << expect(u"2"_s, u"False"_s, u"Fax Printer"_s, u"1"_s, u"True"_s, u"2"_s);
        // Only empty text falls back to "1"; the rows below show that "57" and "0" pass through
        // untouched.
        QTest::newRow("an empty page box counts as page 1")
            << fax << 2 << 1 << true << QString() << true << u"Fax Printer on LPT1:"_s
            << expect(u"3"_s, u"True"_s, u"Fax Printer"_s, u"1"_s, u"True"_s, u"1"_s);
        QTest::newRow("a page beyond the fax is sent as typed")
            << fax << 2 << 1 << true << u"57"_s << true << u"Fax Printer on LPT1:"_s
            << expect(u"3"_s, u"True"_s, u"Fax Printer"_s, u"57"_s, u"True"_s, u"1"_s);
        QTest::newRow("page 0 of a one-page fax is sent as it is")
            << fax << 2 << 1 << true << u"0"_s << true << u"Fax Printer on LPT1:"_s
            << expect(u"3"_s, u"True"_s, u"Fax Printer"_s, u"0"_s, u"True"_s, u"1"_s);
        QTest::newRow("a printer entry without \" on \" is sent whole")
            << fax << 2 << 1 << false << u"1"_s << true << u"Front_Office_Laser"_s
            << expect(u"3"_s, u"False"_s, u"Front_Office_Laser"_s, u"1"_s, u"True"_s, u"1"_s);
        // The cut is made at the first separator, so "Laser on 2nd floor on LPT1:" gives "Laser"
        // and not "Laser on 2nd floor".
        QTest::newRow("the first \" on \" cuts the entry")
            << fax << 2 << 1 << false << u"1"_s << true << u"Laser on 2nd floor on LPT1:"_s
            << expect(u"3"_s, u"False"_s, u"Laser"_s, u"1"_s, u"True"_s, u"1"_s);
        // The separator includes the blanks on both sides, so the letters "on" within "Monochrome"
        // do not count.
        QTest::newRow("\"on\" inside a word does not cut")
            << fax << 2 << 1 << false << u"1"_s << true << u"Monochrome Laser"_s
            << expect(u"3"_s, u"False"_s, u"Monochrome Laser"_s, u"1"_s, u"True"_s, u"1"_s);
        QTest::newRow("a PDF file as printer")
            << fax << 2 << 1 << false << u"1"_s << true << u"/home/ana/fax 42.pdf on FILE:"_s
            << expect(u"3"_s, u"False"_s, u"/home/ana/fax 42.pdf"_s, u"1"_s, u"True"_s, u"1"_s);

        // The list is written out because expect always puts in the other fax's values. Each field
        // has to stay one list entry, unsplit and without added quotes, even with blanks or an
        // equals sign in it.
        QTest::newRow("blanks in the name, the path and the server id stay in their fields")
            << PrintTarget{u"FAX 7"_s, u"/srv/fax data/site 1"_s, u"host=db1 port=5433"_s} << 2 << 1 << false
            << u"1"_s << true << u"Fax Printer on LPT1:"_s << QStringList{u"FAX 7"_s,
                                                                          u"/srv/fax data/site 1"_s,
                                                                          u"3"_s,
                                                                          u"False"_s,
                                                                          u"Fax Printer"_s,
                                                                          u"1"_s,
                                                                          u"True"_s,
                                                                          u"1"_s,
                                                                          u"host=db1 port=5433"_s};
    }
    void nineFields()
    {
        QFETCH(PrintTarget, target);
        QFETCH(int, resolution);
        QFETCH(int, priority);
        QFETCH(bool, onePage);
        QFETCH(QString, pageText);
        QFETCH(bool, annotations);
        QFETCH(QString, printerEntry);
        QFETCH(QStringList, fields);
        PrintOptions options;
        options.resolution = resolution;
        options.priority = priority;
        options.onePage = onePage;
        options.pageText = pageText;
        options.annotations = annotations;
        const PrintCommand command = PrintCommand::build(target, options, printerEntry);
        // The count is checked on its own, so a row that expects the wrong number of fields cannot
        // pass just by agreeing with the command.
        QCOMPARE(command.fields().size(), 9);
        QCOMPARE(command.fields(), fields);
    }

    // Columns are the fax's page count and the preset page, then the expected maximum, step and
    // value. A step of 0 belongs to the one-page fax alone, whose preset is also kept as it is,
    // even outside the range.
    void pageBox_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("preset");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("value");
        QTest::newRow("one-page fax before any viewing") << 1 << 0 << 1 << 0 << 0;
        QTest::newRow("one-page fax after page 4 of another") << 1 << 4 << 1 << 0 << 4;
        QTest::newRow("viewer on page 3 of five") << 5 << 3 << 5 << 1 << 3;
        // With several pages the preset is brought into range: 4 on a three-page fax becomes 3,
        // and in the next row 0 becomes 1.
        QTest::newRow("page 4 of another, this one has 3") << 3 << 4 << 3 << 1 << 3;
        QTest::newRow("preset 0 on a three-page fax") << 3 << 0 << 3 << 1 << 1;
        QTest::newRow("two pages") << 2 << 2 << 2 << 1 << 2;
        // A count of 0 gives a maximum of 0, below the minimum of 1, and here the preset 2 is left
        // alone rather than forced into that range.
        QTest::newRow("a fax counting no pages") << 0 << 2 << 0 << 1 << 2;
    }
    void pageBox()
    {
        QFETCH(int, pages);
        QFETCH(int, preset);
        QFETCH(int, maximum);
        QFETCH(int, step);
        QFETCH(int, value);
        const PageBox box = PageBox::forFax(pages, preset);
        // The minimum has no column because it is 1 for every row, even where the expected value
        // is 0.
        QCOMPARE(box.minimum, 1);
        QCOMPARE(box.maximum, maximum);
        QCOMPARE(box.step, step);
        QCOMPARE(box.value, value);
    }

    // Both spellings of the directory have to lead to the same program path and working directory,
    // with exactly one separator before the program name.
    void startsTheProgramFromItsDirectory_data()
    {
        QTest::addColumn<QString>("programDir");
        QTest::newRow("directory without a separator") << u"/opt/dorvex/bin"_s;
        QTest::newRow("directory with a separator") << u"/opt/dorvex/bin/"_s;
    }
    void startsTheProgramFromItsDirectory()
    {
        QFETCH(QString, programDir);
        // The empty braces take the default print options; their values do not matter, since the
        // arguments are compared with the command's own fields.
        const PrintCommand command =
            PrintCommand::build({u"FAX1"_s, u"/d"_s, u"(desktop)"_s}, {}, u"P on Q"_s);
        FakeProgramStarter starter;
        QString reason;
        QVERIFY(command.start(starter, programDir, &reason));
        QCOMPARE(starter.starts.size(), 1);
        QCOMPARE(starter.starts[0].program, u"/opt/dorvex/bin/"_s + PrintCommand::programName());
        QCOMPARE(starter.starts[0].arguments, command.fields());
        QCOMPARE(starter.starts[0].workingDirectory, u"/opt/dorvex/bin/"_s);
    }

    void refusedStartGivesTheReason()
    {
        const PrintCommand command = PrintCommand::build({u"FAX1"_s, u"/d"_s, u"(desktop)"_s}, {}, u"P"_s);
        FakeProgramStarter starter;
        // A non-empty refuseWith makes the fake starter fail. The same text has to come back
        // through the reason pointer, because the dialog shows it to the user.
        starter.refuseWith = u"File was not found: /opt/dorvex/bin/dxprt32"_s;
        QString reason;
        QVERIFY(!command.start(starter, u"/opt/dorvex/bin"_s, &reason));
        QCOMPARE(reason, starter.refuseWith);
    }
};

// No widgets are used here, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestPrintCommand)
#include "TestPrintCommand.moc"
