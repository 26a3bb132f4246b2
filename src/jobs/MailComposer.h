#pragma once

#include "FaxPdf.h"
#include "MailJob.h"
#include "MailMessage.h"
#include "MailSettings.h"

#include <QDateTime>

// Writes the mail of one job: From the configuration's return name and
// address, To the job's address, a subject naming the fax (id, sender or
// remote id, pages), a short text (who dispatched it and when, the
// client/matter code, the fax type, the notes) and the fax as a PDF, as a
// MIME attachment in base64 or uuencoded in the body, as ENCODING says.
// The texts are in the configured character set, US-ASCII or ISO-8859-1;
// a character the set lacks becomes "?". Header texts outside ASCII are
// encoded words (RFC 2047), as GMime writes them.
class MailComposer
{
public:
    static MailMessage compose(const MailSettings& settings, const MailJob& job, const FaxForMail& fax,
                               const QByteArray& pdf, const QDateTime& now);

    static QString subject(const FaxForMail& fax);
    static QString bodyText(const MailJob& job, const FaxForMail& fax, const QString& attachmentNote);
    static QByteArray attachmentName(const FaxForMail& fax);
    // The text in the set's repertoire, control characters but line ends
    // taken out; "?" for what the set lacks.
    static QString restricted(const QString& text, MailSettings::Charset charset);
    // uuencode of the bytes, "begin 644 NAME" to "end", lines ended by CRLF.
    static QByteArray uuencoded(const QByteArray& data, const QByteArray& name);
};
