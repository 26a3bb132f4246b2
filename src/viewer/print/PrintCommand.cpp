#include "PrintCommand.h"

#include "ProgramStarter.h"

#include <QDir>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString flag(bool on)
{
    return on ? u"True"_s : u"False"_s;
}

QString withSeparator(const QString& dir)
{
    return dir.endsWith(u'/') || dir.endsWith(QDir::separator()) ? dir : dir + u'/';
}

} // namespace

PageBox PageBox::forFax(int pages, int presetPage)
{
    PageBox box;
    box.minimum = 1;
    box.maximum = pages;
    box.step = pages == 1 ? 0 : 1;
    // A fax counting no pages has a maximum below the minimum: like a
    // one-page fax, its box shows the preset page as it is.
    box.value = box.maximum > box.minimum ? std::clamp(presetPage, box.minimum, box.maximum) : presetPage;
    return box;
}

int PrintCommand::pageValue(const PrintOptions& options)
{
    if (!options.onePage)
        return 1;
    bool ok = false;
    const int page = options.pageText.trimmed().toInt(&ok);
    return ok ? page : 1;
}

QString PrintCommand::printerName(const QString& entry)
{
    const qsizetype on = entry.indexOf(u" on "_s);
    return on < 0 ? entry : entry.left(on);
}

PrintCommand PrintCommand::build(const PrintTarget& target, const PrintOptions& options,
                                 const QString& printerEntry)
{
    PrintCommand command;
    // A page number prints in the general number format: digits only, as
    // every page number is whole.
    command.m_fields = {target.faxName,
                        target.dataPath,
                        QString::number(options.resolution + 1),
                        flag(options.onePage),
                        printerName(printerEntry),
                        QString::number(pageValue(options)),
                        flag(options.annotations),
                        QString::number(options.priority),
                        target.serverId};
    return command;
}

QString PrintCommand::programName()
{
#ifdef Q_OS_WIN
    return u"DXPRT32.EXE"_s;
#else
    return u"dxprt32"_s;
#endif
}

QString PrintCommand::programPath(const QString& programDir)
{
    return withSeparator(programDir) + programName();
}

bool PrintCommand::start(ProgramStarter& starter, const QString& programDir, QString* reason) const
{
    return starter.startDetached(programPath(programDir), m_fields, withSeparator(programDir), reason);
}
