#pragma once

#include <QString>

// The notification-area icon as the list's logic drives it: static,
// disabled, or animated through its eleven frames, with a hint.
class TrayIndicator
{
public:
    enum class State { Static, Disabled, Animated };

    virtual ~TrayIndicator() = default;

    virtual void setState(State state) = 0;
    virtual void setHint(const QString& hint) = 0;
};
