/*
 * Turns each request of the web inbox into one answer. handle serves the static files and the
 * sign-in form without a session, then finds the session and lets route choose the handler by path
 * and method. Most handlers return their answer directly; signIn and pdf finish in callbacks, so
 * they carry a copy of the reply function with them. Handlers let a DbError escape to handle,
 * which logs it and answers 503, but the callbacks have to catch their own.
 */
#include "WebApp.h"

#include "Authenticator.h"
#include "DbError.h"
#include "FaxPictures.h"
#include "InboxStore.h"
#include "SignInLimiter.h"
#include "WebClock.h"
#include "WebPages.h"
#include "WebParse.h"
#include "WebSessions.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

WebResponse html(int status, QByteArray body)
{
    WebResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// 303 makes the browser fetch the target with GET even after a POST, so reloading the page that
// follows does not send the form again.
WebResponse redirect(const QByteArray& to)
{
    WebResponse r;
    r.status = 303;
    r.contentType = "text/plain; charset=utf-8";
    r.headers.append({"Location", to});
    return r;
}

WebResponse plain(int status, const QByteArray& text)
{
    WebResponse r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    r.body = text;
    return r;
}

} // namespace

WebApp::WebApp(InboxStore& store, FaxPictures& pictures, WebSessions& sessions, SignInLimiter& limiter,
               Authenticator& authenticator, const WebClock& clock, Options options, WebLog log,
               QObject* context)
    : m_store(store), m_pictures(pictures), m_sessions(sessions), m_limiter(limiter),
      m_authenticator(authenticator), m_clock(clock), m_options(std::move(options)), m_log(std::move(log)),
      m_context(context)
{
}

// The policy names 'self' without 'unsafe-inline', so browsers ignore inline scripts and style
// blocks in the pages; a login's colours therefore come as a sheet of their own,
// /static/colours.css.
QList<std::pair<QByteArray, QByteArray>> WebApp::commonHeaders(bool cacheable)
{
    return {{"Cache-Control", cacheable ? "private, max-age=3600" : "no-store"},
            {"X-Content-Type-Options", "nosniff"},
            {"X-Frame-Options", "DENY"},
            {"Referrer-Policy", "no-referrer"},
            {"Content-Security-Policy",
             "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
             "form-action 'self'; frame-ancestors 'none'; base-uri 'none'"}};
}

// A negative maxAgeSeconds leaves Max-Age out, and the cookie lasts until the browser ends its
// session; 0 makes the browser delete it at once. To delete a cookie, the name and path must match
// those it was set with, so both go through here.
QByteArray WebApp::cookie(const QByteArray& name, const QByteArray& value, qint64 maxAgeSeconds) const
{
    QByteArray c = name + '=' + value + "; Path=/; HttpOnly; SameSite=Strict";
    if (m_options.secureCookies)
        c += "; Secure";
    if (maxAgeSeconds >= 0)
        c += "; Max-Age=" + QByteArray::number(maxAgeSeconds);
    return c;
}

WebResponse WebApp::notFound() const
{
    return html(404, WebPages::message(u"Fax not found"_s,
                                       u"There is no such fax in your inbox. It may have been deleted or purged."_s,
                                       false));
}

WebResponse WebApp::signedOut(const WebRequest& request) const
{
    // Behind the proxy there is no password form to send the user to, so a redirect to /signin
    // would lead nowhere.
    if (proxyMode())
        return html(403, WebPages::message(u"Not signed in"_s,
                                           u"This inbox is reached through the site's sign-in only."_s, false));
    // Pages go to the sign-in; the page's own requests learn it by status.
    if (request.method == "GET" && request.header("accept").contains("text/html"))
        return redirect(WebSessions::isWellFormed(WebParse::cookie(request.header("cookie"), sessionCookie()))
                            ? "/signin?expired=1"
                            : "/signin");
    return plain(401, "Signed out.\n");
}

WebResponse WebApp::unreachable() const
{
    return html(503, WebPages::message(u"Database unreachable"_s,
                                       u"The fax database cannot be reached right now. Try again in a minute."_s,
                                       false));
}

// With password sign-in, the cookie alone decides. In proxy mode the header decides and the
// cookie's session is just reused if it belongs to the same login; newCookie is filled when a
// session had to be made, and handle then sends it with the answer.
std::optional<WebApp::Signed> WebApp::session(const WebRequest& request)
{
    const QByteArray id = WebParse::cookie(request.header("cookie"), sessionCookie());
    std::optional<WebSessions::Session> found = m_sessions.use(id);
    if (!proxyMode()) {
        if (!found)
            return std::nullopt;
        return Signed{found->login, id, {}};
    }
    // Behind the proxy: its header names the user, on every request; a
    // session follows it, for the token against cross-site requests.
    if (!request.peer.isEqual(m_options.trustedProxy, QHostAddress::TolerantConversion))
        return std::nullopt;
    const QString login = QString::fromUtf8(request.header(m_options.proxyUserHeader)).trimmed().toUpper();
    if (login.isEmpty() || login.size() > MaxLogin)
        return std::nullopt;
    // A cookie left from another user must not decide who is served: if the proxy now names
    // someone else, a new session is made for that login.
    if (found && found->login == login)
        return Signed{login, id, {}};
    const QByteArray fresh = m_sessions.create(login);
    return Signed{login, fresh, fresh};
}

// Copies of the reply function go into callbacks that can run after this call has returned, so the
// lambdas capture by value and not by reference to the arguments or locals here.
void WebApp::handle(const WebRequest& request, const Reply& sendOn)
{
    // Every answer carries the common headers; a cacheable one has set them.
    const Reply reply = [sendOn](WebResponse r) {
        // Cache-Control stands for the whole set: a handler that sets it must add the other common
        // headers as well, as the static files do through commonHeaders(true). The rest end up
        // with no-store.
        if (r.header("Cache-Control").isEmpty())
            r.headers += commonHeaders(false);
        sendOn(std::move(r));
    };
    const auto finish = [this](WebResponse r, const QByteArray& newCookie) {
        if (!newCookie.isEmpty())
            r.headers.append({"Set-Cookie", cookie(sessionCookie(), newCookie)});
        return r;
    };
    try {
        const QString& path = request.path;
        // Served ahead of the session check, because the sign-in page needs its style before
        // anyone is signed in.
        if (path == u"/static/style.css"_s || path == u"/static/inbox.js"_s) {
            WebResponse r;
            const bool css = path.endsWith(u".css"_s);
            r.contentType = css ? "text/css; charset=utf-8" : "text/javascript; charset=utf-8";
            r.body = css ? WebPages::styleSheet() : WebPages::script();
            r.headers = commonHeaders(true);
            reply(r);
            return;
        }
        if (!proxyMode() && (path == u"/signin"_s)) {
            if (request.method == "POST")
                signIn(request, reply);
            else
                reply(signInPage(QString(), request.query.contains("expired=1")
                                                ? u"You have been signed out. Sign in again."_s
                                                : QString()));
            return;
        }
        const std::optional<Signed> s = session(request);
        if (!s) {
            reply(signedOut(request));
            return;
        }
        const QByteArray newCookie = s->newCookie;
        WebResponse r = route(request, *s, [finish, reply, newCookie](WebResponse later) {
            reply(finish(std::move(later), newCookie));
        });
        // Status 0 means that the handler has kept the reply function and will call it itself;
        // answering here too would reply twice.
        if (r.status != 0)
            reply(finish(std::move(r), newCookie));
    } catch (const DbError& e) {
        if (m_log)
            m_log(WebLogLevel::Error, u"%1 %2: %3"_s.arg(QString::fromLatin1(request.method), request.path,
                                                          e.logText()));
        reply(unreachable());
    }
}

// Tests run from top to bottom and the first match answers. A known path with the wrong method
// falls through to the end: POST /inbox gives 405, while anything unmatched under /fax/ gives the
// same 404 as an unknown fax.
WebResponse WebApp::route(const WebRequest& request, const Signed& s, const Reply& reply)
{
    const QString& path = request.path;
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    if (path == u"/"_s && get)
        return redirect("/inbox");
    if (path == u"/inbox"_s && get)
        return inbox(request, s, false);
    if (path == u"/inbox/rows"_s && get)
        return inbox(request, s, true);
    if (path == u"/static/colours.css"_s && get) {
        WebResponse r;
        r.contentType = "text/css; charset=utf-8";
        r.body = WebPages::colourSheet(m_store.colours(s.login));
        return r;
    }
    if (path == u"/events"_s && get) {
        // No body here: the flag marks the answer as an event stream, and the session id and login
        // travel with it to say whose stream it is.
        WebResponse r;
        r.eventStream = true;
        r.streamSession = s.id;
        r.streamLogin = s.login;
        r.contentType = "text/event-stream";
        return r;
    }
    if (path == u"/signout"_s && post && !proxyMode())
        return signOut(request);
    // /fax/ID, /fax/ID/page/N, /fax/ID/viewed, /fax/ID/pdf
    if (path.startsWith(u"/fax/"_s)) {
        // "/fax/12/page/3" splits into "12", "page" and "3": fax 12, page text "3". A trailing
        // slash, as in "/fax/12/", gives an empty second part and ends in notFound. Id 0 stands
        // for text that is no usable id.
        const QList<QStringView> parts = QStringView(path).mid(5).split(u'/');
        const qint64 faxId = WebParse::id(parts.value(0));
        if (faxId == 0)
            return notFound();
        if (parts.size() == 1 && get)
            return fax(request, s, faxId);
        if (parts.size() == 3 && parts[1] == u"page"_s && get)
            return pageImage(s, faxId, parts[2]);
        if (parts.size() == 2 && parts[1] == u"viewed"_s && post)
            return markViewed(request, s, faxId);
        if (parts.size() == 2 && parts[1] == u"pdf"_s && post)
            return pdf(request, s, faxId, reply);
        return notFound();
    }
    if (get)
        return html(404, WebPages::message(u"Not found"_s, u"There is no such page."_s, false));
    return plain(405, "Not allowed.\n");
}

// Each showing of the form, after a failure too, makes a new token and replaces the cookie, so an
// older copy of the form open in another tab no longer matches and gets the 403 page when posted.
// The cookie lasts an hour.
WebResponse WebApp::signInPage(const QString& login, const QString& message, int status)
{
    // A token of the sign-in form, in a cookie and in the form: a page of
    // another site that posts the form has neither.
    const QByteArray token = WebSessions::randomToken();
    WebResponse r = html(status, WebPages::signIn(token, login, message));
    r.headers.append({"Set-Cookie", cookie(signInCookie(), token, 3600)});
    return r;
}

void WebApp::signIn(const WebRequest& request, const Reply& reply)
{
    const QHash<QString, QString> form = WebParse::form(request.body);
    const QByteArray expected = WebParse::cookie(request.header("cookie"), signInCookie());
    const QByteArray token = form.value(u"token"_s).toLatin1();
    const QString account = form.value(u"login"_s).trimmed();
    QString password = form.value(u"password"_s);
    // Tested before the limiter is touched, so a stale or forged form costs neither the login nor
    // the address an attempt. The check of the cookie's form also keeps a missing cookie and a
    // missing field from passing as two equal empty tokens.
    if (!WebSessions::isWellFormed(expected) || token != expected) {
        reply(signInPage(account, u"The sign-in form had expired. Please try again."_s, 403));
        return;
    }
    // The limiter, the store and the session use the upper-case login, so changing the case of the
    // name gives no extra attempts. The authenticator gets the account as typed, since system
    // account names can depend on case.
    const QString login = account.toUpper();
    const QString address = request.peer.toString();
    const qint64 wait = m_limiter.waitMs(login, address);
    if (wait > 0) {
        // Both figures round up, so that nobody is told to return too early: a wait of 60001 ms
        // shows as 2 minutes and gives Retry-After 61.
        const qint64 minutes = (wait + 59999) / 60000;
        WebResponse r = signInPage(account,
                                   u"Too many sign-in attempts. Try again in %1 minute%2."_s.arg(
                                       QString::number(minutes), minutes == 1 ? QString() : u"s"_s),
                                   429);
        r.headers.append({"Retry-After", QByteArray::number((wait + 999) / 1000)});
        if (m_log)
            m_log(WebLogLevel::Warning, u"sign-in of %1 from %2 refused: too many attempts"_s.arg(login, address));
        reply(r);
        return;
    }
    // Counted before the checks below, so empty or overlong input uses up an attempt as well, and
    // its answer is the same as for a wrong password.
    m_limiter.attempt(login, address);
    const auto failed = [this, account, login, address, reply] {
        if (m_log)
            m_log(WebLogLevel::Warning, u"sign-in of %1 from %2 failed"_s.arg(login, address));
        reply(signInPage(account, u"The login name or the password is wrong."_s, 401));
    };
    if (login.isEmpty() || login.size() > MaxLogin || password.isEmpty()) {
        failed();
        return;
    }
    QPointer<QObject> context(m_context);
    // The callback can run after handle has returned, outside its try block, hence the catch
    // inside. It uses this object, so the context pointer is tested first; once the context is
    // gone, nothing here may be touched.
    m_authenticator.check(account, password, address, m_context, [this, login, address, reply, failed, context](bool ok) {
        if (!context)
            return;
        try {
            // A right password is not enough: the login must also be a recipient in the database.
            // Both refusals give the same answer, so the page does not tell which test failed. If
            // the database fails, succeeded is not reached and the attempt stays counted.
            if (!ok || !m_store.isRecipient(login)) {
                failed();
                return;
            }
        } catch (const DbError& e) {
            if (m_log)
                m_log(WebLogLevel::Error, u"sign-in of %1: %2"_s.arg(login, e.logText()));
            reply(unreachable());
            return;
        }
        m_limiter.succeeded(login, address);
        if (m_log)
            m_log(WebLogLevel::Info, u"%1 signed in from %2"_s.arg(login, address));
        WebResponse r = redirect("/inbox");
        r.headers.append({"Set-Cookie", cookie(sessionCookie(), m_sessions.create(login))});
        // The form's token has done its work; an empty value with Max-Age 0 removes its cookie.
        r.headers.append({"Set-Cookie", cookie(signInCookie(), QByteArray(), 0)});
        reply(r);
    });
    password.fill(u'\0');
}

// The page's script sends the token in a header and a plain form sends it as a field; the header
// wins when both are there. The token is checked against the session id, so one from another
// session does not pass.
bool WebApp::tokenOk(const WebRequest& request, const Signed& s) const
{
    QByteArray token = request.header("x-csrf-token");
    if (token.isEmpty())
        token = WebParse::form(request.body).value(u"token"_s).toLatin1();
    return m_sessions.checkCsrf(s.id, token);
}

WebResponse WebApp::signOut(const WebRequest& request)
{
    const QByteArray id = WebParse::cookie(request.header("cookie"), sessionCookie());
    // tokenOk reads just the id, so the login can stay empty here. Without this test another site
    // could sign the user out.
    if (!tokenOk(request, Signed{QString(), id, {}}))
        return plain(403, "The request did not come from this inbox's page.\n");
    m_sessions.drop(id);
    WebResponse r = redirect("/signin");
    r.headers.append({"Set-Cookie", cookie(sessionCookie(), QByteArray(), 0)});
    return r;
}

WebResponse WebApp::inbox(const WebRequest& request, const Signed& s, bool rowsOnly)
{
    const QHash<QString, QString> query = WebParse::form(request.query);
    const qint64 before = WebParse::id(query.value(u"before"_s), std::numeric_limits<qint64>::max() / 2);
    const QList<InboxCopy> copies = m_store.inbox(s.login, before);
    const int newCount = m_store.newCount(s.login);
    if (rowsOnly)
        return html(200, WebPages::inboxRows(copies, newCount));
    return html(200, WebPages::inbox(s.login, m_sessions.csrfToken(s.id), copies, newCount, before));
}

// Looks the copy up by login and fax together, which is what keeps other recipients' faxes out. A
// copy whose pages can no longer be listed gives the same answer as no copy.
WebResponse WebApp::fax(const WebRequest& request, const Signed& s, qint64 faxId)
{
    const std::optional<InboxCopy> copy = m_store.copyOf(s.login, faxId);
    if (!copy)
        return notFound();
    const QList<int> pages = m_pictures.pages(copy->faxName);
    if (pages.isEmpty())
        return notFound();
    const QHash<QString, QString> query = WebParse::form(request.query);
    int page = int(WebParse::id(query.value(u"page"_s), 9999));
    // A missing, malformed or absent page falls back to the first one there: ?page=7 on a fax with
    // pages 1 to 3 shows page 1.
    if (!pages.contains(page))
        page = pages.first();
    QString zoom = query.value(u"zoom"_s);
    // Free text from the address becomes one of four known values before it reaches the page.
    if (zoom != u"50"_s && zoom != u"100"_s && zoom != u"200"_s)
        zoom = u"fit"_s;
    return html(200, WebPages::fax(m_sessions.csrfToken(s.id), *copy, pages, page, zoom));
}

WebResponse WebApp::pageImage(const Signed& s, qint64 faxId, QStringView page)
{
    const qint64 number = WebParse::id(page, 9999);
    // Page 0 stands for an unusable number and skips the database. The cause of a failed picture
    // goes to the log below, while the browser gets the same short 404 in each case.
    const std::optional<InboxCopy> copy = number ? m_store.copyOf(s.login, faxId) : std::nullopt;
    if (!copy)
        return plain(404, "Not found.\n");
    const FaxPictures::Result picture = m_pictures.pagePng(copy->faxName, copy->pages, int(number));
    if (picture.data.isEmpty()) {
        if (m_log)
            m_log(WebLogLevel::Warning, u"fax %1 page %2 for %3: %4"_s.arg(QString::number(faxId),
                                                                            QString::number(number), s.login,
                                                                            picture.error));
        return plain(404, "Not found.\n");
    }
    WebResponse r;
    r.contentType = "image/png";
    r.body = picture.data;
    return r;
}

WebResponse WebApp::markViewed(const WebRequest& request, const Signed& s, qint64 faxId)
{
    if (!tokenOk(request, s))
        return plain(403, "The request did not come from this inbox's page.\n");
    const std::optional<InboxCopy> copy = m_store.copyOf(s.login, faxId);
    if (!copy)
        return plain(404, "Not found.\n");
    // The store call stands first in the condition, so the fax is marked even when there is no
    // log; the line is written when the store reports true.
    if (m_store.markViewed(*copy, m_clock.today()) && m_log)
        m_log(WebLogLevel::Info, u"%1 viewed fax %2"_s.arg(s.login, QString::number(faxId)));
    // The form without the page's script comes back to the fax.
    if (request.header("x-csrf-token").isEmpty())
        return redirect("/fax/" + QByteArray::number(faxId));
    WebResponse r;
    r.status = 204;
    r.contentType = "text/plain; charset=utf-8";
    return r;
}

// The checks happen now, the drawing later. The callback holds its own copies of the fax record
// and the login, because the session data passed in belongs to handle and is gone by then.
WebResponse WebApp::pdf(const WebRequest& request, const Signed& s, qint64 faxId, const Reply& reply)
{
    if (!tokenOk(request, s))
        return plain(403, "The request did not come from this inbox's page.\n");
    const std::optional<InboxCopy> copy = m_store.copyOf(s.login, faxId);
    if (!copy)
        return notFound();
    // The dispatcher's print and forward inhibits: a PDF is both.
    if (copy->noPrint || copy->noForward)
        return html(403, WebPages::message(u"Not allowed"_s,
                                           u"The dispatcher has not allowed printing or forwarding of this fax."_s,
                                           false));
    const QString login = s.login;
    m_pictures.pdfLater(copy->faxName, copy->pages, m_options.pdfDpi, m_context,
                        [this, copy = *copy, login, reply](FaxPictures::Result file) {
        try {
            if (file.data.isEmpty()) {
                if (m_log)
                    m_log(file.unreachable ? WebLogLevel::Error : WebLogLevel::Warning,
                          u"fax %1 as PDF for %2: %3"_s.arg(QString::number(copy.faxId), login, file.error));
                reply(file.unreachable ? unreachable()
                                       : html(404, WebPages::message(u"Fax not available"_s,
                                                                     u"The fax's pages cannot be read; it may have "
                                                                     u"been purged."_s,
                                                                     false)));
                return;
            }
            // Recorded before the file is sent: if the database fails here, the user gets the 503
            // page and no PDF, so no download goes out unrecorded.
            m_store.addPrinted(copy, copy.pages);
        } catch (const DbError& e) {
            if (m_log)
                m_log(WebLogLevel::Error, u"fax %1 as PDF for %2: %3"_s.arg(QString::number(copy.faxId), login,
                                                                             e.logText()));
            reply(unreachable());
            return;
        }
        if (m_log)
            m_log(WebLogLevel::Info, u"%1 downloaded fax %2 (%3 pages)"_s.arg(login, QString::number(copy.faxId),
                                                                              QString::number(copy.pages)));
        WebResponse r;
        r.contentType = "application/pdf";
        r.body = file.data;
        r.headers.append(
            {"Content-Disposition", "attachment; filename=\"fax-" + QByteArray::number(copy.faxId) + ".pdf\""});
        reply(r);
    });
    WebResponse later;
    // Tells handle that the callback above will answer.
    later.status = 0;
    return later;
}
