/*
 * Runs the server binary and a browser driven over WebDriver against one test site, and checks
 * what the page shows against what the tables hold. The fixture is built once: account, site,
 * server, then browser. The server announces its port in its log, and that gives the base address
 * for the visits. One long test then walks through sign-in, a live arrival, viewing, download and
 * purge, with later steps relying on the session and faxes of earlier ones. Server and browser
 * work at their own pace, so page changes are polled for with waitFor.
 */
#include "DbFormat.h"
#include "SystemUser.h"
#include "WebDriver.h"
#include "WebSite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

// The inbox as a recipient meets it: `dorvexdb web` on a loopback port over
// the run's engine, a real headless chromium, and a sign-in with the
// password of an account on this host. The screenshots stay beside the test
// (screenshots-ENGINE/) to be looked at.
class TestWebBrowser : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SystemUser> m_user;
    std::unique_ptr<WebSite> m_site;
    QProcess m_server;
    // Standard error of the server, gathered from start to exit. It yields the port, explains
    // failed checks and is searched for the password at the end.
    QString m_serverLog;
    QString m_base;
    QTemporaryDir m_downloads;
    WebDriver m_browser;
    QString m_shots;

    // Returns true once the server has logged its address, with m_base set. Returns false if the
    // process ends early or 20 seconds pass; the log then tells why.
    bool startServer()
    {
        QStringList args{u"web"_s};
        args += m_site->testDb().locationArgs();
        // Port 0 lets the system pick a free port, so a port already in use can't break the run.
        // The real number has to be read from the log.
        args += {u"--listen"_s, u"127.0.0.1:0"_s};
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        // This handler and the explicit reads below drain the same buffer, so a piece of output is
        // appended once, whichever comes first.
        connect(&m_server, &QProcess::readyReadStandardError, this,
                [this] { m_serverLog += QString::fromUtf8(m_server.readAllStandardError()); });
        m_server.start(QStringLiteral(DORVEXDB_BINARY), args);
        const QRegularExpression serving(u"on http://127\\.0\\.0\\.1:(\\d+)/"_s);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000 && m_server.state() != QProcess::NotRunning) {
            // This waits on standard output, the default read channel, so a line on standard error
            // may not end the wait early. The short slice bounds the delay before the log is
            // looked at again.
            m_server.waitForReadyRead(200);
            m_serverLog += QString::fromUtf8(m_server.readAllStandardError());
            const QRegularExpressionMatch m = serving.match(m_serverLog);
            if (m.hasMatch()) {
                m_base = u"http://127.0.0.1:"_s + m.captured(1);
                return true;
            }
        }
        return false;
    }

    // Waits for the page's script to say yes, polling.
    bool waitFor(const QString& condition, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            // The double negation makes a plain boolean of whatever the condition yields, so
            // querySelector can be passed as it is: an element gives true, null gives false.
            if (m_browser.script(u"return !!("_s + condition + u");"_s).toBool())
                return true;
            // qWait keeps the event loop turning, so the server's log is still collected while the
            // test polls.
            QTest::qWait(20);
        }
        return false;
    }

    // A failed check in here marks the test as failed but returns from this helper alone; the
    // calling test carries on.
    void shoot(const QString& name)
    {
        const QByteArray png = m_browser.screenshot();
        const QImage image = QImage::fromData(png, "PNG");
        QVERIFY2(!image.isNull(), qPrintable(name));
        QFile f(m_shots + u'/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(png);
    }

private Q_SLOTS:
    void initTestCase()
    {
        DORVEX_REQUIRE_ENGINE();
        m_user = std::make_unique<SystemUser>();
        if (!m_user->available())
            QSKIP(qPrintable(m_user->why()));
        m_site = std::make_unique<WebSite>();
        m_site->tool().addUser(m_user->login(), u"Test Account"_s);
        m_shots = QCoreApplication::applicationDirPath() + u"/screenshots-"_s +
                  (TestDb::usePostgres() ? u"pg"_s : u"sqlite"_s);
        // Pictures of an earlier run are removed, so what lies in the directory comes from this
        // one.
        QDir(m_shots).removeRecursively();
        QDir().mkpath(m_shots);
        QVERIFY2(startServer(), qPrintable(m_serverLog));
        QString why;
        if (!m_browser.start(m_downloads.path(), &why))
            QSKIP(qPrintable(why));
    }
    void cleanupTestCase()
    {
        // Also runs after a skip in initTestCase, when the server may not have been started and
        // both pointers may still be null.
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            QVERIFY(m_server.waitForFinished(10000));
            // Output written during shutdown is fetched before the password search, so the last
            // lines are covered too.
            m_serverLog += QString::fromUtf8(m_server.readAllStandardError());
            QCOMPARE(m_server.exitCode(), 0);
            // No secret reaches the log.
            QVERIFY(!m_serverLog.contains(m_user->password()));
        }
        m_site.reset();
        m_user.reset();
    }

    void readsADispatchedFax()
    {
        // The first fax goes to both recipients and the second to BOB alone. That lets the test
        // check the filtering of the list and the separate state of two copies of one fax.
        const qint64 mine = m_site->addFax(2);
        m_site->dispatch(mine, {m_user->login(), u"BOB"_s});
        const qint64 bobs = m_site->addFax(1);
        m_site->dispatch(bobs, {u"BOB"_s});

        // Signing in with the keyboard: the login field has the focus.
        m_browser.go(m_base + u"/"_s);
        QVERIFY(m_browser.url().endsWith(u"/signin"_s));
        const QString focused = m_browser.find(u"input:focus"_s);
        QVERIFY(!focused.isEmpty());
        m_browser.type(focused, m_user->name() + WebDriver::tab() + u"not the password"_s + WebDriver::enter());
        QVERIFY(waitFor(u"document.querySelector('.alert')"_s));
        QCOMPARE(m_browser.script(u"return document.querySelector('.alert').textContent;"_s).toString(),
                 u"The login name or the password is wrong."_s);
        // Just the password is typed this time, so the sign-in succeeds only if the page kept the
        // login name after the refusal.
        m_browser.type(m_browser.find(u"#password"_s), m_user->password() + WebDriver::enter());
        QVERIFY2(waitFor(u"location.pathname === '/inbox'"_s), qPrintable(m_serverLog));
        QCOMPARE(m_browser.script(u"return document.title;"_s).toString(), u"(1 new) Dorvex Inbox"_s);
        QVERIFY(!m_browser.find(u"a[href='/fax/%1']"_s.arg(mine)).isEmpty());
        QVERIFY(m_browser.find(u"a[href='/fax/%1']"_s.arg(bobs)).isEmpty());
        QCOMPARE(m_browser.script(u"return document.querySelector('#rows tr').className;"_s).toString(), u"new"_s);
        // The session cookie is out of the page's reach.
        QVERIFY(!m_browser.script(u"return document.cookie;"_s).toString().contains(u"dxsid"_s));

        // A fax dispatched meanwhile shows up in the open page.
        QVERIFY(waitFor(u"document.getElementById('status').textContent === ''"_s));
        QTest::qWait(300); // the event stream is open
        const qint64 arriving = m_site->addFax(1);
        m_site->dispatch(arriving, {m_user->login()});
        QElapsedTimer since;
        since.start();
        // The wait allows 5 seconds although the limit below is 1, so a slow arrival is reported
        // with its measured time and not merely as a timeout.
        QVERIFY2(waitFor(u"document.querySelector(\"a[href='/fax/%1']\")"_s.arg(arriving), 5000),
                 qPrintable(m_serverLog));
        const qint64 shownAfter = since.elapsed();
        qInfo("the new copy was in the page %lld ms after the dispatch", shownAfter);
        QVERIFY2(shownAfter < 1000, qPrintable(QString::number(shownAfter)));
        QCOMPARE(m_browser.script(u"return document.title;"_s).toString(), u"(2 new) Dorvex Inbox"_s);
        shoot(u"inbox.png"_s);

        // On a phone's width the list reads without scrolling sideways.
        m_browser.resize(390, 844);
        QTest::qWait(200);
        QVERIFY(m_browser.script(u"return document.documentElement.scrollWidth <= window.innerWidth;"_s).toBool());
        shoot(u"inbox-phone.png"_s);
        m_browser.resize(1280, 900);

        // Opening the fax from the keyboard: Enter on its link.
        m_browser.type(m_browser.find(u"a[href='/fax/%1']"_s.arg(mine)), WebDriver::enter());
        QVERIFY(waitFor(u"location.pathname === '/fax/%1'"_s.arg(mine)));
        // An image that failed to load also counts as complete; a natural width above zero shows
        // that a picture was really decoded.
        QVERIFY(waitFor(u"document.getElementById('page').complete && document.getElementById('page').naturalWidth > 0"_s));
        QElapsedTimer viewed;
        viewed.start();
        // The copy's status may change a little after the picture appears, so the table is polled.
        // It is read again below so that a failure prints the value found.
        while (m_site->copyField(mine, m_user->login(), u"STATUS"_s) != u"B"_s && viewed.elapsed() < 5000)
            QTest::qWait(50);
        QCOMPARE(m_site->copyField(mine, m_user->login(), u"STATUS"_s), u"B"_s);
        QCOMPARE(m_site->copyField(mine, m_user->login(), u"VIEWED"_s), DbFormat::dateText(QDate::currentDate()));
        QCOMPARE(m_site->copyField(mine, u"BOB"_s, u"STATUS"_s), u"A"_s);
        shoot(u"page.png"_s);
        // The page on a phone: fitted to its width.
        m_browser.resize(390, 844);
        QTest::qWait(200);
        QVERIFY(m_browser.script(u"return document.documentElement.scrollWidth <= window.innerWidth;"_s).toBool());
        shoot(u"page-phone.png"_s);
        m_browser.resize(1280, 900);
        QTest::qWait(100);

        // Next page and back with the arrow keys; the zoom by its link.
        m_browser.press(WebDriver::arrowRight());
        QVERIFY(waitFor(u"location.search.indexOf('page=2') >= 0"_s));
        // The second page has to be loaded before the next key is pressed, or the key could reach
        // a page that is still changing.
        QVERIFY(waitFor(u"document.getElementById('page').complete && document.getElementById('page').naturalWidth > 0"_s));
        m_browser.press(WebDriver::arrowLeft());
        QVERIFY(waitFor(u"location.search.indexOf('page=1') >= 0"_s));
        m_browser.click(m_browser.find(u"nav.zoom a[href*='zoom=200']"_s));
        QVERIFY(waitFor(u"document.querySelector('.sheet.zoom-200')"_s));
        QVERIFY(m_browser.script(u"return document.getElementById('page').clientWidth > window.innerWidth;"_s).toBool());
        shoot(u"page-zoom.png"_s);

        // Download PDF: the file, and the pages counted as printed.
        m_browser.click(m_browser.find(u"#pdf"_s));
        QString pdf;
        QElapsedTimer downloading;
        downloading.start();
        while (pdf.isEmpty() && downloading.elapsed() < 15000) {
            // Chromium keeps an unfinished download under another ending, so a name in .pdf means
            // the file is complete.
            const QStringList done = QDir(m_downloads.path()).entryList({u"*.pdf"_s}, QDir::Files);
            if (!done.isEmpty())
                pdf = m_downloads.path() + u'/' + done.first();
            QTest::qWait(100);
        }
        QVERIFY2(!pdf.isEmpty(), qPrintable(m_serverLog));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
        // The fax was added with 2 pages and downloaded once, which makes 2 for this recipient,
        // while BOB's copy stays at 0.
        QCOMPARE(m_site->copyField(mine, m_user->login(), u"PRINTCNT"_s), u"2"_s);
        QCOMPARE(m_site->copyField(mine, u"BOB"_s, u"PRINTCNT"_s), u"0"_s);

        // The fax purged meanwhile: the page says so.
        m_site->purge(mine);
        // The other fax is opened and its picture loaded while it still exists; the purge then
        // happens under an open page.
        m_browser.go(m_base + u"/fax/%1"_s.arg(arriving));
        QVERIFY(waitFor(u"document.getElementById('page').complete"_s));
        m_site->purge(arriving);
        // The picture asked for again (a zoom by the browser, a reload of it).
        m_browser.script(u"const i = document.getElementById('page'); i.src = i.src + '?again';"_s);
        QVERIFY(waitFor(u"document.getElementById('status').textContent.indexOf('no longer available') >= 0"_s));
        shoot(u"purged.png"_s);
        m_browser.click(m_browser.find(u"nav.zoom a[href*='zoom=100']"_s));
        // The first half guards against a document without a heading yet, where reading
        // textContent of null would throw.
        QVERIFY(waitFor(u"document.querySelector('h1') && document.querySelector('h1').textContent === 'Fax not found'"_s));
    }
};

QTEST_MAIN(TestWebBrowser)
#include "TestWebBrowser.moc"
