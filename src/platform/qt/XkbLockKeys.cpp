/*
 * Reads the scroll lock state from two sources in order: the X display's keyboard indicator, then
 * the LED files. Each call queries them anew and nothing is remembered but the LED directory.
 */
#include "XkbLockKeys.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#ifdef DORVEX_HAVE_XKB
// After Qt's headers: Xlib's macros (Bool, KeyPress, ...) would clash with them.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

using namespace Qt::StringLiterals;

XkbLockKeys::XkbLockKeys(QString ledDirectory) : m_ledDirectory(std::move(ledDirectory)) {}

bool XkbLockKeys::scrollLock()
{
    const int onDisplay = displayScrollLock();
    // A display answer of 0 is final and gives false; only -1 leads to the LEDs.
    return onDisplay >= 0 ? onDisplay == 1 : ledScrollLock(m_ledDirectory);
}

int XkbLockKeys::displayScrollLock()
{
#ifdef DORVEX_HAVE_XKB
    // Null when no application object exists or Qt runs on another platform than X11, such as
    // Wayland.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return -1;
    // Looked up by name: the indicator's index differs between keymaps.
    const Atom name = XInternAtom(display, "Scroll Lock", False);
    int index = -1;
    Bool on = False;
    if (!XkbGetNamedIndicator(display, name, &index, &on, nullptr, nullptr) || index < 0)
        return -1;
    return on ? 1 : 0;
#else
    return -1;
#endif
}

bool XkbLockKeys::ledScrollLock(const QString& ledDirectory)
{
    const QDir leds(ledDirectory);
    for (const QString& name :
         leds.entryList({u"*scrolllock*"_s}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
        QFile f(leds.filePath(name) + u"/brightness"_s);
        // The value is read with its line end, so "0\n" must be trimmed to compare equal; a file
        // that cannot be opened is passed over.
        if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed() != "0")
            return true;
    }
    return false;
}
