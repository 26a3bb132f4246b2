/*
 * Checks LookupModel, which shows a window of at most capacity rows over a table cursor in tag
 * order and keeps a current record apart from that window. A case opens a cursor, selects its tag,
 * builds the model on it, sets the capacity and then calls start(), before it searches, moves or
 * scrolls. The table is filled anew for each run, and m_recnos maps the key texts to record
 * numbers so that positions can be checked by record as well as by text.
 */
#include "AdminData.h"
#include "LookupModel.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace Qt::StringLiterals;

// The lookup list's window of rows, once per engine: where a search, a
// start record and the moves put it, and what it reads.
//   FAXEE logins (tag SHORTN): U00, U01, ..., U29, entered in reverse;
//   FAXAR Remote IDs (tag REMOTEID): "ACME", "ACME FAX", "Acme", "BETA".
class TestLookupModel : public QObject
{
    Q_OBJECT

private:
    // Declared before m_data, which is built on it, so that it is also destroyed after it.
    std::unique_ptr<TestDb> m_t;
    std::unique_ptr<AdminData> m_data;
    // An unknown key yields 0, which is also what start() takes to mean the first record; the rows
    // with no start record rely on this.
    QHash<QString, qint64> m_recnos;

    // Padded to two digits, so that the text order of the tag is also the number order: U02 comes
    // before U10.
    static QString login(int i) { return u"U%1"_s.arg(i, 2, 10, QLatin1Char('0')); }
    static QStringList texts(const LookupModel& m)
    {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.data(m.index(r, 0)).toString();
        return out;
    }
    static QStringList logins(int from, int count)
    {
        QStringList out;
        for (int i = from; i < from + count; ++i)
            out << login(i);
        return out;
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_data = std::make_unique<AdminData>(*m_t);
        m_recnos.clear();
        // Entered backwards so that record numbers run against the tag order; a model that walked
        // by record number would show U29 first.
        for (int i = 29; i >= 0; --i)
            m_recnos.insert(login(i), m_data->addPersonnel(login(i), u"I"_s, QString()));
        for (const QString& id : {u"BETA"_s, u"Acme"_s, u"ACME FAX"_s, u"ACME"_s})
            m_recnos.insert(id, m_data->addRule(id, QString(), QString(), {}, {}));
    }
    void cleanup()
    {
        // The data helper refers to the database object, so it has to go first.
        m_data.reset();
        m_t.reset();
    }

    void search_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<bool>("upperCase");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("top");
        QTest::newRow("a prefix: the first login beginning with it")
            << u"FAXEE"_s << true << u"U1"_s << true << u"U10"_s << u"U10"_s;
        QTest::newRow("lower-case text finds the upper-case login")
            << u"FAXEE"_s << true << u"u2"_s << true << u"U20"_s << u"U20"_s;
        // With 30 logins and seven rows, a window starting at U28 would hold only two. It is moved
        // up to U23 to U29, and the current row is then not the top one.
        QTest::newRow("near the end: the window filled from above")
            << u"FAXEE"_s << true << u"U28"_s << true << u"U28"_s << u"U23"_s;
        QTest::newRow("not found: the list stays where it was")
            << u"FAXEE"_s << true << u"X"_s << false << u"U00"_s << u"U00"_s;
        QTest::newRow("empty: the list stays where it was")
            << u"FAXEE"_s << true << QString() << false << u"U00"_s << u"U00"_s;
        QTest::newRow("Remote IDs keep their case: upper finds upper")
            << u"FAXAR"_s << false << u"AC"_s << true << u"ACME"_s << u"ACME"_s;
        // All four ids fit into the seven rows, so the window starts at ACME although the search
        // lands on the third row.
        QTest::newRow("Remote IDs keep their case: mixed finds mixed")
            << u"FAXAR"_s << false << u"Ac"_s << true << u"Acme"_s << u"ACME"_s;
        QTest::newRow("Remote IDs keep their case: lower finds nothing")
            << u"FAXAR"_s << false << u"acme"_s << false << u"ACME"_s << u"ACME"_s;
        // "ACME FAX" begins with the same text, but the tag order puts the shorter id ahead of it.
        QTest::newRow("a whole id with more after it: the shorter first")
            << u"FAXAR"_s << false << u"ACME"_s << true << u"ACME"_s << u"ACME"_s;
    }
    void search()
    {
        QFETCH(QString, alias);
        QFETCH(bool, upperCase);
        QFETCH(QString, typed);
        QFETCH(bool, found);
        QFETCH(QString, current);
        QFETCH(QString, top);
        const bool ee = alias == u"FAXEE"_s;
        Table cursor(m_t->db(), alias);
        cursor.open();
        cursor.selectTag(ee ? u"SHORTN"_s : u"REMOTEID"_s);
        LookupModel m(cursor, {ee ? u"SHORTN"_s : u"REMOTEID"_s, u"Title"_s, 15, upperCase});
        // Watches the model's signals and indexes through the later calls and turns a broken rule
        // into a test failure. It is made before setCapacity() and start() so that these are
        // watched too.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setCapacity(7);
        // Gives the search a known place to stay at: when nothing is found, the current record has
        // to be the first one still.
        m.start(0);
        QCOMPARE(m.search(typed), found);
        QCOMPARE(m.currentText(), current);
        QCOMPARE(m.currentRecno(), m_recnos.value(current));
        QCOMPARE(texts(m).value(0), top);
        QCOMPARE(m.rowCount(), ee ? 7 : 4);
        // currentRow() counts inside the window, not in the table, so it has to lead back to the
        // current text.
        QCOMPARE(m.data(m.index(m.currentRow(), 0)).toString(), current);
    }

    void startsOnTheRecordGiven_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("window");
        QTest::newRow("none: the first") << QString() << logins(0, 5);
        QTest::newRow("in the middle: as the top row") << u"U12"_s << logins(12, 5);
        QTest::newRow("the last: the window filled from above") << u"U29"_s << logins(25, 5);
    }
    void startsOnTheRecordGiven()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, window);
        Table cursor(m_t->db(), u"FAXEE"_s);
        cursor.open();
        cursor.selectTag(u"SHORTN"_s);
        LookupModel m(cursor, {u"SHORTN"_s, u"User Name"_s, 15, true});
        m.setCapacity(5);
        // For the row without a start record the lookup finds no key and passes 0.
        m.start(m_recnos.value(start));
        QCOMPARE(texts(m), window);
        QCOMPARE(m.currentText(), start.isEmpty() ? u"U00"_s : start);
        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), u"User Name"_s);
    }

    // The dialog fits the window to its grid once shown: a current record
    // the smaller window would leave out stays current, shown at the top
    // (or the window filled from above near the end).
    void capacityChangeKeepsTheCurrentRecord_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QStringList>("window");
        // U20 is on row 2 of the window U18 to U29, within the first five rows, so the top stays
        // where it was.
        QTest::newRow("shown in the smaller window") << u"U20"_s << 5 << logins(18, 5);
        // U24 is on row 6 and falls outside five rows, so it becomes the new top: U24 to U28.
        QTest::newRow("below the smaller window, in the middle") << u"U24"_s << 5 << logins(24, 5);
        QTest::newRow("below the smaller window, the last") << u"U29"_s << 5 << logins(25, 5);
        // No records follow U29, so the extra rows are added above: 30 minus 15 makes U15 the top.
        QTest::newRow("a larger window") << u"U29"_s << 15 << logins(15, 15);
    }
    void capacityChangeKeepsTheCurrentRecord()
    {
        QFETCH(QString, start);
        QFETCH(int, capacity);
        QFETCH(QStringList, window);
        Table cursor(m_t->db(), u"FAXEE"_s);
        cursor.open();
        cursor.selectTag(u"SHORTN"_s);
        LookupModel m(cursor, {u"SHORTN"_s, u"User Name"_s, 15, true});
        m.setCapacity(12);
        m.start(m_recnos.value(start));
        // The three start records all give the same window, since none has eleven logins after it:
        // 30 minus 12 makes U18 the top.
        QCOMPARE(texts(m), logins(18, 12));
        m.setCapacity(capacity);
        QCOMPARE(texts(m), window);
        QCOMPARE(m.currentText(), start);
        QCOMPARE(m.data(m.index(m.currentRow(), 0)).toString(), start);
    }

    // The steps build on each other, so a changed move shifts the expected values of those after
    // it.
    void movesScrollTheWindow()
    {
        Table cursor(m_t->db(), u"FAXEE"_s);
        cursor.open();
        cursor.selectTag(u"SHORTN"_s);
        LookupModel m(cursor, {u"SHORTN"_s, u"User Name"_s, 15, true});
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setCapacity(5);
        m.start(0);
        QVERIFY(m.atStart());
        m.moveCurrent(-1); // at the top already
        QCOMPARE(m.currentText(), u"U00"_s);
        m.moveCurrent(4);
        QCOMPARE(m.currentText(), u"U04"_s);
        QCOMPARE(texts(m), logins(0, 5));
        m.moveCurrent(1); // off the bottom: the window follows by one row
        QCOMPARE(m.currentText(), u"U05"_s);
        QCOMPARE(texts(m), logins(1, 5));
        QCOMPARE(m.currentRow(), 4);
        // From U05 five further to U10. The window moves just far enough to hold it on the bottom
        // row, U06 to U10, and does not jump by whole pages.
        m.moveCurrent(5); // a page
        QCOMPARE(m.currentText(), u"U10"_s);
        QCOMPARE(texts(m), logins(6, 5));
        // Upwards the same rule puts the new current record on the top row: U10 less seven is U03.
        m.moveCurrent(-7);
        QCOMPARE(m.currentText(), u"U03"_s);
        QCOMPARE(m.currentRow(), 0);
        m.showLast();
        QCOMPARE(m.currentText(), u"U29"_s);
        QCOMPARE(texts(m), logins(25, 5));
        m.moveCurrent(3); // past the end stays on the last
        QCOMPARE(m.currentText(), u"U29"_s);
        QVERIFY(m.atEnd());
        // Scrolling moves the window and keeps the current record.
        QVERIFY(m.scrollBy(-10));
        QCOMPARE(texts(m), logins(15, 5));
        // -1 means that the current record lies outside the window, not that there is none;
        // currentText() still gives U29.
        QCOMPARE(m.currentRow(), -1);
        QCOMPARE(m.currentText(), u"U29"_s);
        m.setCurrentRow(2);
        // Row 2 of the window U15 to U19 is U17, and choosing it replaces the current record that
        // was out of view.
        QCOMPARE(m.currentRecno(), m_recnos.value(u"U17"_s));
        m.showFirst();
        QCOMPARE(texts(m), logins(0, 5));
        // False tells that the window could not move, being at the first record already.
        QVERIFY(!m.scrollBy(-1));
    }

    // Marked (deleted) records are not listed.
    void markedRecordsAreLeftOut()
    {
        {
            // The inner block ends this table's life before the model's own cursor is opened.
            Table ee(m_t->db(), u"FAXEE"_s);
            ee.open();
            ee.selectTag(u"SHORTN"_s);
            QVERIFY(ee.seek(u"U01"_s));
            ee.markDeleted();
        }
        Table cursor(m_t->db(), u"FAXEE"_s);
        cursor.open();
        cursor.selectTag(u"SHORTN"_s);
        LookupModel m(cursor, {u"SHORTN"_s, u"User Name"_s, 15, true});
        m.setCapacity(3);
        // The record number is that of the marked record, so the start has to move on to the next
        // one listed, U02.
        m.start(m_recnos.value(u"U01"_s));
        QCOMPARE(texts(m), (QStringList{u"U02"_s, u"U03"_s, u"U04"_s}));
        QVERIFY(m.search(u"U0"_s));
        QCOMPARE(texts(m), (QStringList{u"U00"_s, u"U02"_s, u"U03"_s}));
    }
};

QTEST_GUILESS_MAIN(TestLookupModel)
#include "TestLookupModel.moc"
