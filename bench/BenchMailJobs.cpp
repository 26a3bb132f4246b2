// The e-mail job processor on 1,000 jobs of 3-page faxes (normal
// resolution G4 pages), sent to a mail server on loopback that takes and
// drops them: jobs per second, and the time of the same work in its parts,
// rendering the PDFs alone and the bare SMTP sends of the same mails alone.
//
//   bench_mail_jobs [--jobs 1000] [--pages 3] [--encoding 1] [--server ADDRESS]
#include "AdminTool.h"
#include "BenchFaxPages.h"
#include "DbFormat.h"
#include "FaxPdf.h"
#include "MailComposer.h"
#include "MailJobs.h"
#include "SmtpSink.h"
#include "Table.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

// Adds one print-queue record that asks for the fax to be mailed, with the recipient's address in
// PQUEUE. It starts in status M; main later counts the records that have reached S. The fax must
// have been ingested first, as its id and name are stored here.
void queue(Database& db, qint64 faxId, int pages, const QString& address)
{
    Table pr(db, u"FAXPR"_s);
    pr.open();
    pr.append();
    pr.field(u"STATUS"_s).setString(u"M"_s);
    pr.field(u"FAXID"_s).setInteger(faxId);
    pr.field(u"FAXNAME"_s).setString(AdminTool::faxNameFor(faxId));
    pr.field(u"SHORTN"_s).setString(u"DISPATCH"_s);
    pr.field(u"LONGN"_s).setString(u"Dana Dispatcher"_s);
    pr.field(u"PAGES"_s).setInteger(pages);
    pr.field(u"PQUEUE"_s).setString(address);
    pr.field(u"DATEIN"_s).setDate(QDate::currentDate());
    pr.field(u"TIMEIN"_s).setString(DbFormat::timeText(QTime::currentTime()));
    pr.post();
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before the application object is made, which is when Qt picks its platform; no
    // display is then needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption jobsOption(u"jobs"_s, u"jobs to send"_s, u"N"_s, u"1000"_s);
    const QCommandLineOption pagesOption(u"pages"_s, u"pages of each fax"_s, u"N"_s, u"3"_s);
    const QCommandLineOption encodingOption(u"encoding"_s, u"1 MIME, 0 uuencode"_s, u"N"_s, u"1"_s);
    const QCommandLineOption serverOption(u"server"_s, u"a PostgreSQL server instead of SQLite"_s, u"ADDRESS"_s);
    parser.addOptions({jobsOption, pagesOption, encodingOption, serverOption});
    parser.process(app);
    // At least one job, also when the text is not a number, because the report divides by the
    // number of jobs.
    const int jobs = qMax(1, parser.value(jobsOption).toInt());
    const int pages = qMax(1, parser.value(pagesOption).toInt());
    const int encoding = parser.value(encodingOption).toInt() == 0 ? 0 : 1;
    const QString server = parser.value(serverOption);

    // Started before the settings are written, because its address goes into the MAILSRV field.
    SmtpSink sink({u"--discard"_s});
    if (!sink.start())
        return 1;
    QTemporaryDir dir;
    // With a server, the data path is a database name rather than a directory; the process id
    // keeps runs apart.
    const QString dataPath = server.isEmpty() ? dir.path() : u"dorvex_bench_mail_%1"_s.arg(QCoreApplication::applicationPid());
    AdminTool tool(dataPath, server);
    tool.init();
    Database& db = tool.db();
    {
        Table cf(db, u"FAXCF"_s);
        cf.open();
        cf.append();
        cf.field(u"MAILSRV"_s).setString(sink.address());
        cf.field(u"USRADDR"_s).setString(u"faxdesk@example.com"_s);
        cf.field(u"USRNAME"_s).setString(u"Fax Desk"_s);
        cf.field(u"ENCODING"_s).setInteger(encoding);
        cf.field(u"CHARSET"_s).setInteger(1);
        cf.post();
    }
    // The pages are made once and every fax is ingested from the same images, so the jobs differ
    // in their ids and addresses, not in the work of rendering.
    const QList<AdminTool::PageImage> images = benchFaxPages(pages, false);
    QList<qint64> faxIds;
    for (int i = 0; i < jobs; ++i) {
        faxIds << tool.ingest(u"+44 20 7946 0018"_s, images);
        queue(db, faxIds.last(), pages, u"user%1@example.com"_s.arg(i));
    }
    out << "bench_mail_jobs: " << jobs << " jobs of " << pages << "-page faxes, "
        << (encoding ? "MIME" : "uuencode") << ", " << (db.isPostgres() ? "PostgreSQL" : "SQLite")
        << ", to aiosmtpd on loopback\n";
    out.flush();

    // Rendering alone: each fax's PDF, as the processor makes it.
    const MailSettings settings = MailSettings::read(db);
    QList<MailMessage> mails;
    qint64 pdfBytes = 0;
    QElapsedTimer clock;
    qint64 renderNs = 0;
    for (const qint64 id : std::as_const(faxIds)) {
        // The result is dereferenced untested, which relies on the id coming from the ingest
        // above. Reading the fax and composing the mail stay outside the clock, so they fall under
        // the rest in the report.
        const FaxForMail fax = *FaxForMail::read(db, id);
        clock.start();
        const FaxPdf::Result pdf = FaxPdf::render(db, fax);
        // Summed in nanoseconds, so that short renders do not lose their fractions of a
        // millisecond.
        renderNs += clock.nsecsElapsed();
        pdfBytes += pdf.pdf.size();
        MailJob job;
        // No queue record is claimed in this part, so the fax id stands in as the job number.
        job.jobNo = id;
        job.faxId = id;
        job.address = u"user%1@example.com"_s.arg(id);
        job.messageId = u"bench.%1@example.com"_s.arg(id);
        mails << MailComposer::compose(settings, job, fax, pdf.pdf, QDateTime::currentDateTime());
    }
    const double renderMs = double(renderNs) / 1e6;

    // The bare SMTP sends of the same mails.
    const SmtpServer smtp = *SmtpServer::parse(settings.server, nullptr);
    int refused = 0;
    clock.start();
    // Adds 1 for each send with any outcome but Sent, so a single refusal makes the program's exit
    // status 1.
    for (const MailMessage& m : std::as_const(mails))
        refused += SmtpClient::send(smtp, m, {}).kind != SmtpClient::Outcome::Kind::Sent;
    const double smtpMs = double(clock.nsecsElapsed()) / 1e6;
    // Frees the composed mails, PDFs included, before the processor is timed.
    mails.clear();

    // The processor: claim, read, render, compose, renew, send, record.
    QFile null(u"/dev/null"_s);
    // The processor's log goes nowhere, so that terminal output does not weigh on its time.
    null.open(QIODevice::WriteOnly);
    QTextStream logStream(&null);
    IntakeLog log(logStream, u"dorvexdb jobs"_s, false);
    MailJobs::Options options;
    options.once = true;
    MailJobs processor(db, options, log);
    processor.prepare();
    int worked = 0;
    clock.restart();
    // Stops at the first step that did no work, whatever the reason. Jobs left over or failed do
    // not show in this count but in the query below, which counts the records marked as sent.
    while (processor.step() == MailJobs::Step::Worked)
        ++worked;
    const double totalMs = double(clock.nsecsElapsed()) / 1e6;
    QSqlQuery& q = db.run(u"SELECT COUNT(*) FROM \"FAXPR\" WHERE \"STATUS\" = 'S'"_s, {});
    // No row gives -1, which can never equal the number of jobs, so a failed query cannot pass for
    // success.
    const qint64 sent = q.next() ? q.value(0).toLongLong() : -1;
    q.finish();

    out << Qt::left;
    // The field width applies to every item written after it, so it is set back to 0 before the
    // figures.
    out << "  " << qSetFieldWidth(46) << "the processor (every step)" << qSetFieldWidth(0)
        << QString::number(totalMs / 1000, 'f', 2) << " s, " << QString::number(worked * 1000.0 / totalMs, 'f', 1)
        << " jobs/s (" << sent << " sent)\n";
    // Whole-number divisions: 40000000 bytes over 1000 jobs print as 39 kB.
    out << "  " << qSetFieldWidth(46) << "rendering the PDFs alone" << qSetFieldWidth(0)
        << QString::number(renderMs / 1000, 'f', 2) << " s, " << QString::number(100 * renderMs / totalMs, 'f', 0)
        << " % of the processor's time, " << pdfBytes / jobs / 1024 << " kB a PDF\n";
    out << "  " << qSetFieldWidth(46) << "bare SMTP sends of the same mails" << qSetFieldWidth(0)
        << QString::number(smtpMs / 1000, 'f', 2) << " s, " << QString::number(jobs * 1000.0 / smtpMs, 'f', 1)
        << " mails/s, " << QString::number(100 * smtpMs / totalMs, 'f', 0) << " % (" << refused << " refused)\n";
    // The parts were timed in separate passes and can add up to more than the whole: 8 s and 3 s
    // beside a total of 10 s would give -1 s, shown as 0.
    out << "  " << qSetFieldWidth(46) << "the rest (claims, reads, records, composing)" << qSetFieldWidth(0)
        << QString::number(qMax(0.0, totalMs - renderMs - smtpMs) / 1000, 'f', 2) << " s\n";
    return sent == jobs && refused == 0 ? 0 : 1;
}
