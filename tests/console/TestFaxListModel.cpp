/*
 * Checks how FaxListModel shows a window of rows over an open table: scrolling, colours,
 * selection, current row and column labels. Before each test init() fills a fresh database with
 * the same twelve faxes and leaves a shared table on the first record in RTDISP order; the test
 * then builds its own model over that table. Model and table move each other, so a test may act on
 * one and check the other. The expected rows rest on one order: new, dispatched, deleted, each
 * group with its highest id first, and the purged fax left out.
 */
#include "FaxListModel.h"
#include "Table.h"
#include "TestDb.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QTest>

using namespace Qt::StringLiterals;

// The list's window over the fax table, run once per engine.
class TestFaxListModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDb> m_t;
    std::unique_ptr<Table> m_list;

    // Faxes 1..12: 1-4 new, 5-9 dispatched, 10-11 deleted, 12 purged.
    void addFaxes()
    {
        // A cursor of its own, gone before init() opens m_list, so the list starts on a finished
        // table.
        Table t(m_t->db(), u"FAXMN"_s);
        t.open();
        for (int id = 1; id <= 12; ++id) {
            t.append();
            t.field(u"FAXID"_s).setInteger(id);
            t.field(u"STATUS"_s).setString(id <= 4 ? u"A"_s : id <= 9 ? u"B"_s : id <= 11 ? u"C"_s : u"D"_s);
            t.field(u"REMOTEID"_s).setString(u"REMOTE %1"_s.arg(id));
            t.field(u"RECDATE"_s).setDate(QDate(2026, 12, id));
            QVERIFY(t.post());
        }
    }

    // Reads the ids through data(), top row first, so the tests compare what a view would be
    // given.
    static QList<int> ids(const FaxListModel& m)
    {
        QList<int> out;
        const int col = m.columnOf(u"FAXID"_s);
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.index(r, col).data().toInt();
        return out;
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        addFaxes();
        m_list = std::make_unique<Table>(m_t->db(), u"FAXMN"_s, u"FaxMain"_s);
        m_list->open();
        // This tag gives the order behind all expected ids: 4 3 2 1, 9 8 7 6 5, 11 10. first()
        // then puts the list on fax 4, where the tests start.
        m_list->selectTag(u"RTDISP"_s);
        m_list->first();
    }
    void cleanup()
    {
        // The table was opened on m_t's database, so it has to go first.
        m_list.reset();
        m_t.reset();
    }

    void windowScrollsThroughTheOrder()
    {
        FaxListModel m(*m_list);
        // Attached before the first change, so that the row signals of every later step are
        // checked and a broken model rule fails the test.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setCapacity(5);
        QCOMPARE(ids(m), (QList<int>{4, 3, 2, 1, 9}));
        QCOMPARE(m.currentRow(), 0);
        QVERIFY(m.atStart() && !m.atEnd());
        // The top moves from place 0 to place 3 of the order, which is fax 1.
        QVERIFY(m.scrollBy(3));
        QCOMPARE(ids(m), (QList<int>{1, 9, 8, 7, 6}));
        QVERIFY(!m.atStart() && !m.atEnd());
        QCOMPARE(m.currentRow(), -1); // fax 4 is above the window
        // Eleven faxes are listed, so a full window of five can start at place 6 at most. From
        // place 3 a step of 10 is cut to 3; it still moved, hence true, while the next step cannot
        // move and gives false.
        QVERIFY(m.scrollBy(10));
        QCOMPARE(ids(m), (QList<int>{7, 6, 5, 11, 10})); // purged fax 12 is not listed
        QVERIFY(!m.scrollBy(1));
        QVERIFY(m.atEnd());
        QVERIFY(m.scrollBy(-2));
        QCOMPARE(ids(m), (QList<int>{9, 8, 7, 6, 5}));
        m.showLast();
        QCOMPARE(ids(m), (QList<int>{7, 6, 5, 11, 10}));
        QCOMPARE(m.currentRow(), 4);
        m.showFirst();
        QCOMPARE(ids(m), (QList<int>{4, 3, 2, 1, 9}));
        // showFirst() moves the shared table as well as the window.
        QCOMPARE(m_list->field(u"FAXID"_s).asInteger(), 4);
    }

    void rowsAreColouredByStatus_data()
    {
        QTest::addColumn<bool>("ownColours");
        QTest::addColumn<int>("row");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        // Capacity 12: rows 0-3 new, 4-8 dispatched, 9-10 deleted.
        QTest::newRow("new") << false << 0 << QColor(0, 0xFF, 0x40) << QColor(0x40, 0, 0x40);
        QTest::newRow("dispatched") << false << 4 << QColor(Qt::yellow) << QColor(Qt::black);
        QTest::newRow("deleted") << false << 10 << QColor(Qt::red) << QColor(Qt::white);
        // Colour numbers given: red in the low byte.
        QTest::newRow("new, colours given")
            << true << 0 << QColor(0x01, 0x02, 0x03) << QColor(0x11, 0x12, 0x13);
        QTest::newRow("dispatched, colours given")
            << true << 4 << QColor(0x21, 0x22, 0x23) << QColor(0x31, 0x32, 0x33);
        QTest::newRow("deleted, colours given")
            << true << 10 << QColor(0x41, 0x42, 0x43) << QColor(0x51, 0x52, 0x53);
    }
    void rowsAreColouredByStatus()
    {
        QFETCH(bool, ownColours);
        QFETCH(int, row);
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        FaxListModel m(*m_list);
        ListColours colours;
        if (ownColours) {
            // The low byte 01 is red, then 02 green and 03 blue, which is QColor(0x01, 0x02, 0x03)
            // in the data row.
            colours.newBack = 0x030201;
            colours.newText = 0x131211;
            colours.dispatchedBack = 0x232221;
            colours.dispatchedText = 0x333231;
            colours.deletedBack = 0x434241;
            colours.deletedText = 0x535251;
        }
        // Left as constructed, ListColours gives the built-in colours that the first three data
        // rows expect.
        m.setColours(colours);
        m.setCapacity(12);
        // The capacity is an upper limit only: purged fax 12 is not listed, so eleven rows fill
        // twelve places.
        QCOMPARE(m.rowCount(), 11);
        QCOMPARE(m.index(row, 0).data(Qt::BackgroundRole).value<QColor>(), background);
        QCOMPARE(m.index(row, 0).data(Qt::ForegroundRole).value<QColor>(), text);
    }

    void selectionFollowsRecordsAndHighlights()
    {
        FaxListModel m(*m_list);
        m.setCapacity(4);
        m.selectOnly(1);   // fax 3
        m.toggleSelected(3); // fax 1
        const int idCol = m.columnOf(u"FAXID"_s);
        // A selected row is underlined in the FAXID column and bold in the next one. An unselected
        // row gives no font at all, so a view keeps its own.
        QVERIFY(m.index(1, idCol).data(Qt::FontRole).value<QFont>().underline());
        QVERIFY(m.index(1, idCol + 1).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!m.index(1, idCol + 1).data(Qt::FontRole).value<QFont>().underline());
        QVERIFY(!m.index(0, idCol).data(Qt::FontRole).isValid());
        m.scrollBy(2);
        QCOMPARE(ids(m), (QList<int>{2, 1, 9, 8}));
        // The selection belongs to the record, not the row: fax 1 was row 3 and is row 1 after
        // scrolling by 2. Fax 3 has left the window but still counts among the selected records.
        QVERIFY(m.isSelected(1)); // fax 1, still selected after the move
        QCOMPARE(m.selectedRecords().size(), 2);
        // Rows 2 and 3 are now faxes 9 and 8. They join faxes 3 and 1 instead of replacing them,
        // which makes four.
        m.selectRange(2, 3);
        QCOMPARE(m.selectedRecords().size(), 4);
        m.clearSelection();
        QVERIFY(m.selectedRecords().isEmpty());
    }

    void currentRowMovesTheList()
    {
        FaxListModel m(*m_list);
        m.setCapacity(5);
        m.setCurrentRow(4);
        QCOMPARE(m_list->field(u"FAXID"_s).asInteger(), 9);
        QCOMPARE(m.statusAt(4), u"B"_s);
        // A search moves the list beyond the window: the window follows,
        // with the record found on top, or filled from above near the end.
        m.scrollBy(-5);
        QVERIFY(m_list->locate(u"REMOTEID"_s, u"remote 8"_s, false));
        m.followList();
        QCOMPARE(m.currentRow(), 0);
        // Fax 8 is at place 5, so five rows still fit below the top. Fax 10 is the last of the
        // order; on top it would stand alone, so the window stops at fax 7 and the record lands in
        // row 4.
        QCOMPARE(ids(m), (QList<int>{8, 7, 6, 5, 11}));
        QVERIFY(m_list->locate(u"REMOTEID"_s, u"remote 10"_s, false));
        m.followList();
        QCOMPARE(ids(m), (QList<int>{7, 6, 5, 11, 10}));
        QCOMPARE(m.currentRow(), 4);
    }

    void labelsAndVisibleColumns()
    {
        FaxListModel m(*m_list);
        // CLIMAT and FAXNAME have labels although neither is among the visible columns checked
        // below.
        QCOMPARE(m.headerData(m.columnOf(u"CLIMAT"_s), Qt::Horizontal).toString(), u"BillBack Code"_s);
        QCOMPARE(m.headerData(m.columnOf(u"FAXNAME"_s), Qt::Horizontal).toString(), u"Image Name"_s);
        QStringList visible;
        for (int c = 0; c < m.columnCount(); ++c) {
            if (FaxListModel::isVisibleColumn(m.fieldAt(c)))
                visible << m.headerData(c, Qt::Horizontal).toString();
        }
        QCOMPARE(visible, (QStringList{u"Fax ID"_s, u"Receive Date"_s, u"Receive Time"_s, u"Remote ID"_s, u"Pages"_s}));
    }

    void emptyTableShowsNoRows()
    {
        Table t(m_t->db(), u"FAXMN"_s);
        t.open();
        // Twelve faxes: a mark that does not move on fails here instead of
        // looping for ever.
        int marked = 0;
        for (t.first(); t.hasRecord() && marked <= 12; ++marked)
            t.markDeleted();
        // The limit lets a thirteenth mark through, so a mark that stays put ends at 13 and fails
        // here.
        QCOMPARE(marked, 12);
        QVERIFY(!t.first());
        // m_list still stands where init() left it, so it is moved again now that no record is
        // left to show.
        m_list->first();
        FaxListModel m(*m_list);
        m.setCapacity(5);
        QCOMPARE(m.rowCount(), 0);
        QCOMPARE(m.currentRow(), -1);
        QVERIFY(!m.scrollBy(1));
    }
};

QTEST_MAIN(TestFaxListModel)
#include "TestFaxListModel.moc"
