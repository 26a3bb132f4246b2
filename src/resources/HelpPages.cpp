/*
 * Turns help topics into page URLs, resolved against one process-wide directory that is picked on
 * first use and can be replaced later.
 */
#include "HelpPages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

const QString kCompiledIn = u":/help"_s;

QString& chosenDirectory()
{
    // Runs once: if no QCoreApplication exists at the first call, the compiled-in pages are chosen
    // and creating one later does not change that.
    static QString dir = [] {
        const QString installed = QCoreApplication::instance()
                                      ? HelpPages::installedDirectory(QCoreApplication::applicationDirPath())
                                      : QString();
        return installed.isEmpty() ? kCompiledIn : installed;
    }();
    return dir;
}

QUrl pageUrl(const QString& fileName)
{
    const QString dir = HelpPages::directory();
    // QFile accepts the ":/help" form, but a QUrl needs the qrc scheme for the same page.
    if (dir == kCompiledIn)
        return QUrl(u"qrc:/help/"_s + fileName);
    return QUrl::fromLocalFile(QDir(dir).filePath(fileName));
}

} // namespace

void HelpPages::load()
{
    // The linker drops the resource data of a static library unless
    // something refers to it; this reference keeps it.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(help);
        return true;
    }();
    Q_UNUSED(loaded);
}

QString HelpPages::installedDirectory(const QString& programDir)
{
    // For example, /opt/x/bin gives /opt/x/share/dorvex/help; cleanPath folds the ".." textually,
    // without resolving symbolic links.
    const QString dir = QDir::cleanPath(programDir + u"/../share/dorvex/help"_s);
    return QFileInfo::exists(dir + u"/index.html"_s) ? dir : QString();
}

QString HelpPages::directory()
{
    return chosenDirectory();
}

void HelpPages::setDirectory(const QString& dir)
{
    chosenDirectory() = dir.isEmpty() ? kCompiledIn : QDir::cleanPath(dir);
}

QUrl HelpPages::contentsUrl()
{
    return pageUrl(u"index.html"_s);
}

bool HelpPages::hasTopic(int topic)
{
    // Must come before the existence check, which finds compiled-in pages only once their resource
    // is registered.
    load();
    return QFile::exists(QDir(directory()).filePath(u"topic-%1.html"_s.arg(topic)));
}

QUrl HelpPages::topicUrl(int topic)
{
    return hasTopic(topic) ? pageUrl(u"topic-%1.html"_s.arg(topic)) : contentsUrl();
}
