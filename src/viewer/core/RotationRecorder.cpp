#include "RotationRecorder.h"

#include "DbError.h"
#include "PageName.h"
#include "Table.h"

#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace RotationRecorder {

namespace {

// IROTATE + degrees, brought below 360 by one subtraction, computed by the
// engine from the value under the lock, so that a turn recorded by another
// station meanwhile is added to, not overwritten.
QString turnedAngle()
{
    return u"CASE WHEN \"IROTATE\" + ? >= 360 THEN \"IROTATE\" + ? - 360 ELSE \"IROTATE\" + ? END"_s;
}

struct PageRow
{
    QString name; // as stored
    qint64 recno;
};

// The page records whose names begin with the fax's stem, unmarked, in the
// order of the FAXNAME tag. On the server they are locked at once; a row
// another station holds makes the statement fail at once instead of waiting.
std::vector<PageRow> lockPageRows(Database& db, const QString& stem)
{
    // Every name that begins with the stem lies in [stem, stem with its last
    // character raised by one).
    QString above = stem;
    above.back() = QChar(char16_t(above.back().unicode() + 1));
    const QString sql =
        u"SELECT \"RECNO_\", \"FAXNAME\" FROM \"FAXIMG\" WHERE \"FAXNAME\" >= ? AND \"FAXNAME\" < ? "
        "AND \"DELMARK_\" = 0 ORDER BY \"FAXNAME\", \"RECNO_\"%1"_s.arg(
            db.isPostgres() ? u" FOR UPDATE NOWAIT"_s : QString());
    QSqlQuery& q = db.run(sql, {stem, above});
    std::vector<PageRow> rows;
    while (q.next())
        rows.push_back({q.value(1).toString(), q.value(0).toLongLong()});
    q.finish();
    return rows;
}

// The record that seekPage() would find for the name among rows in tag
// order: the first whose name is not below it, when its name is exactly it.
const PageRow* findPage(const std::vector<PageRow>& rows, const QString& recordName)
{
    const auto it = std::lower_bound(rows.cbegin(), rows.cend(), recordName,
                                     [](const PageRow& row, const QString& name) { return row.name < name; });
    if (it == rows.cend() || it->name.trimmed() != recordName)
        return nullptr;
    return &*it;
}

} // namespace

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
    const QString stem = (faxName.trimmed() + u'.').left(PageName::kMaxLength);

    // The pages are taken together: one transaction locks them in one
    // statement and turns them in another. Pages up to the first missing
    // one are turned; a row another station holds on the server sends the
    // whole to the walk below, page by page, which waits for each lock in
    // turn, so that the pages before a held one keep their turn.
    int written = 0;
    int page = 1;
    bool contended = false;
    try {
        db.transaction([&] {
            written = 0;
            page = 1;
            std::vector<PageRow> rows;
            try {
                rows = lockPageRows(db, stem);
            } catch (const DbError& e) {
                contended = e.code() == DbError::LockFailed;
                throw;
            }
            QStringList marks;
            QVariantList values{degrees, degrees, degrees};
            QString previous;
            for (;; ++page) {
                // Past the width of the name, later pages cut to the same
                // name: that record has had its turn.
                const QString name = PageName::forPage(faxName, page);
                const PageRow* row = name == previous ? nullptr : findPage(rows, name);
                if (!row)
                    break;
                previous = name;
                marks << u"?"_s;
                values << row->recno;
            }
            if (marks.isEmpty())
                return;
            const QString sql = u"UPDATE \"FAXIMG\" SET \"IROTATE\" = %1 WHERE \"RECNO_\" IN (%2)"_s.arg(
                turnedAngle(), marks.join(u", "_s));
            QSqlQuery& q = db.run(sql, values);
            q.finish();
            written = int(marks.size());
        }, false); // a held page sends the turn to the walk below at once
    } catch (const DbError& e) {
        if (!contended)
            throw;
        db.engine().setErrorCode(0);
        written = 0;
        page = 1;
    }
    if (!contended)
        return written;

    // The walk through the rotation cursor: each page is seeked by name and
    // turned under its own row lock, at once.
    Table rotation(db, u"FAXIMG"_s, u"RotateTable"_s);
    rotation.open();
    rotation.selectTag(u"FAXNAME"_s);
    const QString sql = u"UPDATE \"FAXIMG\" SET \"IROTATE\" = %1 WHERE \"RECNO_\" = ?"_s.arg(turnedAngle());
    QString previous;
    for (;; ++page) {
        const QString name = PageName::forPage(faxName, page);
        if (name == previous || !seekPage(rotation, name))
            break;
        previous = name;
        const qint64 recno = rotation.recNo();
        db.lockedWrite(u"FAXIMG"_s, recno, [&] { db.run(sql, {degrees, degrees, degrees, recno}).finish(); });
        ++written;
    }
    rotation.close();
    return written;
}

} // namespace RotationRecorder
