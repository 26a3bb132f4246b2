#pragma once

#include <QString>

// The account name of the user running the program; "BAD" when the system
// cannot tell.
class UserName
{
public:
    virtual ~UserName() = default;
    virtual QString loginName() = 0;
};
