#include "QtProgramStarter.h"

#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;

bool QtProgramStarter::startDetached(const QString& program, const QStringList& arguments,
                                     const QString& workingDirectory, QString* reason)
{
    auto refuse = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    // QProcess alone would only say that the start failed; the file's own
    // state is the reason the user can act on.
    const QFileInfo file(program);
    if (!file.exists())
        return refuse(u"File was not found: %1"_s.arg(program));
    if (!file.isFile() || !file.isExecutable())
        return refuse(u"The file cannot be run: %1"_s.arg(program));

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return refuse(u"%1 could not be started: %2"_s.arg(program, process.errorString()));
    return true;
}
