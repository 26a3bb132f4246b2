#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>

// Checks a recipient's password. The answer comes later, on the thread of
// the context object, so that a slow check (a password hash, a directory
// server, a delay after a wrong password) holds up no other request.
class Authenticator
{
public:
    virtual ~Authenticator() = default;
    virtual void check(const QString& account, const QString& password, const QString& clientAddress,
                       QObject* context, std::function<void(bool)> done) = 0;
};

// The password of the account on this host, through PAM: the service's own
// stack (dorvex-web: /etc/pam.d/dorvex-web, else the package's
// /usr/lib/pam.d/dorvex-web), authentication and account checks both. The
// checks run on a small pool of their own; at most MaxQueued wait, and a
// check beyond that is refused at once. An empty password is refused
// without asking PAM (pam_unix lets "nullok" accounts in with one).
class PamAuthenticator final : public Authenticator
{
public:
    static constexpr int MaxQueued = 32;

    explicit PamAuthenticator(QString service = QStringLiteral("dorvex-web"), QString configDir = QString());
    ~PamAuthenticator() override;

    void check(const QString& account, const QString& password, const QString& clientAddress, QObject* context,
               std::function<void(bool)> done) override;

    // The check itself, on the calling thread.
    bool checkNow(const QString& account, const QString& password, const QString& clientAddress) const;

private:
    QString m_service;
    QString m_configDir;
    QThreadPool m_pool;
};
