#include "ProcessIdentity.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The fields are separated by blanks: a host name holds none.
constexpr QChar kSeparator = u' ';

QByteArray readSmallFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // /proc files report no size: read a bounded amount.
    return f.read(4096);
}

} // namespace

QString ProcessIdentity::hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return u"localhost"_s;
    QString host = QString::fromLocal8Bit(name);
    host.remove(kSeparator);
    return host.isEmpty() ? u"localhost"_s : host;
}

QString ProcessIdentity::bootId()
{
    return QString::fromLatin1(readSmallFile(u"/proc/sys/kernel/random/boot_id"_s).trimmed());
}

QString ProcessIdentity::startTimeOf(qint64 pid)
{
    const QByteArray stat = readSmallFile(u"/proc/%1/stat"_s.arg(pid));
    // "pid (comm) state ppid ...": the command may hold blanks and
    // parentheses, so the fields are counted from the last ")".
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Field 22 of the whole line is the start time; "state" is field 3.
    constexpr int kStartTime = 22 - 3;
    return fields.size() > kStartTime ? QString::fromLatin1(fields.at(kStartTime)) : QString();
}

QString ProcessIdentity::current()
{
    const qint64 pid = ::getpid();
    return QStringList{hostName(), bootId(), QString::number(pid), startTimeOf(pid)}.join(kSeparator);
}

ProcessIdentity::Holder ProcessIdentity::holderOf(const QString& identity)
{
    const QStringList parts = identity.split(kSeparator);
    if (parts.size() != 4 || parts.at(0) != hostName())
        return Holder::Elsewhere;
    const QString boot = bootId();
    if (boot.isEmpty() || parts.at(1).isEmpty())
        return Holder::Elsewhere;
    if (parts.at(1) != boot)
        return Holder::Gone;
    bool ok = false;
    const qint64 pid = parts.at(2).toLongLong(&ok);
    if (!ok || pid <= 0)
        return Holder::Elsewhere;
    const QString started = startTimeOf(pid);
    if (!started.isEmpty())
        return started == parts.at(3) ? Holder::Running : Holder::Gone;
    // Not in our /proc: gone, unless it is another user's process that we
    // may not see (the unit hides them), which cannot be told from a
    // running holder; that one's claim waits for its age.
    return ::kill(pid_t(pid), 0) != 0 && errno == EPERM ? Holder::Running : Holder::Gone;
}
