#pragma once

#include <QMap>
#include <QSet>
#include <QString>

// What the workers' logs tell once the soak is over: the work done, the
// boxes and database errors met, and the steps a kill broke off with the
// faxes each may have touched. A log is a worker slot's lines across its
// restarts: "start", then per step "begin KIND FAXID..." and
// "end KIND ...", with "note TEXT" lines between.
class WorkerLog
{
public:
    struct Tally
    {
        int starts = 0;
        QMap<QString, int> dispatches; // by result: Completed, Refused, Failed, Gone, Error
        int newCopies = 0;
        int markings = 0;
        int faxesMarked = 0;
        int markErrors = 0;
        QMap<QString, int> purges; // by result: Completed, Skipped, Failed, Error
        int faxesPurged = 0;
        QMap<QString, int> notes;       // text, how often
        QMap<QString, int> interrupted; // steps broken off, by kind
        QSet<qint64> touchedByKilledSteps;
    };

    // Adds what the log at path tells to tally; a missing log adds nothing.
    static void read(const QString& path, Tally& tally);
};
