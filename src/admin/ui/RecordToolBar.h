#pragma once

#include "Navigator.h"

#include <QString>

#include <functional>

class QAction;
class QToolBar;
class QWidget;

// The frame the record dialogs share: the vertical "Dorvex" edge down the
// left side and a tool bar of text buttons along the top beside it.
QToolBar* buildRecordFrame(QWidget* dialog, int width, int height, int edgeWidth, int toolBarHeight);

// A text button of the tool bar: its action, named for tests and handlers,
// with its hint.
QAction* addRecordTool(QToolBar* bar, const QString& name, const QString& text, const QString& hint);

// The navigator's four moves (first, prior, next, last) on the tool bar,
// each reporting its move to moved.
void addRecordMoves(QToolBar* bar, const std::function<void(NavigatorMove)>& moved);
