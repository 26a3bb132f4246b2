/*
 * Keeps a sliding window of sign-in start times per login and per client address, and works out
 * from it how long the next try must wait. The caller asks waitMs first, calls attempt if the
 * answer is 0, and succeeded once the password has proved right. Logins and addresses share one
 * hash, kept apart by a key prefix.
 */
#include "SignInLimiter.h"

#include "WebClock.h"

using namespace Qt::StringLiterals;

namespace {

QString loginKey(const QString& login)
{
    return u"l:"_s + login;
}

QString addressKey(const QString& address)
{
    return u"a:"_s + address;
}

} // namespace

SignInLimiter::SignInLimiter(const WebClock& clock, Limits limits) : m_clock(clock), m_limits(limits) {}

qint64 SignInLimiter::waitOf(const QString& key, int limit)
{
    // find, not operator[], so that asking about an unknown key adds no entry.
    const auto it = m_attempts.find(key);
    if (it == m_attempts.end())
        return 0;
    const qint64 now = m_clock.steadyMs();
    while (!it->isEmpty() && now - it->first() >= m_limits.windowMs)
        it->removeFirst();
    if (it->isEmpty()) {
        m_attempts.erase(it);
        return 0;
    }
    if (it->size() < limit)
        return 0;
    // With a limit of 5, a window of 900000 ms and five attempts of which the oldest began 60000
    // ms ago, the wait is 840000 ms.
    return it->first() + m_limits.windowMs - now;
}

qint64 SignInLimiter::waitMs(const QString& login, const QString& address)
{
    return qMax(waitOf(loginKey(login), m_limits.perLogin), waitOf(addressKey(address), m_limits.perAddress));
}

void SignInLimiter::record(const QString& key, int limit)
{
    QList<qint64>& times = m_attempts[key];
    times.append(m_clock.steadyMs());
    // Only the last `limit` matter for the wait.
    while (times.size() > limit)
        times.removeFirst();
}

void SignInLimiter::attempt(const QString& login, const QString& address)
{
    if (m_attempts.size() >= m_limits.maxKeys)
        trim();
    record(loginKey(login), m_limits.perLogin);
    record(addressKey(address), m_limits.perAddress);
}

void SignInLimiter::succeeded(const QString& login, const QString& address)
{
    m_attempts.remove(loginKey(login));
    const auto it = m_attempts.find(addressKey(address));
    if (it != m_attempts.end() && !it->isEmpty()) {
        // Takes off the newest start time; attempts from the same address that failed earlier
        // still count.
        it->removeLast();
        if (it->isEmpty())
            m_attempts.erase(it);
    }
}

void SignInLimiter::trim()
{
    const qint64 now = m_clock.steadyMs();
    for (auto it = m_attempts.begin(); it != m_attempts.end();) {
        if (it->isEmpty() || now - it->last() >= m_limits.windowMs)
            it = m_attempts.erase(it);
        else
            ++it;
    }
    // Still full: forget the half whose last attempt is oldest.
    if (m_attempts.size() >= m_limits.maxKeys) {
        QList<qint64> lasts;
        for (const QList<qint64>& t : std::as_const(m_attempts))
            lasts.append(t.last());
        std::nth_element(lasts.begin(), lasts.begin() + lasts.size() / 2, lasts.end());
        // Entries equal to the median go too: last attempts at 10, 20, 30 and 40 give a median of
        // 30, and just the one at 40 stays.
        const qint64 median = lasts.at(lasts.size() / 2);
        for (auto it = m_attempts.begin(); it != m_attempts.end();) {
            if (it->last() <= median)
                it = m_attempts.erase(it);
            else
                ++it;
        }
    }
}
