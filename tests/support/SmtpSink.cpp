/*
 * Runs a mail server script as a child process, learns its port from the first line it prints and
 * reads the messages it keeps as JSON files in a temporary directory. start() has to succeed
 * before port() means anything. messages() reads the directory anew on each call, which is what
 * lets waitForMessages() poll with it. Two static helpers run openssl and pdfinfo and have nothing
 * to do with the server.
 */
#include "SmtpSink.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

SmtpSink::SmtpSink(QStringList extra) : m_extra(std::move(extra)) {}

SmtpSink::~SmtpSink()
{
    stop();
}

bool SmtpSink::start()
{
    QStringList args{QStringLiteral(DORVEX_SMTP_SINK), u"--dir"_s, m_dir.path()};
    args += m_extra;
    m_process.start(QStringLiteral(DORVEX_PYTHON3), args);
    if (!m_process.waitForStarted()) {
        qWarning("the mail server did not start: %s", qPrintable(m_process.errorString()));
        return false;
    }
    // The wait also ends when the process dies, so a script that fails at once is reported without
    // using up the 20 seconds.
    const bool ready = QTest::qWaitFor(
        [&] { return m_process.canReadLine() || m_process.state() != QProcess::Running; }, 20000);
    const QByteArray line = m_process.readLine().trimmed();
    if (!ready || !line.startsWith("ready ")) {
        qWarning("the mail server did not come up: %s", m_process.readAllStandardError().constData());
        return false;
    }
    // "ready 2525" gives 2525, as the word and its blank are 6 characters. Text that is no number
    // gives 0 and so false.
    m_port = line.mid(6).toInt();
    return m_port > 0;
}

void SmtpSink::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QList<QJsonObject> SmtpSink::messages() const
{
    QList<std::pair<int, QJsonObject>> found;
    const QStringList names = QDir(m_dir.path()).entryList({u"*.json"_s}, QDir::Files);
    for (const QString& name : names) {
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The number before the first dot is kept for the sort below, since sorted as text 10.json
        // would come before 2.json.
        found.append({name.section(u'.', 0, 0).toInt(), QJsonDocument::fromJson(f.readAll()).object()});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QJsonObject> out;
    for (const auto& m : std::as_const(found))
        out.append(m.second);
    return out;
}

bool SmtpSink::waitForMessages(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return messages().size() >= count; }, timeoutMs);
}

bool SmtpSink::makeCertificate(const QString& dir, QString* cert, QString* key)
{
    *cert = dir + u"/cert.pem"_s;
    *key = dir + u"/key.pem"_s;
    QProcess openssl;
    openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s,
                                 u"1"_s, u"-subj"_s, u"/CN=localhost"_s, u"-addext"_s,
                                 u"subjectAltName=IP:127.0.0.1,DNS:localhost"_s, u"-keyout"_s, *key, u"-out"_s,
                                 *cert});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        qWarning("openssl: %s", openssl.readAllStandardError().constData());
        return false;
    }
    return true;
}

int SmtpSink::pdfPages(const QString& file)
{
    QProcess pdfinfo;
    pdfinfo.start(u"pdfinfo"_s, {file});
    if (!pdfinfo.waitForFinished(30000) || pdfinfo.exitCode() != 0)
        return -1;
    // Multiline mode lets ^ match at the start of any line, as the page count stands among
    // pdfinfo's other lines.
    const QRegularExpressionMatch m =
        QRegularExpression(u"^Pages:\\s+(\\d+)"_s, QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(pdfinfo.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}
