/*
 * Hands out the mail jobs by changing a job's STATUS in FAXPR and its record in FAXMJ within one
 * transaction. claimNext() lists candidates, sorts out those takeable() refuses, locks a row and
 * lets claim() write the new owner. From then on renew() and finish(), which the mark methods and
 * release() go through, act only while STATUS is still Sending and OWNER is this processor. Those
 * columns are what processors share; no claim is remembered in memory. prepare() has to come
 * first, as the claim query already joins FAXMJ.
 */
#include "MailQueue.h"

#include "Database.h"
#include "DbError.h"
#include "DbFormat.h"
#include "Schema.h"
#include "SchemaCreator.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

const QString kJournal = u"FAXMJ"_s;
// Jobs looked at in one claim: the queued ones come first in record order,
// and the ones in Sending are one per running processor at most.
constexpr int kCandidates = 64;

QString state(char16_t c)
{
    return QString(QChar(c));
}

} // namespace

// The address is put in last, so a "%1" inside it is not taken for a place to fill.
QString MailJob::label() const
{
    return u"job %1 (fax %2 to %3)"_s.arg(jobNo).arg(faxId).arg(address.isEmpty() ? u"no address"_s : address);
}

MailQueue::MailQueue(Database& db, QString owner, int leaseSeconds)
    : m_db(db), m_owner(std::move(owner)), m_leaseSeconds(leaseSeconds)
{
}

QString MailQueue::prepare()
{
    // An error here passes to the caller, unlike one from the index below: without the journal no
    // job can be claimed.
    if (!m_db.tableExists(kJournal))
        m_db.transaction([&] { SchemaCreator::createTable(m_db, *Schema::table(kJournal)); });
    // A database made before the jobs had their index gets it; without it
    // every look for work reads the whole queue, which only grows. A server
    // role that may not add it (the table is another's) works on without.
    const TableDef* jobs = Schema::table(u"FAXPR"_s);
    const TagDef* byState = jobs->tag(u"STATUS"_s);
    try {
        // STATUS comes first for the filter and RECNO_ second for the oldest-first order of
        // claimNext(). IF NOT EXISTS lets this run at each start.
        m_db.exec(u"CREATE INDEX IF NOT EXISTS %1 ON %2 (%3, \"RECNO_\")"_s.arg(
            m_db.quote(byState->indexName(jobs->alias)), m_db.quote(jobs->alias),
            m_db.quote(byState->keyColumn())));
    } catch (const DbError& e) {
        // The failure is dealt with here, so its code must not stay behind in the engine.
        m_db.engine().setErrorCode(0);
        return u"the jobs' index on FAXPR (STATUS) cannot be made: %1; each look for work reads the whole queue"_s
            .arg(e.logText());
    }
    return {};
}

// Decides from the candidate as read, without a lock; lockIfUnchanged() has to confirm it. Queued
// and Retry jobs have no holder to ask about, so only Sending depends on the owner.
bool MailQueue::takeable(const Candidate& c, qint64 now) const
{
    if (c.status == state(MailJob::Queued) || c.status == state(MailJob::Retry))
        return true; // the query chose only retries that are due
    // Without a journal record there is no owner to judge by, so the job is left alone.
    if (!c.journaled)
        return false;
    // This processor holds no job while it looks for one: a claim of its
    // own is one it could not finish (the database failed at its renewal).
    if (c.owner == m_owner)
        return true;
    // Asked only about other owners: this processor is itself running, and its own unfinished
    // claim would otherwise be refused.
    switch (ProcessIdentity::holderOf(c.owner)) {
    case ProcessIdentity::Holder::Running:
        return false;
    case ProcessIdentity::Holder::Gone:
        return true;
    case ProcessIdentity::Holder::Elsewhere:
        // Whether a process on another host lives cannot be told from here, so age decides. With a
        // lease of 600 s, a claim made at 1000 is respected at 1600 and taken at 1601.
        return now - c.claimed > m_leaseSeconds;
    }
    return false;
}

bool MailQueue::lockIfUnchanged(const Candidate& c)
{
    // The embedded engine's transaction holds the whole database; on the
    // server a row another processor is claiming is passed over, not
    // waited for.
    const QString sql = m_db.isPostgres()
                            ? u"SELECT \"STATUS\" FROM \"FAXPR\" WHERE \"RECNO_\" = ? AND \"DELMARK_\" = 0 "
                              u"FOR UPDATE SKIP LOCKED"_s
                            : u"SELECT \"STATUS\" FROM \"FAXPR\" WHERE \"RECNO_\" = ? AND \"DELMARK_\" = 0"_s;
    QSqlQuery& q = m_db.run(sql, {c.recno});
    // No row means it is deleted or, on the server, locked by another processor. The status is
    // compared again because a job read as Queued may have gone to Sending since.
    const bool same = q.next() && q.value(0).toString() == c.status;
    q.finish();
    return same;
}

// Runs the choice and the claim in one transaction, so a DbError on the way leaves neither a
// journal record nor a changed state behind.
std::optional<MailJob> MailQueue::claimNext(qint64 now, const MessageIdMaker& makeMessageId)
{
    std::optional<MailJob> claimed;
    m_db.transaction([&] {
        // Cleared inside the lambda, so that a repeated run would not start with an earlier
        // result.
        claimed.reset();
        QList<Candidate> candidates;
        {
            // A left join, since a job fresh from dispatch has no FAXMJ record. Retry and Sending
            // jobs need one, for their due time and their owner.
            QSqlQuery& q = m_db.run(
                u"SELECT p.\"RECNO_\", p.\"STATUS\", j.\"OWNER\", j.\"CLAIMED\", j.\"JOBNO\" "
                u"FROM \"FAXPR\" p LEFT JOIN \"FAXMJ\" j ON j.\"JOBNO\" = p.\"RECNO_\" "
                u"WHERE p.\"DELMARK_\" = 0 AND (p.\"STATUS\" = ? OR (j.\"JOBNO\" IS NOT NULL AND "
                u"((p.\"STATUS\" = ? AND j.\"NEXTTRY\" <= ?) OR p.\"STATUS\" = ?))) "
                u"ORDER BY p.\"RECNO_\" LIMIT %1"_s.arg(kCandidates),
                {state(MailJob::Queued), state(MailJob::Retry), now, state(MailJob::Sending)});
            while (q.next()) {
                Candidate c;
                c.recno = q.value(0).toLongLong();
                c.status = q.value(1).toString();
                c.owner = q.value(2).toString();
                c.claimed = q.value(3).toLongLong();
                // JOBNO is null only where the join found no record; owner and claimed are then
                // empty and 0.
                c.journaled = !q.value(4).isNull();
                candidates.append(c);
            }
            // The candidates are copied out and the query ended before the loop locks and updates
            // rows.
            q.finish();
        }
        // A job that is held or has just changed is passed over, and the next oldest gets its
        // turn. The first successful claim ends the lambda and with it the transaction.
        for (const Candidate& c : std::as_const(candidates)) {
            if (!takeable(c, now) || !lockIfUnchanged(c))
                continue;
            claimed = claim(c, now, makeMessageId);
            if (claimed)
                return;
        }
    });
    return claimed;
}

// Runs inside claimNext()'s transaction, with the job's row already checked by lockIfUnchanged().
// Returns nothing when a record is missing, and the caller goes on to the next candidate.
std::optional<MailJob> MailQueue::claim(const Candidate& c, qint64 now, const MessageIdMaker& makeMessageId)
{
    MailJob job;
    job.jobNo = c.recno;
    {
        QSqlQuery& q = m_db.run(u"SELECT \"FAXID\", \"FAXNAME\", \"SHORTN\", \"LONGN\", \"PAGES\", \"PQUEUE\", "
                                u"\"DATEIN\", \"TIMEIN\" FROM \"FAXPR\" WHERE \"RECNO_\" = ?"_s,
                                {c.recno});
        if (!q.next())
            return std::nullopt;
        job.faxId = q.value(0).toLongLong();
        job.faxName = q.value(1).toString().trimmed();
        job.dispatcherLogin = q.value(2).toString().trimmed();
        job.dispatcherName = q.value(3).toString().trimmed();
        job.pages = q.value(4).toLongLong();
        job.address = q.value(5).toString().trimmed();
        job.queuedDate = DbFormat::fromStoredDate(q.value(6).toString());
        job.queuedTime = q.value(7).toString().trimmed();
        q.finish();
    }
    // Taken from the state as found, before the update below sets Sending for every claimed job. A
    // claim of this processor's own whose renewal failed counts as resumed too.
    job.resumed = c.status == state(MailJob::Sending);
    if (!c.journaled) {
        job.messageId = makeMessageId(job.jobNo, job.faxId);
        job.attempts = 1;
        job.firstTry = now;
        m_db.run(u"INSERT INTO \"FAXMJ\" (\"JOBNO\", \"MSGID\", \"OWNER\", \"CLAIMED\", \"ATTEMPTS\", "
                 u"\"FIRSTTRY\", \"NEXTTRY\") VALUES (?, ?, ?, ?, 1, ?, 0)"_s,
                 {job.jobNo, job.messageId, m_owner, now, now});
    } else {
        // FIRSTTRY keeps the time of the first claim, from which MailJobs::retry() counts the
        // give-up time; only a 0 is filled in. ATTEMPTS goes up at the claim, so an attempt cut
        // short by a kill counts as well.
        m_db.run(u"UPDATE \"FAXMJ\" SET \"OWNER\" = ?, \"CLAIMED\" = ?, \"ATTEMPTS\" = \"ATTEMPTS\" + 1, "
                 u"\"FIRSTTRY\" = CASE WHEN \"FIRSTTRY\" = 0 THEN ? ELSE \"FIRSTTRY\" END WHERE \"JOBNO\" = ?"_s,
                 {m_owner, now, now, job.jobNo});
        QSqlQuery& q = m_db.run(
            u"SELECT \"MSGID\", \"ATTEMPTS\", \"FIRSTTRY\" FROM \"FAXMJ\" WHERE \"JOBNO\" = ?"_s, {job.jobNo});
        if (!q.next())
            return std::nullopt;
        job.messageId = q.value(0).toString().trimmed();
        job.attempts = q.value(1).toInt();
        job.firstTry = q.value(2).toLongLong();
        q.finish();
        // A new Message-ID is stored before anything is sent, so that a later attempt finds and
        // repeats it.
        if (job.messageId.isEmpty()) {
            job.messageId = makeMessageId(job.jobNo, job.faxId);
            m_db.run(u"UPDATE \"FAXMJ\" SET \"MSGID\" = ? WHERE \"JOBNO\" = ?"_s, {job.messageId, job.jobNo});
        }
    }
    m_db.run(u"UPDATE \"FAXPR\" SET \"STATUS\" = ? WHERE \"RECNO_\" = ?"_s, {state(MailJob::Sending), job.jobNo});
    return job;
}

bool MailQueue::renew(const MailJob& job, qint64 now)
{
    bool ours = false;
    m_db.transaction([&] {
        ours = false;
        // FAXPR's row comes before FAXMJ here, in finish() and in the claim; keeping this order
        // stops two processors from waiting for each other's rows.
        const std::optional<QVariantList> row = m_db.lockRecord(u"FAXPR"_s, job.jobNo, {u"STATUS"_s});
        if (!row || row->at(0).toString() != state(MailJob::Sending))
            return;
        QSqlQuery& q = m_db.run(u"UPDATE \"FAXMJ\" SET \"CLAIMED\" = ? WHERE \"JOBNO\" = ? AND \"OWNER\" = ?"_s,
                                {now, job.jobNo, m_owner});
        // The OWNER condition makes the update the test as well: no row changed means the claim
        // went to another processor.
        ours = q.numRowsAffected() == 1;
    });
    return ours;
}

// Ends a claim: checks state and owner, then runs the caller's journal update and sets the new
// state. Both writes share the transaction, so a job does not leave Sending without its journal
// saying why. When the claim is lost, nothing is written.
bool MailQueue::finish(const MailJob& job, char16_t newState, const std::function<void()>& journal)
{
    bool ours = false;
    m_db.transaction([&] {
        ours = false;
        const std::optional<QVariantList> row = m_db.lockRecord(u"FAXPR"_s, job.jobNo, {u"STATUS"_s});
        if (!row || row->at(0).toString() != state(MailJob::Sending))
            return;
        QSqlQuery& q = m_db.run(u"SELECT \"OWNER\" FROM \"FAXMJ\" WHERE \"JOBNO\" = ?"_s, {job.jobNo});
        const bool mine = q.next() && q.value(0).toString() == m_owner;
        q.finish();
        if (!mine)
            return;
        journal();
        m_db.run(u"UPDATE \"FAXPR\" SET \"STATUS\" = ? WHERE \"RECNO_\" = ?"_s, {state(newState), job.jobNo});
        ours = true;
    });
    return ours;
}

// The date and time are those of the outcome, which may be earlier than this write. OWNER is
// emptied because nobody holds a finished job, and the text is cut to 250 characters.
bool MailQueue::markDone(const MailJob& job, char16_t newState, const QDateTime& at, const QString& text)
{
    return finish(job, newState, [&] {
        m_db.run(u"UPDATE \"FAXMJ\" SET \"OWNER\" = '', \"DONEDATE\" = ?, \"DONETIME\" = ?, \"REASON\" = ? "
                 u"WHERE \"JOBNO\" = ?"_s,
                 {DbFormat::storedDate(at.date()), DbFormat::timeText(at.time()), text.left(250), job.jobNo});
    });
}

bool MailQueue::markSent(const MailJob& job, const QDateTime& at, const QString& answer)
{
    return markDone(job, MailJob::Sent, at, answer);
}

bool MailQueue::markFailed(const MailJob& job, const QDateTime& at, const QString& reason)
{
    return markDone(job, MailJob::Failed, at, reason);
}

// The due time goes into NEXTTRY, where claimNext() compares it with its own clock, so the wait
// outlasts a restart and any processor may take the job up.
bool MailQueue::markRetry(const MailJob& job, qint64 nextTry, const QString& reason)
{
    return finish(job, MailJob::Retry, [&] {
        m_db.run(u"UPDATE \"FAXMJ\" SET \"OWNER\" = '', \"NEXTTRY\" = ?, \"REASON\" = ? WHERE \"JOBNO\" = ?"_s,
                 {nextTry, reason.left(250), job.jobNo});
    });
}

bool MailQueue::release(const MailJob& job)
{
    // Never tried before this claim: queued again as dispatch left it.
    const bool untried = job.attempts <= 1 && !job.resumed;
    // A third attempt handed back goes from ATTEMPTS 3 to 2 and to Retry, due at once through
    // NEXTTRY 0. An untried job returns to Queued with ATTEMPTS 0, but keeps its journal record
    // and so its Message-ID. A resumed job counts as tried, since its mail may have gone out.
    return finish(job, untried ? MailJob::Queued : MailJob::Retry, [&] {
        m_db.run(u"UPDATE \"FAXMJ\" SET \"OWNER\" = '', \"ATTEMPTS\" = \"ATTEMPTS\" - 1, \"NEXTTRY\" = 0 "
                 u"WHERE \"JOBNO\" = ?"_s,
                 {job.jobNo});
    });
}
