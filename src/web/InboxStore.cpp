/*
 * Answers a recipient's inbox requests with SQL on the copy records, joined to the fax each copy
 * is of. The full look-ups share one column list and one reader, so the list and the single copy
 * are filled alike and obey the same conditions on the fax. A caller gets an InboxCopy from these
 * look-ups and hands it back to record a view or printed pages; those updates go by the copy's
 * record number, under the database's lock for that record.
 */
#include "InboxStore.h"

#include "Database.h"
#include "DbFormat.h"

#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

// Character fields come back with their padding on some writers' records.
QString text(const QSqlQuery& q, int column)
{
    // Only spaces at the end go; without this a padded "N/A" would not be recognised in copies().
    QString s = q.value(column).toString();
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}

QString dateAndTime(const QString& storedDate, const QString& time)
{
    const QString date = DbFormat::dateText(DbFormat::fromStoredDate(storedDate));
    return time.isEmpty() ? date : date + u' ' + time;
}

// copies() reads these columns by position, 0 to 16, so a change of order or a column put in
// between means renumbering there. The join also holds the conditions on the fax, which inbox()
// and copyOf() thereby share; their own conditions on r follow it.
const QString copyColumns =
    u"r.\"FAXID\", r.\"RECNO_\", r.\"STATUS\", m.\"RECDATE\", m.\"RECTIME\", m.\"SENDER\", m.\"REMOTEID\", "
    u"m.\"PAGES\", m.\"CLIMAT\", m.\"TYPE\", r.\"ROUTEDBY\", r.\"RTDATE\", r.\"RTTIME\", r.\"NOTES\", "
    u"m.\"FAXNAME\", m.\"NOPRINT\", m.\"NOFORWD\" "
    u"FROM \"FAXRT\" r JOIN \"FAXMN\" m ON m.\"FAXID\" = r.\"FAXID\" AND m.\"DELMARK_\" = 0 "
    u"AND m.\"STATUS\" IN ('A', 'B') "_s;

} // namespace

InboxStore::InboxStore(Database& db) : m_db(db) {}

void InboxStore::prepare()
{
    m_db.exec(u"CREATE INDEX IF NOT EXISTS %1 ON \"FAXRT\" (\"SHORTN\", \"STATUS\", \"FAXID\")"_s.arg(
        m_db.quote(indexName())));
}

bool InboxStore::isRecipient(const QString& login)
{
    QSqlQuery& q = m_db.run(u"SELECT 1 FROM \"FAXUSR\" WHERE \"USER\" = ? AND \"DELMARK_\" = 0"_s, {login});
    const bool found = q.next();
    q.finish();
    return found;
}

QList<InboxCopy> InboxStore::copies(const QString& sql, const QVariantList& values)
{
    QList<InboxCopy> out;
    QSqlQuery& q = m_db.run(sql, values);
    while (q.next()) {
        InboxCopy c;
        c.faxId = q.value(0).toLongLong();
        c.recno = q.value(1).toLongLong();
        c.status = text(q, 2);
        c.received = dateAndTime(text(q, 3), text(q, 4));
        c.from = text(q, 5);
        // The sender field can be blank or hold "N/A"; the station's id stands in for both.
        if (c.from.isEmpty() || c.from == u"N/A"_s)
            c.from = text(q, 6);
        c.pages = q.value(7).toLongLong();
        c.climat = text(q, 8);
        c.type = text(q, 9);
        c.routedBy = text(q, 10);
        c.routed = dateAndTime(text(q, 11), text(q, 12));
        // Kept as stored, with any spaces at the end.
        c.notes = q.value(13).toString();
        c.faxName = text(q, 14);
        c.noPrint = q.value(15).toInt() != 0;
        c.noForward = q.value(16).toInt() != 0;
        out.append(c);
    }
    q.finish();
    return out;
}

QList<InboxCopy> InboxStore::inbox(const QString& login, qint64 before)
{
    // One walk of the index per state, each in fax id order and stopped
    // after a page: the inbox costs the same with ten copies or a million.
    const QString sql = u"SELECT "_s + copyColumns +
                        u"WHERE r.\"SHORTN\" = ? AND r.\"STATUS\" = ? AND r.\"DELMARK_\" = 0 AND r.\"FAXID\" < ? "
                        u"ORDER BY r.\"FAXID\" DESC LIMIT %1"_s.arg(PageSize);
    // Without a starting point the largest possible id serves as the limit, so one statement does
    // for the first page and later ones. The comparison is strict: passing the last id of a page
    // continues right after it.
    const qint64 below = before > 0 ? before : std::numeric_limits<qint64>::max();
    // Each state is read for a full page, since the newest 50 may all be of one state. New copies
    // 90 and 70 and a viewed 80 merge to 90, 80, 70; what exceeds a page is cut only after
    // sorting.
    QList<InboxCopy> all = copies(sql, {login, u"A"_s, below});
    all += copies(sql, {login, u"B"_s, below});
    std::sort(all.begin(), all.end(), [](const InboxCopy& a, const InboxCopy& b) { return a.faxId > b.faxId; });
    if (all.size() > PageSize)
        all.resize(PageSize);
    return all;
}

// Uses the same conditions on the fax as the list, so the number agrees with the new copies shown
// there.
int InboxStore::newCount(const QString& login)
{
    QSqlQuery& q = m_db.run(u"SELECT COUNT(*) FROM \"FAXRT\" r JOIN \"FAXMN\" m ON m.\"FAXID\" = r.\"FAXID\" "
                            u"AND m.\"DELMARK_\" = 0 AND m.\"STATUS\" IN ('A', 'B') "
                            u"WHERE r.\"SHORTN\" = ? AND r.\"STATUS\" = 'A' AND r.\"DELMARK_\" = 0"_s,
                            {login});
    const int n = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return n;
}

// With new copies 90 and 70 and five viewed ones up to 80 the text is "2/90/2/80/5"; viewing 90
// makes it "1/70/1/90/6". With no copies MAX is null and reads as empty text, giving "0//0//0".
QString InboxStore::signature(const QString& login)
{
    QStringList parts{QString::number(newCount(login))};
    for (const char* state : {"A", "B"}) {
        QSqlQuery& q = m_db.run(
            u"SELECT MAX(\"FAXID\"), COUNT(*) FROM \"FAXRT\" WHERE \"SHORTN\" = ? AND \"STATUS\" = ?"_s,
            {login, QString::fromLatin1(state)});
        if (q.next())
            parts << q.value(0).toString() << q.value(1).toString();
        q.finish();
    }
    return parts.join(u'/');
}

std::optional<InboxCopy> InboxStore::copyOf(const QString& login, qint64 faxId)
{
    const QList<InboxCopy> found =
        copies(u"SELECT "_s + copyColumns +
                   u"WHERE r.\"FAXID\" = ? AND r.\"SHORTN\" = ? AND r.\"STATUS\" IN ('A', 'B') "
                   u"AND r.\"DELMARK_\" = 0 LIMIT 1"_s,
               {faxId, login});
    // The login is part of the condition, so the caller cannot tell another's copy from a missing
    // one.
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

// The test for 'A' is in the UPDATE itself, so of two calls for one copy only the first changes a
// row; the second returns false and leaves the first VIEWED date in place.
bool InboxStore::markViewed(const InboxCopy& copy, const QDate& today)
{
    int changed = 0;
    m_db.lockedStatement(u"FAXRT"_s, copy.recno, [&] {
        QSqlQuery& q = m_db.run(u"UPDATE \"FAXRT\" SET \"STATUS\" = 'B', \"VIEWED\" = ? "
                                u"WHERE \"RECNO_\" = ? AND \"STATUS\" = 'A' AND \"DELMARK_\" = 0"_s,
                                {DbFormat::dateText(today), copy.recno});
        changed = q.numRowsAffected();
        q.finish();
    });
    return changed > 0;
}

void InboxStore::addPrinted(const InboxCopy& copy, qint64 pages)
{
    // The field holds six digits.
    m_db.lockedStatement(u"FAXRT"_s, copy.recno, [&] {
        // The sum is capped, not wrapped: 999990 plus 15 pages is stored as 999999. The page count
        // is bound twice, once for the test and once for the sum.
        m_db.run(u"UPDATE \"FAXRT\" SET \"PRINTCNT\" = CASE WHEN \"PRINTCNT\" + ? > 999999 THEN 999999 "
                 u"ELSE \"PRINTCNT\" + ? END WHERE \"RECNO_\" = ? AND \"STATUS\" IN ('A', 'B')"_s,
                 {pages, pages, copy.recno})
            .finish();
    });
}

// Each step overrides the one before: the defaults of NewFaxColours, the system record, then the
// user's own. Background and text are taken together from one record, never mixed.
NewFaxColours InboxStore::colours(const QString& login)
{
    NewFaxColours c;
    QSqlQuery& system =
        m_db.run(u"SELECT \"NFCOLOR\", \"NFFONT\" FROM \"FAXCF\" WHERE \"DELMARK_\" = 0 ORDER BY \"RECNO_\" LIMIT 1"_s,
                 {});
    if (system.next()) {
        c.back = system.value(0).toLongLong();
        c.text = system.value(1).toLongLong();
    }
    system.finish();
    QSqlQuery& own = m_db.run(u"SELECT \"NFCOLOR\", \"NFFONT\" FROM \"FAXEE\" WHERE \"SHORTN\" = ? "
                              u"AND \"DELMARK_\" = 0 ORDER BY \"RECNO_\" LIMIT 1"_s,
                              {login});
    // An NFCOLOR of 0: the user has no colours of his own.
    if (own.next() && own.value(0).toLongLong() != 0) {
        c.back = own.value(0).toLongLong();
        c.text = own.value(1).toLongLong();
    }
    own.finish();
    return c;
}
