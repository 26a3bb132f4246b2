#pragma once

#include <QApplication>
#include <QPointer>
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

// The parent widget of a platform dialog (message boxes, file, printer and
// colour dialogs), all chosen alike: frontWindow() of the widget set. A
// widget that goes away is forgotten.
class DialogParent
{
public:
    explicit DialogParent(QWidget* parent = nullptr) : m_parent(parent) {}

    void setParentWidget(QWidget* parent) { m_parent = parent; }
    QWidget* parentWidget() const { return m_parent; }

protected:
    QWidget* dialogParent() const { return frontWindow(m_parent.data()); }

private:
    QPointer<QWidget> m_parent;
};
