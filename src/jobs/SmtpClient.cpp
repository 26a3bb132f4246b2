/*
 * Sends one mail over a fresh libcurl handle and sorts the result into Sent, Temporary or
 * Permanent. While curl_easy_perform runs, onDebug collects the server's lines in Replies, and the
 * body comes either from MIME parts or, through onRead, from an Upload. Afterwards the last reply
 * code picks the matching text out of Replies for the answer. Apart from libcurl's one-time global
 * setup, nothing is shared between calls.
 */
#include "SmtpClient.h"

#include <QByteArrayList>
#include <QFile>

#include <curl/curl.h>

#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

void initCurl()
{
    // Threads sending their first mails at the same time wait here until the one initialisation is
    // done, so none creates a handle before it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyFree
{
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListFree
{
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeFree
{
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// What the server said, line by line, as libcurl's debug callback hands it
// over. Only what came in is kept: what went out holds the login.
struct Replies
{
    // The oldest line goes first once a 17th arrives, so the latest reply is what remains.
    static constexpr int kKept = 16;
    static constexpr qsizetype kLineMax = 512;
    QByteArrayList lines;

    void add(const char* data, size_t size)
    {
        for (QByteArray line : QByteArray(data, qsizetype(qMin(size, size_t(4096)))).split('\n')) {
            line = line.trimmed();
            if (line.isEmpty())
                continue;
            // What a server says goes into the log: nothing in it may act
            // on a terminal or the journal.
            for (char& c : line) {
                if (uchar(c) < 0x20 || uchar(c) >= 0x7F)
                    c = '?';
            }
            lines << line.left(kLineMax);
            if (lines.size() > kKept)
                lines.removeFirst();
        }
    }
    // The last reply with this code: its final line ("550 text") and the
    // lines before it that continue it ("550-text").
    QString lastWithCode(int code) const
    {
        // The search runs backwards from the newest line. "550-No such", "550-user", "550 here"
        // gives "550 No such user here"; an earlier reply with the same code is not joined on,
        // since its own final line has a blank after the code and stops the loop.
        const QByteArray last = QByteArray::number(code) + ' ';
        const QByteArray more = QByteArray::number(code) + '-';
        qsizetype i = lines.size() - 1;
        while (i >= 0 && !lines.at(i).startsWith(last))
            --i;
        if (i < 0)
            return {};
        QByteArrayList texts{lines.at(i).mid(4)};
        while (--i >= 0 && lines.at(i).startsWith(more))
            texts.prepend(lines.at(i).mid(4));
        const QString text = QString::fromLatin1(texts.join(' ')).simplified();
        return QString::number(code) + (text.isEmpty() ? QString() : u" "_s + text);
    }
};

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* userp)
{
    if (type == CURLINFO_HEADER_IN)
        static_cast<Replies*>(userp)->add(data, size);
    return 0;
}

struct Upload
{
    const QByteArray* data = nullptr;
    qsizetype at = 0;
};

size_t onRead(char* buffer, size_t size, size_t count, void* userp)
{
    auto* up = static_cast<Upload*>(userp);
    // Copies what fits and moves on: 100000 bytes into room for 65536 go as 65536, then 34464.
    // With nothing left it returns 0, which libcurl takes as the end.
    const size_t n = qMin(size * count, size_t(up->data->size() - up->at));
    memcpy(buffer, up->data->constData() + up->at, n);
    up->at += qsizetype(n);
    return n;
}

} // namespace

bool SmtpClient::isAuthenticationCode(int code)
{
    // All four lie in the 5xx range, so send must ask here before it calls a 5xx reply Permanent.
    return code == 530 || code == 534 || code == 535 || code == 538;
}

SmtpClient::Outcome SmtpClient::send(const SmtpServer& server, const MailMessage& message, const Options& options)
{
    initCurl();
    Outcome out;
    std::unique_ptr<CURL, EasyFree> curl(curl_easy_init());
    if (!curl) {
        out.answer = u"the mail library could not start"_s;
        return out;
    }
    CURL* c = curl.get();
    char errorText[CURL_ERROR_SIZE] = {};
    Replies replies;
    const QByteArray url = server.url();
    const QByteArray from = '<' + message.envelopeFrom + '>';
    const QByteArray to = '<' + message.envelopeTo + '>';
    std::unique_ptr<curl_slist, ListFree> rcpt(curl_slist_append(nullptr, to.constData()));
    curl_slist* headerList = nullptr;
    for (const QByteArray& h : message.headers)
        headerList = curl_slist_append(headerList, h.constData());
    // Ownership is taken once the list is complete, as the first append changes the head. libcurl
    // keeps the pointer without copying the list, so it must outlive the transfer.
    std::unique_ptr<curl_slist, ListFree> headers(headerList);
    const QByteArray caFile = QFile::encodeName(options.caFile);

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    // curl_easy_setopt is variadic and converts nothing: a number must be passed as exactly long,
    // or curl_off_t for the _LARGE options.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(options.connectTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(options.timeoutSeconds));
    // The replies are read through the debug callback; nothing is printed.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &onDebug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &replies);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(options.credentials ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    if (options.credentials) {
        curl_easy_setopt(c, CURLOPT_USERNAME, options.credentials->user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, options.credentials->password.constData());
    }
    // For SMTP, libcurl uses this list only with a MIME body; in the other branch all that is sent
    // comes from wholeText().
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    // These are declared outside the branches because libcurl holds pointers to them until the
    // transfer ends.
    std::unique_ptr<curl_mime, MimeFree> mime;
    Upload upload;
    QByteArray whole;
    if (message.mime) {
        mime.reset(curl_mime_init(c));
        curl_mimepart* text = curl_mime_addpart(mime.get());
        curl_mime_data(text, message.text.constData(), size_t(message.text.size()));
        curl_mime_type(text, message.textType.constData());
        curl_mime_encoder(text, message.textEncoding.constData());
        curl_mimepart* pdf = curl_mime_addpart(mime.get());
        curl_mime_data(pdf, message.attachment.constData(), size_t(message.attachment.size()));
        curl_mime_type(pdf, "application/pdf");
        curl_mime_filename(pdf, message.attachmentName.constData());
        curl_mime_encoder(pdf, "base64");
        curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    } else {
        whole = message.wholeText();
        upload.data = &whole;
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &onRead);
        curl_easy_setopt(c, CURLOPT_READDATA, &upload);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(whole.size()));
    }

    const CURLcode result = curl_easy_perform(c);
    long code = 0;
    // Read before result is looked at, because a failed transfer can have a code too: a refused
    // recipient fails the call and leaves 550 here.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    out.code = int(code);
    const QString reply = code > 0 ? replies.lastWithCode(int(code)) : QString();
    if (result == CURLE_OK) {
        out.kind = Outcome::Kind::Sent;
        out.answer = reply;
        return out;
    }
    const QString detail = errorText[0] ? QString::fromLatin1(errorText).trimmed()
                                        : QString::fromLatin1(curl_easy_strerror(result));
    // So 550 is Permanent, while 535, 450 and 0 fall through to Temporary.
    if (code >= 500 && code < 600 && !isAuthenticationCode(int(code))) {
        out.kind = Outcome::Kind::Permanent;
        out.answer = reply.isEmpty() ? detail : reply;
        return out;
    }
    // A 4xx reply, a refused login, or no reply at all: the mail may go
    // later, so the job is kept.
    out.kind = Outcome::Kind::Temporary;
    // A code below 400 belongs to an earlier step that succeeded, such as 250 before the
    // connection broke; quoting it would hide the failure, so libcurl's own text and the server
    // are given instead.
    if (!reply.isEmpty() && code >= 400)
        out.answer = reply;
    else
        out.answer = u"%1 (%2)"_s.arg(detail, server.label());
    return out;
}
