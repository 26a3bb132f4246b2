#pragma once

#include <QFile>

#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// How much memory one piece of work takes at its peak: the work runs in a
// child process (fork), and the child's peak resident size is set against
// what it started with, the test process's own pages. A check of a bound
// (a refusal that must not take gigabytes), not a benchmark.
namespace PeakMemory {

struct Run
{
    bool finished = false; // the child ran the work and it returned true
    double grewMb = 0.0;   // its peak resident size above the start
};

// The test process's resident size now, in kB.
inline long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

inline Run inChild(const std::function<bool()>& work)
{
    Run run;
    const long before = residentKb();
    const pid_t pid = ::fork();
    if (pid < 0)
        return run;
    if (pid == 0)
        ::_exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.grewMb = double(usage.ru_maxrss - before) / 1024.0;
    return run;
}

} // namespace PeakMemory
