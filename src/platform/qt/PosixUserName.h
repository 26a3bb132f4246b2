#pragma once

#include "UserName.h"

// The user name from the system's account database.
//
// Guarantees: the account name of the effective user (getpwuid_r); when the
// database has no entry for it, $USER, then $LOGNAME; "BAD" when all fail.
class PosixUserName : public UserName
{
public:
    QString loginName() override;

    // The account database's name for the effective user, or empty.
    static QString accountName();
    // The first of the names that is not empty, else "BAD".
    static QString firstKnown(const QString& account, const QString& user, const QString& logName);
};
