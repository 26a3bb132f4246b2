#pragma once

#include <QString>
#include <QUrl>

// The help pages: those installed beside the program when there are any,
// else the copies compiled into the program (help.qrc, under ":/help").
//
// Guarantees:
// - An installed program (PREFIX/bin) reads the pages from
//   PREFIX/share/dorvex/help when that directory holds index.html, so a
//   site may edit or translate them; run from the build tree, or with the
//   installed pages missing, the compiled-in pages are shown.
// - After load() the compiled-in pages can be read from the resource system,
//   even though they live in a static library; load() may be called any
//   number of times.
// - The place is decided on first use and kept for the run.
class HelpPages
{
public:
    static void load();

    // The installed page directory of a program in programDir (a bin
    // directory), or empty when it holds no index.html.
    static QString installedDirectory(const QString& programDir);
    // Where the pages are read from: a local directory, or ":/help".
    static QString directory();
    // Test seam: read the pages from dir instead; empty returns to the
    // compiled-in pages.
    static void setDirectory(const QString& dir);

    static QUrl contentsUrl();
    // The topic's page, or the contents page for a topic that has none.
    static QUrl topicUrl(int topic);
    static bool hasTopic(int topic);
};
