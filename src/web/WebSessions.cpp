/*
 * Keeps sessions in a hash table keyed by the SHA-256 of their ids and judges their age by a
 * steady clock. Creating one clears expired entries, evicts the longest unused while the table is
 * full, and hands back the raw id; later lookups check an id's shape, hash it and search. Using a
 * session restarts its idle time, while the liveness check leaves it alone. The cross-site token
 * needs no table entry: it is recomputed from the id and the object's key.
 */
#include "WebSessions.h"

#include "WebClock.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <array>

// A limit below 1 becomes 1: with 0 the eviction loop in create() would never end, as size() >= 0
// holds even for an empty table.
WebSessions::WebSessions(const WebClock& clock, qint64 idleMs, int maxSessions)
    : m_clock(clock), m_idleMs(idleMs), m_max(qMax(1, maxSessions)), m_key(randomToken())
{
}

QByteArray WebSessions::randomToken()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    const QByteArray raw(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof(words)));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool WebSessions::isWellFormed(const QByteArray& id)
{
    if (id.size() != 43)
        return false;
    for (const char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
        if (!ok)
            return false;
    }
    return true;
}

QByteArray WebSessions::hashOf(const QByteArray& id)
{
    return QCryptographicHash::hash(id, QCryptographicHash::Sha256);
}

bool WebSessions::expired(const Session& s) const
{
    // Exactly the idle time still counts as live: with 1000 ms and a last use at 5000, 6000 passes
    // and 6001 is expired.
    return m_clock.steadyMs() - s.lastUsedMs > m_idleMs;
}

QByteArray WebSessions::create(const QString& login)
{
    // Expired sessions go first, so that they don't cost a live one its place.
    prune();
    while (m_sessions.size() >= m_max)
        dropOldest();
    const QByteArray id = randomToken();
    m_sessions.insert(hashOf(id), Session{login, m_clock.steadyMs()});
    return id;
}

std::optional<WebSessions::Session> WebSessions::use(const QByteArray& id)
{
    if (!isWellFormed(id))
        return std::nullopt;
    const auto it = m_sessions.find(hashOf(id));
    if (it == m_sessions.end())
        return std::nullopt;
    if (expired(*it)) {
        m_sessions.erase(it);
        return std::nullopt;
    }
    it->lastUsedMs = m_clock.steadyMs();
    return *it;
}

bool WebSessions::isLive(const QByteArray& id) const
{
    if (!isWellFormed(id))
        return false;
    const auto it = m_sessions.constFind(hashOf(id));
    return it != m_sessions.cend() && !expired(*it);
}

void WebSessions::drop(const QByteArray& id)
{
    if (isWellFormed(id))
        m_sessions.remove(hashOf(id));
}

void WebSessions::prune()
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (expired(*it))
            it = m_sessions.erase(it);
        else
            ++it;
    }
}

void WebSessions::dropOldest()
{
    auto oldest = m_sessions.begin();
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
        if (it->lastUsedMs < oldest->lastUsedMs)
            oldest = it;
    }
    if (oldest != m_sessions.end())
        m_sessions.erase(oldest);
}

QByteArray WebSessions::csrfToken(const QByteArray& id) const
{
    return QMessageAuthenticationCode::hash(id, m_key, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool WebSessions::checkCsrf(const QByteArray& id, const QByteArray& token) const
{
    const QByteArray expected = csrfToken(id);
    if (token.size() != expected.size())
        return false;
    // Differences are gathered over the full length, so the time taken doesn't tell where the
    // first wrong character is.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ token[i]);
    return diff == 0;
}
