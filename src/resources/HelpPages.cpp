#include "HelpPages.h"

#include <QFile>
#include <QString>

using namespace Qt::StringLiterals;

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

QUrl HelpPages::contentsUrl()
{
    return QUrl(u"qrc:/help/index.html"_s);
}

bool HelpPages::hasTopic(int topic)
{
    load();
    return QFile::exists(u":/help/topic-%1.html"_s.arg(topic));
}

QUrl HelpPages::topicUrl(int topic)
{
    return hasTopic(topic) ? QUrl(u"qrc:/help/topic-%1.html"_s.arg(topic)) : contentsUrl();
}
