#pragma once

// The state of the keyboard's lock keys, as the status bar shows it.
class LockKeys
{
public:
    virtual ~LockKeys() = default;
    virtual bool scrollLock() = 0;
};
