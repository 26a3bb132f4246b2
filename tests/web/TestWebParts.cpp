/*
 * Checks the web inbox's building blocks without a server, browser or database. Sessions and the
 * sign-in limiter take their time from a ManualClock that the tests advance by hand, so expiry and
 * waiting times are exact to the millisecond and nothing sleeps. Each test builds its own clock
 * and store, so no state passes between them. The parsers and the escaping are static calls,
 * checked from data tables in which malformed or oversized input has to give an empty value or 0.
 */
#include "ManualClock.h"
#include "SignInLimiter.h"
#include "WebClock.h"
#include "WebMessage.h"
#include "WebPages.h"
#include "WebParse.h"
#include "WebSessions.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// The inbox's plain parts: sessions, their tokens and idle time, the
// sign-in limits, and the parsers of what a browser sends.
class TestWebParts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessionsEndWhenIdle()
    {
        ManualClock clock;
        WebSessions sessions(clock, 1000);
        const QByteArray id = sessions.create(u"ANN"_s);
        QVERIFY(WebSessions::isWellFormed(id));
        // The idle limit is inclusive. A use at 1000 ms still succeeds and restarts the count; the
        // session is then live at 2000 and over at 2001.
        clock.ms += 1000;
        QCOMPARE(sessions.use(id)->login, u"ANN"_s); // use restarts the idle time
        clock.ms += 1000;
        // Asking isLive doesn't count as use: if it restarted the idle time, the session would
        // still be live 1 ms later.
        QVERIFY(sessions.isLive(id));
        clock.ms += 1;
        QVERIFY(!sessions.isLive(id));
        QVERIFY(!sessions.use(id));
        // By now the expired session has been removed from the store, not just refused.
        QCOMPARE(sessions.size(), 0);
    }

    void unknownIdsFindNothing_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("another random id") << WebSessions::randomToken();
        QTest::newRow("too short") << QByteArray(42, 'a');
        QTest::newRow("too long") << QByteArray(44, 'a');
        // This has 43 characters, the length of 32 bytes in unpadded base64url, so the plus sign
        // is its one fault; that alphabet has a minus there.
        QTest::newRow("not base64url") << QByteArray(42, 'a') + '+';
    }
    void unknownIdsFindNothing()
    {
        QFETCH(QByteArray, id);
        ManualClock clock;
        WebSessions sessions(clock, 1000);
        // With a session in the store, a lookup that ignored the id would be noticed.
        sessions.create(u"ANN"_s);
        QVERIFY(!sessions.use(id));
        QVERIFY(!sessions.isLive(id));
    }

    void aFullStoreDropsTheStalest()
    {
        ManualClock clock;
        // Room for 3 sessions, with an idle limit far beyond the few milliseconds used, so a
        // session that disappears was pushed out and didn't expire.
        WebSessions sessions(clock, 100000, 3);
        const QByteArray a = sessions.create(u"A"_s);
        clock.ms += 1;
        const QByteArray b = sessions.create(u"B"_s);
        clock.ms += 1;
        const QByteArray c = sessions.create(u"C"_s);
        clock.ms += 1;
        // A was made at 0, B at 1 and C at 2; this use moves A to 3. Creating D then pushes out B,
        // although A is the older session.
        QVERIFY(sessions.use(a)); // now B is the stalest
        sessions.create(u"D"_s);
        QCOMPARE(sessions.size(), 3);
        QVERIFY(sessions.isLive(a));
        QVERIFY(!sessions.isLive(b));
        QVERIFY(sessions.isLive(c));
    }

    void droppedSessionIsGone()
    {
        ManualClock clock;
        WebSessions sessions(clock, 1000);
        const QByteArray a = sessions.create(u"A"_s);
        // The same login signed in twice has two independent sessions, so dropping one must leave
        // the other usable.
        const QByteArray b = sessions.create(u"A"_s);
        QVERIFY(a != b);
        sessions.drop(a);
        QVERIFY(!sessions.use(a));
        QVERIFY(sessions.use(b));
    }

    void csrfTokenBelongsToItsSession()
    {
        ManualClock clock;
        WebSessions sessions(clock, 1000);
        WebSessions others(clock, 1000);
        const QByteArray a = sessions.create(u"A"_s);
        const QByteArray b = sessions.create(u"B"_s);
        const QByteArray token = sessions.csrfToken(a);
        QVERIFY(token != a);
        QVERIFY(sessions.checkCsrf(a, token));
        QVERIFY(!sessions.checkCsrf(b, token));
        QVERIFY(!sessions.checkCsrf(a, sessions.csrfToken(b)));
        QVERIFY(!sessions.checkCsrf(a, {}));
        QVERIFY(!sessions.checkCsrf(a, token.left(token.size() - 1)));
        QByteArray flipped = token;
        // The replacement has to differ from what was there: an A becomes B, and anything else
        // becomes A.
        flipped[0] = flipped[0] == 'A' ? 'B' : 'A';
        QVERIFY(!sessions.checkCsrf(a, flipped));
        // Another process's key makes other tokens.
        QVERIFY(!others.checkCsrf(a, token));
    }

    void limiterLocksALoginAndAnAddress()
    {
        ManualClock clock;
        SignInLimiter::Limits limits;
        limits.perLogin = 3;
        limits.perAddress = 5;
        limits.windowMs = 10000;
        SignInLimiter limiter(clock, limits);
        for (int i = 0; i < 3; ++i) {
            // Checked before the attempt is recorded, as a sign-in would do it: with a limit of 3,
            // the third attempt is still free and the wait starts after it.
            QCOMPARE(limiter.waitMs(u"ANN"_s, u"10.0.0.1"_s), 0);
            limiter.attempt(u"ANN"_s, u"10.0.0.1"_s);
            clock.ms += 1000;
        }
        // The oldest attempt was 3 s ago: 7 s to wait, from any address.
        QCOMPARE(limiter.waitMs(u"ANN"_s, u"10.0.0.2"_s), 7000);
        // The address has 3 of its 5 attempts used, all by ANN, so another login may still try
        // from there.
        QCOMPARE(limiter.waitMs(u"BOB"_s, u"10.0.0.1"_s), 0);
        limiter.attempt(u"BOB"_s, u"10.0.0.1"_s);
        limiter.attempt(u"CAROL"_s, u"10.0.0.1"_s);
        // Five from the address: every login there waits.
        QVERIFY(limiter.waitMs(u"DAVE"_s, u"10.0.0.1"_s) > 0);
        QCOMPARE(limiter.waitMs(u"DAVE"_s, u"10.0.0.3"_s), 0);
        // The first attempt is now exactly 10000 ms old and no longer counts. ANN has 2 left in
        // the window, below the limit of 3.
        clock.ms += 7000;
        QCOMPARE(limiter.waitMs(u"ANN"_s, u"10.0.0.2"_s), 0);
    }

    void successClearsTheLogin()
    {
        ManualClock clock;
        SignInLimiter limiter(clock);
        for (int i = 0; i < 4; ++i)
            limiter.attempt(u"ANN"_s, u"10.0.0.1"_s);
        limiter.succeeded(u"ANN"_s, u"10.0.0.1"_s);
        // Had the success not cleared the count, these would bring it to 8. Starting from zero, 4
        // are still allowed and the fifth locks the login. The question comes from a second
        // address, so the first one's count plays no part.
        for (int i = 0; i < 4; ++i)
            limiter.attempt(u"ANN"_s, u"10.0.0.1"_s);
        QCOMPARE(limiter.waitMs(u"ANN"_s, u"10.0.0.2"_s), 0);
        limiter.attempt(u"ANN"_s, u"10.0.0.1"_s);
        QVERIFY(limiter.waitMs(u"ANN"_s, u"10.0.0.2"_s) > 0);
    }

    // Many recipients behind one proxy sign in without locking it out.
    void successesDoNotCountAgainstTheAddress()
    {
        ManualClock clock;
        SignInLimiter limiter(clock);
        for (int i = 0; i < 100; ++i) {
            const QString login = u"USER%1"_s.arg(i);
            // The clock stands still here, so no attempt ages out of the window; the address stays
            // open only because a success takes its attempt back.
            QCOMPARE(limiter.waitMs(login, u"10.0.0.1"_s), 0);
            limiter.attempt(login, u"10.0.0.1"_s);
            limiter.succeeded(login, u"10.0.0.1"_s);
        }
        // Failures still count there.
        for (int i = 0; i < 20; ++i)
            limiter.attempt(u"U%1"_s.arg(i), u"10.0.0.1"_s);
        QVERIFY(limiter.waitMs(u"ANN"_s, u"10.0.0.1"_s) > 0);
    }

    void limiterTableStaysBounded()
    {
        ManualClock clock;
        SignInLimiter::Limits limits;
        limits.maxKeys = 100;
        SignInLimiter limiter(clock, limits);
        for (int i = 0; i < 1000; ++i) {
            clock.ms += 1;
            limiter.attempt(u"U%1"_s.arg(i), u"10.0.%1.%2"_s.arg(i / 250).arg(i % 250));
        }
        // The latest login is still counted.
        for (int i = 0; i < 4; ++i)
            limiter.attempt(u"U999"_s, u"10.9.9.9"_s);
        QVERIFY(limiter.waitMs(u"U999"_s, u"10.9.9.8"_s) > 0);
    }

    void cookieHeader_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("alone") << QByteArray("dxsid=abc") << QByteArray("abc");
        QTest::newRow("among others") << QByteArray("a=1; dxsid=abc; b=2") << QByteArray("abc");
        QTest::newRow("quoted") << QByteArray("dxsid=\"abc\"") << QByteArray("abc");
        QTest::newRow("the first of two") << QByteArray("dxsid=one; dxsid=two") << QByteArray("one");
        QTest::newRow("a name that only ends alike") << QByteArray("xdxsid=abc") << QByteArray();
        QTest::newRow("no value") << QByteArray("dxsid") << QByteArray();
        QTest::newRow("empty header") << QByteArray() << QByteArray();
        // The cookie stands at the front, within the limit, and still isn't found: an oversized
        // header is refused whole, not cut off.
        QTest::newRow("over the budget")
            << QByteArray("dxsid=abc; ") + QByteArray(WebParse::MaxCookieHeader, 'x') << QByteArray();
        // MaxCookies others come first, so the wanted cookie is one past the limit.
        QTest::newRow("past the cookie count")
            << QByteArray("a=1; ").repeated(WebParse::MaxCookies) + "dxsid=abc" << QByteArray();
    }
    void cookieHeader()
    {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, value);
        QCOMPARE(WebParse::cookie(header, "dxsid"), value);
    }

    void formBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("plus is a blank") << QByteArray("password=a+b") << u"password"_s << u"a b"_s;
        // Plus signs must become blanks before the percent codes are decoded; in the other order
        // this one would end as a blank too.
        QTest::newRow("encoded plus") << QByteArray("password=a%2Bb") << u"password"_s << u"a+b"_s;
        QTest::newRow("UTF-8") << QByteArray("login=J%C3%BCrgen") << u"login"_s << u"J\u00fcrgen"_s;
        QTest::newRow("the first of two") << QByteArray("a=1&a=2") << u"a"_s << u"1"_s;
        QTest::newRow("no value") << QByteArray("a&b=2") << u"a"_s << QString();
        QTest::newRow("empty pairs") << QByteArray("&&a=1&") << u"a"_s << u"1"_s;
        QTest::newRow("over the budget")
            << QByteArray("a=1&b=") + QByteArray(WebParse::MaxForm, 'x') << u"a"_s << QString();
        // Together with the first field this is one more than MaxFields. The first field is lost
        // as well, so the form is refused as a whole.
        QTest::newRow("past the field count")
            << QByteArray("a=1") + QByteArray("&x=1").repeated(WebParse::MaxFields) << u"a"_s << QString();
    }
    void formBody()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, field);
        QFETCH(QString, value);
        // A null string compares equal to an empty one, so a row expecting QString() accepts a
        // missing field as well as an empty one.
        QCOMPARE(WebParse::form(body).value(field), value);
    }

    // 0 stands for "no valid id", which is why the text "0" gives the same result as a malformed
    // one.
    void ids_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("id");
        QTest::newRow("plain") << u"42"_s << qint64(42);
        QTest::newRow("leading zeros") << u"007"_s << qint64(7);
        QTest::newRow("the largest fax id") << u"9999999999"_s << qint64(9999999999);
        QTest::newRow("beyond it") << u"10000000000"_s << qint64(0);
        QTest::newRow("zero") << u"0"_s << qint64(0);
        QTest::newRow("sign") << u"+5"_s << qint64(0);
        QTest::newRow("blank") << u" 5"_s << qint64(0);
        QTest::newRow("empty") << QString() << qint64(0);
        // An Arabic-Indic five, which Unicode counts as a digit; ids accept ASCII digits alone.
        QTest::newRow("digits of another script") << u"\u0665"_s << qint64(0);
        // Nineteen nines exceed the largest qint64, 9223372036854775807, so the sum must not be
        // allowed to overflow into a number that looks valid.
        QTest::newRow("too many digits to add") << QString(19, u'9') << qint64(0);
    }
    void ids()
    {
        QFETCH(QString, text);
        QFETCH(qint64, id);
        QCOMPARE(WebParse::id(text), id);
    }

    void pagesEscapeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::newRow("markup") << u"<script>x</script>"_s << u"&lt;script&gt;x&lt;/script&gt;"_s;
        // Both kinds of quote are escaped, so the text can stand in an attribute delimited by
        // either.
        QTest::newRow("attribute quotes") << u"\"a' b"_s << u"&quot;a&#39; b"_s;
        QTest::newRow("ampersand") << u"A&B"_s << u"A&amp;B"_s;
        QTest::newRow("control characters") << u"a\u0001b\u001bc"_s << u"a b c"_s;
    }
    void pagesEscapeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QCOMPARE(WebPages::escaped(text), html);
    }
};

QTEST_GUILESS_MAIN(TestWebParts)
#include "TestWebParts.moc"
