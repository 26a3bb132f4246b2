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

// The navigator's four moves (first, prior, next, last), each made by tool
// and reporting its move to moved.
void addRecordMoves(
    const std::function<QAction*(const QString& name, const QString& text, const QString& hint)>& tool,
    const std::function<void(NavigatorMove)>& moved);
