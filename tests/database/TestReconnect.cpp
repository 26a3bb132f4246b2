#include "Table.h"
#include "TestDb.h"

#include <QTest>

using namespace Qt::StringLiterals;

// A workstation whose server connection breaks under its table objects: the
// session is ended from a second connection, as an administrator or a server
// restart ends it. The tables carry on over a new connection where they were;
// a transaction caught by the break saves nothing. The embedded engine has no
// server and keeps its one connection.
class TestReconnect : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDb> m_t;
    Engine m_otherEngine;
    std::unique_ptr<Database> m_other; // the workstation that loses its connection

    void addFax(qint64 id)
    {
        Table t(m_t->db(), u"FAXMN"_s);
        t.open();
        t.append();
        t.field(u"FAXID"_s).setInteger(id);
        t.field(u"STATUS"_s).setString(u"A"_s);
        t.field(u"SENDER"_s).setString(u"SENDER %1"_s.arg(id));
        QVERIFY(t.post());
    }

    // The sender of a fax as the test's own connection reads it.
    QString senderOf(qint64 id)
    {
        Table t(m_t->db(), u"FAXMN"_s);
        t.open();
        t.selectTag(u"FAXID"_s);
        return t.seek(id) ? t.text(u"SENDER"_s) : u"(missing)"_s;
    }

    static void requireServer()
    {
        if (!TestDb::usePostgres())
            QSKIP("the embedded engine has no server connection");
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        for (int id = 1; id <= 5; ++id)
            addFax(id);
        m_other = m_t->openAnother(m_otherEngine);
    }
    void cleanup()
    {
        if (m_t && TestDb::usePostgres())
            m_t->allowConnections(true);
        m_other.reset();
        m_t.reset();
    }

    void tableOpenedBeforeTheBreakCarriesOn_data()
    {
        QTest::addColumn<QString>("use");
        QTest::newRow("next") << u"next"_s;
        QTest::newRow("prior") << u"prior"_s;
        QTest::newRow("seek") << u"seek"_s;
        QTest::newRow("refresh") << u"refresh"_s;
        QTest::newRow("record count") << u"count"_s;
        QTest::newRow("post an edit") << u"post"_s;
        QTest::newRow("append") << u"append"_s;
    }
    void tableOpenedBeforeTheBreakCarriesOn()
    {
        requireServer();
        QFETCH(QString, use);
        Table t(*m_other, u"FAXMN"_s);
        t.open();
        t.selectTag(u"FAXID"_s);
        QVERIFY(t.seek(3));
        // Every statement the table needs is prepared on the old connection.
        QVERIFY(t.next() && t.prior() && t.recordCount() == 5);
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), 3);
        QVERIFY(m_t->endSession(*m_other));

        if (use == u"next"_s) {
            QVERIFY(t.next());
            QCOMPARE(t.field(u"FAXID"_s).asInteger(), 4);
        } else if (use == u"prior"_s) {
            QVERIFY(t.prior());
            QCOMPARE(t.field(u"FAXID"_s).asInteger(), 2);
        } else if (use == u"seek"_s) {
            QVERIFY(t.seek(5));
            QCOMPARE(t.text(u"SENDER"_s), u"SENDER 5"_s);
        } else if (use == u"refresh"_s) {
            t.refresh();
            QCOMPARE(t.field(u"FAXID"_s).asInteger(), 3);
        } else if (use == u"count"_s) {
            QCOMPARE(t.recordCount(), 5);
        } else if (use == u"post"_s) {
            t.edit();
            t.field(u"SENDER"_s).setString(u"CHANGED"_s);
            QVERIFY(t.post());
            QCOMPARE(senderOf(3), u"CHANGED"_s);
        } else if (use == u"append"_s) {
            t.append();
            t.field(u"FAXID"_s).setInteger(6);
            t.field(u"SENDER"_s).setString(u"NEW"_s);
            QVERIFY(t.post());
            QCOMPARE(senderOf(6), u"NEW"_s);
        }
        QVERIFY(!m_other->isConnectionLost());
        // And the table goes on moving over the new connection.
        QVERIFY(t.first());
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), 1);
    }

    void serverAwayFailsEachUseUntilItIsBack()
    {
        requireServer();
        Table t(*m_other, u"FAXMN"_s);
        t.open();
        t.selectTag(u"FAXID"_s);
        QVERIFY(t.seek(3));
        QVERIFY(m_t->allowConnections(false));
        QVERIFY(m_t->endSession(*m_other));
        for (int attempt = 0; attempt < 3; ++attempt) {
            try {
                t.next();
                QFAIL("read with the server away");
            } catch (const DbError& e) {
                QCOMPARE(e.code(), DbError::Connect);
                m_otherEngine.setErrorCode(0);
            }
            QVERIFY(m_other->isConnectionLost());
        }
        QVERIFY(m_t->allowConnections(true));
        // Where it was before the break: the failed moves did not move it.
        QVERIFY(t.next());
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), 4);
        QVERIFY(!m_other->isConnectionLost());
    }

    // A connection whose session the server ended is let go quietly: its
    // statements are not freed one by one on a connection that is gone,
    // each with the driver's warning.
    void closingABrokenConnectionIsQuiet()
    {
        requireServer();
        {
            Table t(*m_other, u"FAXMN"_s);
            t.open();
            t.selectTag(u"FAXID"_s);
            QVERIFY(t.seek(3));
            QVERIFY(t.next());
        }
        QVERIFY(m_t->endSession(*m_other));
        static int freeWarnings = 0;
        freeWarnings = 0;
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) {
                if (text.contains(u"Unable to free statement"_s))
                    ++freeWarnings;
            });
        m_other->close();
        qInstallMessageHandler(previous);
        QCOMPARE(freeWarnings, 0);
        // And it connects anew when used again.
        Table t(*m_other, u"FAXMN"_s);
        t.open();
        QVERIFY(t.first());
    }

    void serverRestartIsWeatheredByTheTables()
    {
        const QString reason = TestDb::restartUnavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
        Table t(*m_other, u"FAXMN"_s);
        t.open();
        t.selectTag(u"FAXID"_s);
        QVERIFY(t.seek(3));
        QVERIFY(TestDb::restartServer());
        QVERIFY(t.next());
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), 4);
        t.edit();
        t.field(u"SENDER"_s).setString(u"AFTER THE RESTART"_s);
        QVERIFY(t.post());
        QCOMPARE(senderOf(4), u"AFTER THE RESTART"_s);
    }

    void breakInsideATransactionSavesNothing()
    {
        requireServer();
        Table t(*m_other, u"FAXMN"_s);
        t.open();
        t.selectTag(u"FAXID"_s);
        try {
            m_other->transaction([&] {
                QVERIFY(t.seek(1));
                t.edit();
                t.field(u"SENDER"_s).setString(u"FIRST OF TWO"_s);
                t.post();
                QVERIFY(m_t->endSession(*m_other));
                QVERIFY(t.seek(2));
                t.edit();
                t.field(u"SENDER"_s).setString(u"SECOND OF TWO"_s);
                t.post();
            });
            QFAIL("the transaction went on over a broken connection");
        } catch (const DbError& e) {
            QCOMPARE(e.code(), DbError::Connect);
            m_otherEngine.setErrorCode(0);
        }
        if (t.state() != Table::State::Browse)
            t.cancel();
        QCOMPARE(senderOf(1), u"SENDER 1"_s);
        QCOMPARE(senderOf(2), u"SENDER 2"_s);
        // The next write runs on a new connection, whole.
        QVERIFY(t.seek(2));
        t.edit();
        t.field(u"SENDER"_s).setString(u"AFTER"_s);
        QVERIFY(t.post());
        QCOMPARE(senderOf(2), u"AFTER"_s);
    }

    void embeddedEngineKeepsItsConnection()
    {
        if (TestDb::usePostgres())
            QSKIP("the server engine lets a broken connection go");
        Table t(*m_other, u"FAXMN"_s);
        t.open();
        t.selectTag(u"FAXID"_s);
        QVERIFY(t.seek(3));
        const QSqlQuery* kept = &m_other->prepared(u"SELECT 1"_s);
        // Letting go of the connection is for a server's: here nothing
        // changes, not even the statements prepared.
        m_other->dropConnection();
        QVERIFY(!m_other->isConnectionLost());
        QVERIFY(m_other->isOpen());
        QCOMPARE(&m_other->prepared(u"SELECT 1"_s), kept);
        QVERIFY(t.next());
        QCOMPARE(t.field(u"FAXID"_s).asInteger(), 4);
    }
};

QTEST_MAIN(TestReconnect)
#include "TestReconnect.moc"
