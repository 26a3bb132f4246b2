#pragma once

#include <QApplication>
#include <QListWidget>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

// Reaching a form's controls from a test, as every form test does: by
// object name, a list's entries, and the modal window a command opens.

// The child of that class and name; a missing one ends the test program
// with its name, rather than a null pointer later.
template <typename T> T* child(const QObject* form, const QString& name)
{
    T* w = form->findChild<T*>(name);
    if (!w)
        qFatal("no %s", qPrintable(name));
    return w;
}

// The texts of a list's entries, top to bottom.
inline QStringList entries(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Once the event loop runs again (inside the command's exec()), acts on the
// modal window in front when it is a T. When it is not, the modal window
// (or, with none, every top-level window) is closed, so that the command
// returns and the test fails on what act would have recorded rather than
// waiting for ever.
template <typename T> void whenModal(QObject* context, std::function<void(T*)> act)
{
    QTimer::singleShot(0, context, [act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* window = qobject_cast<T*>(modal)) {
            act(window);
            return;
        }
        if (modal) {
            modal->close();
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
    });
}

// Acts once on the first modal window that is a T, whenever the command
// gets to open it (the list is polled every 10 ms, for at most timeoutMs):
// for a command that does some work before its window shows.
template <typename T> void whenShown(QObject* context, std::function<void(T*)> act, int timeoutMs = 5000)
{
    auto* poll = new QTimer(context);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
        if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            act(window);
            poll->deleteLater();
        }
    });
    poll->start();
    QTimer::singleShot(timeoutMs, poll, &QObject::deleteLater);
}
