#include "PageRecords.h"

#include "PageName.h"
#include "Table.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace PageRecords {

QList<int> numbers(Database& db, const QString& faxName)
{
    const QString stem = (faxName.trimmed() + u'.').left(PageName::kMaxLength);
    // Every name that begins with the stem lies between the stem and the
    // stem with its last character raised by one.
    QString above = stem;
    above.back() = QChar(char16_t(above.back().unicode() + 1));

    Table pages(db, u"FAXIMG"_s, u"PageRecords"_s);
    pages.open();
    pages.selectTag(u"FAXNAME"_s);
    pages.readFields({u"FAXNAME"_s});
    pages.setScope(stem, above);
    QList<int> found;
    for (bool ok = pages.first(); ok; ok = pages.next()) {
        const QString name = pages.text(u"FAXNAME"_s).trimmed();
        if (!name.startsWith(stem))
            continue;
        const int page = PageName::pageNumber(name);
        if (page >= 1 && PageName::forPage(faxName, page) == name)
            found.append(page);
    }
    pages.close();
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

} // namespace PageRecords
