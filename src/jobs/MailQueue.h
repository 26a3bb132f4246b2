#pragma once

#include "MailJob.h"
#include "ProcessIdentity.h"

#include <QString>

#include <functional>
#include <optional>

class Database;

// The e-mail jobs of FAXPR, taken one at a time. A job is claimed in a
// transaction of its own before anything is sent: its state goes to
// Sending and its FAXMJ record names the processor and the Message-ID, so
// that no other processor takes it while it is sent. On the server the
// claim skips the rows another processor is claiming at that moment, so
// two processors take different jobs.
//
// A job left in Sending by a processor that is gone (killed, or its host
// rebooted) is claimed again with its Message-ID and sent once more: a
// duplicate of a mail that went out just before the kill can be told by
// it, and no job is lost. A claim of a processor on another host is taken
// over only when older than the lease; the holder renews its claim right
// before sending and gives the job up when that finds the claim taken.
class MailQueue
{
public:
    using MessageIdMaker = std::function<QString(qint64 jobNo, qint64 faxId)>;

    MailQueue(Database& db, QString owner, int leaseSeconds);

    // Adds the journal table (and the index on the jobs' state) where the
    // database lacks them. Throws DbError when the table cannot be made;
    // returns why the index could not, or empty.
    QString prepare();

    // Claims the oldest job ready now (queued, due for its retry, or left
    // by a processor that is gone); nothing when there is none. Throws
    // DbError (a lock refused, the server away): nothing was claimed.
    std::optional<MailJob> claimNext(qint64 nowSeconds, const MessageIdMaker& makeMessageId);
    // Renews the claim; false when the job is no longer ours (another
    // processor took it over), and it must not be sent.
    bool renew(const MailJob& job, qint64 nowSeconds);

    // The outcomes; each in one transaction, only while the claim is ours
    // (false when it is not). Throw DbError.
    bool markSent(const MailJob& job, const QDateTime& at, const QString& answer);
    bool markFailed(const MailJob& job, const QDateTime& at, const QString& reason);
    bool markRetry(const MailJob& job, qint64 nextTrySeconds, const QString& reason);
    // Hands the job back as it was before the claim, without counting the
    // attempt (the processor stops, or cannot send anything now).
    bool release(const MailJob& job);

    // The seconds a claim of another host's processor is respected.
    int leaseSeconds() const { return m_leaseSeconds; }

private:
    struct Candidate
    {
        qint64 recno = 0;
        QString status;
        QString owner;
        qint64 claimed = 0;
        bool journaled = false;
    };

    bool takeable(const Candidate& c, qint64 now) const;
    // Inside the claim's transaction: the job's row locked and still as
    // found; false when another processor has it.
    bool lockIfUnchanged(const Candidate& c);
    std::optional<MailJob> claim(const Candidate& c, qint64 now, const MessageIdMaker& makeMessageId);
    bool finish(const MailJob& job, char16_t state, const std::function<void()>& journal);
    // Sent or failed: when, and the server's reply or the reason.
    bool markDone(const MailJob& job, char16_t state, const QDateTime& at, const QString& text);

    Database& m_db;
    QString m_owner;
    int m_leaseSeconds;
};
