#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

class WebClock;

// The signed-in recipients: one session per sign-in, named by a random id
// that only the browser's cookie holds. The store keeps a hash of each id,
// never the id itself, so nothing in memory or in a dump of it signs anyone
// in. A session ends when it is dropped (signing out) or when it has not been
// used for the idle time; the oldest go first when the store is full.
//
// The token against cross-site requests is derived from the session id with
// a key made at start (HMAC-SHA256): a page carries it, a request that
// changes something must send it back, and a page of another site can
// neither read it nor guess it.
class WebSessions
{
public:
    struct Session
    {
        QString login;
        qint64 lastUsedMs = 0;
    };

    static constexpr int kMaxSessions = 10000;

    WebSessions(const WebClock& clock, qint64 idleMs, int maxSessions = kMaxSessions);

    // A new session for login; returns its id, the cookie's value.
    QByteArray create(const QString& login);
    // The session of the id, used now; nothing for an unknown id, a
    // malformed one or one idle too long (which is removed).
    std::optional<Session> use(const QByteArray& id);
    // Whether the session is there and not idle too long, without using it.
    bool isLive(const QByteArray& id) const;
    void drop(const QByteArray& id);
    // Removes the sessions idle too long.
    void prune();
    int size() const { return int(m_sessions.size()); }
    qint64 idleMs() const { return m_idleMs; }

    QByteArray csrfToken(const QByteArray& id) const;
    // Compared in constant time.
    bool checkCsrf(const QByteArray& id, const QByteArray& token) const;

    // An id's shape: 43 characters of base64url (32 random bytes).
    static bool isWellFormed(const QByteArray& id);
    // 32 random bytes from the system's generator, base64url without padding.
    static QByteArray randomToken();

private:
    static QByteArray hashOf(const QByteArray& id);
    bool expired(const Session& s) const;
    void dropOldest();

    const WebClock& m_clock;
    qint64 m_idleMs;
    int m_max;
    QByteArray m_key;
    QHash<QByteArray, Session> m_sessions; // by the id's hash
};
