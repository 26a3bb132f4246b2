/*
 * Replays a worker's log line by line and adds its counts to the caller's tally, keeping what is
 * already there. The step under way is held in open: a begin line fills it, an end line empties
 * it, and whatever it still holds at the next start, the next begin or the end of the log counts
 * as broken off.
 */
#include "WorkerLog.h"

#include <QFile>
#include <QStringList>

using namespace Qt::StringLiterals;

void WorkerLog::read(const QString& path, Tally& tally)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QStringList open; // the "begin" line of the step under way, split
    const auto brokenOff = [&] {
        if (open.isEmpty())
            return;
        ++tally.interrupted[open.value(1)];
        // "begin dispatch 7 8" without its end counts one interrupted dispatch and inserts 7 and
        // 8.
        for (qsizetype i = 2; i < open.size(); ++i)
            tally.touchedByKilledSteps.insert(open[i].toLongLong());
        open.clear();
    };
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        if (f.isEmpty())
            continue;
        if (f[0] == u"start"_s) {
            brokenOff();
            ++tally.starts;
        } else if (f[0] == u"begin"_s) {
            brokenOff();
            open = f;
        } else if (f[0] == u"note"_s) {
            // Taken from line, not f, so that spaces inside the text survive.
            ++tally.notes[line.mid(5)];
        } else if (f[0] == u"end"_s && f.size() >= 2) {
            open.clear();
            if (f[1] == u"dispatch"_s && f.size() >= 4) {
                ++tally.dispatches[f[3]];
                tally.newCopies += f.value(4).toInt();
            } else if (f[1] == u"mark"_s) {
                ++tally.markings;
                if (f.value(2) == u"Error"_s)
                    ++tally.markErrors;
                else
                    tally.faxesMarked += f.value(2).toInt();
            } else if (f[1] == u"purge"_s) {
                ++tally.purges[f.value(2)];
                tally.faxesPurged += f.value(3).toInt();
            }
        }
    }
    // A log that ends inside a step: its worker was killed and never
    // started again.
    brokenOff();
}
