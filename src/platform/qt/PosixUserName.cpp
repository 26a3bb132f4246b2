/*
 * Finds the name of the account the process runs as. The user database is asked first, by
 * effective user ID; the USER and then the LOGNAME environment variables are fallbacks, and a
 * fixed word is returned when all three are empty.
 */
#include "PosixUserName.h"

#include <QByteArray>
#include <QtGlobal>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

QString PosixUserName::accountName()
{
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 1024);
    passwd entry{};
    passwd* result = nullptr;
    for (;;) {
        const int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result);
        // The suggested size is only a hint; directory services can return more.
        if (error == ERANGE && buffer.size() < 1024 * 1024) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A lookup can succeed without finding an entry: error is then 0 and result null.
        if (error != 0 || !result || !result->pw_name || !*result->pw_name)
            return {};
        // pw_name points into buffer, so it is copied into a QString before buffer goes away.
        return QString::fromLocal8Bit(result->pw_name);
    }
}

QString PosixUserName::firstKnown(const QString& account, const QString& user, const QString& logName)
{
    for (const QString* name : {&account, &user, &logName}) {
        if (!name->isEmpty())
            return *name;
    }
    return u"BAD"_s;
}

QString PosixUserName::loginName()
{
    return firstKnown(accountName(), qEnvironmentVariable("USER"), qEnvironmentVariable("LOGNAME"));
}
