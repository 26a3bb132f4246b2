#pragma once

#include "WebMessage.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHash>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

class InboxStore;
class QTcpSocket;
class WebApp;
class WebSessions;

// What one connection, one address and the server may hold (WebServer).
struct WebServerLimits
{
    int requestMs = 10000; // to send a request whole
    int idleMs = 60000;    // between requests of a kept-alive connection
    int maxConnections = 1024;
    int maxPerAddress = 256;
    // The reverse proxy in front: every recipient comes from its address.
    QHostAddress unlimited;
};

// The HTTP side of the inbox, on Qt's HTTP server: hands each request to the
// WebApp and writes its answer with the common headers, and keeps the event
// streams of open inboxes. Qt's server reads requests without limits of its
// own, so every connection is held to a budget here: a request must arrive
// whole within RequestMs and hold at most MaxRequestBytes (the socket's
// buffer is no larger, so a longer one stalls and is cut at the deadline), a
// kept-alive connection may idle IdleMs, one address may hold
// MaxPerAddress connections and the server MaxConnections (Limits).
//
// Event streams: when the database watch says the database changed, each
// stream whose recipient's inbox changed (its signature) gets an "inbox"
// event; a stream whose session ended gets "signedout" and is closed. The
// notice comes with the fax record's commit, and a dispatch stores the
// copies after it, one by one: the streams are looked at again every
// RecheckMs for SettleMs after a notice, and with every heartbeat.
class WebServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    static constexpr int MaxRequestBytes = 16 * 1024;
    using Limits = WebServerLimits;
    static constexpr int HeartbeatMs = 25000;
    static constexpr int RecheckMs = 150;
    static constexpr int SettleMs = 3000;

    WebServer(WebApp& app, InboxStore& store, WebSessions& sessions, WebLog log, Limits limits = Limits{},
              QObject* parent = nullptr);
    ~WebServer() override;

    // Listens; with a configuration holding a certificate, over TLS. The
    // port taken (for port 0, the one the system gave), or 0 with *error.
    quint16 listenOn(const QHostAddress& address, quint16 port, const QSslConfiguration* tls, QString* error);

    int streams() const { return int(m_streams.size()); }

public Q_SLOTS:
    // The database changed: tell the streams whose inbox did.
    void databaseChanged();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Connection
    {
        QPointer<QTcpSocket> socket;
        qint64 deadline = 0; // steady ms
        bool streaming = false;
        bool idle = false; // between requests
        QString address;
    };
    struct Stream
    {
        QPointer<QTcpSocket> socket;
        QByteArray session;
        QString login;
        QString signature;
    };

    void accepted(QTcpSocket* socket);
    void write(QTcpSocket* socket, const WebResponse& response);
    void startStream(QTcpSocket* socket, const WebResponse& response);
    void sweep();
    void checkStreams();
    void heartbeat();
    static qint64 now();

    WebApp& m_app;
    InboxStore& m_store;
    WebSessions& m_sessions;
    WebLog m_log;
    Limits m_limits;
    QHash<QTcpSocket*, Connection> m_connections;
    QHash<QString, int> m_perAddress;
    QList<Stream> m_streams;
    QTimer m_sweep;
    QTimer m_heartbeat;
    QTimer m_recheck;
    int m_rechecksLeft = 0;
};
