#pragma once

#include <QUrl>

// The help pages compiled into the program (help.qrc, under ":/help").
//
// Guarantees: after load() the pages can be read from the resource system,
// even though they live in a static library; load() may be called any
// number of times.
class HelpPages
{
public:
    static void load();

    static QUrl contentsUrl();
    // The topic's page, or the contents page for a topic that has none.
    static QUrl topicUrl(int topic);
    static bool hasTopic(int topic);
};
