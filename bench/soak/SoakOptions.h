#pragma once

#include <QString>

// The soak's command line, and the places it works in.
struct SoakOptions
{
    bool postgres = false;
    QString server;         // the server address, for the pg engine
    int seconds = 60;       // of concurrent work
    int dispatchers = 4;    // worker processes
    int killEveryMs = 3000; // mean time between kills, ±50%; 0 kills nothing
    quint64 seed = 0;
    int pauseUs = 1000; // a worker's pause at each pending-messages call, at most
    int startFaxes = 40;
    bool keep = false; // keep the work directory and the server database

    QString workDir; // logs, page files, the spool, the embedded engine's data
    QString spoolDir;
    QString worker;   // the soak_worker program
    QString dorvexdb; // the dorvexdb program
};
