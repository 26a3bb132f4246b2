// GMime (glib) names members "signals", which Qt defines as a keyword: its
// headers come first.
#include <gmime/gmime.h>

#include "MailComposer.h"

#include "DbFormat.h"

#include <QStringList>

#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Runs g_mime_init() once however often it is called, also from several threads. The helpers below
// do not call it themselves, so a public method that uses GMime has to do so first.
void initGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Strings GMime returns are allocated by glib and must go back through g_free(), not delete.
struct GFree
{
    void operator()(char* p) const { g_free(p); }
};
using GString = std::unique_ptr<char, GFree>;

// Headers and the Content-Type both take their name from here, so the two agree on the character
// set.
const char* charsetName(MailSettings::Charset charset)
{
    return charset == MailSettings::Charset::Latin1 ? "ISO-8859-1" : "US-ASCII";
}

// GMime ends folded lines with a bare line feed; mail wants CRLF, and the
// client adds the header's own line end.
QByteArray headerLine(const char* folded)
{
    QByteArray line(folded);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // Existing CRLFs are reduced first; otherwise the next step would turn them into CR CR LF.
    line.replace("\r\n", "\n");
    line.replace("\n", "\r\n");
    return line;
}

QByteArray encodedText(const QString& name, const QString& text, MailSettings::Charset charset)
{
    // restricted() lets tabs and line breaks through, and simplified() makes single spaces of
    // them, so that the text adds no line of its own to the header. Only folding does that,
    // afterwards.
    const QByteArray utf8 = MailComposer::restricted(text, charset).simplified().toUtf8();
    const GString encoded(g_mime_utils_header_encode_text(nullptr, utf8.constData(), charsetName(charset)));
    const QByteArray raw = name.toLatin1() + ": " + QByteArray(encoded.get());
    // The name is folded together with the value, so that its length counts towards the first
    // line.
    const GString folded(g_mime_utils_unstructured_header_fold(nullptr, nullptr, raw.constData()));
    return headerLine(folded.get());
}

QByteArray mailbox(const QString& name, const QString& address, MailSettings::Charset charset)
{
    const QByteArray utf8Name = MailComposer::restricted(name, charset).simplified().toUtf8();
    const QByteArray addr = address.toLatin1();
    // An empty name is passed as null, which leaves the address alone, as compose() wants for the
    // recipient.
    InternetAddress* ia = internet_address_mailbox_new(utf8Name.isEmpty() ? nullptr : utf8Name.constData(),
                                                       addr.constData());
    internet_address_set_charset(ia, charsetName(charset));
    // TRUE asks for the encoded form, in which a name outside ASCII is written as encoded words.
    // The string is a separate allocation and outlives the unref below.
    const GString text(internet_address_to_string(ia, nullptr, TRUE));
    g_object_unref(ia);
    return QByteArray(text.get());
}

QByteArray structured(const QByteArray& name, const QByteArray& value)
{
    const QByteArray raw = name + ": " + value;
    const GString folded(g_mime_utils_structured_header_fold(nullptr, nullptr, raw.constData()));
    return headerLine(folded.get());
}

// Brings all three kinds of line end to CRLF by way of a bare line feed: "a\r\nb\rc\n" becomes
// "a\r\nb\r\nc\r\n". The order counts, as the last step would double the CR of a CRLF still there.
QString crlf(QString text)
{
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    text.replace(u"\n"_s, u"\r\n"_s);
    return text;
}

} // namespace

// Reduces text to what the character set can hold, so that toLatin1() afterwards loses nothing.
// "Zoë" stays as it is in Latin-1 and becomes "Zo?" in US-ASCII. Line breaks and tabs are kept for
// the body.
QString MailComposer::restricted(const QString& text, MailSettings::Charset charset)
{
    const char16_t top = charset == MailSettings::Charset::Latin1 ? 0xFF : 0x7F;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' || c == u'\r' || c == u'\t') {
            out += c;
        } else if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) {
            continue; // control characters carry nothing to the reader
        } else if (c.unicode() > top) {
            // One "?" for a character, not one for each half of a pair.
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
            // Half of a surrogate pair standing alone ends here too, and gives one "?" as well.
            out += u'?';
        } else {
            out += c;
        }
    }
    return out;
}

QString MailComposer::subject(const FaxForMail& fax)
{
    const QString pages = fax.pages == 1 ? u"1 page"_s : u"%1 pages"_s.arg(fax.pages);
    // The sender and the pages go in with one arg() call, so a "%3" inside the sender's text is
    // not taken for a place marker. Fax 12 without a sender or remote id, of 3 pages, gives "Fax
    // 12 from an unknown sender, 3 pages".
    return u"Fax %1 from %2, %3"_s.arg(fax.faxId).arg(fax.from(), pages);
}

// Made of the number alone, so it is plain ASCII without spaces and fits the uuencode "begin" line
// unquoted.
QByteArray MailComposer::attachmentName(const FaxForMail& fax)
{
    return "fax-" + QByteArray::number(fax.faxId) + ".pdf";
}

QString MailComposer::bodyText(const MailJob& job, const FaxForMail& fax, const QString& attachmentNote)
{
    const auto orNone = [](const QString& s) { return s.trimmed().isEmpty() ? u"(none)"_s : s.trimmed(); };
    // The login stands alone when there is no name or the name only repeats it.
    const QString dispatcher = job.dispatcherName.isEmpty() || job.dispatcherName == job.dispatcherLogin
                                   ? job.dispatcherLogin
                                   : u"%1 (%2)"_s.arg(job.dispatcherName, job.dispatcherLogin);
    QString notes = fax.notes.trimmed();
    notes.replace(u"\r\n"_s, u"\n"_s);
    // Further lines of the notes are indented by 16 blanks, the width of the labels, so that they
    // line up under the first.
    notes.replace(u"\n"_s, u"\n                "_s);
    QStringList lines;
    // The sender and the remote id have a row each, so a sender of "N/A" shows as "(none)" here
    // and does not fall back to the remote id as from() does. Lines end in a bare line feed;
    // compose() makes them CRLF.
    lines << u"A fax was dispatched to you while you are out of the office."_s << QString()
          << u"Fax:            %1, %2"_s.arg(fax.faxId).arg(fax.pages == 1 ? u"1 page"_s
                                                                           : u"%1 pages"_s.arg(fax.pages))
          << u"From:           %1"_s.arg(orNone(fax.sender == u"N/A"_s ? QString() : fax.sender))
          << u"Remote ID:      %1"_s.arg(orNone(fax.remoteId))
          << u"Received:       %1 %2"_s.arg(DbFormat::dateText(fax.receivedDate), fax.receivedTime).trimmed()
          << u"Dispatched by:  %1"_s.arg(orNone(dispatcher))
          << u"Dispatched on:  %1 %2"_s.arg(DbFormat::dateText(job.queuedDate), job.queuedTime).trimmed()
          << u"Client/matter:  %1"_s.arg(orNone(fax.clientMatter))
          << u"Fax type:       %1"_s.arg(orNone(fax.faxType)) << u"Notes:          %1"_s.arg(orNone(notes))
          << QString() << attachmentNote << QString();
    return lines.join(u'\n');
}

QByteArray MailComposer::uuencoded(const QByteArray& data, const QByteArray& name)
{
    initGMime();
    QByteArray out = "begin 644 " + name + "\n";
    // Sized for the longest possible output and cut to the length really written below.
    QByteArray encoded(qsizetype(GMIME_UUENCODE_LEN(size_t(data.size()))), '\0');
    unsigned char uubuf[60] = {};
    int state = 0;
    guint32 save = 0;
    // The closing call takes the whole data in one go, so the state, the saved bits and the line
    // buffer start at zero and are not needed afterwards.
    const size_t n = g_mime_encoding_uuencode_close(reinterpret_cast<const unsigned char*>(data.constData()),
                                                    size_t(data.size()),
                                                    reinterpret_cast<unsigned char*>(encoded.data()), uubuf,
                                                    &state, &save);
    encoded.truncate(qsizetype(n));
    out += encoded;
    // "end" has to stand on a line of its own.
    if (!out.endsWith('\n'))
        out += '\n';
    out += "end\n";
    // Done last, while the text has only bare line feeds, so that it covers the "begin" and "end"
    // lines too.
    out.replace("\n", "\r\n");
    return out;
}

// Builds the mail in one of two shapes. With MIME, the text, its type and encoding and the PDF are
// handed over as separate fields; otherwise the body is finished here, with the PDF as uuencoded
// text, and the headers that describe it are added. The time is passed in, so the Date header
// depends only on the arguments.
MailMessage MailComposer::compose(const MailSettings& settings, const MailJob& job, const FaxForMail& fax,
                                  const QByteArray& pdf, const QDateTime& now)
{
    initGMime();
    MailMessage m;
    m.envelopeFrom = settings.returnAddress.toLatin1();
    m.envelopeTo = job.address.toLatin1();
    const MailSettings::Charset cs = settings.charset;
    m.headers << structured("From", mailbox(settings.returnName, settings.returnAddress, cs))
              << structured("To", mailbox(QString(), job.address, cs)) << encodedText(u"Subject"_s, subject(fax), cs)
              << "Date: " + now.toString(Qt::RFC2822Date).toLatin1()
              << "Message-ID: <" + job.messageId.toLatin1() + ">"
              // A mail of a program, not of a person: no vacation replies to it.
              << "Auto-Submitted: auto-generated";
    m.mime = settings.encoding == MailSettings::Encoding::Mime;
    m.attachmentName = attachmentName(fax);
    const QByteArray type = QByteArray("text/plain; charset=") + charsetName(cs);
    const QString note = m.mime ? u"The fax is attached: %1."_s.arg(QString::fromLatin1(m.attachmentName))
                                : u"The fax follows, uuencoded: %1."_s.arg(QString::fromLatin1(m.attachmentName));
    // restricted() leaves only characters of the set: Latin-1 holds both.
    const QByteArray text = crlf(restricted(bodyText(job, fax, note), cs)).toLatin1();
    if (m.mime) {
        m.text = text;
        m.textType = type;
        // 8-bit text goes out quoted-printable, so no server's 7-bit
        // channel can damage it.
        m.textEncoding = cs == MailSettings::Charset::Latin1 ? "quoted-printable" : "7bit";
        m.attachment = pdf;
    } else {
        // The uuencoded lines must reach the reader as they are, so the
        // body is not quoted-printable: 8-bit text in ISO-8859-1 goes as it is.
        m.headers << "MIME-Version: 1.0"
                  << "Content-Type: " + type
                  << QByteArray("Content-Transfer-Encoding: ") +
                         (cs == MailSettings::Charset::Latin1 ? "8bit" : "7bit");
        // The text already ends its last line, so this CRLF makes an empty line before "begin".
        m.body = text + "\r\n" + uuencoded(pdf, m.attachmentName);
    }
    return m;
}

// The headers carry no line end of their own, only those of their folds, so each gets one here.
// The empty line then ends the headers; the body is appended as it is and must have its CRLFs
// already.
QByteArray MailMessage::wholeText() const
{
    QByteArray all;
    for (const QByteArray& h : headers)
        all += h + "\r\n";
    all += "\r\n";
    all += body;
    return all;
}
