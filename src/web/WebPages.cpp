/*
 * Builds the inbox's HTML pages, style sheet and script as UTF-8 bytes and keeps nothing between
 * calls. signIn(), inbox(), fax() and message() each put together a body and pass it to page(),
 * which adds the shared head and hangs the CSRF token and the live flag on the body element, where
 * script() reads them. Text is escaped once, at the place where it enters the markup: page() takes
 * a raw title but a finished body. Ids, data attributes and class names are shared with script()
 * and styleSheet(), so they have to change together.
 */
#include "WebPages.h"

using namespace Qt::StringLiterals;

namespace {

QString page(const QString& title, const QString& body, const QByteArray& csrf = {}, bool live = false)
{
    // Without a token, as on the sign-in and message pages, the page gets neither data-csrf nor
    // the colour sheet. The token goes in as it is, so it must hold no quotes or markup
    // characters.
    QString csrfAttr = csrf.isEmpty() ? QString() : u" data-csrf=\"%1\""_s.arg(QString::fromLatin1(csrf));
    // This attribute makes the script open the event stream; without it that half of the script
    // does not run.
    if (live)
        csrfAttr += u" data-live=\"1\""_s;
    // One arg() call fills all four placeholders and does not scan the inserted text again, so a
    // fax note holding "%4" stays as written. With chained calls a later one would replace it.
    return u"<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           u"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           u"<title>%1</title><link rel=\"stylesheet\" href=\"/static/style.css\">"
           u"%4<script src=\"/static/inbox.js\" defer></script></head>"
           u"<body%2>%3</body></html>\n"_s.arg(
               WebPages::escaped(title), csrfAttr, body,
               // The colours are the signed-in recipient's.
               csrf.isEmpty() ? QString() : u"<link rel=\"stylesheet\" href=\"/static/colours.css\">"_s);
}

// Plain form posts carry the token in this field; the script, which posts without a form, sends it
// in the X-CSRF-Token header instead.
QString hidden(const QByteArray& token)
{
    return u"<input type=\"hidden\" name=\"token\" value=\"%1\">"_s.arg(QString::fromLatin1(token));
}

// An empty text gives a cell with nothing at all in it, which the narrow layout hides through its
// td:empty rule.
QString cell(const QString& text)
{
    return u"<td>"_s + WebPages::escaped(text) + u"</td>"_s;
}

QString rows(const QList<InboxCopy>& copies)
{
    QString out;
    // The colspan equals the number of column headings in inbox(), ten; a column added there needs
    // a cell below and a new number here.
    if (copies.isEmpty())
        return u"<tr><td colspan=\"10\" class=\"empty\">No faxes.</td></tr>"_s;
    for (const InboxCopy& c : copies) {
        // Status "A" is a new fax; any other status is shown as viewed.
        const bool isNew = c.status == u"A"_s;
        // The class "new" is what the rules of colourSheet() select. The cells must stay in the
        // order of the headings in inbox().
        out += u"<tr class=\"%1\"><td><a href=\"/fax/%2\">%2</a></td><td>%3</td>"_s.arg(
            isNew ? u"new"_s : u"viewed"_s, QString::number(c.faxId), isNew ? u"New"_s : u"Viewed"_s);
        out += cell(c.received) + cell(c.from) + cell(QString::number(c.pages)) + cell(c.climat) +
               cell(c.type) + cell(c.routedBy) + cell(c.routed) + cell(c.notes) + u"</tr>"_s;
    }
    return out;
}

} // namespace

namespace WebPages {

// Works for element text and for attribute values in either kind of quotes, since both quotes are
// replaced too. A carriage return counts as a control character here: "a<b" followed by CR LF
// becomes "a&lt;b", a blank and a line break. Text that is already escaped must not come here
// again, or its "&" would be escaped a second time.
QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += u"&amp;"_s; break;
        case u'<': out += u"&lt;"_s; break;
        case u'>': out += u"&gt;"_s; break;
        case u'"': out += u"&quot;"_s; break;
        case u'\'': out += u"&#39;"_s; break;
        default:
            // Control characters other than line breaks and tabs are shown as blanks.
            out += (c.unicode() < 0x20 && c != u'\n' && c != u'\t') ? QChar(u' ') : c;
        }
    }
    return out;
}

// Gives the raw text, for instance "(3 new) Dorvex Inbox" for 3. page() escapes it for the title
// element, inboxRows() for its attribute.
QString title(int newCount)
{
    return newCount > 0 ? u"(%1 new) Dorvex Inbox"_s.arg(newCount) : u"Dorvex Inbox"_s;
}

// A failed attempt can show the form again with the login name filled in and the message above it;
// the password field is never filled. An empty message leaves out the alert paragraph altogether.
QByteArray signIn(const QByteArray& token, const QString& login, const QString& message)
{
    const QString alert =
        message.isEmpty() ? QString() : u"<p class=\"alert\" role=\"alert\">%1</p>"_s.arg(escaped(message));
    return page(u"Sign in - Dorvex Inbox"_s,
                u"<main class=\"signin\"><h1>Dorvex Inbox</h1>%1"
                u"<form method=\"post\" action=\"/signin\">%2"
                u"<label for=\"login\">Login name</label>"
                u"<input id=\"login\" name=\"login\" autocomplete=\"username\" autocapitalize=\"none\" "
                u"spellcheck=\"false\" required autofocus value=\"%3\">"
                u"<label for=\"password\">Password</label>"
                u"<input id=\"password\" name=\"password\" type=\"password\" autocomplete=\"current-password\" "
                u"required>"
                u"<button type=\"submit\">Sign in</button></form></main>"_s.arg(alert, hidden(token),
                                                                                 escaped(login)))
        .toUtf8();
}

// The first page and the live update both get their rows from here, so they cannot differ. The
// script swaps the whole tbody for the new one, finding it by id="rows", and copies data-title to
// the window's title, which keeps the count there in step with the rows.
QByteArray inboxRows(const QList<InboxCopy>& copies, int newCount)
{
    return u"<tbody id=\"rows\" data-new=\"%1\" data-title=\"%2\">%3</tbody>"_s
        .arg(QString::number(newCount), escaped(title(newCount)), rows(copies))
        .toUtf8();
}

QByteArray inbox(const QString& login, const QByteArray& csrf, const QList<InboxCopy>& copies, int newCount,
                 qint64 before)
{
    QString older;
    // A full page is taken as a sign that there may be more, so a list that ends exactly at
    // PageSize still gets the link. The link carries the fax ID of the last row, the place to go
    // on from.
    if (copies.size() >= InboxStore::PageSize)
        older = u"<p><a href=\"/inbox?before=%1\">Older faxes</a></p>"_s.arg(copies.last().faxId);
    const QString newer = before > 0 ? u"<p><a href=\"/inbox\">Newest faxes</a></p>"_s : QString();
    // The rows, with text from the database in them, are only ever an argument of arg() and never
    // the string it is called on, so a percent sign in a note cannot be taken for a placeholder.
    const QString body =
        u"<header><h1>Faxes for %1</h1>"
        u"<form method=\"post\" action=\"/signout\">%2<button type=\"submit\">Sign out</button></form></header>"
        u"<p id=\"status\" class=\"status\" role=\"status\" aria-live=\"polite\"></p>"
        u"<main><table class=\"inbox\"><caption>Your faxes, newest first</caption><thead><tr>"
        u"<th scope=\"col\">Fax ID</th><th scope=\"col\">State</th><th scope=\"col\">Received</th>"
        u"<th scope=\"col\">From</th><th scope=\"col\">Pages</th><th scope=\"col\">Client/Matter</th>"
        u"<th scope=\"col\">Type</th><th scope=\"col\">Dispatched by</th><th scope=\"col\">Dispatched</th>"
        u"<th scope=\"col\">Notes</th></tr></thead>%3</table>%4%5</main>"_s.arg(
            escaped(login), hidden(csrf), QString::fromUtf8(inboxRows(copies, newCount)), newer, older);
    // Only the newest faxes follow the database.
    return page(title(newCount), body, csrf, before == 0).toUtf8();
}

// The zoom goes unescaped into the links and into a class name, so callers must pass one of the
// four values listed below: "fit", "50", "100" or "200".
QByteArray fax(const QByteArray& csrf, const InboxCopy& copy, const QList<int>& pages, int pageNumber,
               const QString& zoom)
{
    const QString id = QString::number(copy.faxId);
    // Previous and next go by position in the list, not by adding one to the number, so gaps are
    // skipped: with pages 1, 2, 4 and page 2 shown, index is 1 and the links lead to 1 and 4. A
    // number not in the list gives -1: no previous page, and next is the first in the list.
    const int index = int(pages.indexOf(pageNumber));
    // The "&amp;" is already escaped for an href attribute, so the result must not go through
    // escaped() again.
    const auto link = [&](int number, const QString& z) {
        return u"/fax/%1?page=%2&amp;zoom=%3"_s.arg(id, QString::number(number), z);
    };
    QString nav = u"<nav class=\"pages\" aria-label=\"Pages\">"_s;
    nav += index > 0 ? u"<a id=\"prev\" href=\"%1\" rel=\"prev\">Previous page</a>"_s.arg(
                           link(pages.at(index - 1), zoom))
                     : u"<span class=\"off\">Previous page</span>"_s;
    nav += u"<span>Page %1 of %2</span>"_s.arg(QString::number(pageNumber), QString::number(pages.size()));
    nav += index + 1 < pages.size() ? u"<a id=\"next\" href=\"%1\" rel=\"next\">Next page</a>"_s.arg(
                                          link(pages.at(index + 1), zoom))
                                    : u"<span class=\"off\">Next page</span>"_s;
    nav += u"</nav><nav class=\"zoom\" aria-label=\"Zoom\">"_s;
    // Naming std::pair in the first entry fixes the element type for the other three. Each value
    // needs its .zoom- rule in styleSheet().
    for (const auto& [z, label] : {std::pair{u"fit"_s, u"Fit width"_s}, {u"50"_s, u"50%"_s},
                                   {u"100"_s, u"100%"_s}, {u"200"_s, u"200%"_s}}) {
        nav += z == zoom ? u"<span class=\"on\" aria-current=\"true\">%1</span>"_s.arg(label)
                         : u"<a href=\"%1\">%2</a>"_s.arg(link(pageNumber, z), label);
    }
    nav += u"</nav>"_s;
    QString download;
    // Either flag alone is enough to replace the download button with the note.
    if (copy.noPrint || copy.noForward)
        download = u"<p class=\"note\">The dispatcher has not allowed printing or forwarding of this fax.</p>"_s;
    else
        download = u"<form method=\"post\" action=\"/fax/%1/pdf\">%2<button type=\"submit\" id=\"pdf\">"
                   u"Download PDF</button></form>"_s.arg(id, hidden(csrf));
    // Only for browsers without script: otherwise the script posts to the same address once the
    // page's picture has loaded. A fax already viewed gets no button.
    QString viewed;
    if (copy.status == u"A"_s)
        viewed = u"<noscript><form method=\"post\" action=\"/fax/%1/viewed\">%2<button type=\"submit\">"
                 u"Mark as viewed</button></form></noscript>"_s.arg(id, hidden(csrf));
    const QString details =
        u"<dl class=\"details\"><dt>Received</dt><dd>%1</dd><dt>From</dt><dd>%2</dd><dt>Client/Matter</dt>"
        u"<dd>%3</dd><dt>Type</dt><dd>%4</dd><dt>Dispatched by</dt><dd>%5, %6</dd><dt>Notes</dt><dd>%7</dd></dl>"_s
            .arg(escaped(copy.received), escaped(copy.from), escaped(copy.climat), escaped(copy.type),
                 escaped(copy.routedBy), escaped(copy.routed), escaped(copy.notes));
    // data-new is "1" only for a new fax and tells the script to report it as viewed. The picture
    // is a request of its own, so this page can arrive although the picture then fails.
    const QString body =
        u"<header><p><a href=\"/inbox\" id=\"back\">Back to the inbox</a></p><h1>Fax %1</h1>%2</header>"
        u"<p id=\"status\" class=\"status\" role=\"status\" aria-live=\"polite\"></p>"
        u"<main>%3%4%5<div class=\"sheet zoom-%6\"><img id=\"page\" data-fax=\"%1\" data-new=\"%7\" "
        u"src=\"/fax/%1/page/%8\" alt=\"Page %8 of fax %1\"></div></main>"_s.arg(
            id, download, viewed, details, nav, zoom, copy.status == u"A"_s ? u"1"_s : u"0"_s,
            QString::number(pageNumber));
    // The page is not live, so it opens no event stream, but it needs the token for the script's
    // "viewed" post.
    return page(u"Fax %1, page %2 - Dorvex Inbox"_s.arg(id, QString::number(pageNumber)), body, csrf).toUtf8();
}

QByteArray message(const QString& heading, const QString& text, bool signInLink)
{
    const QString link = signInLink ? u"<p><a href=\"/signin\">Sign in</a></p>"_s
                                    : u"<p><a href=\"/inbox\">Back to the inbox</a></p>"_s;
    // The heading goes to page() raw, because that escapes titles, and is escaped separately for
    // the h1.
    return page(heading + u" - Dorvex Inbox"_s,
                u"<main><h1>%1</h1><p role=\"alert\">%2</p>%3</main>"_s.arg(escaped(heading), escaped(text), link))
        .toUtf8();
}

QByteArray colourSheet(const NewFaxColours& colours)
{
    // The lowest byte is red, then green, then blue, the reverse of the CSS order: 0x336699
    // becomes "#996633". Width 2 with "0" as filler keeps small bytes at two digits, 5 as "05";
    // without it the colour would come out too short. Bits above the lowest 24 are ignored.
    const auto css = [](qint64 n) {
        return u"#%1%2%3"_s.arg(n & 0xFF, 2, 16, QChar(u'0'))
            .arg((n >> 8) & 0xFF, 2, 16, QChar(u'0'))
            .arg((n >> 16) & 0xFF, 2, 16, QChar(u'0'));
    };
    // The text colour is used twice, since links would otherwise keep the general link colour on
    // the new background.
    return u"tr.new td { background: %1; color: %2; font-weight: bold; }\ntr.new a { color: %2; }\n"_s
        .arg(css(colours.back), css(colours.text))
        .toUtf8();
}

QByteArray styleSheet()
{
    // ".status:empty" hides the message line until the script writes to it, so the pages must
    // write that paragraph without even a blank inside. In the narrow layout the table's heading
    // row is hidden and each cell becomes a line of its own.
    return R"(* { box-sizing: border-box; }
body { font: 16px/1.4 "DejaVu Sans", "Liberation Sans", sans-serif; margin: 0; padding: 0.5rem 1rem; color: #111; background: #fff; }
header { display: flex; flex-wrap: wrap; align-items: center; justify-content: space-between; gap: 0.5rem; }
h1 { font-size: 1.4rem; margin: 0.4rem 0; }
a { color: #0645ad; }
a:focus, button:focus, input:focus { outline: 3px solid #f90; outline-offset: 2px; }
button { font: inherit; padding: 0.4rem 1rem; min-height: 2.5rem; cursor: pointer; }
.status:empty { display: none; }
.status, .alert { background: #fff3cd; border: 1px solid #c90; padding: 0.5rem; }
table.inbox { border-collapse: collapse; width: 100%; }
table.inbox caption { text-align: left; color: #555; padding: 0.3rem 0; }
table.inbox th, table.inbox td { border-bottom: 1px solid #ccc; padding: 0.4rem; text-align: left; vertical-align: top; }
table.inbox td.empty { color: #555; }
.signin { max-width: 22rem; margin: 2rem auto; }
.signin form { display: flex; flex-direction: column; gap: 0.4rem; }
.signin input { font: inherit; padding: 0.4rem; }
nav { display: flex; flex-wrap: wrap; gap: 0.8rem; align-items: center; margin: 0.5rem 0; }
nav .off { color: #888; }
nav .on { font-weight: bold; }
.details { display: grid; grid-template-columns: max-content 1fr; gap: 0.1rem 0.8rem; margin: 0.5rem 0; }
.details dt { font-weight: bold; }
.details dd { margin: 0; }
.sheet { overflow: auto; border: 1px solid #ccc; background: #eee; }
.sheet img { display: block; background: #fff; }
.zoom-fit img { width: 100%; height: auto; }
.zoom-50 img { width: 50%; }
.zoom-100 img { width: auto; }
.zoom-200 img { width: 200%; max-width: none; }
@media (max-width: 40rem) {
  table.inbox thead { display: none; }
  table.inbox tr { display: block; border-bottom: 2px solid #999; padding: 0.3rem 0; }
  table.inbox td { display: block; border: 0; padding: 0.1rem 0.4rem; }
  table.inbox td:empty { display: none; }
}
)";
}

// The script has two independent halves: the live list, run when data-live is "1", and the fax
// page, run when there is an element with the id "page". Changes that arrive during a fetch only
// set "again", so three of them cause one further fetch, not three. done() runs after failures
// too; otherwise "pending" would stay set and the list would never refresh again.
QByteArray script()
{
    // The raw string ends at the first closing parenthesis followed by a double quote, so the
    // script keeps to single quotes. On "signedout" it closes the EventSource itself, as the
    // browser would otherwise reconnect. viewed() clears data-new before posting, so a fax is
    // reported once per page view. An image's error event tells no status, hence the second fetch
    // in failed() to learn whether it was 401, 404 or something else.
    return R"(// The inbox's live updates and the fax page's keys; every page works without it.
'use strict';
(function () {
  const body = document.body;
  const csrf = body.dataset.csrf;
  const status = document.getElementById('status');
  const say = (text) => { if (status) status.textContent = text; };

  if (body.dataset.live === '1') {
    // One fetch at a time; a change told meanwhile fetches once more after it.
    let pending = false;
    let again = false;
    const refresh = () => {
      if (pending) { again = true; return; }
      pending = true;
      const done = () => { pending = false; if (again) { again = false; refresh(); } };
      fetch('/inbox/rows', { credentials: 'same-origin', cache: 'no-store' }).then((r) => {
        if (r.status === 401) { say('You have been signed out. Sign in again to see new faxes.'); return null; }
        if (!r.ok) { say('The fax database cannot be reached right now; the list will update when it is back.'); return null; }
        return r.text();
      }).then((html) => {
        if (html) {
          const rows = document.getElementById('rows');
          const t = document.createElement('table');
          t.innerHTML = html;
          const fresh = t.querySelector('tbody');
          if (rows && fresh) { rows.replaceWith(fresh); document.title = fresh.dataset.title; say(''); }
        }
        done();
      }).catch(done);
    };
    const events = new EventSource('/events');
    events.addEventListener('inbox', refresh);
    events.addEventListener('signedout', () => { events.close(); say('You have been signed out. Sign in again to see new faxes.'); });
    events.onerror = () => say('Connection to the server lost; trying again.');
    events.onopen = () => say('');
  }

  const img = document.getElementById('page');
  if (img) {
    const fax = img.dataset.fax;
    const viewed = () => {
      if (img.dataset.new !== '1') return;
      img.dataset.new = '0';
      fetch('/fax/' + fax + '/viewed', { method: 'POST', credentials: 'same-origin', headers: { 'X-CSRF-Token': csrf } });
    };
    const failed = () => {
      img.hidden = true;
      fetch(img.src, { credentials: 'same-origin' }).then((r) => {
        if (r.status === 401) say('You have been signed out. Sign in again to read this fax.');
        else if (r.status === 404) say('This fax is no longer available: it was deleted or purged.');
        else say('The page cannot be shown right now: the fax database cannot be reached.');
      }).catch(() => say('The server cannot be reached.'));
    };
    img.addEventListener('load', viewed);
    img.addEventListener('error', failed);
    // The picture may have come before this script did.
    if (img.complete) {
      if (img.naturalWidth > 0) viewed();
      else failed();
    }
    document.addEventListener('keydown', (e) => {
      if (e.target && (e.target.tagName === 'INPUT' || e.target.tagName === 'BUTTON')) return;
      const go = (id) => { const a = document.getElementById(id); if (a) { e.preventDefault(); location.href = a.href; } };
      if (e.key === 'ArrowRight' || e.key === 'PageDown') go('next');
      else if (e.key === 'ArrowLeft' || e.key === 'PageUp') go('prev');
    });
  }
})();
)";
}

} // namespace WebPages
