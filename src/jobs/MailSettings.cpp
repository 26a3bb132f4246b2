/*
 * Loads the mail settings from the first FAXCF record, checks them, and takes the server text and
 * the login file apart. MailSettings::read only trims and maps what is stored; incompleteReason
 * judges it afterwards through SmtpServer::parse and isMailAddress. A bad setting comes back as a
 * text or an empty optional, while a bad credentials file throws DbError.
 */
#include "MailSettings.h"

#include "Database.h"
#include "DbError.h"
#include "Table.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

MailSettings MailSettings::read(Database& db)
{
    MailSettings s;
    Table cf(db, u"FAXCF"_s, u"FaxCF"_s);
    cf.open();
    if (!cf.first())
        return s;
    s.server = cf.text(u"MAILSRV"_s).trimmed();
    s.returnAddress = cf.text(u"USRADDR"_s).trimmed();
    s.returnName = cf.text(u"USRNAME"_s).trimmed();
    // Only a stored 1 selects Mime; another number, such as 0 or 2, gives UUEncode.
    s.encoding = cf.field(u"ENCODING"_s).asInteger() == 1 ? Encoding::Mime : Encoding::UUEncode;
    s.charset = cf.field(u"CHARSET"_s).asInteger() == 1 ? Charset::Latin1 : Charset::UsAscii;
    return s;
}

QString MailSettings::incompleteReason() const
{
    if (server.isEmpty())
        return u"the configuration names no SMTP server (MAILSRV)"_s;
    QString why;
    if (!SmtpServer::parse(server, &why))
        return why;
    if (returnAddress.isEmpty())
        return u"the configuration has no return e-mail address (USRADDR)"_s;
    if (!isMailAddress(returnAddress))
        return u"the return e-mail address \"%1\" (USRADDR) is not an address"_s.arg(returnAddress);
    return {};
}

QString MailSettings::returnDomain() const
{
    return returnAddress.section(u'@', 1).toLower();
}

std::optional<SmtpServer> SmtpServer::parse(const QString& text, QString* error)
{
    // Group 1 is a bracketed IPv6 address, group 2 a name or IPv4 address, group 3 the port. Group
    // 2 admits no colon, so "::1" fails, while "[::1]:587" yields "::1" and "587".
    static const QRegularExpression hostPort(uR"(^(?:\[([0-9A-Fa-f:.]+)\]|([A-Za-z0-9.-]+))(?::([0-9]{1,5}))?$)"_s);
    const QRegularExpressionMatch m = hostPort.match(text.trimmed());
    if (!m.hasMatch()) {
        if (error)
            *error = u"the SMTP server \"%1\" (MAILSRV) is not host or host:port"_s.arg(text);
        return std::nullopt;
    }
    SmtpServer s;
    s.host = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    if (!m.captured(3).isEmpty()) {
        s.port = m.captured(3).toInt();
        // Five digits cannot overflow toInt, but 0 and 65536 to 99999 pass the pattern and are
        // refused here.
        if (s.port < 1 || s.port > 65535) {
            if (error)
                *error = u"the SMTP server \"%1\" (MAILSRV) has no port %2"_s.arg(text, m.captured(3));
            return std::nullopt;
        }
    }
    return s;
}

QByteArray SmtpServer::url() const
{
    const QByteArray h = host.contains(u':') ? '[' + host.toLatin1() + ']' : host.toLatin1();
    return (port == 465 ? "smtps://" : "smtp://") + h + ':' + QByteArray::number(port);
}

QString SmtpServer::label() const
{
    return host.contains(u':') ? u"[%1]:%2"_s.arg(host).arg(port) : u"%1:%2"_s.arg(host).arg(port);
}

SmtpCredentials SmtpCredentials::readFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps a FIFO
    // from blocking the open until a writer comes.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        throw DbError(u"The SMTP credentials file %1 cannot be read: %2."_s.arg(path, qt_error_string(errno)));
    struct stat st = {};
    const auto refuse = [&](const QString& why) {
        ::close(fd);
        throw DbError(u"The SMTP credentials file %1 %2."_s.arg(path, why));
    };
    // Asking the open descriptor, not the path, makes the checks below apply to the very file that
    // is read.
    if (::fstat(fd, &st) != 0)
        refuse(u"cannot be read: "_s + qt_error_string(errno));
    if (!S_ISREG(st.st_mode))
        refuse(u"is not a regular file"_s);
    // A password others may read is no secret: the file is refused until
    // its mode says so.
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        refuse(u"may be read or written by others than its owner (chmod 600 it)"_s);
    constexpr qint64 kMaxSize = 4096;
    if (st.st_size > kMaxSize)
        refuse(u"is larger than %1 bytes"_s.arg(kMaxSize));
    QByteArray data(qsizetype(st.st_size), '\0');
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    data.truncate(done);
    // A final line end leaves an empty last element, dropped below: "u\np\n" splits into "u", "p"
    // and "". Only one is dropped, so "u\n\n" is a login with an empty password.
    QList<QByteArray> lines = data.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    SmtpCredentials c;
    const bool shaped = lines.size() == 2 && !lines.at(0).isEmpty();
    if (shaped) {
        c.user = lines.at(0);
        c.password = lines.at(1);
    }
    for (QByteArray& line : lines)
        line.fill('\0');
    data.fill('\0');
    if (!shaped)
        throw DbError(u"The SMTP credentials file %1 must hold two lines: the login, then the password."_s.arg(path));
    return c;
}

void SmtpCredentials::wipe()
{
    // The bytes are overwritten first because clear() alone releases the buffer with its contents.
    // Copies made earlier are not reached.
    user.fill('\0');
    password.fill('\0');
    user.clear();
    password.clear();
}

bool isMailAddress(const QString& address)
{
    // Dots may not lead, trail or double in the local part. A domain label has 1 to 63 characters
    // (1 + 61 + 1) with no hyphen at either end; a single label, as in "root@localhost", is
    // enough.
    static const QRegularExpression shape(
        uR"(^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*@(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\.)*[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$)"_s);
    return address.size() <= 254 && shape.match(address).hasMatch();
}
