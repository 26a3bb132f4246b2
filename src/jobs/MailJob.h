#pragma once

#include <QDate>
#include <QString>

// One e-mail job of the FAXPR queue as the job processor works it: what
// dispatch wrote (the fax, the dispatcher, the recipient's address, when it
// was queued) and what the processor's journal FAXMJ keeps of it.
struct MailJob
{
    // FAXPR's STATUS: dispatch writes "M"; the processor moves a job on
    // through states of its own, each with its FAXMJ record.
    static constexpr char16_t Queued = u'M';  // written by dispatch, not yet taken
    static constexpr char16_t Sending = u'W'; // claimed by a processor (OWNER), being sent
    static constexpr char16_t Retry = u'R';   // a temporary failure; tried again at NEXTTRY
    static constexpr char16_t Sent = u'S';    // the server took it (DONEDATE, DONETIME)
    static constexpr char16_t Failed = u'F';  // given up, REASON says why

    qint64 jobNo = 0; // FAXPR's record number: "job 17"
    qint64 faxId = 0;
    QString faxName;
    QString dispatcherLogin;
    QString dispatcherName;
    qint64 pages = 0;
    QString address; // PQUEUE as stored
    QDate queuedDate;
    QString queuedTime;

    QString messageId; // without the angle brackets
    int attempts = 0;  // this one included
    qint64 firstTry = 0;
    // A claim of a processor that stopped short of recording the outcome:
    // the mail may have gone out already, and goes again with its
    // Message-ID.
    bool resumed = false;

    // "job 17 (fax 12 to hevans@example.com)", the start of every log line
    // about the job.
    QString label() const;
};
