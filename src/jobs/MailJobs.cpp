/*
 * Drives the sending of queued mail from a single-shot timer: each tick runs one step, and the
 * step's result decides when the next tick comes. A step first writes an outcome the database
 * refused earlier, then reads the configuration, claims one job and takes it through address
 * check, fax, PDF, claim renewal and SMTP. Sent, failed and retried jobs go through record(),
 * which parks the outcome in m_pending until the queue has taken it. The DbErrors caught on the
 * way become a wait, a retry or a later look at the job.
 */
#include "MailJobs.h"

#include "Database.h"
#include "DbError.h"
#include "FaxPdf.h"
#include "MailComposer.h"
#include "ProcessIdentity.h"

#include <QThread>
#include <QUuid>

using namespace Qt::StringLiterals;

using Level = IntakeLog::Level;

// m_queue takes its lease from m_options, as the parameter has been moved from by then; this needs
// m_options declared before m_queue in the class.
MailJobs::MailJobs(Database& db, Options options, IntakeLog& log, QObject* parent)
    : QObject(parent), m_db(db), m_options(std::move(options)), m_log(log),
      m_queue(db, ProcessIdentity::current(), m_options.leaseSeconds),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    // Single-shot, since tick() sets the next wait itself once a step has ended; a slow send
    // cannot pile up further ticks.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MailJobs::tick);
}

void MailJobs::prepare()
{
    const QString warning = m_queue.prepare();
    if (!warning.isEmpty())
        m_log.line(Level::Warning, warning);
}

void MailJobs::start()
{
    m_log.line(Level::Info, m_options.once ? u"sending the e-mail jobs that are ready"_s
                                           : u"sending the e-mail jobs as they come"_s);
    // The first job goes through the timer too, so start() returns before any work is done and
    // finished() is not emitted from inside it.
    schedule(0);
}

void MailJobs::stop()
{
    // A second call must not emit finished() again. m_stopping is not reset, so a start() after
    // stop() logs its line but schedules nothing.
    if (m_stopping)
        return;
    // Jobs are sent between turns of the event loop: none is in progress.
    m_stopping = true;
    m_timer.stop();
    m_log.line(Level::Info, u"stopped"_s);
    emit finished();
}

void MailJobs::schedule(int ms)
{
    if (!m_stopping)
        m_timer.start(ms);
}

void MailJobs::tick()
{
    if (m_stopping)
        return;
    switch (step()) {
    case Step::Worked:
        // No wait, yet a return to the event loop, where a stop() can get its turn between two
        // jobs.
        schedule(0);
        return;
    case Step::Idle:
        // A retry that is not yet due counts as nothing ready, so once mode ends with such jobs
        // still waiting in the journal.
        if (m_options.once)
            stop();
        else
            schedule(m_options.pollMs);
        return;
    case Step::Blocked:
        if (m_options.once) {
            // Set before stop(), which emits finished(): a slot connected to it may ask blocked()
            // at once.
            m_blocked = true;
            stop();
        } else {
            schedule(m_options.waitMs);
        }
        return;
    }
}

// Doubles the first wait once for each attempt after the first and caps it at max. With 60 and
// 3600, attempt 1 gives 60, attempt 3 gives 240, and attempt 7 reaches 3840 and gives 3600. The
// loop ends once max is reached, so a high attempt count cannot overflow the product.
int MailJobs::backOffSeconds(int attempts, int first, int max)
{
    qint64 seconds = first;
    for (int i = 1; i < attempts && seconds < max; ++i)
        seconds *= 2;
    return int(qMin<qint64>(seconds, max));
}

void MailJobs::logOnce(Level level, const QString& text)
{
    // Only the last text is compared: a trouble whose wording changes is logged anew.
    if (text == m_lastTrouble)
        return;
    m_lastTrouble = text;
    m_log.line(level, text);
}

MailJobs::Step MailJobs::step()
{
    const auto dropConnection = [this] {
        // The failure may have come from a connection the server dropped:
        // the next attempt connects afresh.
        m_db.close();
        m_db.engine().setErrorCode(0);
    };
    const QString later = u"tried again in %1 s"_s.arg(m_options.waitMs / 1000);
    // The old outcome goes first. Its job is still in Sending under this processor's name, and
    // claimNext() would take that for an unfinished claim and have the mail sent again.
    if (m_pending && !recordPending())
        return Step::Blocked;
    MailSettings settings;
    // Read anew for each step, so a changed configuration applies from the next job on.
    try {
        settings = MailSettings::read(m_db);
    } catch (const DbError& e) {
        dropConnection();
        logOnce(Level::Error, u"the configuration cannot be read: %1; %2"_s.arg(e.logText(), later));
        return Step::Blocked;
    }
    // Checked before the claim, so that waiting for a usable configuration costs the jobs no
    // attempt.
    const QString incomplete = settings.incompleteReason();
    if (!incomplete.isEmpty()) {
        logOnce(Level::Error, u"no mail can be sent: %1; the jobs wait, %2"_s.arg(incomplete, later));
        return Step::Blocked;
    }
    std::optional<MailJob> job;
    const QString domain = settings.returnDomain();
    try {
        // The maker is called only for a job that has no Message-ID yet. For job 17 and fax 12 it
        // gives "dorvex.17.12.", 32 hex digits, "@" and the domain.
        job = m_queue.claimNext(now().toSecsSinceEpoch(), [&](qint64 jobNo, qint64 faxId) {
            return u"dorvex.%1.%2.%3@%4"_s.arg(jobNo).arg(faxId).arg(
                QUuid::createUuid().toString(QUuid::Id128), domain);
        });
    } catch (const DbError& e) {
        dropConnection();
        logOnce(Level::Error, u"no job can be taken: %1; %2"_s.arg(e.logText(), later));
        return Step::Blocked;
    }
    // The database and the configuration both worked, so the same trouble is logged again if it
    // comes back.
    m_lastTrouble.clear();
    if (!job)
        return Step::Idle;
    send(settings, *job);
    return Step::Worked;
}

// Takes one claimed job to its outcome. Whatever is wrong with the job itself fails it for good,
// and what may pass is retried; the two returns around the renewal record nothing.
void MailJobs::send(const MailSettings& settings, MailJob job)
{
    const QString label = job.label();
    if (job.resumed)
        m_log.line(Level::Warning, u"%1: found claimed by a job processor that stopped; sent again with its "
                                   u"Message-ID <%2>"_s.arg(label, job.messageId));
    if (job.address.isEmpty()) {
        fail(job, u"no e-mail address (the recipient's personnel record has none)"_s);
        return;
    }
    if (!isMailAddress(job.address)) {
        fail(job, u"\"%1\" is not an e-mail address"_s.arg(job.address));
        return;
    }
    std::optional<FaxForMail> fax;
    try {
        fax = FaxForMail::read(m_db, job.faxId);
    } catch (const DbError& e) {
        retry(job, u"the fax cannot be read: "_s + e.logText());
        return;
    }
    if (!fax) {
        fail(job, u"fax %1 is not in the fax database"_s.arg(job.faxId));
        return;
    }
    const FaxPdf::Result pdf = FaxPdf::render(m_db, *fax);
    // An empty PDF is the sign of failure; permanent then tells whether another attempt could
    // help.
    if (pdf.pdf.isEmpty()) {
        if (pdf.permanent)
            fail(job, pdf.error);
        else
            retry(job, pdf.error);
        return;
    }
    const MailMessage message = MailComposer::compose(settings, job, *fax, pdf.pdf, now());
    // The claim is renewed right before the mail goes, so that a processor
    // elsewhere does not take it over meanwhile; and a claim that was taken
    // over is not sent a second time from here.
    try {
        if (!m_queue.renew(job, now().toSecsSinceEpoch())) {
            m_log.line(Level::Warning,
                       u"%1: taken over by another job processor; not sent by this one"_s.arg(label));
            return;
        }
    } catch (const DbError& e) {
        // Not sent: the claim stays this processor's, which takes the job
        // again at its next look.
        m_db.close();
        m_db.engine().setErrorCode(0);
        m_log.line(Level::Error, u"%1: its claim cannot be renewed: %2; not sent now"_s.arg(label, e.logText()));
        return;
    }
    if (m_options.testDelayMs > 0)
        QThread::msleep(ulong(m_options.testDelayMs));
    const SmtpServer server = *SmtpServer::parse(settings.server, nullptr);
    const SmtpClient::Outcome outcome = SmtpClient::send(server, message, m_options.smtp);
    if (m_options.testDelayMs > 0)
        QThread::msleep(ulong(m_options.testDelayMs));
    switch (outcome.kind) {
    case SmtpClient::Outcome::Kind::Sent:
        m_log.line(Level::Info, u"%1: sent, %2, Message-ID <%3>%4"_s.arg(label)
                                    .arg(pdf.pages == 1 ? u"1 page"_s : u"%1 pages"_s.arg(pdf.pages))
                                    .arg(job.messageId, outcome.answer.isEmpty() ? QString()
                                                                                 : u"; "_s + outcome.answer));
        // Logged before it is recorded, so the log shows the mail as sent even when the database
        // is away.
        record({job, MailJob::Sent, outcome.answer, 0, now()});
        return;
    case SmtpClient::Outcome::Kind::Permanent:
        fail(job, outcome.answer);
        return;
    case SmtpClient::Outcome::Kind::Temporary:
        retry(job, SmtpClient::isAuthenticationCode(outcome.code)
                       ? outcome.answer + u" (the server refused the login or wants one: see the credentials file)"_s
                       : outcome.answer);
        return;
    }
}

void MailJobs::fail(const MailJob& job, const QString& reason)
{
    m_log.line(Level::Error, u"%1: %2; failed"_s.arg(job.label(), reason));
    record({job, MailJob::Failed, reason, 0, now()});
}

void MailJobs::retry(const MailJob& job, const QString& reason)
{
    const qint64 t = now().toSecsSinceEpoch();
    // The time runs from the job's first claim, across its retries: with the default 432000 s a
    // job is given up after 120 hours or more. A firstTry of 0 means unknown and must not be
    // counted from 1970.
    if (job.firstTry > 0 && t - job.firstTry >= m_options.giveUpSeconds) {
        fail(job, u"%1; given up after %2 attempts in %3 hours"_s.arg(reason)
                      .arg(job.attempts)
                      .arg((t - job.firstTry) / 3600));
        return;
    }
    // attempts includes the one that just failed, so the first failure waits retryAfterSeconds
    // undoubled.
    const int wait = backOffSeconds(job.attempts, m_options.retryAfterSeconds, m_options.retryMaxSeconds);
    m_log.line(Level::Warning,
               u"%1: %2; tried again in %3 s (attempt %4)"_s.arg(job.label(), reason).arg(wait).arg(job.attempts));
    record({job, MailJob::Retry, reason, t + wait, now()});
}

void MailJobs::record(Pending p)
{
    // Kept before the database is tried: if recordPending() fails, the outcome stays here and
    // step() repeats it before it claims anything.
    m_pending = std::move(p);
    recordPending();
}

bool MailJobs::recordPending()
{
    // A reference into m_pending, not to be used after the reset below. The times in it are
    // absolute, so a late record still carries the moment of the outcome and the due time first
    // worked out.
    const Pending& p = *m_pending;
    try {
        bool ours = false;
        if (p.state == MailJob::Sent)
            ours = m_queue.markSent(p.job, p.at, p.text);
        else if (p.state == MailJob::Failed)
            ours = m_queue.markFailed(p.job, p.at, p.text);
        else
            ours = m_queue.markRetry(p.job, p.nextTry, p.text);
        // A lost claim also ends the matter: the outcome is dropped and true returned, as
        // repeating it could not succeed.
        if (!ours)
            m_log.line(Level::Warning, u"%1: taken over by another job processor meanwhile; its record there "
                                       u"stands"_s.arg(p.job.label()));
        m_pending.reset();
        return true;
    } catch (const DbError& e) {
        m_db.close();
        m_db.engine().setErrorCode(0);
        logOnce(Level::Error, u"%1: the outcome cannot be recorded yet: %2; tried again in %3 s"_s.arg(
                                  p.job.label(), e.logText())
                                  .arg(m_options.waitMs / 1000));
        return false;
    }
}
