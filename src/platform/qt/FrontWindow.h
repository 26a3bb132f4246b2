#pragma once

#include <QApplication>
#include <QWidget>

// The window a platform dialog opens over: the modal window in front (a
// viewer, a routing slip, a dialog) when one is open, so that the window
// manager keeps that window and the dialog in front of the list window;
// otherwise the window given, or the active one.
inline QWidget* frontWindow(QWidget* fallback)
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return fallback ? fallback : QApplication::activeWindow();
}
