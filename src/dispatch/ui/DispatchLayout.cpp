/*
 * Loads and saves a window's size and two pane positions as whole numbers in the Dispatch group of
 * an INI file. When a number is absent or unreadable, the size stays unset and the panes keep
 * their defaults.
 */
#include "DispatchLayout.h"

#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

// The whole trimmed text must be a number: " 420 " gives 420, while "42px" or a blank gives no
// value.
std::optional<int> number(const QSettings& s, const QString& key)
{
    bool ok = false;
    const int v = s.value(key).toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

DispatchLayout DispatchLayout::read(const QString& path)
{
    DispatchLayout l;
    QSettings s(path, QSettings::IniFormat);
    s.beginGroup(u"Dispatch"_s);
    l.height = number(s, u"FormHeight"_s);
    l.width = number(s, u"FormWidth"_s);
    l.pane1 = number(s, u"Pane1Pos"_s).value_or(l.pane1);
    l.pane2 = number(s, u"Pane2Pos"_s).value_or(l.pane2);
    return l;
}

bool DispatchLayout::write(const QString& path) const
{
    QSettings s(path, QSettings::IniFormat);
    s.beginGroup(u"Dispatch"_s);
    if (height)
        s.setValue(u"FormHeight"_s, QString::number(*height));
    if (width)
        s.setValue(u"FormWidth"_s, QString::number(*width));
    s.setValue(u"Pane1Pos"_s, QString::number(pane1));
    s.setValue(u"Pane2Pos"_s, QString::number(pane2));
    s.endGroup();
    // Writes the file now, so that status() can tell whether that succeeded.
    s.sync();
    return s.status() == QSettings::NoError;
}
