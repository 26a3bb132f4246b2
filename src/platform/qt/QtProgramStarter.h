#pragma once

#include "ProgramStarter.h"

// Starts programs through QProcess, detached, from an argument list.
//
// Guarantees: a program file that is missing or cannot be run is refused
// before anything starts, with a reason that names it; the new process
// outlives this one and is never waited for.
class QtProgramStarter : public ProgramStarter
{
public:
    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                       QString* reason) override;
};
