/*
 * Checks ExclusionLists, which splits a set of names into an available and an excluded list and
 * turns the excluded one back into stored text. The cases first call load() with the names, the
 * stored text and a placeholder for an empty table, then read the lists or move rows between them.
 * Matching ignores letter case, the lists keep the spelling they were given, and upper case
 * appears only in the stored text. When there are no names at all, the pair is not usable and its
 * contents stay frozen.
 */
#include "ExclusionLists.h"

#include <QTest>

using namespace Qt::StringLiterals;

// One available/selected pair of the Dispatching tab: what is offered and
// excluded after loading, where the selection lands after a move, and the
// stored form written back.
class TestExclusionLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loads_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("written");

        QTest::newRow("nothing excluded, offered sorted")
            << QStringList{u"SALES"_s, u"ACCOUNTS"_s, u"LEGAL"_s} << QString()
            << QStringList{u"ACCOUNTS"_s, u"LEGAL"_s, u"SALES"_s} << QStringList{} << true << QString();
        // The excluded list shows "legal" as stored; only storedText() turns it into "LEGAL", so
        // loading and writing back can change the text without any move.
        QTest::newRow("lower-case exclusion hides the group and is written upper case")
            << QStringList{u"SALES"_s, u"LEGAL"_s} << u"legal\r\n"_s << QStringList{u"SALES"_s}
            << QStringList{u"legal"_s} << true << u"LEGAL\r\n"_s;
        // usable() depends on whether there were names to load, not on whether some are still
        // available.
        QTest::newRow("every group excluded: empty but usable")
            << QStringList{u"A"_s, u"B"_s} << u"B\r\nA\r\n"_s << QStringList{} << QStringList{u"A"_s, u"B"_s}
            << true << u"A\r\nB\r\n"_s;
        // The placeholder sits in the available list like a name, so usable() is what tells the
        // two apart. The old exclusion still survives the round trip.
        QTest::newRow("no names at all: the none entry, not usable")
            << QStringList{} << u"OLD\r\n"_s << QStringList{u"No Groups Found"_s} << QStringList{u"OLD"_s}
            << false << u"OLD\r\n"_s;
        QTest::newRow("a stale exclusion is kept")
            << QStringList{u"SALES"_s} << u"GONE\r\n"_s << QStringList{u"SALES"_s} << QStringList{u"GONE"_s}
            << true << u"GONE\r\n"_s;
        // Reading accepts LF alone and a missing final break, but writing ends each line with CR
        // LF: "a\nc" comes back as "A\r\nC\r\n".
        QTest::newRow("final line without a break, bare LF lines")
            << QStringList{u"A"_s, u"B"_s, u"C"_s} << u"a\nc"_s << QStringList{u"B"_s}
            << QStringList{u"a"_s, u"c"_s} << true << u"A\r\nC\r\n"_s;
        // The first spelling met is the one offered, here "Sales".
        QTest::newRow("names twice in the table, differing in case, offered once")
            << QStringList{u"Sales"_s, u"SALES"_s} << QString() << QStringList{u"Sales"_s} << QStringList{}
            << true << QString();
        // The accented letters keep their case: "müller" is written "MüLLER", which a Unicode-wide
        // upper-casing would not give.
        QTest::newRow("only a to z turn upper case")
            << QStringList{u"X"_s} << u"caf\u00e9 m\u00fcller\r\n"_s << QStringList{u"X"_s}
            << QStringList{u"caf\u00e9 m\u00fcller"_s} << true << u"CAF\u00e9 M\u00fcLLER\r\n"_s;
    }
    void loads()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, stored);
        QFETCH(QStringList, available);
        QFETCH(QStringList, excluded);
        QFETCH(bool, usable);
        QFETCH(QString, written);
        ExclusionLists l;
        l.load(names, stored, u"No Groups Found"_s);
        QCOMPARE(l.available(), available);
        QCOMPARE(l.excluded(), excluded);
        QCOMPARE(l.usable(), usable);
        QCOMPARE(l.storedText(), written);
    }

    void moves_data()
    {
        // The rows count in the list the names leave, and next is the row to select there
        // afterwards. Taking B from A B C D leaves C on row 1, so next is 1; taking D from row 3
        // leaves three rows, so next is 2. It is -1 when that list is empty or nothing moved.
        QTest::addColumn<bool>("select"); // false: De-Select
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<int>("next");

        // Loaded from A B C D available and X excluded.
        QTest::newRow("select the middle one: the next takes its row")
            << true << QList<int>{1} << QStringList{u"A"_s, u"C"_s, u"D"_s} << QStringList{u"B"_s, u"X"_s}
            << 1;
        QTest::newRow("select the last: the new last is selected")
            << true << QList<int>{3} << QStringList{u"A"_s, u"B"_s, u"C"_s} << QStringList{u"D"_s, u"X"_s}
            << 2;
        // The rows refer to the list as it was before the move: 3, 0 and 2 are D, A and C.
        // Removing them one by one in the given order would shift the later rows.
        QTest::newRow("select several, given out of order")
            << true << QList<int>{3, 0, 2} << QStringList{u"B"_s}
            << QStringList{u"A"_s, u"C"_s, u"D"_s, u"X"_s} << 0;
        QTest::newRow("select all: nothing left to select")
            << true << QList<int>{0, 1, 2, 3} << QStringList{}
            << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"X"_s} << -1;
        QTest::newRow("nothing selected: nothing moves")
            << true << QList<int>{} << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s} << QStringList{u"X"_s}
            << -1;
        QTest::newRow("a row past the end is ignored")
            << true << QList<int>{7} << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s} << QStringList{u"X"_s}
            << -1;
        QTest::newRow("de-select goes back in sorted order")
            << false << QList<int>{0} << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"X"_s} << QStringList{}
            << -1;
    }
    void moves()
    {
        QFETCH(bool, select);
        QFETCH(QList<int>, rows);
        QFETCH(QStringList, available);
        QFETCH(QStringList, excluded);
        QFETCH(int, next);
        ExclusionLists l;
        // Given unsorted, with X both a name and an exclusion, so the rows start from A B C D
        // against X.
        l.load({u"D"_s, u"B"_s, u"A"_s, u"C"_s, u"X"_s}, u"X\r\n"_s, u"none"_s);
        QCOMPARE(select ? l.select(rows) : l.deselect(rows), next);
        QCOMPARE(l.available(), available);
        QCOMPARE(l.excluded(), excluded);
    }

    void clearAllMakesEveryGroupAvailable()
    {
        ExclusionLists l;
        l.load({u"A"_s, u"B"_s}, u"b\r\nA\r\nGONE\r\n"_s, u"none"_s);
        QVERIFY(l.available().isEmpty());
        l.clearAll();
        // Exclusions come back as they were spelled, "b" and not "B", and the stale GONE joins
        // them. The order ignores case: by character code "b" would come after "GONE".
        QCOMPARE(l.available(), (QStringList{u"A"_s, u"b"_s, u"GONE"_s}));
        QVERIFY(l.excluded().isEmpty());
        QCOMPARE(l.storedText(), QString());
    }

    // The disabled pair's none entry must never become an exclusion.
    void theNoneEntryNeverMoves()
    {
        ExclusionLists l;
        l.load({}, u"OLD\r\n"_s, u"No Users Found"_s);
        QCOMPARE(l.select({0}), -1);
        // OLD is on row 0 of the excluded list, yet it may not leave: in an unusable pair the real
        // exclusions are held as firmly as the placeholder, and clearAll() below changes nothing
        // either.
        QCOMPARE(l.deselect({0}), -1);
        l.clearAll();
        QCOMPARE(l.available(), QStringList{u"No Users Found"_s});
        QCOMPARE(l.storedText(), u"OLD\r\n"_s);
    }
};

QTEST_GUILESS_MAIN(TestExclusionLists)
#include "TestExclusionLists.moc"
