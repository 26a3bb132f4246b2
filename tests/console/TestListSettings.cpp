/*
 * Checks the settings and decisions behind the list window without opening one. Layouts are
 * written to and read from real files in temporary directories, so the stored text counts as well
 * as the values. ListRefresh keeps state between calls: a tick that says Refresh takes a guard
 * which refreshed() releases, so the order of calls in its test matters.
 */
#include "GridLayout.h"
#include "ListRefresh.h"
#include "SettingsLoader.h"
#include "SortOrder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The list window's kept layout, its order pairs, the refresh decisions and
// the refresh interval.
class TestListSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingLayoutGivesTheDefaults()
    {
        QTemporaryDir dir;
        const GridLayout g = GridLayout::read(dir.filePath(u"DORVEXD.INI"_s));
        QCOMPARE(g.width, 555);
        QCOMPARE(g.sortOrder, u"RTDISP"_s);
        QCOMPARE((QList<int>{g.faxId.width, g.recDate.width, g.recTime.width, g.remoteId.width, g.pages.width}),
                 (QList<int>{10, 15, 15, 35, 15}));
        // These stay unset and not 0, so a caller can tell "nothing stored" from a stored zero.
        QVERIFY(!g.left && !g.top && !g.height && !g.faxId.index);
    }

    void layoutRoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"DORVEXD.INI"_s);
        GridLayout g;
        g.left = 10;
        g.top = 20;
        g.width = 700;
        g.height = 500;
        g.sortOrder = u"RTDISPND"_s;
        // Index first, then width. Index 0 is a real position and must come back as 0, not as
        // unset.
        g.remoteId = {0, 40};
        g.faxId = {3, 12};
        QVERIFY(g.write(path));
        const GridLayout r = GridLayout::read(path);
        QCOMPARE(r.left, std::optional<int>(10));
        QCOMPARE(r.height, std::optional<int>(500));
        QCOMPARE(r.width, 700);
        QCOMPARE(r.sortOrder, u"RTDISPND"_s);
        QCOMPARE(r.remoteId.index, std::optional<int>(0));
        QCOMPARE(r.remoteId.width, 40);
        QCOMPARE(r.faxId.index, std::optional<int>(3));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // A key renamed in both write() and read() would still survive the round trip; looking at
        // the text itself catches it.
        QVERIFY(text.contains("[FaxGrid]"));
        QVERIFY(text.contains("REMIDWidth=40"));
    }

    void unusableValuesLeaveTheDesign()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"DORVEXD.INI"_s);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Each bad value falls back alone: wide gives 555, abc leaves the position unset, the
        // empty width gives 15. The good FormTop on the last line is still read.
        f.write("[FaxGrid]\nFormWidth=wide\nFormLeft=abc\nPAGESWidth=\nFormTop=33\n");
        f.close();
        const GridLayout g = GridLayout::read(path);
        QCOMPARE(g.width, 555);
        QVERIFY(!g.left);
        QCOMPARE(g.pages.width, 15);
        QCOMPARE(g.top, std::optional<int>(33));
    }

    void sortPairs_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("newest to oldest") << u"RTDISP"_s << u"RTDISPR"_s;
        QTest::newRow("oldest to newest") << u"RTDISPR"_s << u"RTDISP"_s;
        QTest::newRow("without deleted") << u"RTDISPND"_s << u"RTDISPRND"_s;
        QTest::newRow("without deleted, back") << u"RTDISPRND"_s << u"RTDISPND"_s;
        QTest::newRow("another tag stays") << u"FAXID"_s << u"FAXID"_s;
    }
    void sortPairs()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QCOMPARE(SortOrder::toggled(from), to);
        // Toggling twice leads back to the start; this also holds for a tag without a partner,
        // which does not change.
        QCOMPARE(SortOrder::toggled(SortOrder::toggled(from)), from);
    }

    void refreshDecisions()
    {
        QTemporaryDir dir;
        // The slash at the end is needed, as file names are appended directly.
        const QString faxPath = dir.path() + u'/';
        ListRefresh r;
        QCOMPARE(r.tick(faxPath), ListRefresh::Action::Refresh);
        QCOMPARE(r.tick(faxPath), ListRefresh::Action::Skip); // the guard is held
        // Releases the guard taken by the first tick, so the next Skip can only come from
        // listBusy.
        r.refreshed();
        r.listBusy = true;
        QCOMPARE(r.tick(faxPath), ListRefresh::Action::Skip);
        QVERIFY(!r.closeWithoutAsking);
        // The stop-signal file is looked for on every tick, busy or not.
        QFile stop(faxPath + u"DORVEX.OUT"_s);
        QVERIFY(stop.open(QIODevice::WriteOnly));
        stop.close();
        // listBusy is still set here, so the stop signal wins over a busy list.
        QCOMPARE(r.tick(faxPath), ListRefresh::Action::Close);
        QVERIFY(r.closeWithoutAsking);
    }

    void refreshInterval_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("ms");
        QTest::newRow("ten") << qint64(10) << 10000;
        QTest::newRow("thirty") << qint64(30) << 30000;
        // Values from the range are multiplied by 1000. 31 is capped to 30 seconds, and zero or a
        // negative number also gives 30 seconds, not the shortest interval.
        QTest::newRow("above thirty") << qint64(31) << 30000;
        QTest::newRow("zero") << qint64(0) << 30000;
        QTest::newRow("negative") << qint64(-5) << 30000;
        QTest::newRow("one") << qint64(1) << 1000;
    }
    void refreshInterval()
    {
        QFETCH(qint64, seconds);
        QFETCH(int, ms);
        QCOMPARE(SettingsLoader::refreshInterval(seconds), ms);
    }
};

QTEST_GUILESS_MAIN(TestListSettings)
#include "TestListSettings.moc"
