#pragma once

#include "IntakeLog.h"
#include "MailQueue.h"
#include "MailSettings.h"
#include "SmtpClient.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class Database;

// The e-mail job processor: takes the jobs dispatch queues in FAXPR, one at
// a time and oldest first, and sends each as one mail with the fax as a PDF
// to the job's address through the configuration's SMTP server. Each job
// is claimed before it is sent (MailQueue) and ends in one of the states
// of MailJob: sent, failed (a permanent SMTP error, an empty or malformed
// address, a fax purged or without pages) or retried with back-off (a
// temporary error: 4xx, the server not reached), until it has been failing
// for the give-up time.
//
// One line a job in the log, naming it: "job 17 (fax 12 to
// hevans@example.com): 550 mailbox unavailable; failed".
class MailJobs : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        int pollMs = 2000;          // looks for new jobs this often when idle
        int waitMs = 10000;         // after the database or the configuration failed
        int retryAfterSeconds = 60; // the first back-off; it doubles with each attempt
        int retryMaxSeconds = 3600;
        qint64 giveUpSeconds = 5 * 86400; // a job failing temporarily this long fails
        int leaseSeconds = 600;
        bool once = false; // works off what is ready, then finishes
        SmtpClient::Options smtp;
        // Test seam: a pause between the claim's renewal and the send, and
        // between the send and its record, for a kill to land in.
        int testDelayMs = 0;
    };

    enum class Step
    {
        Idle,   // nothing ready
        Worked, // one job taken (whatever became of it)
        Blocked // the database or the configuration kept any job from being taken
    };

    MailJobs(Database& db, Options options, IntakeLog& log, QObject* parent = nullptr);

    // Adds the journal table where the database lacks it. Throws DbError.
    void prepare();
    // Starts the loop; finished() once stopped, or (once) when no job is
    // ready any more.
    void start();
    void stop();
    // One job, in the caller's thread.
    Step step();
    // Whether, in once mode, something kept jobs from being sent.
    bool blocked() const { return m_blocked; }

    // The seconds before attempt n + 1 after n temporary failures.
    static int backOffSeconds(int attempts, int first, int max);
    // The clock: seconds since 1970, UTC; a test may set it.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

signals:
    void finished();

private:
    struct Pending
    {
        MailJob job;
        char16_t state = MailJob::Sent;
        QString text;
        qint64 nextTry = 0;
        QDateTime at;
    };

    void tick();
    void schedule(int ms);
    bool recordPending();
    void send(const MailSettings& settings, MailJob job);
    void fail(const MailJob& job, const QString& reason);
    void retry(const MailJob& job, const QString& reason);
    void record(Pending p);
    QDateTime now() const { return m_clock(); }
    void logOnce(IntakeLog::Level level, const QString& text);

    Database& m_db;
    Options m_options;
    IntakeLog& m_log;
    MailQueue m_queue;
    QTimer m_timer;
    std::function<QDateTime()> m_clock;
    std::optional<Pending> m_pending; // an outcome the database did not take yet
    QString m_lastTrouble;            // logged once while it lasts
    bool m_stopping = false;
    bool m_blocked = false;
};
