/*
 * Drives WebApp::handle() with requests built by hand and checks the responses, the database
 * records and the log. Before each test init() builds a fresh site with its faxes, then the inbox
 * parts and the app on top of it. Most tests sign in through signIn(), which returns the session
 * cookie, take the matching change token from csrfOf(), and pass both to send(). Time comes from
 * m_clock and passwords from m_auth, except in the PAM tests, which use the real account in
 * m_user. Tests that must write nothing, or just one record, compare snapshots of the site taken
 * before and after.
 */
#include "Authenticator.h"
#include "FaxPictures.h"
#include "FaxRouteModel.h"
#include "InboxStore.h"
#include "SignInLimiter.h"
#include "WebApp.h"
#include "WebParse.h"
#include "WebSessions.h"
#include "SystemUser.h"
#include "WebSite.h"

#include <QImage>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Takes the password "right" for every account, answering at once.
class FixedPassword final : public Authenticator
{
public:
    // Lets a test prove that a sign-in was refused before the password was looked at.
    int checks = 0;
    void check(const QString&, const QString& password, const QString&, QObject*,
               std::function<void(bool)> done) override
    {
        ++checks;
        done(password == u"right"_s);
    }
};

} // namespace

// The inbox's requests on a real database, without an HTTP server: who sees
// which fax, the tokens, the cookies, the limits, and what is written.
class TestWebApp : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WebSite> m_site;
    // Shared by the session store and the app, so moving ms or date in a test takes effect at once
    // and nothing has to wait in real time.
    ManualClock m_clock;
    std::unique_ptr<InboxParts> m_parts;
    FixedPassword m_auth;
    // Made once for the whole run, unlike the members that init() rebuilds for each test.
    std::unique_ptr<SystemUser> m_user;
    // What the app logged during the current test; init() empties it.
    QStringList m_log;
    qint64 m_annFax = 0;    // two pages, to ANN and BOB
    qint64 m_bobFax = 0;    // one page, to BOB only
    qint64 m_purged = 0;    // was ANN's
    qint64 m_deleted = 0;   // was ANN's, marked deleted
    qint64 m_noPrint = 0;   // ANN's, print inhibited

    // Replaces the app inside m_parts. init() calls it with the defaults, and a test calls it
    // again for other options or another authenticator. The authenticator is passed by reference,
    // so a caller's own must outlive the requests it sends.
    void makeApp(WebApp::Options options = {}, Authenticator* authenticator = nullptr)
    {
        m_parts->makeApp(authenticator ? *authenticator : m_auth, m_clock, std::move(options),
                         [this](WebLogLevel, const QString& text) { m_log << text; }, this);
    }

    // Hands one request to the app and runs the event loop until the answer is there, so callers
    // can treat it as a plain function. After 20 seconds without an answer it ends the whole test
    // program.
    WebResponse send(const QByteArray& method, const QString& path, const QByteArray& cookie = {},
                     const QByteArray& body = {}, const QByteArray& csrfHeader = {},
                     const QHostAddress& peer = QHostAddress(u"127.0.0.1"_s))
    {
        WebRequest r;
        r.method = method;
        // The app takes path and query apart: "/signin?expired=1" becomes path "/signin" and query
        // "expired=1".
        const qsizetype q = path.indexOf(u'?');
        r.path = q < 0 ? path : path.left(q);
        r.query = q < 0 ? QByteArray() : path.mid(q + 1).toLatin1();
        r.peer = peer;
        // A GET looks like a browser loading a page, other methods like a call from a script.
        r.headers.insert("accept", method == "GET" ? "text/html" : "*/*");
        if (!cookie.isEmpty())
            r.headers.insert("cookie", cookie);
        if (!csrfHeader.isEmpty())
            r.headers.insert("x-csrf-token", csrfHeader);
        r.body = body;
        // A password check answers later; the test waits for it.
        auto answer = std::make_shared<std::optional<WebResponse>>();
        // The callback may run inside handle() or later from the event loop. The shared pointer
        // keeps the place for the answer alive in both cases.
        m_parts->app->handle(r, [answer](WebResponse response) { *answer = std::move(response); });
        QElapsedTimer waited;
        waited.start();
        // An answer that came inside handle() skips the loop altogether.
        while (!*answer && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!*answer)
            qFatal("no answer to %s %s", method.constData(), qPrintable(path));
        return **answer;
    }

    // Signs in through the form; the session cookie, or empty.
    QByteArray signIn(const QString& login, const QString& password, WebResponse* last = nullptr,
                      const QHostAddress& peer = QHostAddress(u"127.0.0.1"_s))
    {
        // Signing in takes two requests. The GET sets a cookie holding a one-time form token, and
        // the POST must return that token both as the cookie and as a form field.
        const WebResponse form = send("GET", u"/signin"_s);
        // The part before the first semicolon is the name and value; the cookie's attributes are
        // dropped.
        const QByteArray pre = WebParse::cookie(form.header("Set-Cookie").split(';').first(), WebApp::signInCookie());
        // Encoding keeps characters such as & or + in a login or password from being read as form
        // syntax.
        const QByteArray body = "token=" + pre + "&login=" + QUrl::toPercentEncoding(login) +
                                "&password=" + QUrl::toPercentEncoding(password);
        const WebResponse r = send("POST", u"/signin"_s, "dxpre=" + pre, body, {}, peer);
        if (last)
            *last = r;
        // An answer can carry several Set-Cookie headers. One starting with "dxsid=;" has an empty
        // value and does not count as a session. From the right one, mid(6, 43) skips the six
        // characters of "dxsid=" and takes the 43 of the value, leaving the attributes behind.
        for (const auto& [k, v] : r.headers) {
            if (k == "Set-Cookie" && v.startsWith("dxsid=") && !v.startsWith("dxsid=;"))
                return "dxsid=" + v.mid(6, 43);
        }
        return {};
    }

    // Takes a cookie in the form signIn() returns, "dxsid=" and the value, and cuts off those six
    // characters to ask the session store directly. No page has to be fetched and searched for the
    // token.
    QByteArray csrfOf(const QByteArray& cookie)
    {
        return m_parts->sessions.csrfToken(cookie.mid(6));
    }

private Q_SLOTS:
    void initTestCase() { m_user = std::make_unique<SystemUser>(); }
    void cleanupTestCase() { m_user.reset(); }

    // The order matters: faxes first, then the parts on their database, then the app. Later faxes
    // are the newer ones, which the inbox test relies on.
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_site = std::make_unique<WebSite>();
        // A correct password is not enough to sign in; the login must also be in the site's user
        // list, here in upper case.
        if (m_user->available())
            m_site->tool().addUser(m_user->login(), u"Test Account"_s);
        m_annFax = m_site->addFax(2);
        m_site->dispatch(m_annFax, {u"ANN"_s, u"BOB"_s});
        m_bobFax = m_site->addFax(1);
        m_site->dispatch(m_bobFax, {u"BOB"_s});
        m_purged = m_site->addFax(1);
        m_site->dispatch(m_purged, {u"ANN"_s});
        // Purged after it was dispatched, so ANN did hold a copy once.
        m_site->purge(m_purged);
        m_deleted = m_site->addFax(1);
        m_site->dispatch(m_deleted, {u"ANN"_s});
        // The mark goes into both tables, on the fax and on its routing.
        m_site->db().run(u"UPDATE \"FAXMN\" SET \"STATUS\" = 'C' WHERE \"FAXID\" = ?"_s, {m_deleted}).finish();
        m_site->db().run(u"UPDATE \"FAXRT\" SET \"STATUS\" = 'C' WHERE \"FAXID\" = ?"_s, {m_deleted}).finish();
        m_noPrint = m_site->addFax(1);
        m_site->dispatch(m_noPrint, {u"ANN"_s}, true);
        // Assigns to the same object and so undoes the time and date an earlier test moved.
        m_clock = ManualClock();
        // Sessions end after 30 idle minutes, 1,800,000 ms; idleSessionsEnd() counts on this
        // figure.
        m_parts = std::make_unique<InboxParts>(m_site->db(), m_clock, 30 * 60 * 1000);
        m_auth.checks = 0;
        m_log.clear();
        makeApp();
    }
    void cleanup()
    {
        // The parts work on the site's database, so they go first.
        m_parts.reset();
        m_site.reset();
    }

    void inboxListsOwnCopiesNewestFirst()
    {
        // The login is typed in lower case on purpose: it must reach ANN's faxes all the same.
        const QByteArray ann = signIn(u"ann"_s, u"right"_s);
        QVERIFY(!ann.isEmpty());
        const WebResponse r = send("GET", u"/inbox"_s, ann);
        QCOMPARE(r.status, 200);
        const QString page = QString::fromUtf8(r.body);
        // ANN's live copies: the print-inhibited fax and the first; not
        // BOB's, nor the purged or deleted ones.
        const QRegularExpression link(u"href=\"/fax/(\\d+)\""_s);
        // Collected in page order, so the comparison below checks the sorting too, and a fax
        // linked twice would fail it.
        QList<qint64> listed;
        for (const QRegularExpressionMatch& m : link.globalMatch(page))
            listed << m.captured(1).toLongLong();
        QCOMPARE(listed, (QList<qint64>{m_noPrint, m_annFax}));
        QVERIFY2(page.contains(u"<title>(2 new) Dorvex Inbox</title>"_s), qPrintable(page.left(400)));
        // Text from the database is escaped.
        QVERIFY(page.contains(u"Harbor Freight &lt;Lines&gt; &amp; Co"_s));
        QVERIFY(!page.contains(u"<Lines>"_s));
    }

    // Every way to a fax the login holds no live copy of gets the same answer.
    void othersFaxesAreNotFound_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("another recipient's") << u"bob"_s;
        QTest::newRow("purged") << u"purged"_s;
        QTest::newRow("marked deleted") << u"deleted"_s;
        QTest::newRow("no such fax") << u"none"_s;
        QTest::newRow("not a number") << u"abc"_s;
        QTest::newRow("zero") << u"0"_s;
        // With 21 digits this exceeds a 64-bit integer, whose largest value has 19. It must not
        // wrap round to some real id.
        QTest::newRow("beyond any id") << u"123456789012345678901"_s;
    }
    // Tries the page, the picture, the PDF and the viewed mark for each kind of fax. The page and
    // PDF answers must match, byte for byte, the one for an id without a fax, so nobody can tell
    // from them that a fax exists.
    void othersFaxesAreNotFound()
    {
        QFETCH(QString, which);
        const QByteArray ann = signIn(u"ANN"_s, u"right"_s);
        // m_noPrint is the last fax init() makes, so 1000 above it lies beyond every fax. Names
        // not listed here go into the path as they are.
        const QString id = which == u"bob"_s       ? QString::number(m_bobFax)
                           : which == u"purged"_s  ? QString::number(m_purged)
                           : which == u"deleted"_s ? QString::number(m_deleted)
                           : which == u"none"_s    ? QString::number(m_noPrint + 1000)
                                                   : which;
        // Taken after signing in, so that whatever the sign-in writes is not counted.
        const QStringList before = m_site->snapshot();
        // ANN's own fax opens, which shows that the 404s below come from the fax and not from the
        // session.
        const WebResponse own = send("GET", u"/fax/%1"_s.arg(m_annFax), ann);
        QCOMPARE(own.status, 200);
        const WebResponse page = send("GET", u"/fax/%1"_s.arg(id), ann);
        const WebResponse missing = send("GET", u"/fax/999999"_s, ann);
        QCOMPARE(page.status, 404);
        QCOMPARE(page.body, missing.body);
        QCOMPARE(send("GET", u"/fax/%1/page/1"_s.arg(id), ann).status, 404);
        const WebResponse pdf = send("POST", u"/fax/%1/pdf"_s.arg(id), ann, "token=" + csrfOf(ann));
        QCOMPARE(pdf.status, 404);
        QCOMPARE(pdf.body, missing.body);
        QCOMPARE(send("POST", u"/fax/%1/viewed"_s.arg(id), ann, {}, csrfOf(ann)).status, 404);
        QCOMPARE(m_site->snapshot(), before);
    }

    void aPageIsThePrintProgramsPicture()
    {
        const QByteArray ann = signIn(u"ANN"_s, u"right"_s);
        const WebResponse fine = send("GET", u"/fax/%1/page/1"_s.arg(m_annFax), ann);
        // Page 2 is the one sent in normal resolution, page 1 in fine.
        const WebResponse normal = send("GET", u"/fax/%1/page/2"_s.arg(m_annFax), ann);
        QCOMPARE(fine.status, 200);
        QCOMPARE(fine.contentType, QByteArray("image/png"));
        const QImage one = QImage::fromData(fine.body, "PNG");
        const QImage two = QImage::fromData(normal.body, "PNG");
        QCOMPARE(one.width(), SampleFaxPage::kWidth);
        // A normal-resolution page is shown in proportion: rows doubled.
        QCOMPARE(two.size(), one.size());
        // The fax has two pages, so 3 is the first number past the end.
        QCOMPARE(send("GET", u"/fax/%1/page/3"_s.arg(m_annFax), ann).status, 404);
    }

    // Follows one copy from new (STATUS A) to viewed (STATUS B) and checks the records, the
    // console's model and a repeated view. Only the POST to /viewed may write; opening the fax and
    // its picture may not.
    void firstViewSetsViewedAndNothingElse()
    {
        const QByteArray ann = signIn(u"ANN"_s, u"right"_s);
        QCOMPARE(m_site->copyField(m_annFax, u"ANN"_s, u"STATUS"_s), u"A"_s);
        QStringList before = m_site->snapshot();
        // Showing the fax writes nothing; the page's own script reports the view.
        QCOMPARE(send("GET", u"/fax/%1"_s.arg(m_annFax), ann).status, 200);
        QCOMPARE(send("GET", u"/fax/%1/page/1"_s.arg(m_annFax), ann).status, 200);
        QCOMPARE(m_site->snapshot(), before);
        QCOMPARE(send("POST", u"/fax/%1/viewed"_s.arg(m_annFax), ann, {}, csrfOf(ann)).status, 204);
        QCOMPARE(m_site->copyField(m_annFax, u"ANN"_s, u"STATUS"_s), u"B"_s);
        // The clock's 4 January 2027 is stored month first and without leading zeros.
        QCOMPARE(m_site->copyField(m_annFax, u"ANN"_s, u"VIEWED"_s), u"1/4/2027"_s);
        QCOMPARE(m_site->copyField(m_annFax, u"BOB"_s, u"STATUS"_s), u"A"_s);
        QStringList after = m_site->snapshot();
        // The one record that changed is ANN's copy, in its two fields.
        QStringList changed;
        // A snapshot holds one line of text for each record, so a changed record shows up as a
        // line that was not there before.
        for (const QString& row : after) {
            if (!before.contains(row))
                changed << row;
        }
        QCOMPARE(changed.size(), 1);
        QVERIFY(changed.first().contains(u"|STATUS=B|"_s) && changed.first().contains(u"|VIEWED=1/4/2027|"_s));
        // Puts the two old values back into the changed line. If the result is among the old
        // lines, no other field of the record was touched.
        QString was = changed.first();
        was.replace(u"|STATUS=B|"_s, u"|STATUS=A|"_s).replace(u"|VIEWED=1/4/2027|"_s, u"|VIEWED=|"_s);
        QVERIFY2(before.contains(was), qPrintable(was));
        // The console's fax information shows the copy viewed, that day.
        FaxRouteModel route(m_site->db());
        route.setCapacity(10);
        route.showFax(m_annFax);
        int viewedColumn = -1;
        // Found by field name, so the test survives a new order of columns.
        for (int c = 0; c < FaxRouteModel::columns().size(); ++c) {
            if (FaxRouteModel::columns().at(c).field == u"VIEWED"_s)
                viewedColumn = c;
        }
        QVERIFY(viewedColumn >= 0);
        QCOMPARE(route.rowCount(), 2);
        for (int row = 0; row < route.rowCount(); ++row) {
            // This ann is a flag for the row and hides the cookie of the same name, which is in
            // use again after the loop.
            const bool ann = route.data(route.index(row, 0)).toString() == u"ANN"_s;
            QCOMPARE(route.statusAt(row), ann ? u"B"_s : u"A"_s);
            QCOMPARE(route.data(route.index(row, viewedColumn)).toString(), ann ? u"1/4/2027"_s : QString());
        }
        // A second view keeps the first day.
        m_clock.date = m_clock.date.addDays(1);
        // The clock now says 5 January, yet the whole snapshot must stay as it was, with VIEWED
        // still 1/4/2027.
        QCOMPARE(send("POST", u"/fax/%1/viewed"_s.arg(m_annFax), ann, {}, csrfOf(ann)).status, 204);
        QCOMPARE(m_site->snapshot(), after);
    }

    // The count grows by pages, not by downloads: the two-page fax gives 2 after the first PDF and
    // 4 after the second. BOB's copy of the same fax stays at 0.
    void pdfAddsThePagesPrinted()
    {
        const QByteArray ann = signIn(u"ANN"_s, u"right"_s);
        const QStringList before = m_site->snapshot();
        const WebResponse r = send("POST", u"/fax/%1/pdf"_s.arg(m_annFax), ann, "token=" + csrfOf(ann));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.contentType, QByteArray("application/pdf"));
        QVERIFY(r.body.startsWith("%PDF-"));
        QVERIFY(r.header("Content-Disposition").startsWith("attachment;"));
        QCOMPARE(m_site->copyField(m_annFax, u"ANN"_s, u"PRINTCNT"_s), u"2"_s);
        QCOMPARE(send("POST", u"/fax/%1/pdf"_s.arg(m_annFax), ann, "token=" + csrfOf(ann)).status, 200);
        QCOMPARE(m_site->copyField(m_annFax, u"ANN"_s, u"PRINTCNT"_s), u"4"_s);
        QCOMPARE(m_site->copyField(m_annFax, u"BOB"_s, u"PRINTCNT"_s), u"0"_s);
        QStringList changed;
        for (const QString& row : m_site->snapshot()) {
            if (!before.contains(row))
                changed << row;
        }
        // Two downloads, but still a single record that differs: ANN's copy.
        QCOMPARE(changed.size(), 1);
    }

    // The PDF is drawn on a thread of its own: the inbox answers meanwhile.
    void aPdfHoldsUpNoOtherRequest()
    {
        const QByteArray ann = signIn(u"ANN"_s, u"right"_s);
        // Built by hand because send() would wait for the PDF, and the point is to ask for
        // something else meanwhile.
        WebRequest r;
        r.method = "POST";
        r.path = u"/fax/%1/pdf"_s.arg(m_annFax);
        r.peer = QHostAddress(u"127.0.0.1"_s);
        r.headers.insert("cookie", ann);
        r.body = "token=" + csrfOf(ann);
        auto pdf = std::make_shared<std::optional<WebResponse>>();
        m_parts->app->handle(r, [pdf](WebResponse a) { *pdf = std::move(a); });
        // handle() has returned without an answer, so the PDF was not drawn inside the call.
        QVERIFY(!*pdf);
        QCOMPARE(send("GET", u"/inbox"_s, ann).status, 200);
        // Keeps the event loop running, through which the finished PDF is delivered.
        QTRY_VERIFY_WITH_TIMEOUT(pdf->has_value(), 20000);
        QCOMPARE((*pdf)->status, 200);
        QVERIFY((*pdf)->body.startsWith("%PDF-"));
        QCOMPARE(m_site->copyField(m_annFax, u"ANN"_s, u"PRINTCNT"_s), u"2"_s);
    }

    // Leaving out the button is not enough, so the test also posts the request directly. The
    // answer is 403 and not 404, since ANN may see this fax but not print it.
    void printInhibitedFaxGivesNoPdf()
    {
        const QByteArray ann = signIn(u"ANN"_s, u"right"_s);
        const WebResponse page = send("GET", u"/fax/%1"_s.arg(m_noPrint), ann);
        QVERIFY(!page.body.contains("Download PDF"));
        QCOMPARE(send("POST", u"/fax/%1/pdf"_s.arg(m_noPrint), ann, "token=" + csrfOf(ann)).status, 403);
        QCOMPARE(m_site->copyField(m_noPrint, u"ANN"_s, u"PRINTCNT"_s), u"0"_s);
    }

    // A change without the session's own token is refused, whatever else it carries.
    void changesNeedTheSessionsToken_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("token"); // 0 none, 1 another session's, 2 cut, 3 in the form instead
        QTest::addColumn<int>("status");
        // Gives six rows, three wrong tokens for each of the two paths, all refused.
        for (const QString& what : {u"viewed"_s, u"pdf"_s}) {
            QTest::addRow("%s without a token", qPrintable(what)) << what << 0 << 403;
            QTest::addRow("%s with another session's", qPrintable(what)) << what << 1 << 403;
            QTest::addRow("%s with a cut token", qPrintable(what)) << what << 2 << 403;
        }
        // The one row that succeeds: the right token in the form body, answered with a redirect
        // instead of the script's 204.
        QTest::newRow("viewed from the form without script") << u"viewed"_s << 3 << 303;
    }
    void changesNeedTheSessionsToken()
    {
        QFETCH(QString, path);
        QFETCH(int, token);
        QFETCH(int, status);
        const QByteArray ann = signIn(u"ANN"_s, u"right"_s);
        const QByteArray other = signIn(u"BOB"_s, u"right"_s);
        const QByteArray own = csrfOf(ann);
        // Kinds 0 and 3 leave this empty, and send() then adds no token header at all. Kind 2
        // drops the last character, so a token that merely begins correctly must fail.
        const QByteArray sent = token == 1 ? csrfOf(other) : token == 2 ? own.left(own.size() - 1) : QByteArray();
        const WebResponse r = token == 3 ? send("POST", u"/fax/%1/%2"_s.arg(m_annFax).arg(path), ann, "token=" + own)
                                         : send("POST", u"/fax/%1/%2"_s.arg(m_annFax).arg(path), ann, {}, sent);
        QCOMPARE(r.status, status);
        // Status 303 marks the accepted row, where the copy becomes B; after a refusal it must
        // still be A.
        QCOMPARE(m_site->copyField(m_annFax, u"ANN"_s, u"STATUS"_s), status == 303 ? u"B"_s : u"A"_s);
        QCOMPARE(m_site->copyField(m_annFax, u"ANN"_s, u"PRINTCNT"_s), u"0"_s);
    }

    // A refused sign-out must leave the session working. After the accepted one the old cookie is
    // sent again, which shows that the server has dropped the session and does not rely on the
    // browser deleting the cookie.
    void signOutNeedsTheTokenAndEndsTheSession()
    {
        const QByteArray ann = signIn(u"ANN"_s, u"right"_s);
        QCOMPARE(send("POST", u"/signout"_s, ann).status, 403);
        QCOMPARE(send("GET", u"/inbox"_s, ann).status, 200);
        const WebResponse out = send("POST", u"/signout"_s, ann, "token=" + csrfOf(ann));
        QCOMPARE(out.status, 303);
        QVERIFY(out.header("Set-Cookie").contains("Max-Age=0"));
        QCOMPARE(send("GET", u"/inbox"_s, ann).status, 303);
    }

    void signInFormNeedsItsOwnToken()
    {
        // The token is well formed but comes without the matching cookie.
        const QByteArray body = "token=" + WebSessions::randomToken() + "&login=ANN&password=right";
        QCOMPARE(send("POST", u"/signin"_s, {}, body).status, 403);
        // Refused before the password was checked, although it was the right one.
        QCOMPARE(m_auth.checks, 0);
    }

    void cookieFlags_data()
    {
        QTest::addColumn<bool>("secure");
        QTest::newRow("plain HTTP on loopback") << false;
        QTest::newRow("HTTPS") << true;
    }
    void cookieFlags()
    {
        QFETCH(bool, secure);
        WebApp::Options options;
        options.secureCookies = secure;
        // Replaces the app init() made, as the options are given when it is built.
        makeApp(options);
        WebResponse r;
        QVERIFY(!signIn(u"ANN"_s, u"right"_s, &r).isEmpty());
        QCOMPARE(r.status, 303);
        QByteArray session;
        for (const auto& [k, v] : r.headers) {
            if (k == "Set-Cookie" && v.startsWith("dxsid="))
                session = v;
        }
        QVERIFY(session.contains("; HttpOnly"));
        QVERIFY(session.contains("; SameSite=Strict"));
        QVERIFY(session.contains("; Path=/"));
        QCOMPARE(session.contains("; Secure"), secure);
        // A session cookie: it goes with the browser, not at a date.
        QVERIFY(!session.contains("Expires") && !session.contains("Max-Age"));
        QCOMPARE(r.header("Cache-Control"), QByteArray("no-store"));
    }

    // Five wrong tries lock a login: one as ANN and four as ann, which count together because case
    // makes no difference. The sixth try fails even with the right password, until 15 minutes have
    // passed on the test's clock.
    void wrongPasswordsLockTheLoginOut()
    {
        WebResponse r;
        QVERIFY(signIn(u"ANN"_s, u"wrong"_s, &r).isEmpty());
        QCOMPARE(r.status, 401);
        QVERIFY(r.body.contains("The login name or the password is wrong."));
        for (int i = 0; i < 4; ++i)
            signIn(u"ann"_s, u"wrong"_s);
        const int checks = m_auth.checks;
        QVERIFY(signIn(u"ANN"_s, u"right"_s, &r).isEmpty());
        QCOMPARE(r.status, 429);
        QCOMPARE(m_auth.checks, checks); // not even asked
        QVERIFY(r.body.contains("Too many sign-in attempts. Try again in 15 minutes."));
        // Another login from the same address is not locked out.
        QVERIFY(!signIn(u"BOB"_s, u"right"_s).isEmpty());
        m_clock.ms += 15 * 60 * 1000;
        QVERIFY(!signIn(u"ANN"_s, u"right"_s).isEmpty());
    }

    // The password of the account on this host, through PAM's own stack.
    void pamChecksTheHostsPassword_data()
    {
        QTest::addColumn<int>("account"); // 0 the test's, 1 upper case, 2 none such
        QTest::addColumn<int>("password"); // 0 right, 1 wrong, 2 empty, 3 right with a blank after
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("taken");
        QTest::newRow("right password") << 0 << 0 << false << true;
        QTest::newRow("wrong password") << 0 << 1 << false << false;
        QTest::newRow("empty password") << 0 << 2 << false << false;
        QTest::newRow("a blank more") << 0 << 3 << false << false;
        QTest::newRow("the name in upper case is another account") << 1 << 0 << false << false;
        QTest::newRow("no such account") << 2 << 0 << false << false;
        QTest::newRow("locked account") << 0 << 0 << true << false;
    }
    // Calls the authenticator directly, without the app, so neither the user list nor the limit on
    // tries plays a part.
    void pamChecksTheHostsPassword()
    {
        QFETCH(int, account);
        QFETCH(int, password);
        QFETCH(bool, locked);
        QFETCH(bool, taken);
        if (!m_user->available())
            QSKIP(qPrintable(m_user->why()));
        // login() is the account's name in upper case. Host account names are case-sensitive, so
        // PAM must not find it.
        const QString name = account == 0 ? m_user->name() : account == 1 ? m_user->login() : u"nosuchdxweb"_s;
        const QString secret = password == 0   ? m_user->password()
                               : password == 1 ? m_user->password() + u"x"_s
                               : password == 2 ? QString()
                                               : m_user->password() + u" "_s;
        m_user->setLocked(locked);
        PamAuthenticator pam;
        const bool result = pam.checkNow(name, secret, u"127.0.0.1"_s);
        // Unlocked before the comparison, because a failing QCOMPARE leaves the function and the
        // account would stay locked for later tests.
        m_user->setLocked(false);
        QCOMPARE(result, taken);
    }

    // Repeats the lockout with real PAM checks. Five wrong passwords each get 401, and the sixth
    // try gets 429 although its password is right. The sign-in that succeeded at the start does
    // not use up a try.
    void pamSignInLocksOutAfterTooManyTries()
    {
        if (!m_user->available())
            QSKIP(qPrintable(m_user->why()));
        PamAuthenticator pam;
        makeApp({}, &pam);
        WebResponse r;
        QVERIFY(!signIn(m_user->name(), m_user->password(), &r).isEmpty());
        QCOMPARE(r.status, 303);
        for (int i = 0; i < 5; ++i) {
            QVERIFY(signIn(m_user->name(), u"wrong"_s, &r).isEmpty());
            QCOMPARE(r.status, 401);
        }
        QVERIFY(signIn(m_user->name(), m_user->password(), &r).isEmpty());
        QCOMPARE(r.status, 429);
        // The name was typed in lower case, but the log shows it as the user list has it.
        QVERIFY(m_log.contains(u"sign-in of %1 from 127.0.0.1 refused: too many attempts"_s.arg(m_user->login())));
        // No password is ever logged.
        for (const QString& line : std::as_const(m_log))
            QVERIFY(!line.contains(m_user->password()));
    }

    // FixedPassword accepts "right" for anyone, so the refusal comes from the user list alone. It
    // has the same status as a wrong password.
    void anAccountOutsideTheUserListIsRefused()
    {
        WebResponse r;
        QVERIFY(signIn(u"MALLORY"_s, u"right"_s, &r).isEmpty());
        QCOMPARE(r.status, 401);
    }

    void idleSessionsEnd()
    {
        const QByteArray ann = signIn(u"ANN"_s, u"right"_s);
        // Sign-in is at 1,000,000 ms and this request at 2,800,000, exactly the limit. It also
        // starts the idle time afresh.
        m_clock.ms += 30 * 60 * 1000; // just the idle time: still in
        QCOMPARE(send("GET", u"/inbox"_s, ann).status, 200);
        // Now 4,600,001 ms, which is 1,800,001 after the last request and so 1 ms too long.
        m_clock.ms += 30 * 60 * 1000 + 1;
        const WebResponse r = send("GET", u"/inbox"_s, ann);
        QCOMPARE(r.status, 303);
        QCOMPARE(r.header("Location"), QByteArray("/signin?expired=1"));
        QVERIFY(send("GET", u"/signin?expired=1"_s).body.contains("You have been signed out."));
        // The page's own requests learn it by their status.
        QCOMPARE(send("GET", u"/inbox/rows"_s, ann).status, 303);
        // A change gets 401 where a GET is redirected to the sign-in form.
        QCOMPARE(send("POST", u"/fax/%1/viewed"_s.arg(m_annFax), ann, {}, csrfOf(ann)).status, 401);
    }

    void behindAProxy_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<int>("status");
        QTest::newRow("the proxy naming ANN") << u"127.0.0.2"_s << QByteArray("ann") << 200;
        QTest::newRow("the proxy naming nobody") << u"127.0.0.2"_s << QByteArray() << 403;
        QTest::newRow("another address naming ANN") << u"127.0.0.1"_s << QByteArray("ann") << 403;
    }
    // With a trusted proxy the user's name comes from a header and is believed only from the
    // proxy's address. The first request then opens a session by itself, without a form or
    // password.
    void behindAProxy()
    {
        QFETCH(QString, peer);
        QFETCH(QByteArray, user);
        QFETCH(int, status);
        WebApp::Options options;
        options.trustedProxy = QHostAddress(u"127.0.0.2"_s);
        options.proxyUserHeader = "x-remote-user";
        makeApp(options);
        WebRequest r;
        r.method = "GET";
        r.path = u"/inbox"_s;
        r.peer = QHostAddress(peer);
        if (!user.isEmpty())
            r.headers.insert("x-remote-user", user);
        WebResponse answer;
        // Unlike send(), this captures by reference and does not wait, so it relies on handle()
        // answering before it returns.
        m_parts->app->handle(r, [&](WebResponse a) { answer = std::move(a); });
        QCOMPARE(answer.status, status);
        if (status == 200) {
            QVERIFY(answer.body.contains("Faxes for ANN"));
            QVERIFY(answer.header("Set-Cookie").startsWith("dxsid="));
        }
        // No password sign-in behind a proxy.
        r.path = u"/signin"_s;
        // Sends the same request again, still from the same peer and with the same header. Any
        // status but 200 passes, and so does a page that does not mention a password.
        m_parts->app->handle(r, [&](WebResponse a) { answer = std::move(a); });
        QVERIFY(answer.status != 200 || !answer.body.contains("password"));
    }
};

// Creates the application object whose event loop send() runs and whose process id goes into the
// test account's name.
QTEST_MAIN(TestWebApp)
#include "TestWebApp.moc"
