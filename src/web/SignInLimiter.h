#pragma once

#include <QHash>
#include <QList>
#include <QString>

class WebClock;

// Sign-in attempts, limited per login and per client address: an attempt
// counts as it starts (so that many sent at once count too); a successful
// one clears its login's count and is taken off its address's, so that the
// many recipients behind one proxy or gateway are not locked out by
// signing in. A login or address with Limit attempts in
// the last WindowMs is refused until the oldest of them is WindowMs old,
// without asking the password. The table is bounded: past MaxKeys entries
// the stalest are forgotten.
class SignInLimiter
{
public:
    struct Limits
    {
        int perLogin = 5;
        int perAddress = 20;
        qint64 windowMs = 15 * 60 * 1000;
        int maxKeys = 20000;
    };

    explicit SignInLimiter(const WebClock& clock) : SignInLimiter(clock, Limits{}) {}
    SignInLimiter(const WebClock& clock, Limits limits);

    // How long the login or the address must wait, in ms; 0 when it may try.
    qint64 waitMs(const QString& login, const QString& address);
    void attempt(const QString& login, const QString& address);
    void succeeded(const QString& login, const QString& address);

private:
    qint64 waitOf(const QString& key, int limit);
    void record(const QString& key, int limit);
    void trim();

    const WebClock& m_clock;
    Limits m_limits;
    QHash<QString, QList<qint64>> m_attempts; // key -> start times, oldest first
};
