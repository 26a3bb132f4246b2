/*
 * Takes connections in under the limits, passes each complete request to the WebApp and writes the
 * answer to the socket as HTTP/1.1. accepted() records every admitted socket in m_connections with
 * a deadline that sweep() enforces, and the record goes when the socket is destroyed. An answer
 * marked as an event stream moves its connection out of the deadlines and into m_streams, which
 * checkStreams() and heartbeat() serve. Nothing is locked, so all of it, the WebApp's callback
 * included, has to run on this object's thread.
 */
#include "WebServer.h"

#include "DbError.h"
#include "InboxStore.h"
#include "WebApp.h"
#include "WebSessions.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslSocket>
#include <QTcpServer>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// Accepts connections for the HTTP server: each socket gets its budget (and
// TLS, when configured) before Qt's server reads from it.
class BudgetServer : public QTcpServer
{
public:
    // The configuration is copied, so the pointer need only be valid during the call; null means
    // plain TCP.
    BudgetServer(const QSslConfiguration* tls, std::function<bool(QTcpSocket*)> admit, QObject* parent)
        : QTcpServer(parent), m_admit(std::move(admit))
    {
        if (tls)
            m_tls = *tls;
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setReadBufferSize(WebServer::MaxRequestBytes);
        // Asked before the TLS handshake, so a refused connection costs none, and before
        // addPendingConnection(), so that the readyRead handler of accepted() is connected ahead
        // of the HTTP server's own. Qt calls slots in the order they were connected.
        if (!m_admit(socket)) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        if (m_tls) {
            auto* ssl = static_cast<QSslSocket*>(socket);
            ssl->setSslConfiguration(*m_tls);
            ssl->startServerEncryption();
        }
        addPendingConnection(socket);
    }

private:
    std::optional<QSslConfiguration> m_tls;
    std::function<bool(QTcpSocket*)> m_admit;
};

// A status missing from this list goes out with the phrase of a 500, so a new one has to be added
// here.
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 303: return "See Other";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
    }
}

} // namespace

WebServer::WebServer(WebApp& app, InboxStore& store, WebSessions& sessions, WebLog log, Limits limits,
                     QObject* parent)
    : QAbstractHttpServer(parent), m_app(app), m_store(store), m_sessions(sessions), m_log(std::move(log)),
      m_limits(limits)
{
    // A quarter of the shorter budget, held between 50 and 1000 ms. The defaults give 10000 / 4 =
    // 2500, so 1000; a requestMs of 400 gives 100. A late connection outlives its deadline by
    // about one interval at most.
    m_sweep.setInterval(qBound(50, qMin(m_limits.requestMs, m_limits.idleMs) / 4, 1000));
    connect(&m_sweep, &QTimer::timeout, this, &WebServer::sweep);
    m_sweep.start();
    m_heartbeat.setInterval(HeartbeatMs);
    connect(&m_heartbeat, &QTimer::timeout, this, &WebServer::heartbeat);
    m_heartbeat.start();
    m_recheck.setInterval(RecheckMs);
    connect(&m_recheck, &QTimer::timeout, this, [this] {
        if (--m_rechecksLeft <= 0)
            m_recheck.stop();
        checkStreams();
    });
}

WebServer::~WebServer() = default;

qint64 WebServer::now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

quint16 WebServer::listenOn(const QHostAddress& address, quint16 port, const QSslConfiguration* tls,
                            QString* error)
{
    auto* server = new BudgetServer(
        tls, [this](QTcpSocket* socket) {
            const QString from = socket->peerAddress().toString();
            // The tolerant comparison also matches an IPv4 address that arrives in IPv6 form, such
            // as ::ffff:127.0.0.1. The proxy is exempt from the limit per address only, not from
            // maxConnections.
            const bool proxy = socket->peerAddress().isEqual(m_limits.unlimited, QHostAddress::TolerantConversion);
            if (m_connections.size() >= m_limits.maxConnections ||
                (!proxy && m_perAddress.value(from) >= m_limits.maxPerAddress))
                return false;
            accepted(socket);
            return true;
        },
        this);
    // On failure *error is written without a check, so callers must pass a valid pointer.
    if (!server->listen(address, port)) {
        *error = server->errorString();
        delete server;
        return 0;
    }
    bind(server);
    return server->serverPort();
}

void WebServer::accepted(QTcpSocket* socket)
{
    Connection c;
    c.socket = socket;
    // The clock starts with the connection, and idle starts as false, so a client that sends
    // nothing or stalls in the TLS handshake is cut after requestMs.
    c.deadline = now() + m_limits.requestMs;
    c.address = socket->peerAddress().toString();
    m_connections.insert(socket, c);
    ++m_perAddress[c.address];
    // Before Qt's server reads: a request that begins starts its clock.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        auto it = m_connections.find(socket);
        // Only the first bytes after an idle spell set a new deadline. Later ones do not extend
        // it, so a request sent in drips is still cut.
        if (it != m_connections.end() && it->idle) {
            it->idle = false;
            it->deadline = now() + m_limits.requestMs;
        }
    });
    // The socket is already being destroyed, so its pointer serves only as a key, and the address
    // comes from the record. Entries that fall to zero are removed to keep m_perAddress from
    // growing with every address seen.
    connect(socket, &QObject::destroyed, this, [this, socket] {
        const auto it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
        if (--m_perAddress[it->address] <= 0)
            m_perAddress.remove(it->address);
        m_connections.erase(it);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void WebServer::sweep()
{
    const qint64 t = now();
    // Collected first and aborted afterwards, because abort() emits signals and their slots must
    // not change m_connections during the loop.
    QList<QTcpSocket*> late;
    for (const Connection& c : std::as_const(m_connections)) {
        if (!c.streaming && c.socket && c.deadline < t)
            late.append(c.socket);
    }
    for (QTcpSocket* socket : late)
        socket->abort();
    m_streams.removeIf([](const Stream& s) { return !s.socket || s.socket->state() != QAbstractSocket::ConnectedState; });
}

bool WebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it != m_connections.end()) {
        // The request is complete, so the idle budget starts here and also covers the time the
        // WebApp takes to answer.
        it->idle = true;
        it->deadline = now() + m_limits.idleMs;
    }
    WebRequest r;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: r.method = "GET"; break;
    case QHttpServerRequest::Method::Head: r.method = "HEAD"; break;
    case QHttpServerRequest::Method::Post: r.method = "POST"; break;
    default: r.method = "OTHER"; break;
    }
    r.path = request.url().path(QUrl::FullyDecoded);
    // Left encoded, because WebParse::form() must split at "&" and "=" before it decodes; decoded
    // first, a "%26" inside a value would end it.
    r.query = request.url().query(QUrl::FullyEncoded).toLatin1();
    for (const auto& [name, value] : request.headers()) {
        // The first of a repeated header counts.
        const QByteArray key = name.toLower();
        if (!r.headers.contains(key))
            r.headers.insert(key, value);
    }
    r.body = request.body();
    r.peer = request.remoteAddress();
    if (r.body.size() > MaxRequestBytes || r.path.size() > 2048) {
        WebResponse tooLarge;
        tooLarge.status = 413;
        tooLarge.contentType = "text/plain; charset=utf-8";
        tooLarge.body = "Request too large.\n";
        write(socket, tooLarge);
        return true;
    }
    QPointer<QTcpSocket> guard(socket);
    const bool headOnly = r.method == "HEAD";
    // The request object is the server's and is reused; the answer may come
    // later (a password check), so it keeps only the socket.
    m_app.handle(r, [this, guard, headOnly](WebResponse response) {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState)
            return;
        // write() finds this Content-Length and adds none of its own, which would be 0 for the
        // emptied body.
        if (headOnly && !response.eventStream) {
            // The length of the body not sent.
            response.headers.append({"Content-Length", QByteArray::number(response.body.size())});
            response.body.clear();
        }
        if (response.eventStream)
            startStream(guard, response);
        else
            write(guard, response);
    });
    return true;
}

void WebServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    WebResponse r;
    r.status = 404;
    r.contentType = "text/plain; charset=utf-8";
    r.body = "Not found.\n";
    write(socket, r);
}

void WebServer::write(QTcpSocket* socket, const WebResponse& response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    if (response.header("Content-Length").isEmpty())
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto& [key, value] : response.headers)
        out += key + ": " + value + "\r\n";
    out += "\r\n";
    out += response.body;
    socket->write(out);
}

void WebServer::startStream(QTcpSocket* socket, const WebResponse& response)
{
    auto it = m_connections.find(socket);
    // From here on sweep() no longer applies a deadline to the connection.
    if (it != m_connections.end())
        it->streaming = true;
    // No length: the stream ends when the connection closes.
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n"
                      "X-Accel-Buffering: no\r\n";
    for (const auto& [key, value] : response.headers)
        head += key + ": " + value + "\r\n";
    // The first line break ends the headers; "retry" asks the browser to wait 2000 ms before it
    // reconnects.
    head += "\r\nretry: 2000\n\n";
    socket->write(head);
    Stream s;
    s.socket = socket;
    s.session = response.streamSession;
    s.login = response.streamLogin;
    // A database error does not stop the stream: the signature stays empty, and a later check that
    // reads a different one sends an event.
    try {
        s.signature = m_store.signature(s.login);
    } catch (const DbError&) {
    }
    // A page that reconnects may have missed a change.
    socket->write("event: inbox\ndata: open\n\n");
    m_streams.append(s);
}

void WebServer::databaseChanged()
{
    checkStreams();
    // 3000 / 150 gives 20 further checks. Another notice meanwhile sets the count back to 20.
    m_rechecksLeft = SettleMs / RecheckMs;
    if (!m_streams.isEmpty())
        m_recheck.start();
}

void WebServer::checkStreams()
{
    // Streams of the same login share one database read per pass.
    QHash<QString, QString> signatures;
    for (Stream& s : m_streams) {
        if (!s.socket || s.socket->state() != QAbstractSocket::ConnectedState)
            continue;
        if (!signatures.contains(s.login)) {
            try {
                signatures.insert(s.login, m_store.signature(s.login));
            } catch (const DbError& e) {
                if (m_log)
                    m_log(WebLogLevel::Warning, u"live update for %1: %2"_s.arg(s.login, e.logText()));
                // Ends the whole pass. The streams not yet reached keep their old signatures, so a
                // later check still finds their change.
                return;
            }
        }
        const QString now = signatures.value(s.login);
        if (now == s.signature)
            continue;
        s.signature = now;
        s.socket->write("event: inbox\ndata: changed\n\n");
    }
}

void WebServer::heartbeat()
{
    for (Stream& s : m_streams) {
        if (!s.socket || s.socket->state() != QAbstractSocket::ConnectedState)
            continue;
        if (!m_sessions.isLive(s.session)) {
            s.socket->write("event: signedout\ndata: idle\n\n");
            // Unlike abort(), this sends what is still buffered before closing, so the "signedout"
            // event can reach the page.
            s.socket->disconnectFromHost();
            continue;
        }
        // A line starting with a colon is a comment that EventSource ignores.
        s.socket->write(": still here\n\n");
    }
    // Drops the streams just closed, outside the loop above, before checkStreams() goes through
    // the rest.
    sweep();
    checkStreams();
}
