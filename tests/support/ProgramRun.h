#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A program a test runs to its end: its exit code and both outputs. A run
// that does not end within the time limit is killed and reports exit code
// -1, so a program that hangs fails the test instead of blocking it; one
// that crashes reports -2.
struct ProgramRun
{
    int exitCode = -1;
    QString out;
    QString err;

    static ProgramRun of(const QString& program, const QStringList& args, int timeoutMs = 120000)
    {
        QProcess p;
        p.start(program, args);
        ProgramRun r;
        if (!p.waitForFinished(timeoutMs))
            return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
};
