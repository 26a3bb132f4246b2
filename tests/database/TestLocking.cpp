/*
 * Checks what a post, an append or a read does when another connection holds a lock it needs, and
 * that edits from several writers end up whole. Before each test init() builds a database with
 * faxes 1 and 2, and the tests then set up the conflict in one of three ways: a raw SQL connection
 * holding a real lock, refuseNextLocks() faking refusals, or separate RecordWriter processes. A
 * test that takes a real lock has to end it with ROLLBACK before it expects its own write to go
 * through. Results are read back afterwards, often through a second Table, so that a value still
 * in the edit buffer does not count as stored.
 */
#include "Table.h"
#include "TestDb.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

// Lock on post and writers on several workstations, run once per engine.
class TestLocking : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDb> m_t;

    // SENDER starts as ORIGINAL, the value later checks compare with to show that a refused write
    // left the record alone. QVERIFY returns only from this helper, so a failure here is recorded
    // but does not stop the caller at this point.
    void addFax(qint64 id)
    {
        Table t(m_t->db(), u"FAXMN"_s);
        t.open();
        t.append();
        t.field(u"FAXID"_s).setInteger(id);
        t.field(u"STATUS"_s).setString(u"A"_s);
        t.field(u"SENDER"_s).setString(u"ORIGINAL"_s);
        QVERIFY(t.post());
    }

    // Holds the write lock of record 1 from another connection, as another
    // workstation in the middle of its post would.
    bool holdLock(QSqlDatabase& raw)
    {
        // The lock belongs to the transaction on raw, not to this query, so it outlasts q and
        // stays until the caller rolls back.
        QSqlQuery q(raw);
        return TestDb::holdRecordLock(q, u"FAXMN"_s, 1);
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        // Added in this order, fax 1 is record 1 and fax 2 is record 2; the tests go to them by
        // record number.
        addFax(1);
        addFax(2);
    }
    void cleanup()
    {
        // Connection names are registered for the whole process, and a test that fails midway can
        // leave its raw connection behind. Removing them by prefix frees the name for the next
        // data row, which opens raw3 again.
        m_t.reset();
        for (const QString& name : QSqlDatabase::connectionNames()) {
            if (name.startsWith(u"raw"_s))
                QSqlDatabase::removeDatabase(name);
        }
    }

    void postFailsWhileAnotherHoldsTheLock()
    {
        {
            QSqlDatabase raw = m_t->rawConnection(u"raw1"_s);
            QVERIFY(holdLock(raw));

            Table t(m_t->db(), u"FAXMN"_s);
            t.open();
            t.goTo(1);
            t.edit();
            t.field(u"SENDER"_s).setString(u"CHANGED"_s);
            // Started after the edit, so that only the post is timed. The bound below is one wait
            // short of the number of attempts: with five attempts, four times LockWaitMs.
            QElapsedTimer timer;
            timer.start();
            try {
                t.post();
                QFAIL("the post went through a held lock");
            } catch (const DbError& e) {
                QCOMPARE(e.message(), u"Record lock was unsuccessful, save aborted."_s);
                QCOMPARE(e.code(), DbError::LockFailed);
            }
            // Every attempt waited for the lock before giving up.
            QVERIFY2(timer.elapsed() >= (Database::LockAttempts - 1) * Database::LockWaitMs,
                     qPrintable(QString::number(timer.elapsed())));
            // A refused post keeps the edit pending with its changed field, which is why the
            // second post below needs no new edit().
            QCOMPARE(t.state(), Table::State::Edit);

            // The other workstation finishes: nothing of ours was written.
            QSqlQuery(raw).exec(u"ROLLBACK"_s);
            Table check(m_t->db(), u"FAXMN"_s);
            check.open();
            check.goTo(1);
            QCOMPARE(check.text(u"SENDER"_s), u"ORIGINAL"_s);

            // With the lock free the same edit posts.
            QVERIFY(t.post());
            // check read the record before this post, so it has to read again to see the new
            // value.
            check.refresh();
            QCOMPARE(check.text(u"SENDER"_s), u"CHANGED"_s);
            raw.close();
        }
    }

    void otherRecordsStayWritable()
    {
        if (!TestDb::usePostgres())
            QSKIP("the embedded engine locks the whole database");
        QSqlDatabase raw = m_t->rawConnection(u"raw2"_s);
        QVERIFY(holdLock(raw));
        // Record 2 is written while raw still holds record 1, which shows that the server's lock
        // covers one record and not the table.
        Table t(m_t->db(), u"FAXMN"_s);
        t.open();
        t.goTo(2);
        t.edit();
        t.field(u"SENDER"_s).setString(u"SECOND"_s);
        QVERIFY(t.post());
        QSqlQuery(raw).exec(u"ROLLBACK"_s);
        raw.close();
    }

    // Whichever statement meets another writer's lock, the caller sees the
    // lock failure after every attempt has waited, never the engine's text.
    // The embedded engine's rows run on a rollback journal (as on a network
    // share), where a reader holds up a commit and a writer holds up reads.
    void lockTimeoutsEndInTheLockFailure_data()
    {
        // pgHold is a single statement, to which the test adds BEGIN; sqliteHold is the complete
        // list, since its read row starts with BEGIN EXCLUSIVE instead.
        QTest::addColumn<QString>("pgHold");
        QTest::addColumn<QStringList>("sqliteHold");
        QTest::addColumn<QString>("operation"); // read, edit or append
        // On the server, SHARE ROW EXCLUSIVE still lets plain reads through, so goTo() works and
        // the post is what meets the lock. ACCESS EXCLUSIVE in the last row stops reads as well.
        QTest::newRow("a post meets a lock on the table (server) or a reader (embedded commit)")
            << u"LOCK TABLE \"FAXMN\" IN SHARE ROW EXCLUSIVE MODE"_s
            << QStringList{u"BEGIN"_s, u"SELECT * FROM \"FAXMN\""_s} << u"edit"_s;
        QTest::newRow("an append meets a lock on the table (server) or a reader (embedded commit)")
            << u"LOCK TABLE \"FAXMN\" IN SHARE ROW EXCLUSIVE MODE"_s
            << QStringList{u"BEGIN"_s, u"SELECT * FROM \"FAXMN\""_s} << u"append"_s;
        QTest::newRow("a read meets an exclusive lock") << u"LOCK TABLE \"FAXMN\" IN ACCESS EXCLUSIVE MODE"_s
                                                        << QStringList{u"BEGIN EXCLUSIVE"_s} << u"read"_s;
    }
    void lockTimeoutsEndInTheLockFailure()
    {
        QFETCH(QString, pgHold);
        QFETCH(QStringList, sqliteHold);
        QFETCH(QString, operation);
        const bool write = operation != u"read"_s;
        if (!TestDb::usePostgres()) {
            // The probe is set while the database is closed so that the next open goes by it. The
            // check on the journal makes sure the conflict these rows describe can arise at all.
            m_t->db().close();
            m_t->db().setFileSystemProbe([](const QString&) { return std::optional<qint64>(0x6969); });
            m_t->db().open();
            QCOMPARE(m_t->db().journal(), Database::Journal::Rollback);
        }
        QSqlDatabase raw = m_t->rawConnection(u"raw3"_s);
        QSqlQuery hold(raw);
        const QStringList statements = TestDb::usePostgres() ? QStringList{u"BEGIN"_s, pgHold} : sqliteHold;
        for (const QString& sql : statements)
            QVERIFY2(hold.exec(sql), qPrintable(hold.lastError().text()));
        // In the embedded write rows BEGIN alone locks nothing; the read lock comes with the first
        // row read, so the test makes sure there is one.
        if (hold.isSelect())
            QVERIFY(hold.next());

        Table t(m_t->db(), u"FAXMN"_s);
        // Run twice, once against the lock and once after it is gone. Closing and opening the
        // table first makes each run read anew.
        const auto operate = [&] {
            t.close();
            t.open();
            t.goTo(1);
            if (operation == u"edit"_s) {
                t.edit();
                t.field(u"SENDER"_s).setString(u"CHANGED"_s);
                t.post();
            } else if (operation == u"append"_s) {
                t.append();
                t.field(u"FAXID"_s).setInteger(3);
                t.field(u"SENDER"_s).setString(u"CHANGED"_s);
                t.post();
            }
        };
        QElapsedTimer timer;
        timer.start();
        try {
            operate();
            QFAIL("went through a held lock");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), Database::lockFailedMessage());
            QCOMPARE(e.code(), DbError::LockFailed);
        }
        QVERIFY2(timer.elapsed() >= (Database::LockAttempts - 1) * Database::LockWaitMs,
                 qPrintable(QString::number(timer.elapsed())));
        // The refused edit or append is still pending and is dropped here, so that operate() can
        // start over. The read row began no edit.
        if (write)
            t.cancel();

        // Ends the open SELECT first, so that no statement is still reading when its transaction
        // is rolled back.
        hold.finish();
        QVERIFY(QSqlQuery(raw).exec(u"ROLLBACK"_s));
        operate();
        QCOMPARE(t.text(u"SENDER"_s), write ? u"CHANGED"_s : u"ORIGINAL"_s);
        // The refused append stored nothing: the one after it is the only one.
        QSqlQuery count(m_t->db().connection());
        QVERIFY(count.exec(u"SELECT COUNT(*) FROM \"FAXMN\" WHERE \"FAXID\" = 3"_s) && count.next());
        // Had the refused append been stored, this would be 2. The edit and read rows add no fax 3
        // and give 0.
        QCOMPARE(count.value(0).toInt(), operation == u"append"_s ? 1 : 0);
        raw.close();
    }

    // On a rollback journal a commit waits for readers to let go. A reader
    // that lets go within the attempts holds up a transaction of several
    // records, but does not undo it.
    void aCommitWaitsOutAShortRead()
    {
        if (TestDb::usePostgres())
            QSKIP("server readers never hold up a commit");
        m_t->db().close();
        m_t->db().setFileSystemProbe([](const QString&) { return std::optional<qint64>(0x6969); });
        m_t->db().open();
        QSemaphore reading;
        // The reader opens its connection inside the thread, because a Qt SQL connection may only
        // be used by the thread that created it. The inner block destroys raw and q before
        // removeDatabase(), which must not find the connection in use.
        std::unique_ptr<QThread> reader(QThread::create([&] {
            {
                QSqlDatabase raw = m_t->rawConnection(u"raw4"_s);
                QSqlQuery q(raw);
                q.exec(u"BEGIN"_s);
                q.exec(u"SELECT * FROM \"FAXMN\""_s);
                q.next();
                // Released only once a row has been read, so the transaction below starts against
                // a read lock already held. The lock then lasts two waits, fewer than the attempts
                // allow.
                reading.release();
                QThread::msleep(Database::LockWaitMs * 2);
                q.finish();
                q.exec(u"ROLLBACK"_s);
            }
            QSqlDatabase::removeDatabase(u"raw4"_s);
        }));
        reader->start();
        QVERIFY(reading.tryAcquire(1, 10000));
        Table t(m_t->db(), u"FAXMN"_s);
        t.open();
        QString error;
        try {
            m_t->db().transaction([&] {
                for (qint64 recno : {1, 2}) {
                    t.goTo(recno);
                    t.edit();
                    t.field(u"SENDER"_s).setString(u"BOTH"_s);
                    t.post();
                }
            });
        } catch (const DbError& e) {
            // The error is only noted here and checked after the reader has ended, since the
            // thread uses this test's locals by reference.
            error = e.message();
            t.cancel();
        }
        QVERIFY(reader->wait(10000));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (qint64 recno : {1, 2}) {
            t.goTo(recno);
            QCOMPARE(t.text(u"SENDER"_s), u"BOTH"_s);
        }
    }

    void refusedAttempts_data()
    {
        QTest::addColumn<int>("refused");
        QTest::addColumn<bool>("posts");
        QTest::newRow("four refusals, the fifth attempt locks") << 4 << true;
        QTest::newRow("five refusals abort") << 5 << false;
    }
    void refusedAttempts()
    {
        QFETCH(int, refused);
        QFETCH(bool, posts);
        Table t(m_t->db(), u"FAXMN"_s);
        t.open();
        t.goTo(1);
        t.edit();
        t.field(u"NOTES"_s).setString(u"NOTE"_s);
        // No real lock is involved: the next attempts are simply refused. Four refusals leave
        // post() its fifth attempt, five leave it none.
        m_t->db().refuseNextLocks(refused);
        bool posted = false;
        try {
            posted = t.post();
        } catch (const DbError& e) {
            QCOMPARE(e.message(), Database::lockFailedMessage());
        }
        // When post() throws, the assignment is skipped and posted stays false.
        QCOMPARE(posted, posts);
        m_t->db().refuseNextLocks(0);
        Table check(m_t->db(), u"FAXMN"_s);
        check.open();
        check.goTo(1);
        QCOMPARE(check.text(u"NOTES"_s), posts ? u"NOTE"_s : QString());
    }

    void failedMultiRecordWriteLeavesNothing()
    {
        Table t(m_t->db(), u"FAXMN"_s);
        t.open();
        try {
            m_t->db().transaction([&] {
                t.append();
                t.field(u"FAXID"_s).setInteger(3);
                t.post();
                t.goTo(1);
                t.edit();
                t.field(u"SENDER"_s).setString(u"PARTIAL"_s);
                // Set after the append has posted, so that it strikes the second write. One
                // refusal is enough here, though a post on its own outlasts four: inside a
                // transaction the refused post fails the whole.
                m_t->db().refuseNextLocks(1);
                t.post();
            });
            QFAIL("the refused lock did not abort");
        } catch (const DbError& e) {
            QCOMPARE(e.code(), DbError::LockFailed);
        }
        t.cancel();
        Table check(m_t->db(), u"FAXMN"_s);
        check.open();
        check.selectTag(u"FAXID"_s);
        // Fax 3 had been posted without error inside the transaction, so its absence shows that
        // the rollback took it back.
        QVERIFY(!check.seek(3));
        QVERIFY(check.seek(1));
        QCOMPARE(check.text(u"SENDER"_s), u"ORIGINAL"_s);
        QCOMPARE(check.recordCount(), 2);
    }

    void twoProcessesKeepEachOthersFields()
    {
        const int count = 150;
        // Both writers are started before either is waited for, so that their posts to record 1
        // can collide.
        auto start = [&](const QString& field, const QString& prefix) {
            auto* p = new QProcess(this);
            p->start(QString::fromUtf8(DORVEX_RECORD_WRITER),
                     {m_t->dataPath(), m_t->serverId(), field, prefix, QString::number(count)});
            return p;
        };
        QProcess* a = start(u"SENDER"_s, u"first-"_s);
        QProcess* b = start(u"NOTES"_s, u"second-"_s);
        for (QProcess* p : {a, b}) {
            QVERIFY(p->waitForFinished(120000));
            // A refused lock is no failure to the writer, which cancels, reads the record again
            // and retries; any other database error makes it exit with 1.
            QCOMPARE(p->exitCode(), 0);
            QVERIFY2(p->readAllStandardError().isEmpty(), "writer reported an error");
        }
        Table t(m_t->db(), u"FAXMN"_s);
        t.open();
        t.goTo(1);
        // The writers count from 0, so the last values are first-149 and second-149. A post that
        // also wrote back its old copy of the other writer's field could leave an earlier number
        // there.
        QCOMPARE(t.text(u"SENDER"_s), u"first-%1"_s.arg(count - 1));
        QCOMPARE(t.text(u"NOTES"_s), u"second-%1"_s.arg(count - 1));
        QCOMPARE(t.text(u"STATUS"_s), u"A"_s);
        QCOMPARE(t.recordCount(), 2);
    }

    void connectFailures()
    {
        // An engine of its own, so that the error code checked at the end comes from this failed
        // open and not from the fixture's database.
        Engine engine;
        if (TestDb::usePostgres()) {
            engine.setServerId(u"127.0.0.1:1"_s);
            Database db(engine);
            db.setDataPath(u"nowhere"_s);
            try {
                db.open();
                QFAIL("connected to a closed port");
            } catch (const DbError& e) {
                QVERIFY2(e.message().startsWith(u"Could not connect to server: 127.0.0.1:1"_s),
                         qPrintable(e.message()));
            }
        } else {
            Database db(engine);
            db.setDataPath(m_t->dataPath() + u"missing"_s);
            QVERIFY_THROWS_EXCEPTION(DbError, db.open());
            QVERIFY(!QFile::exists(db.databaseFile())); // opening creates nothing
        }
        QVERIFY(engine.errorCode() != 0);
    }
};

QTEST_GUILESS_MAIN(TestLocking)
#include "TestLocking.moc"
