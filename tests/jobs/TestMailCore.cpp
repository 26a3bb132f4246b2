/*
 * Checks the building blocks of outgoing fax mail by calling them directly, mostly as data-driven
 * tests: a _data slot fills a table, and the slot of the same name runs once per row and fetches
 * the columns by name. A sample job and fax go with settings through MailComposer, and the header
 * lines that come out are taken apart and measured. The parsers get input they must accept and
 * input they must refuse. Two tests reach outside the process, one for a file with a chosen mode
 * and one for a short-lived child whose pid has ended. The tests share no state, so their order
 * does not matter.
 */
#include "DbError.h"
#include "MailComposer.h"
#include "MailJobs.h"
#include "MailSettings.h"
#include "ProcessIdentity.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// The e-mail jobs' parts that need no database or server: the texts and
// their character sets, the header rules, addresses, the server setting,
// the credentials file, the back-off and the claim holder's identity.
class TestMailCore : public QObject
{
    Q_OBJECT

private:
    // The message id is stored without angle brackets; compose() has to add them, which
    // headersKeepTheirRules() checks.
    static MailJob sampleJob()
    {
        MailJob job;
        job.jobNo = 17;
        job.faxId = 12;
        job.address = u"hevans@example.com"_s;
        job.dispatcherLogin = u"DISPATCH"_s;
        job.dispatcherName = u"Dana Dispatcher"_s;
        job.messageId = u"dorvex.17.12.x@example.com"_s;
        return job;
    }

    static FaxForMail sampleFax(const QString& sender)
    {
        FaxForMail fax;
        fax.faxId = 12;
        fax.sender = sender;
        fax.remoteId = u"+1 404 555 0128"_s;
        fax.pages = 3;
        return fax;
    }

    // Finds the first header of that name, matched with its case, and returns it whole, name and
    // folds included. The result is empty when there is none, so a check on its start or end then
    // fails.
    static QByteArray header(const MailMessage& m, const QByteArray& name)
    {
        for (const QByteArray& h : m.headers) {
            if (h.startsWith(name + ": "))
                return h;
        }
        return {};
    }

private Q_SLOTS:
    void restrictedToTheCharacterSet_data()
    {
        QTest::addColumn<QString>("text");
        // The number is cast to MailSettings::Charset: 0 is US-ASCII, 1 is ISO-8859-1.
        QTest::addColumn<int>("charset");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ASCII passes") << u"Call back, 9:15"_s << 0 << u"Call back, 9:15"_s;
        QTest::newRow("Latin-1 letter in US-ASCII") << u"Zoë"_s << 0 << u"Zo?"_s;
        QTest::newRow("Latin-1 letter in ISO-8859-1") << u"Zoë"_s << 1 << u"Zoë"_s;
        QTest::newRow("euro sign is not Latin-1") << u"5 €"_s << 1 << u"5 ?"_s;
        QTest::newRow("one ? for a character beyond the BMP") << u"a\U0001F4E0b"_s << 1 << u"a?b"_s;
        // U+0085 lies below U+0100, so a test for the Latin-1 range alone would let it through; it
        // has to be dropped as a control character.
        QTest::newRow("control characters dropped, line ends kept")
            << u"a\u0007b\r\nc\u0085d"_s << 1 << u"ab\r\ncd"_s;
    }
    void restrictedToTheCharacterSet()
    {
        QFETCH(QString, text);
        QFETCH(int, charset);
        QFETCH(QString, expected);
        QCOMPARE(MailComposer::restricted(text, MailSettings::Charset(charset)), expected);
    }

    void subjectNamesTheFax_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("remoteId");
        QTest::addColumn<qint64>("pages");
        QTest::addColumn<QString>("subject");
        QTest::newRow("the sender") << u"ACME Supplies"_s << u"5551234"_s << qint64(3)
                                    << u"Fax 12 from ACME Supplies, 3 pages"_s;
        // The blanks before the remote id are trimmed, and one page takes the singular.
        QTest::newRow("N/A: the remote id") << u"N/A"_s << u"  5551234"_s << qint64(1)
                                            << u"Fax 12 from 5551234, 1 page"_s;
        QTest::newRow("neither") << QString() << QString() << qint64(2) << u"Fax 12 from an unknown sender, 2 pages"_s;
    }
    void subjectNamesTheFax()
    {
        QFETCH(QString, sender);
        QFETCH(QString, remoteId);
        QFETCH(qint64, pages);
        QFETCH(QString, subject);
        FaxForMail fax = sampleFax(sender);
        fax.remoteId = remoteId;
        fax.pages = pages;
        QCOMPARE(MailComposer::subject(fax), subject);
    }

    // Header lines are ASCII, no longer than 78 characters, and no text
    // from the fax's record can start a header of its own.
    void headersKeepTheirRules_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("charset");
        QTest::addColumn<QByteArray>("subjectStart");
        QTest::newRow("plain") << u"ACME"_s << u"Fax Desk"_s << 0 << QByteArray("Subject: Fax 12 from ACME, 3");
        // The accented letters cannot stand in an ASCII header, so they travel as encoded words,
        // while the plain words before them stay readable.
        QTest::newRow("Latin-1 in encoded words")
            << u"Société Générale Assurances Européennes"_s << u"Zoë Müller, Fax Desk"_s << 1
            << QByteArray("Subject: Fax 12 from =?iso-8859-1?");
        // The CR LF becomes one blank, which keeps "Bcc:" inside the subject's own value instead
        // of at the start of a line.
        QTest::newRow("a line break in the sender")
            << u"ACME\r\nBcc: all@example.com"_s << u"Fax\r\nBcc: x@example.com"_s << 1
            << QByteArray("Subject: Fax 12 from ACME Bcc: all@example.com, 3");
    }
    void headersKeepTheirRules()
    {
        QFETCH(QString, sender);
        QFETCH(QString, name);
        QFETCH(int, charset);
        QFETCH(QByteArray, subjectStart);
        MailSettings settings;
        settings.returnAddress = u"faxdesk@example.com"_s;
        settings.returnName = name;
        settings.charset = MailSettings::Charset(charset);
        settings.encoding = MailSettings::Encoding::Mime;
        // The PDF is four bytes and the date is null because the test looks at the headers alone.
        const MailMessage m = MailComposer::compose(settings, sampleJob(), sampleFax(sender), "%PDF", QDateTime());
        // Compares the start only, as a long subject may be folded further on.
        QVERIFY2(header(m, "Subject").startsWith(subjectStart), header(m, "Subject").constData());
        for (const QByteArray& h : m.headers) {
            // A folded header is one entry with its CR LF inside, so splitting at the line feed
            // leaves the CR at the end of each line but the last.
            const QList<QByteArray> lines = h.split('\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                QByteArray line = lines.at(i);
                if (line.endsWith('\r'))
                    line.chop(1);
                // The 78 characters are counted without the line end, which is why the CR is cut
                // off first.
                QVERIFY2(line.size() <= 78, h.constData());
                // Folded lines go on with a blank; no bare line feed.
                QVERIFY2(i == 0 || line.startsWith(' ') || line.startsWith('\t'), h.constData());
                QVERIFY2(i == lines.size() - 1 || lines.at(i).endsWith('\r'), h.constData());
                for (const char c : line)
                    QVERIFY2(uchar(c) >= 0x20 && uchar(c) < 0x7F, h.constData());
            }
        }
        QCOMPARE(header(m, "Message-ID"), QByteArray("Message-ID: <dorvex.17.12.x@example.com>"));
        QVERIFY(header(m, "From").endsWith("<faxdesk@example.com>"));
    }

    void uuencodedLines_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("dataLines");
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("one byte") << 1 << 1;
        QTest::newRow("one full line") << 45 << 1;
        QTest::newRow("a byte into the second") << 46 << 2;
        // Each line carries 45 bytes: 888 full lines hold 39,960, and the 889th holds the last 40.
        QTest::newRow("a page-sized PDF") << 40000 << 889;
    }
    void uuencodedLines()
    {
        QFETCH(int, size);
        QFETCH(int, dataLines);
        const QByteArray text = MailComposer::uuencoded(QByteArray(size, 'x'), "fax-12.pdf");
        QVERIFY(text.endsWith("\r\n"));
        // Cutting off the last CR LF avoids an empty last element. It also leaves "end" without a
        // CR, while the lines before it keep theirs.
        const QList<QByteArray> lines = text.chopped(2).split('\n');
        QCOMPARE(lines.first(), QByteArray("begin 644 fax-12.pdf\r"));
        QCOMPARE(lines.last(), QByteArray("end"));
        // The data lines, then the empty line that ends them.
        QCOMPARE(lines.size(), dataLines + 3);
        // The backtick is uuencode's way to write a length of zero.
        QCOMPARE(lines.at(lines.size() - 2), QByteArray("`\r"));
        for (qsizetype i = 1; i < lines.size() - 2; ++i) {
            const QByteArray& l = lines.at(i);
            // One length character, 60 characters for 45 bytes, and the CR make 62.
            QVERIFY(l.size() <= 62);
            // The first character is the line's byte count added to a blank: 45 gives 'M'. With 46
            // bytes the first line starts with 'M' and the second, of one byte, with '!'. When the
            // size is a multiple of 45, the last line is full too.
            QVERIFY(l.at(0) == (i < dataLines || size % 45 == 0 ? 'M' : char(' ' + size % 45)));
        }
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << u"hevans@example.com"_s << true;
        QTest::newRow("plus and dots") << u"h.evans+fax@mail.example.co.uk"_s << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("no domain") << u"hevans@"_s << false;
        QTest::newRow("no @") << u"hevans.example.com"_s << false;
        // A job has one recipient, so a list is refused even though both parts are valid.
        QTest::newRow("two addresses") << u"a@example.com,b@example.com"_s << false;
        QTest::newRow("a blank") << u"h evans@example.com"_s << false;
        QTest::newRow("angle brackets") << u"<hevans@example.com>"_s << false;
        // Accepted, the text after the line break could become a header of its own.
        QTest::newRow("a line break") << u"hevans@example.com\r\nBcc: x@y.z"_s << false;
        QTest::newRow("not ASCII") << u"zoë@example.com"_s << false;
        QTest::newRow("dot at the start") << u".hevans@example.com"_s << false;
        QTest::newRow("label ends in a hyphen") << u"hevans@example-.com"_s << false;
    }
    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        QCOMPARE(isMailAddress(address), accepted);
    }

    void serverSetting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("url"); // empty: refused
        QTest::newRow("host: port 25") << u"mail.example.com"_s << QByteArray("smtp://mail.example.com:25");
        QTest::newRow("host:port") << u"mail.example.com:587"_s << QByteArray("smtp://mail.example.com:587");
        // The port alone picks the scheme: 465 gives smtps, while 587 above stays smtp.
        QTest::newRow("port 465 is TLS from the start") << u"10.0.0.5:465"_s << QByteArray("smtps://10.0.0.5:465");
        // The brackets separate the colons of the address from the one before the port.
        QTest::newRow("IPv6 with port") << u"[::1]:2525"_s << QByteArray("smtp://[::1]:2525");
        QTest::newRow("port 0") << u"mail.example.com:0"_s << QByteArray();
        // Above 65535; cut to 16 bits it would pass for port 4464.
        QTest::newRow("port too large") << u"mail.example.com:70000"_s << QByteArray();
        QTest::newRow("a URL") << u"smtp://mail.example.com"_s << QByteArray();
        QTest::newRow("a blank inside") << u"mail example.com"_s << QByteArray();
    }
    void serverSetting()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, url);
        QString error;
        const std::optional<SmtpServer> s = SmtpServer::parse(text, &error);
        // An empty expected URL means the text must be refused, and the error must then quote it
        // so that the reader can find the setting.
        QCOMPARE(s.has_value(), !url.isEmpty());
        if (s)
            QCOMPARE(s->url(), url);
        else
            QVERIFY(error.contains(text));
    }

    void credentialsFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("user"); // empty: refused
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("error");
        // Blanks around the password belong to it; only the line end is taken off.
        QTest::newRow("two lines") << QByteArray("faxuser\n s3cret \n") << 0600 << QByteArray("faxuser")
                                   << QByteArray(" s3cret ") << QString();
        // Read-only for the owner is enough, and the last line may lack its line end.
        QTest::newRow("CR LF, no last line end")
            << QByteArray("faxuser\r\npw") << 0400 << QByteArray("faxuser") << QByteArray("pw") << QString();
        QTest::newRow("group may read") << QByteArray("faxuser\npw\n") << 0640 << QByteArray() << QByteArray()
                                        << u"may be read or written by others"_s;
        QTest::newRow("one line") << QByteArray("faxuser\n") << 0600 << QByteArray() << QByteArray()
                                  << u"must hold two lines"_s;
        QTest::newRow("three lines") << QByteArray("a\nb\nc\n") << 0600 << QByteArray() << QByteArray()
                                     << u"must hold two lines"_s;
        // This content has one line too, so the expected message shows that the size is checked
        // before the lines.
        QTest::newRow("too large") << QByteArray(5000, 'x') << 0600 << QByteArray() << QByteArray()
                                   << u"larger than 4096 bytes"_s;
    }
    void credentialsFile()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, mode);
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, password);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"smtp"_s);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
        f.close();
        // Sets the mode after creation, since the mode of a newly created file depends on the
        // umask of whoever runs the test.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
        // A refusal comes as a DbError. Both ways out check the row: a normal return needs an
        // empty expected error, and an exception needs one that is contained in its message.
        try {
            const SmtpCredentials c = SmtpCredentials::readFile(path);
            QVERIFY2(error.isEmpty(), "read a file it should refuse");
            QCOMPARE(c.user, user);
            QCOMPARE(c.password, password);
        } catch (const DbError& e) {
            QVERIFY2(!error.isEmpty() && e.message().contains(error), qPrintable(e.message()));
            // What the file holds is never in the message.
            QVERIFY(!e.message().contains(u"faxuser"_s));
        }
    }

    void backOff_data()
    {
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("seconds");
        QTest::newRow("after the first") << 1 << 60;
        QTest::newRow("doubling") << 3 << 240;
        // Doubling from 60 s gives 7,680 s at the eighth attempt, which the limit cuts to 3,600.
        QTest::newRow("held at the most") << 8 << 3600;
        // Doubling 499 times without stopping at the limit would overflow an int long before the
        // end.
        QTest::newRow("no overflow however many") << 500 << 3600;
    }
    void backOff()
    {
        QFETCH(int, attempts);
        QFETCH(int, seconds);
        QCOMPARE(MailJobs::backOffSeconds(attempts, 60, 3600), seconds);
    }

    // Whose claim is it: this process runs; a process that ended, one on
    // this host before its last boot, and a reused pid are gone; another
    // host's is for the claim's age to tell.
    void claimHolder()
    {
        // The identity is four parts joined by blanks: the host, the boot, the pid, and a value
        // that tells two processes with the same pid apart. The cases below change one part at a
        // time, or the pid, and keep the rest from this running process.
        const QString me = ProcessIdentity::current();
        const QStringList parts = me.split(u' ');
        QCOMPARE(parts.size(), 4);
        QCOMPARE(ProcessIdentity::holderOf(me), ProcessIdentity::Holder::Running);

        QProcess child;
        child.start(u"true"_s, {});
        QVERIFY(child.waitForStarted());
        // Read while the child runs, as QProcess gives 0 once it has finished.
        const qint64 childPid = child.processId();
        QVERIFY(child.waitForFinished());
        const QString ended = QStringList{parts[0], parts[1], QString::number(childPid), parts[3]}.join(u' ');
        QCOMPARE(ProcessIdentity::holderOf(ended), ProcessIdentity::Holder::Gone);
        // The pid is that of this live process, so the changed last part is what must decide.
        const QString reused = QStringList{parts[0], parts[1], parts[2], parts[3] + u"1"_s}.join(u' ');
        QCOMPARE(ProcessIdentity::holderOf(reused), ProcessIdentity::Holder::Gone);
        const QString lastBoot = QStringList{parts[0], u"an-earlier-boot"_s, parts[2], parts[3]}.join(u' ');
        QCOMPARE(ProcessIdentity::holderOf(lastBoot), ProcessIdentity::Holder::Gone);
        // The pid exists here, but it says nothing about a process on another host.
        const QString elsewhere = QStringList{u"otherhost"_s, parts[1], parts[2], parts[3]}.join(u' ');
        QCOMPARE(ProcessIdentity::holderOf(elsewhere), ProcessIdentity::Holder::Elsewhere);
        // Text that is no identity counts as elsewhere, so such a claim is not taken for that of a
        // process known to have ended.
        QCOMPARE(ProcessIdentity::holderOf(u"garbled"_s), ProcessIdentity::Holder::Elsewhere);
    }
};

QTEST_GUILESS_MAIN(TestMailCore)
#include "TestMailCore.moc"
