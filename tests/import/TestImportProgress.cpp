// The import's progress and summary as text, on a terminal and in a log,
// with a clock the test moves.
#include "ImportProgress.h"
#include "TextProgress.h"

#include <QTest>
#include <QTextStream>

using namespace Qt::StringLiterals;

// Qt Test runs all the slots on one object, so m_now keeps what the last test left; each test sets
// it before it builds its meter.
class TestImportProgress : public QObject
{
    Q_OBJECT

    qint64 m_now = 0;
    // The function reads m_now at each call, so a test moves the time of a running meter by
    // assigning to m_now.
    ProgressMeter::Clock clock()
    {
        return [this] { return m_now; };
    }

private Q_SLOTS:
    void meter_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("line");
        // 12,000 records in 1.5 s is 8,000/s, and the 88,000 left take 11 s.
        QTest::newRow("under way") << qint64(100000) << qint64(12000) << qint64(1500)
                                   << u"FAXMN    12,000 / 100,000 records  8,000/s  0:11 left"_s;
        QTest::newRow("no time yet") << qint64(10) << qint64(0) << qint64(0)
                                     << u"FAXRT    0 / 10 records  0/s  time left unknown"_s;
        QTest::newRow("hours left") << qint64(10000000) << qint64(1000) << qint64(1000)
                                    << u"FAXIMG   1,000 / 10,000,000 records  1,000/s  2:46:39 left"_s;
        // 5 records in 2 s is 2.5/s, shown without its fraction.
        QTest::newRow("done") << qint64(5) << qint64(5) << qint64(2000) << u"FAXAR    5 / 5 records  2/s  0:00 left"_s;
    }
    void meter()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, done);
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, line);
        // Starts away from zero, so that a meter that took the clock's value for the elapsed time
        // would show other figures.
        m_now = 1000;
        ProgressMeter m(clock());
        m.start(total);
        m_now += elapsedMs;
        m.update(done);
        const QString alias = line.left(line.indexOf(u' '));
        QCOMPARE(m.line(alias), line);
    }

    // Lines are due at the first update, a quarter second apart, and at the end.
    void meterThrottles()
    {
        m_now = 0;
        ProgressMeter m(clock());
        m.start(1000);
        QVERIFY(m.update(1));
        m_now = 100;
        QVERIFY(!m.update(2));
        m_now = 250;
        // 250 ms after the line at 0; the refused update at 100 did not restart the wait.
        QVERIFY(m.update(3));
        QVERIFY(!m.update(4));
        // The same instant as the refused update, but 1,000 of 1,000 is the end.
        QVERIFY(m.update(1000));
    }

    void terminalWritesOverOneLine()
    {
        QString text;
        QTextStream out(&text);
        m_now = 0;
        TextProgress p(out, true, clock());
        p.tableStarted(u"FAXMN"_s, 1000);
        p.recordsDone(u"FAXMN"_s, 500, 1000);
        m_now = 100;
        p.recordsDone(u"FAXMN"_s, 600, 1000); // too soon: nothing
        m_now = 1000;
        p.recordsDone(u"FAXMN"_s, 1000, 1000);
        TableSummary s;
        s.alias = u"FAXMN"_s;
        p.tableFinished(s);
        // The second line is two characters shorter than the first, so two blanks cover what is
        // left of it.
        QCOMPARE(text, u"\rFAXMN    500 / 1,000 records  0/s  time left unknown"
                       u"\rFAXMN    1,000 / 1,000 records  1,000/s  0:00 left  "
                       u"\rFAXMN    1,000 / 1,000 records  1,000/s  0:00 left\n"_s);
    }

    void logGetsALinePerTable()
    {
        QString text;
        QTextStream out(&text);
        m_now = 0;
        TextProgress p(out, false, clock());
        p.tableStarted(u"FAXUSR"_s, 3);
        p.recordsDone(u"FAXUSR"_s, 3, 3);
        TableSummary s;
        s.alias = u"FAXUSR"_s;
        m_now = 10;
        p.tableFinished(s);
        // 3 records in 10 ms is 300/s, so the line is made at tableFinished(), after the clock
        // moved.
        QCOMPARE(text, u"FAXUSR   3 / 3 records  300/s  0:00 left\n"_s);
    }
};

QTEST_GUILESS_MAIN(TestImportProgress)
#include "TestImportProgress.moc"
