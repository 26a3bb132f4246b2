#include "RotationRecorder.h"

#include "PageName.h"
#include "Table.h"

using namespace Qt::StringLiterals;

namespace RotationRecorder {

bool seekPage(Table& pages, const QString& recordName)
{
    const qint64 before = pages.recNo();
    if (!pages.seek(recordName))
        return false;
    if (pages.text(u"FAXNAME"_s).trimmed() == recordName)
        return true;
    if (before > 0)
        pages.goTo(before);
    return false;
}

int record(Database& db, const QString& faxName, int degrees)
{
    Table rotation(db, u"FAXIMG"_s, u"RotateTable"_s);
    rotation.open();
    rotation.selectTag(u"FAXNAME"_s);
    int written = 0;
    QString previous;
    for (int page = 1;; ++page) {
        // Past the width of the name, later pages cut to the same name:
        // that record has had its turn.
        const QString name = PageName::forPage(faxName, page);
        if (name == previous || !seekPage(rotation, name))
            break;
        previous = name;
        rotation.edit();
        qint64 angle = rotation.field(u"IROTATE"_s).asInteger() + degrees;
        if (angle >= 360)
            angle -= 360;
        rotation.field(u"IROTATE"_s).setInteger(angle);
        rotation.post();
        ++written;
    }
    rotation.close();
    return written;
}

} // namespace RotationRecorder
