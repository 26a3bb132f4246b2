#pragma once

#include "LockKeys.h"

#include <QString>

// The lock keys as the display shows them.
//
// Guarantees:
// - Under an X display, the state of its keyboard's "Scroll Lock" indicator
//   (X Keyboard extension), whatever keyboard or remote session sets it.
// - Without an X display, or when its keyboard has no such indicator, the
//   brightness of the machine's scroll-lock LEDs under the LED directory:
//   on when any of them is lit.
class XkbLockKeys : public LockKeys
{
public:
    explicit XkbLockKeys(QString ledDirectory = QStringLiteral("/sys/class/leds"));

    bool scrollLock() override;

    // The display's indicator: 1 on, 0 off, -1 when there is no X display
    // or no such indicator.
    static int displayScrollLock();
    // Whether a scroll-lock LED under ledDirectory is lit.
    static bool ledScrollLock(const QString& ledDirectory);

private:
    QString m_ledDirectory;
};
