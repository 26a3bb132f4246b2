#pragma once

#include <QByteArray>
#include <QList>

// One mail ready for the SMTP client: the envelope, the header lines (in
// the header's rules: ASCII, words in another character set encoded, long
// lines folded), and either the parts of a MIME multipart (a text and the
// PDF attachment, which the client encodes) or, for the older readers, the
// whole body as it goes out, the attachment uuencoded in it.
struct MailMessage
{
    QByteArray envelopeFrom; // an address, no brackets
    QByteArray envelopeTo;
    QList<QByteArray> headers; // "Name: value", folded lines joined by CRLF and a blank

    bool mime = true;
    // MIME: the text part in the configured character set, its content
    // type and transfer encoding; the attachment's bytes and file name.
    QByteArray text;
    QByteArray textType;
    QByteArray textEncoding;
    QByteArray attachment;
    QByteArray attachmentName;
    // Not MIME: the body, lines ended by CRLF.
    QByteArray body;

    // The header and body of a non-MIME mail as one text for the server.
    QByteArray wholeText() const;
};
