/*
 * Splits a table's names into an available and an excluded list and moves names between them by
 * row. select() and deselect() share move(), and storedText() turns the excluded side back into
 * text. Names enter either list through NameList::insertSorted, so no later sort is needed.
 */
#include "ExclusionLists.h"

#include "NameList.h"

#include <algorithm>

using namespace Qt::StringLiterals;

QString ExclusionLists::upperAscii(QString text)
{
    for (QChar& c : text) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return text;
}

void ExclusionLists::load(const QStringList& names, const QString& stored, const QString& noneText)
{
    m_available.clear();
    m_excluded.clear();
    const QStringList excluded = NameList::lines(stored);
    for (const QString& name : names) {
        // Names differing only in case count as one: of "Sales" and "SALES" the first one read is
        // offered.
        if (!excluded.contains(name, Qt::CaseInsensitive) && !m_available.contains(name, Qt::CaseInsensitive))
            NameList::insertSorted(m_available, name);
    }
    // All excluded is not "none": the list stays empty and usable.
    m_usable = !names.isEmpty();
    if (!m_usable)
        m_available = {noneText};
    // Excluded names are kept even when the table does not hold them.
    for (const QString& name : excluded)
        NameList::insertSorted(m_excluded, name);
}

int ExclusionLists::move(QStringList& from, QStringList& to, const QList<int>& rows)
{
    QList<int> sorted;
    for (int row : rows) {
        if (row >= 0 && row < from.size() && !sorted.contains(row))
            sorted.append(row);
    }
    if (sorted.isEmpty())
        return -1;
    std::sort(sorted.begin(), sorted.end());
    const int first = sorted.first();
    // Works from the highest row down, because takeAt() shifts the rows after it: taking row 1
    // first would move row 3 to 2.
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it)
        NameList::insertSorted(to, from.takeAt(*it));
    if (from.isEmpty())
        return -1;
    // Of five entries, moving rows 3 and 4 leaves three, so min(3, 2) selects row 2.
    return std::min(first, int(from.size()) - 1);
}

int ExclusionLists::select(const QList<int>& rows)
{
    return m_usable ? move(m_available, m_excluded, rows) : -1;
}

int ExclusionLists::deselect(const QList<int>& rows)
{
    return m_usable ? move(m_excluded, m_available, rows) : -1;
}

void ExclusionLists::clearAll()
{
    if (!m_usable)
        return;
    for (const QString& name : std::as_const(m_excluded))
        NameList::insertSorted(m_available, name);
    m_excluded.clear();
}

QString ExclusionLists::storedText() const
{
    QString text;
    for (const QString& name : m_excluded)
        text += upperAscii(name) + u"\r\n"_s;
    return text;
}
