#pragma once

#include <QString>
#include <QStringList>

// Starts another program and lets it run on its own: the caller does not
// wait for it and learns nothing of its outcome. The arguments reach the
// program one by one, as given; no shell reads them.
class ProgramStarter
{
public:
    virtual ~ProgramStarter() = default;

    // False when the program could not be started; *reason (when not null)
    // then says why, in the system's words.
    virtual bool startDetached(const QString& program, const QStringList& arguments,
                               const QString& workingDirectory, QString* reason) = 0;
};
