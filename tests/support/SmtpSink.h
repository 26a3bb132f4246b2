#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real mail server on a loopback port for one test: Debian's aiosmtpd
// run by smtp_sink.py beside this file, keeping every message it takes.
// Each message is read back as the script's summary of it, made by
// Python's own mail parser: "mail_from", "rcpt_tos", "tls", "login",
// "headers" (decoded), "text", "text_charset" and "attachments" (each with
// "name", "file", "size" and "how": "mime" or "uuencode").
class SmtpSink
{
public:
    // extra: the script's options, e.g. {"--reject", "x@example.com=550 mailbox unavailable"}.
    explicit SmtpSink(QStringList extra = {});
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    // Starts the server and waits until it listens; false (with a warning)
    // when it did not.
    bool start();
    void stop();
    int port() const { return m_port; }
    // MAILSRV for this server: "127.0.0.1:PORT".
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // The messages taken so far, in the order they came.
    QList<QJsonObject> messages() const;
    bool waitForMessages(int count, int timeoutMs = 20000) const;

    // A self-signed certificate for 127.0.0.1 and localhost, made by
    // openssl into dir; false when openssl failed.
    static bool makeCertificate(const QString& dir, QString* cert, QString* key);
    // Pages of a PDF file, as poppler's pdfinfo counts them; -1 when it
    // does not read.
    static int pdfPages(const QString& file);

private:
    QStringList m_extra;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
