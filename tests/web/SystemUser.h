/*
 * Makes a throwaway system account by running the host's own account tools, and deletes it in the
 * destructor. Two strings carry the state: an empty m_why means the account is usable, and a
 * filled m_name means there is an account to remove. Ask available() before using the other
 * methods.
 */
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>

#include <unistd.h>

// An account on this host made for one test (no home, no shell), with a
// random password, removed again at the end. Only root can make one: on
// other machines available() is false and why() says so.
class SystemUser
{
public:
    SystemUser()
    {
        const QString useradd = QStandardPaths::findExecutable(QStringLiteral("useradd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        const QString chpasswd = QStandardPaths::findExecutable(QStringLiteral("chpasswd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (::geteuid() != 0) {
            m_why = QStringLiteral("PAM sign-in needs an account the test makes, and only root can make one");
            return;
        }
        if (useradd.isEmpty() || chpasswd.isEmpty()) {
            m_why = QStringLiteral("useradd or chpasswd is not installed");
            return;
        }
        // At most 11 characters: process id 1234567 gives dxweb234567.
        m_name = QStringLiteral("dxweb%1").arg(QCoreApplication::applicationPid() % 1000000);
        // Base 36 yields letters and digits, so no colon or line break can upset the line sent to
        // chpasswd.
        m_password = QStringLiteral("Pw-%1-x").arg(QRandomGenerator::system()->generate64(), 0, 36);
        // Clears away an account of the same name left by an earlier run; failure is the normal
        // case and is ignored.
        quiet(QStringLiteral("/usr/sbin/userdel"), {m_name});
        if (quiet(useradd, {QStringLiteral("-M"), QStringLiteral("-N"), QStringLiteral("-s"),
                                        QStringLiteral("/usr/sbin/nologin"), m_name}) != 0) {
            m_why = QStringLiteral("useradd refused to make %1").arg(m_name);
            // Without a name the destructor has nothing to delete.
            m_name.clear();
            return;
        }
        QProcess p;
        p.start(chpasswd, {});
        p.waitForStarted();
        // chpasswd reads name:password from standard input, which keeps the password off the
        // command line.
        p.write((m_name + u':' + m_password + u'\n').toUtf8());
        // chpasswd reads until end of input, so it would not finish while the channel stays open.
        p.closeWriteChannel();
        p.waitForFinished();
        if (p.exitCode() != 0)
            m_why = QStringLiteral("chpasswd refused the password");
    }
    ~SystemUser()
    {
        if (!m_name.isEmpty())
            quiet(QStringLiteral("/usr/sbin/userdel"), {m_name});
    }
    // A copy would delete the same account a second time.
    SystemUser(const SystemUser&) = delete;
    SystemUser& operator=(const SystemUser&) = delete;

    bool available() const { return m_why.isEmpty(); }
    QString why() const { return m_why; }
    QString name() const { return m_name; }
    QString login() const { return m_name.toUpper(); }
    QString password() const { return m_password; }
    // Locks or unlocks the password (passwd -l / -u).
    void setLocked(bool locked) const
    {
        quiet(QStringLiteral("/usr/bin/passwd"), {locked ? QStringLiteral("-l") : QStringLiteral("-u"), m_name});
    }

private:
    static int quiet(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(program, args);
        p.waitForFinished(30000);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QString m_name;
    QString m_password;
    QString m_why;
};
