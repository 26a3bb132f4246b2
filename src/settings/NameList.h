#pragma once

#include <QString>
#include <QStringList>

// The text form of the exclusion lists and the like: one name per line, each
// line ended by carriage return and line feed. A name matches a line when
// the whole line equals it, ignoring case.
namespace NameList {

inline QStringList lines(const QString& text)
{
    QStringList result;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.isEmpty())
            result.append(line);
    }
    return result;
}

inline bool contains(const QStringList& names, const QString& name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

// Inserts the name at its place in a list sorted without regard to case.
inline void insertSorted(QStringList& names, const QString& name)
{
    qsizetype at = 0;
    while (at < names.size() && names[at].compare(name, Qt::CaseInsensitive) <= 0)
        ++at;
    names.insert(at, name);
}

} // namespace NameList
