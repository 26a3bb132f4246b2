#pragma once

#include <QString>

// Who holds a claimed job: the host, the boot, the process id and the
// process's start time, as one text stored with the claim. From it another
// job processor on the same host tells whether the holder still runs (a
// process id reused after a reboot or by a later process does not count),
// and one on another host falls back to the claim's age.
class ProcessIdentity
{
public:
    enum class Holder
    {
        Running,  // this host, the same boot, that very process
        Gone,     // this host, and it is no longer running (or the host rebooted since)
        Elsewhere // another host: only the claim's age can tell
    };

    // This process.
    static QString current();
    // What became of the process named by a stored identity; an identity
    // that does not read is taken as Elsewhere, so the claim's age decides.
    static Holder holderOf(const QString& identity);

private:
    static QString hostName();
    static QString bootId();
    // The start time of a process in clock ticks since boot, empty when it
    // is not running (or not visible to us).
    static QString startTimeOf(qint64 pid);
};
