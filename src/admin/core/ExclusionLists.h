#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One available/selected pair of the configuration's Dispatching tab: the
// names on offer and the names excluded from dispatching, both sorted
// without regard to case. The excluded names come from a stored name list
// (one name per line, each ended by CR LF) and go back into one, upper
// case. A pair whose table yielded no name at all offers only its "none"
// entry and is not usable: nothing moves, so that entry never becomes an
// exclusion.
class ExclusionLists
{
public:
    // names: the table's names in tag order; stored: the exclusion text.
    void load(const QStringList& names, const QString& stored, const QString& noneText);

    const QStringList& available() const { return m_available; }
    const QStringList& excluded() const { return m_excluded; }
    bool usable() const { return m_usable; }

    // Moves the entries at these rows to the other list. Returns the row to
    // select afterwards in the list they left (the first moved row, or the
    // last row when that is past the end), or -1 when nothing moved or the
    // list is empty.
    int select(const QList<int>& rows);
    int deselect(const QList<int>& rows);
    // Every excluded name becomes available.
    void clearAll();

    // The excluded names as stored: each followed by CR LF, letters a to z
    // turned to upper case.
    QString storedText() const;

    static QString upperAscii(QString text);

private:
    static int move(QStringList& from, QStringList& to, const QList<int>& rows);

    QStringList m_available;
    QStringList m_excluded;
    bool m_usable = true;
};
