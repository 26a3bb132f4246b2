#include "FakePlatform.h"
#include "LifeCycleFixture.h"
#include "ListRefresh.h"

#include "DbFormat.h"
#include "MarkDeleted.h"

#include <QDate>
#include <QDateTime>
#include <QProcess>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

// Several workstations on one database, each a process of its own, once per
// engine: two dispatching the same fax to the same group at the same moment,
// two dispatchers marking the same faxes deleted and two purging them at the
// same moment, and a purge killed in the middle.
class TestConcurrentLifeCycle : public SiteTest
{
    Q_OBJECT

private:
    static constexpr int Members = 50;
    static constexpr int OutEvery = 5; // every fifth member is out of the office

    QStringList runnerArgs(const QString& mode) { return {mode, m_t->dataPath(), m_t->serverId()}; }

    qint64 count(const QString& sql)
    {
        QSqlQuery q(m_t->db().connection());
        if (!q.exec(sql) || !q.next())
            qFatal("%s", qPrintable(sql));
        return q.value(0).toLongLong();
    }

    // Starts one runner per argument list at the same moment (START_MS is
    // put in as the fourth argument) and returns what each printed; a
    // runner that fails fails the test.
    QStringList together(const QList<QStringList>& work)
    {
        const QString start = QString::number(QDateTime::currentMSecsSinceEpoch() + 400);
        QList<QProcess*> runners;
        for (const QStringList& args : work) {
            auto* p = new QProcess(this);
            QStringList a = args;
            a.insert(3, start);
            p->start(QStringLiteral(DORVEX_LIFECYCLE_RUNNER), a);
            runners << p;
        }
        QStringList printed;
        QString failed;
        for (QProcess* p : std::as_const(runners)) {
            // After a failure the others are stopped: they must not go on
            // writing into the next test's database.
            if (!failed.isEmpty())
                p->kill();
            const bool finished = p->waitForFinished(120000);
            const QString err = QString::fromUtf8(p->readAllStandardError());
            printed << QString::fromUtf8(p->readAllStandardOutput()).trimmed();
            const bool ok = finished && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
            delete p;
            if (!ok && failed.isEmpty())
                failed = u"runner failed: "_s + err;
        }
        if (!failed.isEmpty()) {
            QTest::qFail(qPrintable(failed), __FILE__, __LINE__);
            return {};
        }
        return printed;
    }

    // Faxes first..last: the odd ones never dispatched, the even ones with
    // a new copy for ANN and one BOB deleted himself on 12/10/2026; each
    // with notes and two page records.
    void addFaxes(qint64 first, qint64 last, const QString& status)
    {
        m_t->db().transaction([&] {
            for (qint64 id = first; id <= last; ++id) {
                m_data->addFax(id, status, 2, u"Urgent"_s);
                if (id % 2 == 0) {
                    m_data->addCopy(id, u"ANN"_s, status == u"C"_s ? u"C"_s : u"A"_s,
                                    status == u"C"_s ? DbFormat::storedDate(QDate::currentDate()) : QString());
                    m_data->addCopy(id, u"BOB"_s, u"C"_s, u"20261210"_s);
                }
                for (int page = 1; page <= 2; ++page)
                    m_data->addPage(Purge::pageName(u"FX%1"_s.arg(id), page));
            }
        });
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        setUpSite();
    }
    void cleanup() { tearDownSite(); }

    void twoDispatchersOneGroup()
    {
        QStringList members;
        for (int i = 1; i <= Members; ++i) {
            const QString login = u"M%1"_s.arg(i, 2, 10, QChar(u'0'));
            members << login;
            m_data->addUser(login, u"Member %1"_s.arg(i));
            if (i % OutEvery == 0)
                m_data->addPersonnel(login, u"O"_s, login.toLower() + u"@example.com"_s);
        }
        m_data->addGroup(u"ALL"_s, members);
        m_data->setConfig({}, {}, {});

        for (int round = 1; round <= 20; ++round) {
            const qint64 faxId = 1000 + round;
            m_data->addFax(faxId, u"A"_s, 1);
            const QStringList printed =
                together({runnerArgs(u"dispatch"_s) << u"W1"_s << QString::number(faxId) << u"ALL"_s,
                          runnerArgs(u"dispatch"_s) << u"W2"_s << QString::number(faxId) << u"ALL"_s});
            QCOMPARE(printed.size(), 2);
            int newCopies = 0;
            int earlier = 0;
            for (const QString& out : printed) {
                const QStringList f = out.split(u' ');
                QCOMPARE(f.size(), 4);
                QCOMPARE(f[0], u"Completed"_s);
                QCOMPARE(f[3], u"0"_s); // no error box
                newCopies += f[1].toInt();
                earlier += f[2].toInt();
            }
            QStringList holders = m_data->holders(faxId);
            QStringList expected;
            for (const QString& m : members)
                expected << m + u":A"_s;
            QCOMPARE(holders, expected);
            QCOMPARE(newCopies, Members);
            QCOMPARE(earlier, Members);
            QCOMPARE(count(u"SELECT COUNT(*) FROM \"FAXPR\" WHERE \"FAXID\" = %1"_s.arg(faxId)),
                     qint64(Members / OutEvery));
        }
    }

    // Two dispatchers, each at his own workstation, mark the same selection
    // at once: every fax and copy ends in "C", the dates already there are
    // kept, and a fax never dispatched keeps exactly one forced-deletion
    // record, whoever appended it.
    void twoDispatchersMarkTheSameFaxes()
    {
        constexpr int Faxes = 40;
        const QString today = DbFormat::storedDate(QDate::currentDate());
        const QString once = u"Urgent"_s + MarkDeleted::forcedNote();
        for (int round = 1; round <= 5; ++round) {
            const qint64 first = round * 1000 + 1;
            const qint64 last = first + Faxes - 1;
            addFaxes(first, last, u"A"_s);
            const QStringList range{QString::number(first), QString::number(last)};
            const QStringList marked = together({runnerArgs(u"mark"_s) << u"W1"_s << range,
                                                 runnerArgs(u"mark"_s) << u"W2"_s << range});
            QCOMPARE(marked, QStringList({QString::number(Faxes), QString::number(Faxes)}));

            for (qint64 id = first; id <= last; ++id) {
                const Record fax = m_data->fax(id);
                QCOMPARE(fax.value(u"STATUS"_s), u"C"_s);
                QCOMPARE(fax.value(u"DELETED"_s), u"1"_s);
                // The second marking finds the fax in "C" and adds the note
                // again, unless both read the notes before either wrote.
                const QString notes = fax.value(u"NOTES"_s);
                QVERIFY2(notes == once || notes == once + MarkDeleted::forcedNote(), qPrintable(notes));
                const QList<Record> copies = m_data->copiesOf(id);
                if (id % 2 == 0) {
                    QCOMPARE(m_data->holders(id), QStringList({u"ANN:C"_s, u"BOB:C"_s}));
                    for (const Record& c : copies)
                        QCOMPARE(c.value(u"DELETED"_s),
                                 c.value(u"SHORTN"_s) == u"BOB"_s ? u"20261210"_s : today);
                    continue;
                }
                QVERIFY2(copies.size() == 1, qPrintable(u"fax %1: %2 forced-deletion records: %3"_s.arg(id).arg(
                                                 copies.size()).arg(m_data->holders(id).join(u' '))));
                const Record& r = copies.first();
                QVERIFY(r.value(u"SHORTN"_s) == u"W1"_s || r.value(u"SHORTN"_s) == u"W2"_s);
                QCOMPARE(r.value(u"ROUTEDBY"_s), r.value(u"SHORTN"_s));
                QCOMPARE(r.value(u"LONGN"_s), MarkDeleted::routerName());
                QCOMPARE(r.value(u"STATUS"_s), u"C"_s);
                QCOMPARE(r.value(u"DELETED"_s), today);
            }
        }
    }

    // Two purges at once over the same faxes: each fax, copy and page is
    // done once or twice but ends the same, and no record is added or lost.
    void twoPurgesAtOnce()
    {
        constexpr int Faxes = 100;
        addFaxes(1, Faxes, u"C"_s);
        const QList<Record> before = m_data->records(u"FAXRT"_s);
        const QStringList purged = together({runnerArgs(u"purge"_s), runnerArgs(u"purge"_s)});
        QCOMPARE(purged.size(), 2);
        const int total = purged[0].toInt() + purged[1].toInt();
        QVERIFY2(total >= Faxes && total <= 2 * Faxes, qPrintable(purged.join(u' ')));

        QCOMPARE(count(u"SELECT COUNT(*) FROM \"FAXMN\" WHERE \"STATUS\" = 'D'"_s), qint64(Faxes));
        QCOMPARE(count(u"SELECT COUNT(*) FROM \"FAXMN\""_s), qint64(Faxes));
        QCOMPARE(count(u"SELECT COUNT(*) FROM \"FAXRT\""_s), qint64(before.size()));
        QCOMPARE(count(u"SELECT COUNT(*) FROM \"FAXRT\" WHERE \"STATUS\" <> 'D'"_s), qint64(0));
        QCOMPARE(count(u"SELECT COUNT(*) FROM \"FAXIMG\""_s), qint64(2 * Faxes));
        QCOMPARE(count(u"SELECT COUNT(*) FROM \"FAXIMG\" WHERE \"DELMARK_\" = 0"_s), qint64(0));
        QCOMPARE(count(u"SELECT COUNT(*) FROM \"FAXIMG\" WHERE \"IMAGE\" <> %1"_s.arg(
                     m_t->db().isPostgres() ? u"'\\x30'::bytea"_s : u"x'30'"_s)),
                 qint64(0));
    }

    void killedPurgeIsFinishedByTheNext()
    {
        constexpr int Faxes = 1000;
        Database& db = m_t->db();
        db.transaction([&] {
            for (int id = 1; id <= Faxes; ++id) {
                db.run(u"INSERT INTO \"FAXMN\" (\"FAXID\", \"STATUS\", \"PAGES\", \"FAXNAME\", \"DELETED\") "
                       "VALUES (?, 'C', 3, ?, 1)"_s,
                       {id, u"FX%1"_s.arg(id)});
                for (const char* who : {"ANN", "BOB"})
                    db.run(u"INSERT INTO \"FAXRT\" (\"FAXID\", \"STATUS\", \"SHORTN\") VALUES (?, 'B', ?)"_s,
                           {id, QString::fromLatin1(who)});
                for (int page = 1; page <= 3; ++page)
                    db.run(u"INSERT INTO \"FAXIMG\" (\"FAXNAME\", \"IMAGE\") VALUES (?, ?)"_s,
                           {Purge::pageName(u"FX%1"_s.arg(id), page), QByteArray("II*page")});
            }
        });

        QProcess runner;
        runner.start(QStringLiteral(DORVEX_LIFECYCLE_RUNNER), runnerArgs(u"purge"_s));
        QVERIFY(runner.waitForStarted());
        const QString purgedSql = u"SELECT COUNT(*) FROM \"FAXMN\" WHERE \"STATUS\" = 'D'"_s;
        QTRY_VERIFY_WITH_TIMEOUT(count(purgedSql) >= 50 || runner.state() == QProcess::NotRunning, 60000);
        runner.kill();
        QVERIFY(runner.waitForFinished(10000));
        const qint64 purged = count(purgedSql);
        if (purged >= Faxes)
            QSKIP("the purge ended before it could be killed");
        QVERIFY(purged > 0);

        // A fax reaches "D" only after its copies and pages: none is half done.
        QCOMPARE(count(u"SELECT COUNT(*) FROM \"FAXRT\" r JOIN \"FAXMN\" m ON m.\"FAXID\" = r.\"FAXID\" "
                       "WHERE m.\"STATUS\" = 'D' AND r.\"STATUS\" <> 'D'"_s),
                 qint64(0));
        QCOMPARE(count(u"SELECT COUNT(*) FROM \"FAXIMG\" WHERE \"DELMARK_\" = 0 AND \"FAXNAME\" IN "
                       "(SELECT \"FAXNAME\" || '.001' FROM \"FAXMN\" WHERE \"STATUS\" = 'D')"_s),
                 qint64(0));

        Table list(db, u"FAXMN"_s);
        list.open();
        Table pages(db, u"FAXIMG"_s);
        pages.open();
        pages.selectTag(u"FAXNAME"_s);
        ListRefresh flags;
        FakeMessageBoxes boxes;
        FakeSound sound;
        RecordingUi ui;
        Purge again(db, list, pages, flags, boxes, sound, ui);
        QCOMPARE(again.run(), Purge::Result::Completed);
        QCOMPARE(again.purged(), int(Faxes - purged));
        QCOMPARE(count(purgedSql), qint64(Faxes));
        QCOMPARE(count(u"SELECT COUNT(*) FROM \"FAXRT\" WHERE \"STATUS\" <> 'D'"_s), qint64(0));
        QCOMPARE(count(u"SELECT COUNT(*) FROM \"FAXIMG\" WHERE \"DELMARK_\" = 0"_s), qint64(0));
        QCOMPARE(count(u"SELECT COUNT(*) FROM \"FAXRT\""_s), qint64(2 * Faxes));
    }
};

QTEST_GUILESS_MAIN(TestConcurrentLifeCycle)
#include "TestConcurrentLifeCycle.moc"
