#pragma once

#include <QString>

// The list's display orders come in pairs, newest first and oldest first:
// RTDISP with RTDISPR, RTDISPND with RTDISPRND. Any other name has no pair.
namespace SortOrder {

inline QString toggled(const QString& current)
{
    if (current == QStringLiteral("RTDISP"))
        return QStringLiteral("RTDISPR");
    if (current == QStringLiteral("RTDISPR"))
        return QStringLiteral("RTDISP");
    if (current == QStringLiteral("RTDISPND"))
        return QStringLiteral("RTDISPRND");
    if (current == QStringLiteral("RTDISPRND"))
        return QStringLiteral("RTDISPND");
    return current;
}

} // namespace SortOrder
