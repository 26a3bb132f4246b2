#pragma once

#include "WebMessage.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>

class Authenticator;
class FaxPictures;
class InboxStore;
class SignInLimiter;
class WebClock;
class WebSessions;

// The web inbox's requests, answered without an HTTP server of its own: the
// server hands each request over and sends the answer back. Every page but
// the sign-in needs a live session; every request for a fax, a page or its
// PDF finds the fax through the signed-in login's own copy, so that another
// recipient's fax, a purged one and one that never was all give the same
// "not found"; every request that changes something is a POST carrying the
// session's token. Failures of the database become a page saying the
// database cannot be reached, and a line in the log.
class WebApp
{
public:
    struct Options
    {
        bool secureCookies = false; // HTTPS, here or at the proxy in front
        // A reverse proxy that has authenticated the user: only requests from
        // this address are served, each naming its user in this header.
        QHostAddress trustedProxy;
        QByteArray proxyUserHeader; // lower case; empty: sign-in with a password
        int pdfDpi = 200;
    };
    using Reply = std::function<void(WebResponse)>;

    static constexpr qsizetype MaxLogin = 25;
    static QByteArray sessionCookie() { return QByteArrayLiteral("dxsid"); }
    static QByteArray signInCookie() { return QByteArrayLiteral("dxpre"); }

    WebApp(InboxStore& store, FaxPictures& pictures, WebSessions& sessions, SignInLimiter& limiter,
           Authenticator& authenticator, const WebClock& clock, Options options, WebLog log,
           QObject* context);

    bool proxyMode() const { return !m_options.proxyUserHeader.isEmpty(); }
    // Answers the request now or, for a password check, later; the reply is
    // called exactly once.
    void handle(const WebRequest& request, const Reply& sendOn);

    // The common headers of every answer: caching, content sniffing, framing,
    // referrers and where scripts, styles and pictures may come from.
    static QList<std::pair<QByteArray, QByteArray>> commonHeaders(bool cacheable);

private:
    struct Signed
    {
        QString login;
        QByteArray id;
        QByteArray newCookie; // a session made for the proxy's user
    };
    // The session of the request; nothing when there is none.
    std::optional<Signed> session(const WebRequest& request);
    // The answer, or one of status 0 when the reply comes later.
    WebResponse route(const WebRequest& request, const Signed& s, const Reply& reply);
    WebResponse signInPage(const QString& login, const QString& message, int status = 200);
    void signIn(const WebRequest& request, const Reply& reply);
    WebResponse signOut(const WebRequest& request);
    WebResponse inbox(const WebRequest& request, const Signed& s, bool rowsOnly);
    WebResponse fax(const WebRequest& request, const Signed& s, qint64 faxId);
    WebResponse pageImage(const Signed& s, qint64 faxId, QStringView page);
    WebResponse markViewed(const WebRequest& request, const Signed& s, qint64 faxId);
    // Answers later, when the PDF is drawn (status 0 now).
    WebResponse pdf(const WebRequest& request, const Signed& s, qint64 faxId, const Reply& reply);
    bool tokenOk(const WebRequest& request, const Signed& s) const;
    QByteArray cookie(const QByteArray& name, const QByteArray& value, qint64 maxAgeSeconds = -1) const;
    WebResponse notFound() const;
    WebResponse signedOut(const WebRequest& request) const;
    WebResponse unreachable() const;

    InboxStore& m_store;
    FaxPictures& m_pictures;
    WebSessions& m_sessions;
    SignInLimiter& m_limiter;
    Authenticator& m_authenticator;
    const WebClock& m_clock;
    Options m_options;
    WebLog m_log;
    QObject* m_context;
};
