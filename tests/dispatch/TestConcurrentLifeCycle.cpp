#include "FakePlatform.h"
#include "LifeCycleFixture.h"
#include "ListRefresh.h"

#include <QDateTime>
#include <QProcess>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

// Several workstations on one database, each a process of its own, once per
// engine: two dispatching the same fax to the same group at the same moment,
// and a purge killed in the middle.
class TestConcurrentLifeCycle : public QObject
{
    Q_OBJECT

private:
    static constexpr int Members = 50;
    static constexpr int OutEvery = 5; // every fifth member is out of the office
    std::unique_ptr<TestDb> m_t;
    std::unique_ptr<LifeCycleData> m_data;

    QStringList runnerArgs(const QString& mode) { return {mode, m_t->dataPath(), m_t->serverId()}; }

    qint64 count(const QString& sql)
    {
        QSqlQuery q(m_t->db().connection());
        if (!q.exec(sql) || !q.next())
            qFatal("%s", qPrintable(sql));
        return q.value(0).toLongLong();
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_data = std::make_unique<LifeCycleData>(m_t->db());
    }
    void cleanup()
    {
        m_data.reset();
        m_t.reset();
    }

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
            const QString start = QString::number(QDateTime::currentMSecsSinceEpoch() + 400);
            QList<QProcess*> runners;
            for (const QString& login : {u"W1"_s, u"W2"_s}) {
                auto* p = new QProcess(this);
                p->start(QStringLiteral(DORVEX_LIFECYCLE_RUNNER),
                         runnerArgs(u"dispatch"_s) << start << login << QString::number(faxId) << u"ALL"_s);
                runners << p;
            }
            int newCopies = 0;
            int earlier = 0;
            for (QProcess* p : std::as_const(runners)) {
                QVERIFY(p->waitForFinished(60000));
                const QString out = QString::fromUtf8(p->readAllStandardOutput()).trimmed();
                QVERIFY2(p->exitCode() == 0, qPrintable(QString::fromUtf8(p->readAllStandardError())));
                const QStringList f = out.split(u' ');
                QCOMPARE(f.size(), 4);
                QCOMPARE(f[0], u"Completed"_s);
                QCOMPARE(f[3], u"0"_s); // no error box
                newCopies += f[1].toInt();
                earlier += f[2].toInt();
                delete p;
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
