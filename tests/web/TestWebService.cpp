/*
 * Tests the web server over real loopback sockets, most of them against a server living in this
 * process. For each test init builds a fresh site, the inbox's parts and a server on a port the
 * system picks, and cleanup takes them down. Because server and client share one thread's event
 * loop, every wait on that server has to run the loop, or no answer would come. Two tests start
 * the dorvexdb binary instead and judge it by its exit status and its standard error. The waits in
 * the tests are chosen around the short times set in quickLimits.
 */
#include "Authenticator.h"
#include "FaxPictures.h"
#include "InboxStore.h"
#include "SignInLimiter.h"
#include "WebApp.h"
#include "WebServer.h"
#include "WebSessions.h"
#include "WebSite.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Refuses every password, so no test here can sign in through the page; a test that needs a
// session creates it in the session store.
class NoPassword final : public Authenticator
{
public:
    void check(const QString&, const QString&, const QString&, QObject*, std::function<void(bool)> done) override
    {
        // Answers on the caller's stack, before check returns; nothing stays pending, so the
        // context object is not needed.
        done(false);
    }
};

// Reads what the server sends until it closes the connection or ms pass;
// the server may be this process's, so the wait runs the event loop.
QByteArray readUntilClosed(QTcpSocket& socket, int ms)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    // Both the socket's state and its buffer change only while qWait runs the event loop. An early
    // close ends the wait at once, so a long ms costs time only when the close does not come.
    while (t.elapsed() < ms && socket.state() == QAbstractSocket::ConnectedState) {
        QTest::qWait(20);
        got += socket.readAll();
    }
    // Bytes that came in together with the close are still in the buffer after the loop has ended.
    got += socket.readAll();
    return got;
}

} // namespace

// The HTTP side: the budget every connection is held to, the event stream,
// and the command's starts: refused ones, and HTTPS.
class TestWebService : public QObject
{
    Q_OBJECT

private:
    // Held by pointers so that each test gets new ones. They depend on each other in order:
    // m_parts works on the database of m_site, and m_server is built from the app, store and
    // sessions of m_parts.
    std::unique_ptr<WebSite> m_site;
    SystemWebClock m_clock;
    std::unique_ptr<InboxParts> m_parts;
    NoPassword m_auth;
    std::unique_ptr<WebServer> m_server;
    // The port init was given, used by the tests to connect; 0 means that listening failed.
    quint16 m_port = 0;

    // Times short enough for a test to wait out. A test that outlasts a limit has to wait longer
    // than the value here: 800 ms in the stream's test is past the 600 ms of idleMs. Limits not
    // set here keep their defaults.
    static WebServer::Limits quickLimits()
    {
        WebServer::Limits l;
        l.requestMs = 400;
        l.idleMs = 600;
        l.maxPerAddress = 3;
        return l;
    }

    // Sends one GET on a connection that is already open, and returns once the blank line after
    // the headers has come or 5 seconds have passed. The body is not waited for: the result may
    // hold none, some or all of it, and what comes later is left to the socket's next reader.
    QByteArray get(QTcpSocket& socket, const QByteArray& path, const QByteArray& cookie = {})
    {
        socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                     (cookie.isEmpty() ? QByteArray() : "Cookie: " + cookie + "\r\n") + "\r\n");
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000 && !got.contains("\r\n\r\n")) {
            QTest::qWait(20);
            got += socket.readAll();
        }
        return got;
    }

    // dorvexdb web with these arguments: its exit status and its log.
    std::pair<int, QString> runCommand(const QStringList& args, int ms = 15000)
    {
        QProcess p;
        p.start(QStringLiteral(DORVEXDB_BINARY), QStringList{u"web"_s} + args);
        // False also when the program could not be started. The -1 returned then differs from both
        // statuses the refused starts expect, so such a run fails the comparison.
        if (!p.waitForFinished(ms)) {
            p.kill();
            p.waitForFinished();
            return {-1, QString::fromUtf8(p.readAllStandardError())};
        }
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_site = std::make_unique<WebSite>();
        // Sessions may idle for 60000 ms, far longer than the waits of a test, so a session does
        // not run out in the middle of one.
        m_parts = std::make_unique<InboxParts>(m_site->db(), m_clock, 60000);
        // Has to come before the server is made, which dereferences m_parts->app; until this call
        // that pointer is null.
        m_parts->makeApp(m_auth, m_clock, {}, {}, this);
        m_server = std::make_unique<WebServer>(*m_parts->app, m_parts->store, m_parts->sessions, WebLog{},
                                               quickLimits());
        QString why;
        // Port 0 lets the system pick a free port, so runs side by side do not collide.
        m_port = m_server->listenOn(QHostAddress::LocalHost, 0, nullptr, &why);
        QVERIFY2(m_port != 0, qPrintable(why));
    }
    void cleanup()
    {
        // The reverse of the order in init: the server goes while the parts it was given still
        // exist, and the parts before the database under them. Resetting a pointer that was not
        // filled does nothing.
        m_server.reset();
        m_parts.reset();
        m_site.reset();
    }

    void aSlowRequestIsCut()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(socket.waitForConnected(2000));
        socket.write("GET /signin HTTP/1.1\r\nHost: 127.0.0.1\r\n"); // never ends
        QElapsedTimer t;
        t.start();
        const QByteArray got = readUntilClosed(socket, 5000);
        // The connection is dropped without a response, not even an error page.
        QVERIFY(got.isEmpty());
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        // The request limit is 400 ms. A bound of 2000 ms leaves room for a slow machine and is
        // still well under the 5000 ms that readUntilClosed would wait, so a pass means the server
        // ended the connection.
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    }

    void anOversizedRequestIsNeverRead()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(socket.waitForConnected(2000));
        // A header of 1 MB: far beyond what a connection may hold.
        socket.write("GET /signin HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: " + QByteArray(1 << 20, 'x') +
                     "\r\n\r\n");
        const QByteArray got = readUntilClosed(socket, 5000);
        // An error answer and a bare close both pass; a 200 would mean that the whole header had
        // been accepted.
        QVERIFY2(!got.startsWith("HTTP/1.1 200"), got.left(100).constData());
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    }

    void anIdleConnectionIsClosed()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(socket.waitForConnected(2000));
        QVERIFY(get(socket, "/signin").startsWith("HTTP/1.1 200 OK"));
        // Kept alive for a second request...
        QVERIFY(get(socket, "/static/style.css").startsWith("HTTP/1.1 200 OK"));
        // ...but not past the idle time.
        readUntilClosed(socket, 3000);
        // The idle limit is 600 ms, so the wait of up to 3000 ms normally ends early, at the
        // close. A socket still connected here has outlived the limit.
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    }

    // A HEAD's answer has the length and no body: the next answer on the
    // connection starts where the client looks for it.
    void headAnswersWithoutABody()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(socket.waitForConnected(2000));
        // Written without waiting for the answer: get sends its own request right behind it, so
        // both answers come back in a row on one connection.
        socket.write("HEAD /static/style.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // get stops at the first blank line, which ends the answer to the HEAD and not the one to
        // its own GET. Hence the check for text/css, though the path asked for here is a script.
        const QByteArray head = get(socket, "/static/inbox.js");
        QVERIFY2(head.startsWith("HTTP/1.1 200 OK"), head.constData());
        QVERIFY(head.contains("Content-Type: text/css"));
        // The length has to be that of the file, not of the empty body that was sent.
        QVERIFY(!head.contains("Content-Length: 0\r\n"));
        // Skips the 4 bytes of the blank line. What follows must be the status line of the second
        // answer; had the HEAD's answer carried a body, rest would begin with the style sheet's
        // text.
        QByteArray rest = head.mid(head.indexOf("\r\n\r\n") + 4);
        QElapsedTimer t;
        t.start();
        while (!rest.contains("text/javascript") && t.elapsed() < 3000) {
            QTest::qWait(20);
            rest += socket.readAll();
        }
        QVERIFY2(rest.startsWith("HTTP/1.1 200 OK"), rest.left(80).constData());
    }

    void oneAddressHoldsFewConnections()
    {
        std::vector<std::unique_ptr<QTcpSocket>> held;
        // Three connections use up maxPerAddress, which quickLimits sets to 3.
        for (int i = 0; i < 3; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            held.back()->connectToHost(QHostAddress::LocalHost, m_port);
            QVERIFY(held.back()->waitForConnected(2000));
        }
        // A client counts as connected once the system has completed the handshake; the server
        // needs a turn of the event loop to accept the three and count them.
        QTest::qWait(100);
        QTcpSocket extra;
        extra.connectToHost(QHostAddress::LocalHost, m_port);
        // Connecting still succeeds for the same reason, so the refusal shows only as a close
        // afterwards.
        QVERIFY(extra.waitForConnected(2000));
        readUntilClosed(extra, 2000);
        QCOMPARE(extra.state(), QAbstractSocket::UnconnectedState);
        // The newcomer is the one turned away: the oldest connection still gets its answer.
        QVERIFY(get(*held.front(), "/signin").startsWith("HTTP/1.1 200 OK"));
    }

    void streamTellsOfANewCopy()
    {
        // Made directly in the store the server uses, since NoPassword would refuse ANN's sign-in.
        // The id then travels in the dxsid cookie.
        const QByteArray id = m_parts->sessions.create(u"ANN"_s);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(socket.waitForConnected(2000));
        const QByteArray head = get(socket, "/events", "dxsid=" + id);
        QVERIFY2(head.startsWith("HTTP/1.1 200 OK"), head.constData());
        QVERIFY(head.contains("Content-Type: text/event-stream"));
        // A stream lives past the idle time, and hears of a new copy.
        QTest::qWait(800);
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
        // Drops what the stream has sent so far, so that the search below sees only what follows
        // the dispatch.
        socket.readAll();
        const qint64 fax = m_site->addFax(1);
        m_site->dispatch(fax, {u"ANN"_s});
        // The dispatch goes straight to the database, so the test itself tells the server that
        // something changed.
        m_server->databaseChanged();
        QByteArray events;
        QElapsedTimer t;
        t.start();
        // One server-sent event: its name on the first line, its data on the next. It may arrive
        // in pieces, so the search runs over all that was collected.
        while (!events.contains("event: inbox\ndata: changed") && t.elapsed() < 3000) {
            QTest::qWait(20);
            events += socket.readAll();
        }
        QVERIFY2(events.contains("event: inbox\ndata: changed"), events.constData());
        // Another recipient's copy tells ANN's stream nothing.
        events.clear();
        const qint64 other = m_site->addFax(1);
        m_site->dispatch(other, {u"BOB"_s});
        m_server->databaseChanged();
        // That nothing comes can only be shown by waiting. The buffer was cleared before, so the
        // word found here could not stem from the first event.
        QTest::qWait(1300);
        events += socket.readAll();
        QVERIFY2(!events.contains("changed"), events.constData());
    }

    // DATA, EMPTY and PORT are placeholders that refusedStarts fills in, because the rows are made
    // before init has built the site and the server. Status 2 goes with the two rows whose
    // arguments are incomplete or out of range, 78 with the four whose arguments are well formed
    // but cannot be served.
    void refusedStarts_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("no --listen") << QStringList{u"DATA"_s} << 2 << u"expected: dorvexdb web DATA_PATH"_s;
        QTest::newRow("a port beyond 65535") << QStringList{u"DATA"_s, u"--listen"_s, u"127.0.0.1:70000"_s} << 2
                                             << u"the port of --listen"_s;
        // Port 0 would suit the listener, which leaves the address as the ground for refusing.
        QTest::newRow("plain HTTP for other hosts")
            << QStringList{u"DATA"_s, u"--listen"_s, u"0.0.0.0:0"_s} << 78 << u"plain HTTP is served on a loopback address only"_s;
        QTest::newRow("a certificate that is not there")
            << QStringList{u"DATA"_s, u"--listen"_s, u"127.0.0.1:0"_s, u"--certificate"_s, u"/nonexistent.pem"_s,
                           u"--key"_s, u"/nonexistent.key"_s}
            << 78 << u"cannot read /nonexistent.pem"_s;
        QTest::newRow("no fax database") << QStringList{u"EMPTY"_s, u"--listen"_s, u"127.0.0.1:0"_s} << 78
                                         << u"no fax database"_s;
        // PORT becomes the port on which the server of init is already listening.
        QTest::newRow("the port taken") << QStringList{u"DATA"_s, u"--listen"_s, u"127.0.0.1:PORT"_s} << 78
                                        << u"cannot listen on 127.0.0.1:"_s;
    }
    void refusedStarts()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, says);
        // Lives until the test returns, so the command finds a directory that exists but holds
        // nothing.
        QTemporaryDir empty;
        const QStringList location = m_site->testDb().locationArgs();
        QStringList full;
        for (const QString& a : args) {
            if (a == u"DATA"_s)
                full += location;
            else if (a == u"EMPTY"_s)
                full += empty.path();
            else
                full << QString(a).replace(u"PORT"_s, QString::number(m_port));
        }
        if (says == u"no fax database"_s && TestDb::usePostgres())
            QSKIP("the embedded engine's data directory");
        // Blocks without running this process's event loop. The listening socket stays bound all
        // the same, which is all that the row with the taken port needs.
        const auto [rc, log] = runCommand(full);
        QCOMPARE(rc, status);
        QVERIFY2(log.contains(says), qPrintable(log));
        QVERIFY2(log.contains(u"dorvexdb web: refused to start: "_s), qPrintable(log));
    }

    void servesHttpsWithItsCertificate()
    {
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS in this Qt");
        QTemporaryDir dir;
        const QString cert = dir.filePath(u"cert.pem"_s);
        const QString key = dir.filePath(u"key.pem"_s);
        QProcess openssl;
        openssl.setStandardOutputFile(QProcess::nullDevice());
        openssl.setStandardErrorFile(QProcess::nullDevice());
        // A self-signed certificate, valid for two days; -nodes leaves the key without a
        // passphrase, so the server can load it with nobody there to type one.
        openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-subj"_s,
                                     u"/CN=localhost"_s, u"-days"_s, u"2"_s, u"-keyout"_s, key, u"-out"_s, cert});
        // Also false when openssl is not installed, so the test is then skipped and does not fail.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            QSKIP("openssl cannot make a certificate");
        QProcess server;
        server.start(QStringLiteral(DORVEXDB_BINARY), QStringList{u"web"_s} + m_site->testDb().locationArgs() +
                                                          QStringList{u"--listen"_s, u"127.0.0.1:0"_s,
                                                                      u"--certificate"_s, cert, u"--key"_s, key});
        QString log;
        QRegularExpressionMatch serving;
        QElapsedTimer t;
        t.start();
        while (!serving.hasMatch() && t.elapsed() < 15000 && server.state() != QProcess::NotRunning) {
            server.waitForReadyRead(100);
            log += QString::fromUtf8(server.readAllStandardError());
            serving = QRegularExpression(u"on https://127\\.0\\.0\\.1:(\\d+)/"_s).match(log);
        }
        QVERIFY2(serving.hasMatch(), qPrintable(log));
        QSslSocket socket;
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.connectToHostEncrypted(u"127.0.0.1"_s, quint16(serving.captured(1).toUInt()));
        QVERIFY2(socket.waitForEncrypted(5000), qPrintable(socket.errorString()));
        const QByteArray head = get(socket, "/signin");
        QVERIFY2(head.startsWith("HTTP/1.1 200 OK"), head.constData());
        // Under HTTPS the cookies go over HTTPS only.
        QVERIFY2(head.contains("; Secure"), head.constData());
        // Asks the process to end instead of killing it; the status 0 below shows that the command
        // shut down in order.
        server.terminate();
        QVERIFY(server.waitForFinished(10000));
        QCOMPARE(server.exitCode(), 0);
    }
};

// The generated main creates the application object that the event loop needs. The .moc file has
// to be included below because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestWebService)
#include "TestWebService.moc"
