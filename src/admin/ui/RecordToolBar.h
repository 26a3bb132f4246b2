#pragma once

#include "Navigator.h"

#include <QAction>
#include <QString>

#include <functional>

class QToolBar;
class QWidget;

// The frame the record dialogs share: the vertical "Dorvex" edge down the
// left side and a tool bar of text buttons along the top beside it.
QToolBar* buildRecordFrame(QWidget* dialog, int width, int height, int edgeWidth, int toolBarHeight);

// A text button of the tool bar: its action, named for tests and handlers,
// with its hint.
QAction* addRecordTool(QToolBar* bar, const QString& name, const QString& text, const QString& hint);

// A command of the dialog's own on the tool bar, its text its hint too, run
// by the dialog's handler.
template <typename Dialog>
QAction* addRecordCommand(QToolBar* bar, const QString& name, const QString& text, Dialog* dialog,
                          void (Dialog::*click)())
{
    QAction* a = addRecordTool(bar, name, text, text);
    QObject::connect(a, &QAction::triggered, dialog, click);
    return a;
}

// The navigator's four moves (first, prior, next, last) on the tool bar,
// each reporting its move to moved.
void addRecordMoves(QToolBar* bar, const std::function<void(NavigatorMove)>& moved);
