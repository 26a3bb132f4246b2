#pragma once

#include "Dispatch.h"

#include <QString>

#include <functional>

class QWidget;
class ViewerSession;

// What the routing slip borrows from the list window for one opening.
struct SlipContext
{
    Database& db;
    const SystemSettings& settings;
    Dispatcher dispatcher;
    MessageBoxes& boxes;
    Sound& sound;
    ListColours colours;
    QString layoutPath;
    std::function<void()> refreshList; // the list window re-reads its records
};

// The viewer's Dispatch command once its annotations are saved: the slip
// for the fax on display, shown modally; after it closes, the viewer's
// after-dispatch indicator follows the dispatch-completed flag and the
// viewer stays on the same fax with its status line rebuilt. A fax that has
// left the fax table opens no slip: beep and an error, the viewer as it was.
void openRoutingSlip(const SlipContext& context, ViewerSession& viewer, QWidget* parent);

QString faxGoneText();
