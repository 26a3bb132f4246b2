/*
 * Runs the job processor as a child process and judges it by what it leaves behind: its exit
 * status and log, the queue's rows in FAXPR and FAXMJ, and the mails the sink received. init()
 * builds a fresh database with one configuration row for each test and data row, and cleanup()
 * takes it down, so nothing carries over. A typical test starts the sink, writes its address with
 * configure(), adds a fax and a job, and calls runOnce(); the sink comes first because its address
 * goes into the configuration. A job is queued as "M", is "W" while claimed, and ends as "S" when
 * sent or "F" when it failed for good, with "R" for one that waits for another attempt.
 */
#include "AdminTool.h"
#include "DbFormat.h"
#include "Dispatch.h"
#include "FaxPdf.h"
#include "FakePlatform.h"
#include "RowHolder.h"
#include "SmtpSink.h"
#include "Table.h"
#include "TestDb.h"

#include <QBuffer>
#include <QDate>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The routing slip's windows, for a dispatch without them.
class QuietUi : public DispatchUi
{
public:
    void setStatusText(const QString&) override {}
    void setBusyCursor(bool) override {}
    void processMessages() override {}
    void refreshList() override {}
};

// What the tests read of one job: the status from its FAXPR row, the rest from its FAXMJ row.
// Without a FAXMJ row those fields are empty or zero.
struct JobRow
{
    QString status;
    QString messageId;
    QString reason;
    int attempts = 0;
    // Seconds since the epoch, compared with the system clock in the back-off test.
    qint64 nextTry = 0;
    QString doneDate;
};

// Serves both as configure()'s default and as the sender checkMail() expects, so the two cannot
// drift apart.
const QString kReturnAddress = u"faxdesk@example.com"_s;

} // namespace

// The e-mail job processor as a site runs it: `dorvexdb jobs` as a process,
// against a real mail server on loopback (aiosmtpd) that keeps what it
// takes. Run once per engine.
class TestMailJobs : public QObject
{
    Q_OBJECT

private:
    // init() makes the database and then the tool from its path; the sink stays null until a test
    // calls startSink().
    std::unique_ptr<TestDb> m_t;
    std::unique_ptr<AdminTool> m_tool;
    std::unique_ptr<SmtpSink> m_sink;

    Database& db() { return m_t->db(); }

    // A page of a fax: a white sheet with its number, 1-bit like a fax.
    static AdminTool::PageImage page(int n)
    {
        QImage img(816, 1056, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            // The inner block ends the painter, so the drawing is finished before the image is
            // converted and saved.
            QPainter p(&img);
            p.setPen(QPen(Qt::black, 6));
            p.drawRect(60, 60, 696, 936);
            QFont f = p.font();
            f.setPixelSize(90);
            p.setFont(f);
            p.drawText(QRect(60, 400, 696, 200), Qt::AlignCenter, u"PAGE %1"_s.arg(n));
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Drawn in colour depth and reduced to one bit here; the buffer writes the PNG straight
        // into the byte array.
        img.convertToFormat(QImage::Format_Mono).save(&buffer, "PNG");
        return {png, u"PNG"_s};
    }

    // Takes in the pages through the admin tool, then sets by SQL the fields that the mail's text
    // shows. checkMail() looks for these same literals, so a change here needs the same change
    // there.
    qint64 addFax(int pages, const QString& sender = u"ACME Supplies"_s)
    {
        QList<AdminTool::PageImage> images;
        // Counts from 1, as the page records do: page 2 is the record whose name ends in ".002".
        for (int i = 1; i <= pages; ++i)
            images << page(i);
        const qint64 id = m_tool->ingest(u"5551234"_s, images);
        db().run(u"UPDATE \"FAXMN\" SET \"STATUS\" = 'B', \"SENDER\" = ?, \"CLIMAT\" = 'ACME-7', \"TYPE\" = "
                 u"'Invoice', \"NOTES\" = 'Call back before noon' WHERE \"FAXID\" = ?"_s,
                 {sender, id});
        return id;
    }

    // The e-mail job as dispatch appends it.
    qint64 queueJob(qint64 faxId, const QString& address)
    {
        Table fax(db(), u"FAXMN"_s);
        fax.open();
        fax.selectTag(u"FAXID"_s);
        // A fax that does not exist still gets a job, with a placeholder name and one page, so
        // that the processor can be tested on it.
        const bool found = fax.seek(faxId);
        Table pr(db(), u"FAXPR"_s);
        pr.open();
        pr.append();
        pr.field(u"STATUS"_s).setString(u"M"_s);
        pr.field(u"FAXID"_s).setInteger(faxId);
        pr.field(u"FAXNAME"_s).setString(found ? fax.text(u"FAXNAME"_s) : u"FAX99999999"_s);
        pr.field(u"SHORTN"_s).setString(u"DISPATCH"_s);
        pr.field(u"LONGN"_s).setString(u"Dana Dispatcher"_s);
        pr.field(u"PAGES"_s).setInteger(found ? fax.field(u"PAGES"_s).asInteger() : 1);
        // The recipient's address goes in as given, valid or not; permanentFailures() depends on
        // that.
        pr.field(u"PQUEUE"_s).setString(address);
        pr.field(u"DATEIN"_s).setDate(QDate::currentDate());
        pr.field(u"TIMEIN"_s).setString(DbFormat::timeText(QTime::currentTime()));
        pr.post();
        // The row's record number is the job number, which FAXMJ refers to as JOBNO.
        return pr.recNo();
    }

    // The configuration's SMTP tab, as the console's dialog posts it.
    void configure(const QString& server, int encoding = 1, int charset = 0,
                   const QString& returnAddress = kReturnAddress)
    {
        // Edits the one row that init() appended. A test may call this again between two runs, as
        // temporaryFailureThenSent() does to bring the server back.
        Table cf(db(), u"FAXCF"_s);
        cf.open();
        cf.first();
        cf.edit();
        cf.field(u"MAILSRV"_s).setString(server);
        cf.field(u"USRADDR"_s).setString(returnAddress);
        cf.field(u"USRNAME"_s).setString(u"Fax Desk"_s);
        // 0 is uuencode and 1 is MIME; for the character set, 0 is US-ASCII and 1 is ISO-8859-1.
        cf.field(u"ENCODING"_s).setInteger(encoding);
        cf.field(u"CHARSET"_s).setInteger(charset);
        cf.post();
    }

    // Reads a job's state as the processor left it. The left join keeps the FAXPR row when the job
    // has no FAXMJ row, so a job that is still waiting can be read too; an unknown job number
    // gives an empty status.
    JobRow job(qint64 jobNo)
    {
        JobRow r;
        QSqlQuery& q = db().run(u"SELECT p.\"STATUS\", j.\"MSGID\", j.\"REASON\", j.\"ATTEMPTS\", j.\"NEXTTRY\", "
                                u"j.\"DONEDATE\" FROM \"FAXPR\" p LEFT JOIN \"FAXMJ\" j ON j.\"JOBNO\" = "
                                u"p.\"RECNO_\" WHERE p.\"RECNO_\" = ?"_s,
                                {jobNo});
        if (q.next()) {
            r.status = q.value(0).toString();
            r.messageId = q.value(1).toString();
            r.reason = q.value(2).toString();
            r.attempts = q.value(3).toInt();
            r.nextTry = q.value(4).toLongLong();
            r.doneDate = q.value(5).toString();
        }
        // Ends the statement once its row is copied, so that no open read is left on the database
        // while a child process works on it.
        q.finish();
        return r;
    }

    // Puts the subcommand first, then where the test's database is, then the options of the single
    // test.
    QStringList jobsArgs(const QStringList& extra) const
    {
        QStringList args{u"jobs"_s};
        args += m_t->locationArgs();
        args += extra;
        return args;
    }

    static void prepareProcess(QProcess& p, int testDelayMs)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // systemd sets this variable for output that goes to its journal. The tests read the
        // child's standard error through a pipe, so the child must not inherit that sign.
        env.remove(u"JOURNAL_STREAM"_s);
        // The delay slows the processor down, for the tests that need two of them to overlap or
        // one to be killed in the middle of its work.
        if (testDelayMs > 0)
            env.insert(u"DORVEX_JOBS_TEST_DELAY_MS"_s, QString::number(testDelayMs));
        p.setProcessEnvironment(env);
    }

    // `dorvexdb jobs --once`: its exit status and its log.
    int runOnce(const QStringList& extra, QString* log)
    {
        // The result is the exit status, or -1 for a process that hung or crashed, which no test
        // expects. The log is filled in either way, so a failed check can print it.
        QProcess p;
        prepareProcess(p, 0);
        p.start(QStringLiteral(DORVEXDB_BINARY), jobsArgs(QStringList{u"--once"_s} + extra));
        // After a minute the child is killed and waited for, so that no process outlives the test
        // and holds its database.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            *log = u"(did not finish)"_s;
            return -1;
        }
        *log = QString::fromUtf8(p.readAllStandardError());
        // The exit code means something only after a normal exit, so a crash is mapped to -1.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Replaces any earlier sink. The extra options set how the server behaves, such as refusing or
    // deferring an address.
    bool startSink(const QStringList& extra = {})
    {
        m_sink = std::make_unique<SmtpSink>(extra);
        return m_sink->start();
    }

    // Checks one received mail against its job.
    void checkMail(const QJsonObject& m, qint64 faxId, const QString& address, int pages, const QString& how)
    {
        // A failed check returns from this helper alone: the test is marked as failed, but the
        // caller goes on with its next line.
        QCOMPARE(m[u"mail_from"_s].toString(), kReturnAddress);
        // The envelope must name this one recipient and no other.
        QCOMPARE(m[u"rcpt_tos"_s].toArray(), QJsonArray{address});
        const QJsonObject headers = m[u"headers"_s].toObject();
        QCOMPARE(headers[u"From"_s].toString(), u"Fax Desk <%1>"_s.arg(kReturnAddress));
        QCOMPARE(headers[u"To"_s].toString(), address);
        // Brings the line ends to one form, as the texts below end in a plain line feed.
        const QString text = m[u"text"_s].toString().replace(u"\r\n"_s, u"\n"_s);
        QVERIFY2(text.contains(u"Fax:            %1, %2 pages\n"_s.arg(faxId).arg(pages)), qPrintable(text));
        QVERIFY(text.contains(u"Dispatched by:  Dana Dispatcher (DISPATCH)\n"_s));
        // Checks the date up to the blank and leaves open what follows it.
        QVERIFY(text.contains(u"Dispatched on:  %1 "_s.arg(DbFormat::dateText(QDate::currentDate()))));
        QVERIFY(text.contains(u"Client/matter:  ACME-7\n"_s));
        QVERIFY(text.contains(u"Fax type:       Invoice\n"_s));
        QVERIFY(text.contains(u"Notes:          Call back before noon\n"_s));
        const QJsonArray attachments = m[u"attachments"_s].toArray();
        QCOMPARE(attachments.size(), 1);
        const QJsonObject pdf = attachments.first().toObject();
        QCOMPARE(pdf[u"name"_s].toString(), u"fax-%1.pdf"_s.arg(faxId));
        QCOMPARE(pdf[u"how"_s].toString(), how);
        // Counts the pages in the file the sink saved, so it is the PDF as received that is
        // measured.
        QCOMPARE(SmtpSink::pdfPages(pdf[u"file"_s].toString()), pages);
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_tool = std::make_unique<AdminTool>(m_t->dataPath(), m_t->serverId());
        m_tool->open();
        // configure() edits the first row, so there has to be one. It names no mail server yet,
        // and a test that skips configure() runs with that.
        Table cf(db(), u"FAXCF"_s);
        cf.open();
        cf.append();
        cf.field(u"FAXUNIT"_s).setString(u"FAX SERVER UNIT NAME"_s);
        cf.post();
    }

    // Runs after a failed test too. It goes in the reverse order of the set-up: the tool was
    // opened on the database, so the database goes last.
    void cleanup()
    {
        m_sink.reset();
        m_tool.reset();
        m_t.reset();
    }

    // The mail of a job in each encoding and character set: envelope,
    // headers, the text's fields, and the attachment, a PDF of the fax's
    // pages, as Python's mail parser reads them.
    void mailOfAJob_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("charset");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("textCharset");
        // The %1 in the subject is filled with the fax id once the test has one.
        QTest::newRow("MIME, US-ASCII: a letter the set lacks is ?")
            << 1 << 0 << u"Fax %1 from Soci?t? G?n?rale, 3 pages"_s << u"mime"_s << u"us-ascii"_s;
        QTest::newRow("MIME, ISO-8859-1: the subject in encoded words")
            << 1 << 1 << u"Fax %1 from Société Générale, 3 pages"_s << u"mime"_s << u"iso-8859-1"_s;
        QTest::newRow("uuencode, US-ASCII")
            << 0 << 0 << u"Fax %1 from Soci?t? G?n?rale, 3 pages"_s << u"uuencode"_s << u"us-ascii"_s;
        QTest::newRow("uuencode, ISO-8859-1")
            << 0 << 1 << u"Fax %1 from Société Générale, 3 pages"_s << u"uuencode"_s << u"iso-8859-1"_s;
    }
    void mailOfAJob()
    {
        QFETCH(int, encoding);
        QFETCH(int, charset);
        QFETCH(QString, subject);
        QFETCH(QString, how);
        QFETCH(QString, textCharset);
        QVERIFY(startSink());
        configure(m_sink->address(), encoding, charset);
        const qint64 faxId = addFax(3, u"Société Générale"_s);
        const qint64 jobNo = queueJob(faxId, u"hevans@example.com"_s);
        QString log;
        // With --once the child works through what is due and ends, so the rows can be read right
        // after.
        QCOMPARE(runOnce({}, &log), 0);
        QVERIFY2(log.contains(u"job %1 (fax %2 to hevans@example.com): sent, 3 pages, Message-ID <"_s.arg(jobNo).arg(
                     faxId)),
                 qPrintable(log));
        // Waits for the mail to show up at the sink before its list is read.
        QVERIFY(m_sink->waitForMessages(1));
        const QList<QJsonObject> mails = m_sink->messages();
        QCOMPARE(mails.size(), 1);
        checkMail(mails.first(), faxId, u"hevans@example.com"_s, 3, how);
        const QJsonObject headers = mails.first()[u"headers"_s].toObject();
        QCOMPARE(headers[u"Subject"_s].toString(), subject.arg(faxId));
        QCOMPARE(mails.first()[u"text_charset"_s].toString(), textCharset);
        // In US-ASCII the accented letters turn into "?", so the name must be missing from the
        // text there and present in ISO-8859-1.
        QVERIFY(mails.first()[u"text"_s].toString().contains(u"Société Générale"_s) == (charset == 1));
        const JobRow row = job(jobNo);
        QCOMPARE(row.status, u"S"_s);
        // The row holds the id without angle brackets; the header has them.
        QCOMPARE(headers[u"Message-ID"_s].toString(), u"<%1>"_s.arg(row.messageId));
        QCOMPARE(row.doneDate, DbFormat::storedDate(QDate::currentDate()));
        // The attempt that succeeds is counted as well.
        QCOMPARE(row.attempts, 1);
    }

    // Each permanent failure ends the job "F" with its reason, in one log
    // line that names the job; nothing is sent.
    void permanentFailures_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("change"); // what is done to the fax before the run
        QTest::addColumn<QString>("reason"); // %1 the fax id
        QTest::newRow("550 from the server") << u"hevans@example.com"_s << QString()
                                             << u"550 mailbox unavailable"_s;
        // Such a job is still queued, and it is the processor that ends it with a reason someone
        // can act on.
        QTest::newRow("empty PQUEUE")
            << QString() << QString() << u"no e-mail address (the recipient's personnel record has none)"_s;
        QTest::newRow("two addresses in PQUEUE")
            << u"hevans@example.com, boss@example.com"_s << QString()
            << u"\"hevans@example.com, boss@example.com\" is not an e-mail address"_s;
        QTest::newRow("a header in PQUEUE") << u"hevans@example.com\r\nBcc: all@example.com"_s << QString()
                                            << u"is not an e-mail address"_s;
        QTest::newRow("purged fax") << u"hevans@example.com"_s << u"purge"_s
                                    << u"fax %1 was purged, its pages are gone"_s;
        QTest::newRow("fax without pages") << u"hevans@example.com"_s << u"no pages"_s << u"fax %1 has no pages"_s;
        // %2 is the fax id padded to eight digits, so fax 1 gives "FAX00000001" and the missing
        // page "FAX00000001.002".
        QTest::newRow("a page record missing")
            << u"hevans@example.com"_s << u"drop page 2"_s << u"Fax \"FAX%2\": no page record FAX%2.002"_s;
        QTest::newRow("no such fax") << u"hevans@example.com"_s << u"no fax"_s
                                     << u"fax 999 is not in the fax database"_s;
    }
    void permanentFailures()
    {
        QFETCH(QString, address);
        QFETCH(QString, change);
        QFETCH(QString, reason);
        // The server refuses this address in each row. A row that should fail earlier but got as
        // far as sending would show the 550 instead of its own reason.
        QVERIFY(startSink({u"--reject"_s, u"hevans@example.com=550 mailbox unavailable"_s}));
        configure(m_sink->address());
        qint64 faxId = addFax(2);
        // Taken before the "no fax" row changes the id to 999, so it is the name of the fax that
        // was really added.
        const QString faxName = u"%1"_s.arg(faxId, 8, 10, QChar(u'0'));
        // The change is made before the job is queued, so the processor finds the fax already in
        // that state.
        if (change == u"purge"_s)
            db().run(u"UPDATE \"FAXMN\" SET \"STATUS\" = 'D' WHERE \"FAXID\" = ?"_s, {faxId});
        else if (change == u"no pages"_s)
            db().run(u"UPDATE \"FAXMN\" SET \"PAGES\" = 0 WHERE \"FAXID\" = ?"_s, {faxId});
        else if (change == u"drop page 2"_s)
            db().run(u"DELETE FROM \"FAXIMG\" WHERE \"FAXNAME\" LIKE ?"_s, {u"%.002"_s});
        else if (change == u"no fax"_s)
            faxId = 999;
        const qint64 jobNo = queueJob(faxId, address);
        QString log;
        // A job that fails for good is not a failed run: the status stays 0, and the outcome is in
        // the row and the log.
        QCOMPARE(runOnce({}, &log), 0);
        // Fills the marks with replace() because a reason may hold just one of them. arg() fills
        // the lowest mark it finds, so in the row with only %2 the fax id would land where the
        // name belongs.
        const QString expected =
            QString(reason).replace(u"%1"_s, QString::number(faxId)).replace(u"%2"_s, faxName);
        // The log has words in place of an empty address.
        const QString shown = address.isEmpty() ? u"no address"_s : address;
        const QString line = u"job %1 (fax %2 to %3): "_s.arg(jobNo).arg(faxId).arg(shown);
        // The log keeps to one line: an address with a line break in it
        // is shown with "; " there.
        if (address.contains(u'\n'))
            QVERIFY2(log.contains(expected + u"; failed\n"_s), qPrintable(log));
        else
            QVERIFY2(log.contains(line + expected + u"; failed\n"_s), qPrintable(log));
        const JobRow row = job(jobNo);
        QCOMPARE(row.status, u"F"_s);
        QVERIFY2(row.reason.contains(expected), qPrintable(row.reason));
        // The child has ended by now, so a mail it had sent would have been taken by the server.
        QVERIFY(m_sink->messages().isEmpty());
    }

    // The PDF of a fax: its pages, made in memory only up to the limit; a
    // fax beyond it is a permanent failure, with no half PDF.
    void pdfWithinItsLimit_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("pages");
        // 0 in the pages column marks the row that must fail.
        QTest::newRow("within the limit") << FaxPdf::kMaxBytes << 2;
        QTest::newRow("beyond it") << qint64(4096) << 0;
    }
    void pdfWithinItsLimit()
    {
        QFETCH(qint64, limit);
        QFETCH(int, pages);
        // Calls the renderer in this process; no sink or child is involved.
        const std::optional<FaxForMail> fax = FaxForMail::read(db(), addFax(2));
        QVERIFY(fax);
        const FaxPdf::Result r = FaxPdf::render(db(), *fax, limit);
        QCOMPARE(r.pages, pages);
        if (pages > 0) {
            QVERIFY(r.pdf.startsWith("%PDF-") && r.pdf.size() <= limit);
            QVERIFY(r.error.isEmpty());
        } else {
            // On failure the result has no bytes at all, and it is marked permanent because the
            // same fax would be too large next time as well.
            QVERIFY(r.pdf.isEmpty() && r.permanent);
            // The limit of 4,096 bytes is shown as 4 kB.
            QCOMPARE(r.error, u"the fax's PDF is larger than the 4 kB a mail carries"_s);
        }
    }

    // A temporary failure (4xx, or no server at all) keeps the job for a
    // later attempt, with back-off; the next attempt that goes through sends
    // it with the same Message-ID.
    void temporaryFailureThenSent_data()
    {
        QTest::addColumn<bool>("serverAway");
        QTest::newRow("451 at the recipient") << false;
        QTest::newRow("no server listening") << true;
    }
    void temporaryFailureThenSent()
    {
        QFETCH(bool, serverAway);
        // Away, the server is not asked at all; there, it defers the first
        // attempt.
        QVERIFY(startSink(serverAway ? QStringList()
                                     : QStringList{u"--defer"_s, u"hevans@example.com=1:451 4.3.0 try again later"_s}));
        // Nothing is expected to listen on port 1, so the connection is refused. The sink runs all
        // the same and takes the second attempt once the configuration names it.
        configure(serverAway ? u"127.0.0.1:1"_s : m_sink->address());
        const qint64 jobNo = queueJob(addFax(1), u"hevans@example.com"_s);
        QString log;
        // A job kept for later leaves the exit status at 0, as a job that failed for good does.
        QCOMPARE(runOnce({}, &log), 0);
        if (!serverAway)
            QVERIFY2(log.contains(u"): 451 4.3.0 try again later; tried again in 60 s (attempt 1)\n"_s), qPrintable(log));
        else
            QVERIFY2(log.contains(u"(127.0.0.1:1); tried again in 60 s (attempt 1)\n"_s), qPrintable(log));
        const JobRow first = job(jobNo);
        QCOMPARE(first.status, u"R"_s);
        // The next attempt is due 60 s after the first; the 5 s allow for the time between the
        // attempt and this check.
        QVERIFY(qAbs(first.nextTry - 60 - QDateTime::currentSecsSinceEpoch()) <= 5);
        // The id is stored at the first attempt, even when no server was reached, since later
        // attempts have to reuse it.
        QVERIFY(!first.messageId.isEmpty());
        // Not due yet: nothing is tried.
        QCOMPARE(runOnce({}, &log), 0);
        // An unchanged count shows that the second run left the job alone.
        QCOMPARE(job(jobNo).attempts, 1);
        if (serverAway)
            configure(m_sink->address());
        // The minute has passed.
        db().run(u"UPDATE \"FAXMJ\" SET \"NEXTTRY\" = \"NEXTTRY\" - 60 WHERE \"JOBNO\" = ?"_s, {jobNo});
        QCOMPARE(runOnce({}, &log), 0);
        const JobRow sent = job(jobNo);
        QCOMPARE(sent.status, u"S"_s);
        // The run before its time did not count, so this is the second attempt.
        QCOMPARE(sent.attempts, 2);
        QCOMPARE(sent.messageId, first.messageId);
        QVERIFY(m_sink->waitForMessages(1));
        // The receiver sees the same id as well; it is what lets two copies of one mail be
        // recognised.
        QCOMPARE(m_sink->messages().first()[u"headers"_s].toObject()[u"Message-ID"_s].toString(),
                 u"<%1>"_s.arg(first.messageId));
    }

    // A server that offers STARTTLS with a certificate of the test's own:
    // sent encrypted and logged in when the certificate is trusted; kept for
    // later, nothing sent, when it is not or the login is refused.
    void startTls_data()
    {
        QTest::addColumn<bool>("trust");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("status");
        QTest::newRow("trusted certificate, login") << true << u"s3cret pass"_s << u"S"_s;
        QTest::newRow("certificate not trusted") << false << u"s3cret pass"_s << u"R"_s;
        // The test looks for the password in the log, so in this row the log must not contain the
        // word "wrong" in any message.
        QTest::newRow("password refused") << true << u"wrong"_s << u"R"_s;
    }
    void startTls()
    {
        QFETCH(bool, trust);
        QFETCH(QString, password);
        QFETCH(QString, status);
        // Holds the certificate, its key and the credentials, and so has to last until the child
        // has ended.
        QTemporaryDir dir;
        QString cert;
        QString key;
        QVERIFY(SmtpSink::makeCertificate(dir.path(), &cert, &key));
        QVERIFY(startSink({u"--tls"_s, cert, key, u"--auth"_s, u"faxuser:s3cret pass"_s}));
        configure(m_sink->address());
        const QString credentials = dir.filePath(u"smtp.credentials"_s);
        {
            // The block closes the file, so its content is written out before the child reads it.
            QFile f(credentials);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("faxuser\n" + password.toUtf8() + "\n");
        }
        // Owner only, as the processor refuses to start with a credentials file that others may
        // read.
        QVERIFY(QFile::setPermissions(credentials, QFile::ReadOwner | QFile::WriteOwner));
        const qint64 jobNo = queueJob(addFax(1), u"hevans@example.com"_s);
        QStringList extra{u"--credentials"_s, credentials};
        // The certificate is the test's own, so without this option the child has no ground to
        // trust it.
        if (trust)
            extra << u"--ca-file"_s << cert;
        QString log;
        QCOMPARE(runOnce(extra, &log), 0);
        QCOMPARE(job(jobNo).status, status);
        // The password is never in the log.
        QVERIFY(!log.contains(password));
        if (status == u"S"_s) {
            QVERIFY(m_sink->waitForMessages(1));
            const QJsonObject mail = m_sink->messages().first();
            QVERIFY(mail[u"tls"_s].toBool());
            QCOMPARE(mail[u"login"_s].toString(), u"faxuser"_s);
        } else {
            // There is no mail to wait for, so a short pause gives one sent by mistake the time to
            // show up.
            QTest::qWait(200);
            QVERIFY(m_sink->messages().isEmpty());
            // A refused login or certificate is a matter of the set-up that may be put right, so
            // the job is tried again instead of failing.
            QVERIFY2(log.contains(u"tried again in 60 s (attempt 1)"_s), qPrintable(log));
        }
    }

    // A configuration without a mail server or return address sends
    // nothing: the jobs wait, said once in the log, and --once ends with 1.
    void incompleteConfigurationWaits_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("returnAddress");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no server") << QString() << kReturnAddress
                                   << u"the configuration names no SMTP server (MAILSRV)"_s;
        // The blank makes this no host name, and the message quotes the setting as it stands.
        QTest::newRow("a server that is no host") << u"mail server:25"_s << kReturnAddress
                                                  << u"the SMTP server \"mail server:25\" (MAILSRV) is not host"_s;
        QTest::newRow("no return address")
            << u"127.0.0.1:25"_s << QString() << u"the configuration has no return e-mail address (USRADDR)"_s;
    }
    void incompleteConfigurationWaits()
    {
        QFETCH(QString, server);
        QFETCH(QString, returnAddress);
        QFETCH(QString, reason);
        // No sink is started; the run has to stop at the configuration, before it connects
        // anywhere.
        configure(server, 1, 0, returnAddress);
        const qint64 jobNo = queueJob(addFax(1), u"hevans@example.com"_s);
        QString log;
        // Status 1 tells this from a run that worked through its queue, which ends with 0 even
        // when jobs failed.
        QCOMPARE(runOnce({}, &log), 1);
        QVERIFY2(log.contains(u"no mail can be sent: "_s + reason), qPrintable(log));
        // The job keeps the status it was queued with, so it can still go out once the
        // configuration is complete.
        QCOMPARE(job(jobNo).status, u"M"_s);
    }

    // A job another host's processor holds: left to it while its claim is
    // younger than the lease, taken over after, and sent with the
    // Message-ID it had.
    void claimOfAnotherHost_data()
    {
        QTest::addColumn<int>("age");
        QTest::addColumn<QString>("status");
        // The test runs with a lease of 600 s: a claim 60 s old is within it, and one 700 s old is
        // beyond it.
        QTest::newRow("claimed a minute ago: left to it") << 60 << u"W"_s;
        QTest::newRow("claimed beyond the lease: taken over") << 700 << u"S"_s;
    }
    void claimOfAnotherHost()
    {
        QFETCH(int, age);
        QFETCH(QString, status);
        QVERIFY(startSink());
        configure(m_sink->address());
        const qint64 jobNo = queueJob(addFax(1), u"hevans@example.com"_s);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Builds by hand what a claim leaves behind: the status "W" in the queue and a FAXMJ row
        // with the owner, the time of the claim and one attempt. The owner's host is not this one,
        // so its pid cannot be checked here and the age must decide.
        db().run(u"UPDATE \"FAXPR\" SET \"STATUS\" = 'W' WHERE \"RECNO_\" = ?"_s, {jobNo});
        db().run(u"INSERT INTO \"FAXMJ\" (\"JOBNO\", \"MSGID\", \"OWNER\", \"CLAIMED\", \"ATTEMPTS\", "
                 u"\"FIRSTTRY\") VALUES (?, 'dorvex.elsewhere@example.com', "
                 u"'faxhost2 0a1b2c3d-boot 4242 12345', ?, 1, ?)"_s,
                 {jobNo, now - age, now - age});
        QString log;
        // The lease is given explicitly, so the rows' ages do not depend on the program's default.
        QCOMPARE(runOnce({u"--lease"_s, u"600"_s}, &log), 0);
        QCOMPARE(job(jobNo).status, status);
        if (status == u"S"_s) {
            QVERIFY(log.contains(u"found claimed by a job processor that stopped"_s));
            QVERIFY(m_sink->waitForMessages(1));
            // The id comes from the row the other host wrote. If that host's mail did go out
            // before it stopped, both copies carry the same id.
            QCOMPARE(m_sink->messages().first()[u"headers"_s].toObject()[u"Message-ID"_s].toString(),
                     u"<dorvex.elsewhere@example.com>"_s);
            // One attempt by the first holder and one by this run.
            QCOMPARE(job(jobNo).attempts, 2);
        } else {
            QVERIFY(m_sink->messages().isEmpty());
        }
    }

    // Starts it refuses, each with one line and its exit status.
    void refusals_data()
    {
        QTest::addColumn<QString>("what");
        // 78 stands for a file the program cannot use, 2 for a command line it cannot read.
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        QTest::newRow("credentials readable by others")
            << u"open credentials"_s << 78 << u"may be read or written by others than its owner"_s;
        QTest::newRow("credentials of one line") << u"one line"_s << 78 << u"must hold two lines"_s;
        QTest::newRow("no such certificate file") << u"no ca"_s << 78 << u"cannot be read"_s;
        QTest::newRow("an unknown option") << u"bad option"_s << 2 << u"Unknown option 'bogus'"_s;
    }
    void refusals()
    {
        QFETCH(QString, what);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"smtp.credentials"_s);
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The "one line" row leaves out the password; the others have a complete file, so that
            // their own fault is what gets refused.
            f.write(what == u"one line"_s ? "faxuser\n" : "faxuser\nsecret\n");
        }
        // The mode is right except in the row that tests it, since a wrong mode would hide the
        // other refusals.
        QVERIFY(QFile::setPermissions(file, what == u"open credentials"_s
                                                ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                      QFile::ReadOther
                                                : QFile::ReadOwner | QFile::WriteOwner));
        QStringList extra;
        if (what == u"no ca"_s)
            extra << u"--ca-file"_s << dir.filePath(u"none.pem"_s);
        else if (what == u"bad option"_s)
            extra << u"--bogus"_s;
        else
            extra << u"--credentials"_s << file;
        QString log;
        // The configuration names no server, which by itself would end the run with 1. The status
        // expected here shows that the options are checked before that.
        QCOMPARE(runOnce(extra, &log), exitCode);
        // One line end means one line, with no usage text or second message after it.
        QCOMPARE(log.count(u'\n'), 1);
        QVERIFY2(log.startsWith(u"dorvexdb jobs: refused to start: "_s) && log.contains(line), qPrintable(log));
        QVERIFY(!log.contains(u"secret"_s));
    }

    // Two processors on one database at once: every job sent exactly once,
    // each by one of them, and both had a share.
    void twoProcessors()
    {
        QVERIFY(startSink());
        configure(m_sink->address());
        const qint64 faxId = addFax(1);
        QSet<qint64> jobs;
        // All jobs share one fax but each has its own address.
        for (int i = 0; i < 16; ++i)
            jobs << queueJob(faxId, u"user%1@example.com"_s.arg(i));
        QProcess a;
        QProcess b;
        for (QProcess* p : {&a, &b}) {
            // The delay keeps one processor from emptying the queue before the other has started.
            prepareProcess(*p, 40);
            // Started without --once, so both keep running until they are told to stop.
            p->start(QStringLiteral(DORVEXDB_BINARY), jobsArgs({}));
            QVERIFY(p->waitForStarted());
        }
        QVERIFY(m_sink->waitForMessages(16, 60000));
        QTest::qWait(300); // a seventeenth would come now
        QList<QSet<qint64>> sentBy;
        // Takes the job number from each log line that reports a sent mail; this is how a job is
        // traced to the process that sent it.
        static const QRegularExpression sentLine(u"job (\\d+) \\(fax \\d+ to [^)]*\\): sent"_s);
        for (QProcess* p : {&a, &b}) {
            // terminate() asks for an orderly end, so the log is complete when it is read below.
            p->terminate();
            QVERIFY(p->waitForFinished(20000));
            QSet<qint64> sent;
            const QString log = QString::fromUtf8(p->readAllStandardError());
            for (const QRegularExpressionMatch& m : sentLine.globalMatch(log))
                sent << m.captured(1).toLongLong();
            sentBy << sent;
        }
        // Each had a share, no job is in both, and together they make up the whole queue. The last
        // two checks would also hold if one process had done everything, hence the first.
        QVERIFY(!sentBy[0].isEmpty() && !sentBy[1].isEmpty());
        QVERIFY(!sentBy[0].intersects(sentBy[1]));
        QCOMPARE(sentBy[0] + sentBy[1], jobs);
        const QList<QJsonObject> mails = m_sink->messages();
        // The sink's count is checked besides the logs: a mail sent twice but logged once would
        // show up here.
        QCOMPARE(mails.size(), 16);
        QSet<QString> ids;
        for (const QJsonObject& m : mails)
            ids << m[u"headers"_s].toObject()[u"Message-ID"_s].toString();
        QCOMPARE(ids.size(), 16);
        for (const qint64 j : std::as_const(jobs))
            QCOMPARE(job(j).status, u"S"_s);
    }

    // Another connection in the middle of a write on the first job's row:
    // on the server the processor passes over it and sends the next; the
    // embedded engine holds the whole file, and the claim waits its turn.
    void rowHeldByAnotherConnection()
    {
        QVERIFY(startSink());
        configure(m_sink->address());
        const qint64 faxId = addFax(1);
        const qint64 held = queueJob(faxId, u"first@example.com"_s);
        const qint64 next = queueJob(faxId, u"second@example.com"_s);
        // The row is held for 4 s on the server, so that the run can end while it is still locked.
        // The embedded engine makes the claim wait for the holder, so half a second is enough
        // there.
        RowHolder holder(*m_t, u"FAXPR"_s, held, TestDb::usePostgres() ? 4000 : 500);
        QVERIFY(holder.start());
        QString log;
        QCOMPARE(runOnce({}, &log), 0);
        // Waits until the other connection has let go before the rows are read.
        holder.join();
        QCOMPARE(job(next).status, u"S"_s);
        // On the server the held job was passed over and is still queued; on the embedded engine
        // it was sent after the wait.
        QCOMPARE(job(held).status, TestDb::usePostgres() ? u"M"_s : u"S"_s);
        if (TestDb::usePostgres()) {
            // With the row free again, the next run sends the job that was passed over.
            QCOMPARE(runOnce({}, &log), 0);
            QCOMPARE(job(held).status, u"S"_s);
        }
        // Two mails for two jobs on either engine, so passing over or waiting led to no second
        // copy.
        QCOMPARE(m_sink->messages().size(), 2);
    }

    // Killed (SIGKILL) again and again while it sends: every job ends sent
    // exactly once in the queue, none is lost, and a mail that arrived
    // twice carries the same Message-ID both times.
    void killedWhileSending()
    {
        QVERIFY(startSink());
        configure(m_sink->address());
        const qint64 faxId = addFax(1);
        QHash<qint64, QString> addressOf;
        for (int i = 0; i < 12; ++i) {
            const QString address = u"user%1@example.com"_s.arg(i);
            addressOf.insert(queueJob(faxId, address), address);
        }
        // The fixed seed gives the same series of waits in each run, though what a kill interrupts
        // still depends on the machine's speed.
        QRandomGenerator random(20);
        int kills = 0;
        // Asks the database, not a log, since a killed process may not have logged its last mail.
        const auto allSent = [&] {
            for (auto it = addressOf.cbegin(); it != addressOf.cend(); ++it) {
                if (job(it.key()).status != u"S"_s)
                    return false;
            }
            return true;
        };
        QElapsedTimer clock;
        clock.start();
        // The limit of a minute ends the loop if the jobs make no progress; the check after the
        // last run then fails with its log.
        while (!allSent() && clock.elapsed() < 60000) {
            QProcess p;
            prepareProcess(p, 60);
            p.start(QStringLiteral(DORVEXDB_BINARY), jobsArgs({}));
            QVERIFY(p.waitForStarted());
            // Waits 150 to 499 ms, as the upper bound is not included. With the delay set above,
            // the processor may get through some jobs in that time.
            QTest::qWait(int(random.bounded(150, 500)));
            ::kill(pid_t(p.processId()), SIGKILL);
            // Collects the dead child. Until then its pid would still exist, and the next
            // processor could take the claim's holder for a running process.
            QVERIFY(p.waitForFinished(10000));
            ++kills;
        }
        QString log;
        // A last run without a kill, for jobs that the loop left behind.
        QCOMPARE(runOnce({}, &log), 0);
        QVERIFY2(allSent(), qPrintable(log));
        // With fewer than two kills the test would say little about picking up work again and
        // again.
        QVERIFY(kills > 1);
        QHash<QString, qint64> jobOfId;
        for (auto it = addressOf.cbegin(); it != addressOf.cend(); ++it)
            jobOfId.insert(u"<%1>"_s.arg(job(it.key()).messageId), it.key());
        // Equal sizes mean that no two jobs share an id; a shared one would have replaced an
        // entry.
        QCOMPARE(jobOfId.size(), addressOf.size());
        QSet<QString> arrived;
        // There may be more mails than jobs: a process killed after the server took a mail, but
        // before the row said so, leaves a job that is sent again. So the mails are not counted
        // but matched by their id.
        for (const QJsonObject& m : m_sink->messages()) {
            const QString id = m[u"headers"_s].toObject()[u"Message-ID"_s].toString();
            QVERIFY2(jobOfId.contains(id), qPrintable(id));
            // The id leads to a job, and the job to its address, so a mail that went to another
            // job's recipient is caught.
            QCOMPARE(m[u"rcpt_tos"_s].toArray(), QJsonArray{addressOf.value(jobOfId.value(id))});
            arrived << id;
        }
        // Each job's mail arrived at least once; copies fall together in the set.
        QCOMPARE(arrived.size(), addressOf.size());
        // Any mails beyond the number of jobs are such second copies.
        qInfo("%d kills, %lld mails for %lld jobs", kills, qlonglong(m_sink->messages().size()),
              qlonglong(addressOf.size()));
    }

    // The whole road: a fax dispatched through the routing slip's dispatch
    // to a user who is out of the office arrives at the mail server with
    // its PDF.
    void dispatchedFaxArrives()
    {
        QVERIFY(startSink());
        configure(m_sink->address());
        m_tool->addUser(u"HEVANS"_s, u"Helen Evans"_s);
        // The personnel record says that the user is out and holds the address; from it the
        // dispatch gets a mail to queue.
        m_tool->addPersonnel(u"HEVANS"_s, true, u"hevans@example.com"_s);
        const qint64 faxId = addFax(2);
        SystemSettings settings;
        FakeMessageBoxes boxes;
        FakeSound sound;
        QuietUi ui;
        // The dispatcher's name and login are the ones checkMail() looks for in the text.
        Dispatch d(db(), settings, Dispatcher{u"DISPATCH"_s, u"Dana Dispatcher"_s}, boxes, sound, ui);
        d.fill();
        QVERIFY(d.open(faxId));
        RoutingSlip slip;
        // The slip repeats the values that addFax() stored, so that checkMail() finds the same
        // text after the dispatch.
        slip.climat = u"ACME-7"_s;
        slip.type = u"Invoice"_s;
        slip.sender = u"ACME Supplies"_s;
        slip.notes = u"Call back before noon"_s;
        slip.users = {u"HEVANS"_s};
        // Here the dispatch queues the job itself; queueJob(), which imitates it for the other
        // tests, is not used.
        QCOMPARE(d.dispatch(slip), Dispatch::Result::Completed);
        QString log;
        QCOMPARE(runOnce({}, &log), 0);
        QVERIFY(m_sink->waitForMessages(1));
        // configure() was called with its default encoding, so the attachment is expected as MIME.
        checkMail(m_sink->messages().first(), faxId, u"hevans@example.com"_s, 2, u"mime"_s);
    }
};

// Drawing text in page() needs fonts, and so a GUI application object; the guiless main would not
// create one.
QTEST_MAIN(TestMailJobs)
#include "TestMailJobs.moc"
