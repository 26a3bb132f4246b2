/*
 * Runs NewFaxCheck over rows in a FAXMN table and checks the new-fax count, the pane, tray, hint
 * and purge values it returns, and when it makes a sound. For each test row, init builds a new
 * database and opens m_count on it in RTDISP order. addFaxes then posts rows through a second
 * Table, so the check has to see faxes that came after m_count was opened. FakeSound keeps
 * tallies, which is how a notification is proved.
 */
#include "FakePlatform.h"
#include "NewFaxCheck.h"
#include "Table.h"
#include "TestDb.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The new-fax count, the notification and the purge image, once per engine.
class TestNewFaxCheck : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDb> m_t;
    std::unique_ptr<Table> m_count;
    FakeSound m_sound;

    // Each letter becomes one fax with a rising id: "ABC" gives fax 1 new, fax 2 dispatched and
    // fax 3 deleted. A second call within a test passes its own firstId to stay clear of the ids
    // already used.
    void addFaxes(const QString& statuses, qint64 firstId = 1)
    {
        Table t(m_t->db(), u"FAXMN"_s);
        t.open();
        qint64 id = firstId;
        for (QChar s : statuses) {
            t.append();
            t.field(u"FAXID"_s).setInteger(id++);
            t.field(u"STATUS"_s).setString(QString(s));
            QVERIFY(t.post());
        }
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_count = std::make_unique<Table>(m_t->db(), u"FAXMN"_s, u"FaxCount"_s);
        m_count->open();
        m_count->selectTag(u"RTDISP"_s);
        // One test object serves all the tests, so the beeps of the previous one have to be wiped
        // here.
        m_sound = FakeSound();
    }
    void cleanup()
    {
        // The table was built on the database of m_t, so it goes first.
        m_count.reset();
        m_t.reset();
    }

    void emptyTable()
    {
        NewFaxCheck check(*m_count, m_sound);
        const NewFaxStatus s = check.run(true, UserOptions());
        QCOMPARE(s.count, 0);
        QCOMPARE(s.paneText, u"None"_s);
        QVERIFY(!s.paneEnabled);
        QCOMPARE(s.tray, TrayIndicator::State::Static);
        QCOMPARE(s.hint, u"Dorvex Dispatch Module"_s);
        QVERIFY(!s.purgeFull);
        QCOMPARE(m_sound.defaultBeeps, 0);
    }

    void countsTheNewRunAndTheDeleted_data()
    {
        QTest::addColumn<QString>("statuses");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("purgeFull");
        // By id the new faxes are 1, 2 and 4, with dispatched fax 3 between them. The count is
        // still 3, because it follows the order of RTDISP and not the ids.
        QTest::newRow("new and dispatched") << u"AABAB"_s << 3 << false;
        QTest::newRow("only dispatched") << u"BB"_s << 0 << false;
        QTest::newRow("a deleted fax fills the purge bin") << u"ABC"_s << 1 << true;
        QTest::newRow("purged faxes are not listed") << u"ADD"_s << 1 << false;
    }
    void countsTheNewRunAndTheDeleted()
    {
        QFETCH(QString, statuses);
        QFETCH(int, count);
        QFETCH(bool, purgeFull);
        addFaxes(statuses);
        NewFaxCheck check(*m_count, m_sound);
        const NewFaxStatus s = check.run(false, UserOptions());
        QCOMPARE(s.count, count);
        QCOMPARE(s.purgeFull, purgeFull);
        QCOMPARE(s.paneText, count ? u"%1 New"_s.arg(count) : u"None"_s);
        if (count) {
            QCOMPARE(s.hint, u"Dorvex: %1 new faxes!"_s.arg(count));
            QCOMPARE(s.tray, TrayIndicator::State::Animated);
        }
    }

    void markedRecordEndsTheRun()
    {
        addFaxes(u"AAAA"_s);
        Table t(m_t->db(), u"FAXMN"_s);
        t.open();
        t.selectTag(u"RTDISP"_s);
        QVERIFY(t.first());
        QVERIFY(t.next()); // the second newest
        t.markDeleted();
        NewFaxCheck check(*m_count, m_sound);
        // From the newest down the faxes are 4, 3, 2, 1. Fax 3 is marked, so the count stops at 1
        // although 2 and 1 are still new.
        QCOMPARE(check.run(false, UserOptions()).count, 1);
    }

    void notifiesOnlyWhenTheCountGrows()
    {
        addFaxes(u"AA"_s);
        NewFaxCheck check(*m_count, m_sound);
        QVERIFY(check.run(true, UserOptions()).notified); // the first check at start
        QVERIFY(!check.run(true, UserOptions()).notified); // the second does not
        QCOMPARE(m_sound.defaultBeeps, 1);
        addFaxes(u"A"_s, 10);
        QVERIFY(!check.run(false, UserOptions()).notified); // asked not to
        addFaxes(u"A"_s, 11);
        // Four new faxes are more than the previous count, whether that is 2 or the 3 of the
        // silent run.
        QVERIFY(check.run(true, UserOptions()).notified);
        QCOMPARE(check.previousCount(), 4);
        // Fewer new faxes never notify.
        Table t(m_t->db(), u"FAXMN"_s);
        t.open();
        t.selectTag(u"RTDISP"_s);
        // The first record in RTDISP order is a new fax, so dispatching it takes the count from 4
        // to 3.
        t.first();
        t.edit();
        t.field(u"STATUS"_s).setString(u"B"_s);
        QVERIFY(t.post());
        QVERIFY(!check.run(true, UserOptions()).notified);
        QCOMPARE(m_sound.defaultBeeps, 2);
    }

    void notificationSound_data()
    {
        QTest::addColumn<bool>("useWav");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("plays");
        QTest::addColumn<int>("defaultBeeps");
        QTest::addColumn<int>("speakerBeeps");
        QTest::addColumn<int>("played");
        QTest::newRow("no sound file option: the default beep") << false << u"/a.wav"_s << true << 1 << 0 << 0;
        QTest::newRow("sound file plays") << true << u"/a.wav"_s << true << 0 << 0 << 1;
        // The fake lists a file even when playing it fails, so played is 1 here beside the speaker
        // beep.
        QTest::newRow("missing sound file: a plain beep") << true << u"/missing.wav"_s << false << 0 << 1 << 1;
        // Without a name nothing is tried: played stays 0 even though the fake would succeed.
        QTest::newRow("empty name: a plain beep") << true << QString() << true << 0 << 1 << 0;
    }
    void notificationSound()
    {
        QFETCH(bool, useWav);
        QFETCH(QString, file);
        QFETCH(bool, plays);
        QFETCH(int, defaultBeeps);
        QFETCH(int, speakerBeeps);
        QFETCH(int, played);
        addFaxes(u"A"_s);
        m_sound.playSucceeds = plays;
        UserOptions options;
        options.useWav = useWav;
        options.wavFile = file;
        NewFaxCheck check(*m_count, m_sound);
        QVERIFY(check.run(true, options).notified);
        QCOMPARE(m_sound.defaultBeeps, defaultBeeps);
        QCOMPARE(m_sound.speakerBeeps, speakerBeeps);
        QCOMPARE(m_sound.playedFiles.size(), played);
    }
};

// No window is made here, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestNewFaxCheck)
#include "TestNewFaxCheck.moc"
