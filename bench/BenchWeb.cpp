// The web inbox under load: 50 recipients signed in at once on a database of
// 1,000,000 faxes, each with a connection of its own kept alive, asking for
// their inbox, then for a page image, as fast as answers come; beside the
// same page's PNG served as a static file by the same HTTP server. Prints
// requests per second and the latency percentiles of each.
//   bench_web [--faxes N] [--clients N] [--seconds S]
#include "AdminTool.h"
#include "Authenticator.h"
#include "BenchData.h"
#include "Database.h"
#include "Engine.h"
#include "FaxPictures.h"
#include "FaxTiff.h"
#include "InboxStore.h"
#include "SampleFaxPage.h"
#include "SchemaCreator.h"
#include "SignInLimiter.h"
#include "WebApp.h"
#include "WebClock.h"
#include "WebServer.h"
#include "WebSessions.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QGuiApplication>
#include <QHttpServerRequest>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

// Accepts every sign-in within the call itself, so the benchmark needs no real passwords.
class AnyPassword final : public Authenticator
{
public:
    void check(const QString&, const QString&, const QString&, QObject*, std::function<void(bool)> done) override
    {
        done(true);
    }
};

// The same HTTP server answering every request with one file read from disk.
class StaticServer : public QAbstractHttpServer
{
public:
    explicit StaticServer(QString file) : m_file(std::move(file)) {}

protected:
    // Reads the file again for every request, so the disk read is part of the static figure. The
    // Content-Length header must be there in this spelling, because Client finds the end of an
    // answer by it.
    bool handleRequest(const QHttpServerRequest&, QTcpSocket* socket) override
    {
        QFile f(m_file);
        f.open(QIODevice::ReadOnly);
        const QByteArray body = f.readAll();
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nCache-Control: no-store\r\n\r\n" + body);
        return true;
    }
    // QAbstractHttpServer requires this one to be defined. It has nothing to do, as handleRequest
    // reports every request as handled.
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    QString m_file;
};

// One recipient's connection: sends the request again as soon as the last
// answer is complete, and records each latency.
class Client : public QObject
{
public:
    // The latency list and the error count belong to the caller, are shared by all the clients of
    // one load and must outlive them. Nothing is sent yet: the connected signal triggers the first
    // request once an event loop runs.
    Client(quint16 port, QByteArray request, QList<qint64>* latencies, int* errors)
        : m_request(std::move(request)), m_latencies(latencies), m_errors(errors)
    {
        connect(&m_socket, &QTcpSocket::readyRead, this, &Client::read);
        connect(&m_socket, &QTcpSocket::connected, this, &Client::send);
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // Only keeps the next request from going out; it does not cut off an answer that is already on
    // its way.
    void stop() { m_stopped = true; }
    int answered() const { return m_answered; }

private:
    void send()
    {
        if (m_stopped)
            return;
        // There is one request at a time on a connection, so the whole buffer belongs to the
        // answer just finished and can be dropped.
        m_buffer.clear();
        m_timer.start();
        m_socket.write(m_request);
    }
    // An answer may arrive in several pieces. Each call adds to the buffer and returns until
    // headers and body are complete; only then is the answer counted and the next request sent.
    void read()
    {
        m_buffer += m_socket.readAll();
        const qsizetype head = m_buffer.indexOf("\r\n\r\n");
        if (head < 0)
            return;
        // A match beyond the end of the headers would be body data, so it does not count. An
        // answer without this header is never taken as complete, and its client then stays silent
        // for the rest of the load.
        const qsizetype at = m_buffer.indexOf("Content-Length: ");
        if (at < 0 || at > head)
            return;
        // 16 is the length of the header name with its colon and space. With the name at 40 and
        // the line's end at 60, 60 - 40 - 16 leaves the 4 digits of the number.
        const qint64 length = m_buffer.mid(at + 16, m_buffer.indexOf('\r', at) - at - 16).toLongLong();
        // The 4 is the blank line after the headers: with head at 100 and a length of 2000, the
        // answer is complete at 2104 bytes.
        if (m_buffer.size() < head + 4 + length)
            return;
        // An answer with another status is counted as an error, yet its latency is still recorded,
        // so it also enters the rate and the percentiles.
        if (!m_buffer.startsWith("HTTP/1.1 200"))
            ++*m_errors;
        // Kept in microseconds; load turns them into milliseconds.
        m_latencies->append(m_timer.nsecsElapsed() / 1000);
        ++m_answered;
        send();
    }

    QTcpSocket m_socket;
    QByteArray m_request;
    QByteArray m_buffer;
    QElapsedTimer m_timer;
    QList<qint64>* m_latencies;
    int* m_errors;
    bool m_stopped = false;
    int m_answered = 0;
};

// The result of one load. The latencies are in milliseconds, and all stay zero when no answer
// came.
struct Figures
{
    double perSecond = 0;
    double p50 = 0;
    double p95 = 0;
    double p99 = 0;
    int errors = 0;
    int idle = 0; // clients that got no answer at all
};

// Runs one client per request text for the given time, all in the calling thread on one event
// loop, which is why the clients can share the list and the count without a lock.
Figures load(quint16 port, const QList<QByteArray>& requests, int seconds)
{
    QList<qint64> latencies;
    int errors = 0;
    // Declared after latencies and errors so that it is destroyed before them, since the clients
    // hold pointers to both. Their destruction on return also closes the connections.
    std::vector<std::unique_ptr<Client>> clients;
    for (const QByteArray& r : requests)
        clients.push_back(std::make_unique<Client>(port, r, &latencies, &errors));
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    // The connections are completed inside the loop, so connecting counts in the elapsed time but
    // not in any latency, which starts with the sending.
    t.start();
    loop.exec();
    const double elapsed = t.elapsed() / 1000.0;
    Figures f;
    for (auto& c : clients) {
        c->stop();
        if (c->answered() == 0)
            ++f.idle;
    }
    f.errors = errors;
    // Without this the percentile index would be -1. Idle clients and errors are already filled
    // in, so the row still shows what went wrong.
    if (latencies.isEmpty())
        return f;
    std::sort(latencies.begin(), latencies.end());
    // Takes the value at the rounded-down position in the sorted list. With 200 latencies p95 is
    // 0.95 * 199 = 189.05, so index 189; dividing by 1000 gives milliseconds.
    const auto pct = [&](double p) { return latencies.at(qsizetype(p * double(latencies.size() - 1))) / 1000.0; };
    f.perSecond = double(latencies.size()) / elapsed;
    f.p50 = pct(0.50);
    f.p95 = pct(0.95);
    f.p99 = pct(0.99);
    return f;
}

// Signs in over HTTP as the recipient; the session cookie.
QByteArray signIn(quint16 port, const QString& login)
{
    // Uses blocking waits instead of an event loop, which works because the server answers from
    // another thread.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    s.waitForConnected(5000);
    // Returns once the end of the headers has arrived, or when nothing comes for 5 seconds. The
    // body may be cut off; the callers look for their cookies in what has come by then.
    const auto exchange = [&](const QByteArray& request) {
        s.write(request);
        QByteArray got;
        while (!got.contains("\r\n\r\n") && s.waitForReadyRead(5000))
            got += s.readAll();
        return got;
    };
    const QByteArray form = exchange("GET /signin HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const qsizetype at = form.indexOf("dxpre=");
    // Skips the 6 characters of the cookie's name and equals sign and takes the 43 that follow as
    // its value.
    const QByteArray pre = form.mid(at + 6, 43);
    // The first request asked for the connection to be closed, so the form is posted on a new one.
    s.close();
    s.connectToHost(QHostAddress::LocalHost, port);
    s.waitForConnected(5000);
    // The value received goes back twice, as the form's token and as the cookie. The login is put
    // in without percent encoding, so it must be plain letters and digits, such as USER0.
    const QByteArray body = "token=" + pre + "&login=" + login.toLatin1() + "&password=x";
    const QByteArray answer = exchange("POST /signin HTTP/1.1\r\nHost: x\r\nCookie: dxpre=" + pre +
                                       "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                       QByteArray::number(body.size()) + "\r\n\r\n" + body);
    const qsizetype sid = answer.indexOf("dxsid=");
    // Name and value together, 6 + 43 characters, ready to be put into a Cookie header. Empty when
    // no session was given, which main reports as a failed sign-in.
    return sid < 0 ? QByteArray() : answer.mid(sid, 6 + 43);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption faxesOption(u"faxes"_s, u"faxes in the database"_s, u"N"_s, u"1000000"_s);
    const QCommandLineOption clientsOption(u"clients"_s, u"recipients signed in at once"_s, u"N"_s, u"50"_s);
    const QCommandLineOption secondsOption(u"seconds"_s, u"seconds of load per figure"_s, u"S"_s, u"10"_s);
    parser.addOptions({faxesOption, clientsOption, secondsOption});
    parser.process(app);
    const qint64 faxes = parser.value(faxesOption).toLongLong();
    // No more than 50, since only USER0 to USER49 hold generated copies; anything that is no
    // number becomes 1.
    const int clients = std::clamp(parser.value(clientsOption).toInt(), 1, 50);
    const int seconds = std::max(1, parser.value(secondsOption).toInt());

    QTemporaryDir dir;
    QElapsedTimer setup;
    setup.start();
    {
        // The block ends this database object before the AdminTool below opens the same directory.
        Engine engine;
        Database db(engine);
        db.setDataPath(dir.path());
        db.openOrCreate();
        SchemaCreator::create(db);
        BenchData::populate(db, faxes);
    }
    // Each recipient (USER0 ... USER49, who hold the generated copies) gets
    // one new fax with real pages: a fine and a normal-resolution page.
    AdminTool tool(dir.path(), QString());
    tool.open();
    SampleFaxPage::SampleFax sample;
    sample.senderCompany = u"Harbor Freight Lines"_s;
    sample.senderFaxNumber = u"+1 555 0100"_s;
    sample.subject = u"Bill of lading"_s;
    sample.paragraphs = {u"Please sign and return the enclosed bill of lading."_s};
    QList<AdminTool::PageImage> pages;
    for (int p = 1; p <= 2; ++p) {
        QString error;
        // Page 1 is the fine one and page 2 the normal one; the page requests further down depend
        // on both being there.
        const bool fine = p == 1;
        pages.append({FaxTiff::writeG4Page(SampleFaxPage::render(sample, p, 2, fine), SampleFaxPage::kXDpi,
                                           fine ? SampleFaxPage::kFineYDpi : SampleFaxPage::kNormalYDpi, &error),
                      u"TIF"_s});
    }
    // Entry u is the fax of USERu, an order the page requests rely on.
    QList<qint64> realFax;
    for (int u = 0; u < clients; ++u) {
        const QString login = u"USER%1"_s.arg(u);
        tool.addUser(login, u"User %1"_s.arg(u));
        const qint64 id = tool.ingest(u"+1 555 0100"_s, pages);
        realFax.append(id);
        // Routes the new fax to this user through SHORTN, so that every recipient has a copy of a
        // fax with real pages.
        tool.db().run(u"INSERT INTO \"FAXRT\" (\"FAXID\", \"STATUS\", \"SHORTN\", \"LONGN\", \"ROUTEDBY\", "
                      u"\"RTDATE\", \"RTTIME\") VALUES (?, 'A', ?, 'User', 'DISPATCH', '20270104', '09:00:00')"_s,
                      {id, login})
            .finish();
        tool.db().run(u"UPDATE \"FAXMN\" SET \"STATUS\" = 'B' WHERE \"FAXID\" = ?"_s, {id}).finish();
    }
    const double setupSeconds = setup.elapsed() / 1000.0;

    // The service in a thread of its own, as in its process: one database
    // connection, one event loop.
    quint16 port = 0;
    quint16 staticPort = 0;
    QString staticFile = dir.filePath(u"page.png"_s);
    QEventLoop* serverLoop = nullptr;
    // Everything the service uses is built inside the thread, because a Qt SQL connection may be
    // used only in the thread that created it and sockets belong to the event loop of theirs.
    QThread* server = QThread::create([&] {
        Engine engine;
        Database db(engine, u"BenchWeb"_s);
        db.setDataPath(dir.path());
        db.open();
        InboxStore store(db);
        store.prepare();
        FaxPictures pictures(db);
        {
            // The picture comes from the same FaxPictures object that the web application gets, so
            // the static figure sends real page data. The block closes the file, which writes it
            // out before it is served.
            QFile f(staticFile);
            f.open(QIODevice::WriteOnly);
            f.write(pictures.pagePng(AdminTool::faxNameFor(realFax.first()), 2, 1).data);
        }
        SystemWebClock clock;
        WebSessions sessions(clock, 3600 * 1000);
        SignInLimiter limiter(clock);
        AnyPassword auth;
        QObject context;
        WebApp webApp(store, pictures, sessions, limiter, auth, clock, WebApp::Options{}, WebLog{}, &context);
        WebServer http(webApp, store, sessions, WebLog{});
        QString why;
        StaticServer files(staticFile);
        // Port 0 lets the system pick a free port; the one actually taken is read back on the next
        // line.
        files.listen(QHostAddress::LocalHost, 0);
        staticPort = files.serverPorts().value(0);
        QEventLoop loop;
        serverLoop = &loop;
        port = http.listenOn(QHostAddress::LocalHost, 0, nullptr, &why);
        // Serves both ports until main asks the loop to quit. The servers, the store and the
        // database are then destroyed in this same thread, in reverse order of their creation.
        loop.exec();
    });
    server->start();
    while (port == 0 || staticPort == 0)
        QThread::msleep(10);

    // One request text per user in each list, built before any timing so that signing in is not
    // part of the figures.
    QList<QByteArray> inbox;
    QList<QByteArray> page;
    QList<QByteArray> file;
    for (int u = 0; u < clients; ++u) {
        const QByteArray cookie = signIn(port, u"USER%1"_s.arg(u));
        if (cookie.isEmpty()) {
            out << "sign-in of USER" << u << " failed\n";
            return 1;
        }
        // HTTP/1.1 without a Connection header keeps the connection open, so a client can send
        // this same text again and again.
        const QByteArray head = "HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie + "\r\n\r\n";
        inbox.append("GET /inbox " + head);
        // Even users ask for page 1 and odd ones for page 2, so the load mixes fine and normal
        // pages about evenly.
        page.append("GET /fax/" + QByteArray::number(realFax.at(u)) + "/page/" + QByteArray::number(1 + u % 2) + ' ' +
                    head);
        // StaticServer ignores the path and the cookie; the headers are kept the same so that the
        // requests are alike in size.
        file.append("GET /page.png " + head);
    }
    // Between the figures the server sees the last one's connections go.
    const auto settle = [] {
        QEventLoop wait;
        QTimer::singleShot(500, &wait, &QEventLoop::quit);
        wait.exec();
    };
    const Figures a = load(port, inbox, seconds);
    settle();
    const Figures b = load(port, page, seconds);
    settle();
    const Figures c = load(staticPort, file, seconds);
    // Queued, so that quit runs in the server's thread through its own loop. The wait must come
    // before the delete, because destroying a QThread that is still running ends the program.
    QMetaObject::invokeMethod(serverLoop, &QEventLoop::quit, Qt::QueuedConnection);
    server->wait();
    delete server;

    out << "Web inbox, " << faxes << " faxes (" << setupSeconds << " s to build), " << clients
        << " recipients signed in, each on its own kept-alive connection, " << seconds << " s a figure\n\n"
        << QString(u"request"_s).leftJustified(44) << QString(u"req/s"_s).rightJustified(9)
        << QString(u"p50 ms"_s).rightJustified(9) << QString(u"p95 ms"_s).rightJustified(9)
        << QString(u"p99 ms"_s).rightJustified(9) << QString(u"errors"_s).rightJustified(8) << "\n";
    const auto row = [](const QString& label, const Figures& f) {
        out << label.leftJustified(44) << QString::number(f.perSecond, 'f', 0).rightJustified(9)
            << QString::number(f.p50, 'f', 1).rightJustified(9) << QString::number(f.p95, 'f', 1).rightJustified(9)
            << QString::number(f.p99, 'f', 1).rightJustified(9) << QString::number(f.errors).rightJustified(8)
            << (f.idle ? u"  (%1 clients never answered)"_s.arg(f.idle) : QString()) << "\n";
    };
    // The copies are spread over the 50 generated users whatever the number of clients: a million
    // faxes give 2 * 1000000 / 50 = 40000 for each.
    row(u"inbox (newest 50 of ~%1 copies)"_s.arg(QLocale::c().toString(2 * faxes / 50)), a);
    row(u"page image (rendered from the page record)"_s, b);
    // Whole kilobytes, rounded down: 50000 bytes show as 48.
    row(u"the same PNG (%1 kB) as a static file"_s.arg(QFileInfo(staticFile).size() / 1024), c);
    out.flush();
    return 0;
}
