#pragma once

#include "Dispatch.h"
#include "MarkDeleted.h"
#include "Purge.h"
#include "SiteData.h"
#include "SiteTest.h"

#include <QStringList>

#include <functional>
#include <memory>

// Stands in for the windows around dispatch, marking and purge: records what
// they were told and lets a test act at a progress text or a message pump,
// as another workstation would at that moment.
class RecordingUi : public DispatchUi, public MarkListUi, public PurgeUi
{
public:
    QStringList statuses;
    QList<bool> cursors;
    int processed = 0;
    int listRefreshes = 0;
    int selectionsCleared = 0;
    int newFaxChecks = 0;
    QList<bool> purgeImages;
    // Both hooks may stay empty; the calls are then only recorded.
    std::function<void(const QString&)> onStatus;
    std::function<void()> onProcess;

    // The text is recorded before the hook runs, so a hook that reads statuses finds the current
    // text as its last entry.
    void setStatusText(const QString& text) override
    {
        statuses.append(text);
        if (onStatus)
            onStatus(text);
    }
    void setBusyCursor(bool busy) override { cursors.append(busy); }
    // Counted before the hook runs: at the first pump a hook reads processed as 1, and can pick
    // the nth pump by it.
    void processMessages() override
    {
        ++processed;
        if (onProcess)
            onProcess();
    }
    void refreshList() override { ++listRefreshes; }
    void clearSelection() override { ++selectionsCleared; }
    void checkNewFaxes() override { ++newFaxChecks; }
    void setPurgeFull(bool full) override { purgeImages.append(full); }
};
