/*
 * Loads and saves the window's position, size, sort order and column layout through an INI file.
 * read() starts from a default-built layout and replaces only what the file supplies; write()
 * stores under the same keys, and both take the column keys from one table, columns(), so that
 * they agree.
 */
#include "GridLayout.h"

#include <QSettings>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

std::optional<int> number(const QSettings& s, const QString& key)
{
    bool ok = false;
    // The trimmed text must be a number as a whole: " 42 " gives 42, "42px" gives an empty value.
    const int v = s.value(key).toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

const QList<GridLayout::ColumnEntry>& GridLayout::columns()
{
    // Each entry carries a member pointer, so a new column needs its member and one line here to
    // be read and saved.
    static const QList<ColumnEntry> all{
        {"FAXID", "FaxIDIndex", "FaxIDWidth", &GridLayout::faxId},
        {"RECDATE", "RECDATEIndex", "RECDATEWidth", &GridLayout::recDate},
        {"RECTIME", "RECTIMEIndex", "RECTIMEWidth", &GridLayout::recTime},
        {"REMOTEID", "REMIDIndex", "REMIDWidth", &GridLayout::remoteId},
        {"PAGES", "PAGESIndex", "PAGESWidth", &GridLayout::pages},
    };
    return all;
}

QString GridLayout::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + fileName();
}

GridLayout GridLayout::read(const QString& path)
{
    GridLayout g;
    QSettings s(path, QSettings::IniFormat);
    s.beginGroup(u"FaxGrid"_s);
    g.left = number(s, u"FormLeft"_s);
    g.top = number(s, u"FormTop"_s);
    g.width = number(s, u"FormWidth"_s).value_or(g.width);
    g.height = number(s, u"FormHeight"_s);
    const QString sort = s.value(u"SortOrder"_s).toString().trimmed();
    if (!sort.isEmpty())
        g.sortOrder = sort;
    for (const ColumnEntry& k : columns()) {
        Column& c = g.*k.column;
        c.index = number(s, QString::fromLatin1(k.indexKey));
        c.width = number(s, QString::fromLatin1(k.widthKey)).value_or(c.width);
    }
    return g;
}

bool GridLayout::write(const QString& path) const
{
    QSettings s(path, QSettings::IniFormat);
    s.beginGroup(u"FaxGrid"_s);
    auto put = [&](const QString& key, const std::optional<int>& v) {
        // An empty value writes nothing, so a key already in the file stays.
        if (v)
            s.setValue(key, QString::number(*v));
    };
    put(u"FormLeft"_s, left);
    put(u"FormTop"_s, top);
    put(u"FormWidth"_s, width);
    put(u"FormHeight"_s, height);
    s.setValue(u"SortOrder"_s, sortOrder);
    for (const ColumnEntry& k : columns()) {
        const Column& c = this->*k.column;
        put(QString::fromLatin1(k.indexKey), c.index);
        put(QString::fromLatin1(k.widthKey), c.width);
    }
    s.endGroup();
    // setValue() may keep the change in memory; sync() writes it out, so the status tested
    // afterwards covers the file.
    s.sync();
    return s.status() == QSettings::NoError;
}
