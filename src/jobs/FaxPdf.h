#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>

class Database;

// The fax a job sends: its record's fields for the mail's texts, and its
// pages as a PDF made by the print program's renderer, each page turned by
// its recorded rotation, with its annotations, fitted to one sheet at 200
// dpi (a normal-resolution fax page, its rows doubled, keeps its
// proportions).
struct FaxForMail
{
    qint64 faxId = 0;
    QString faxName;
    QString status;
    QString remoteId;
    QString sender;
    QString clientMatter;
    QString faxType;
    QString notes;
    QDate receivedDate;
    QString receivedTime;
    qint64 pages = 0;

    // The fax record, or nothing when there is none. Throws DbError.
    static std::optional<FaxForMail> read(Database& db, qint64 faxId);
    // Who sent it, as the subject names it: the sender information, else
    // the remote id, else "an unknown sender".
    QString from() const;
};

class FaxPdf
{
public:
    static constexpr int kDpi = 200;
    // A mail's attachment at most: in base64 about 25 MB, what mail servers
    // commonly take. A larger fax fails rather than being rendered whole in
    // memory.
    static constexpr qint64 kMaxBytes = qint64(18) * 1024 * 1024;

    struct Result
    {
        QByteArray pdf; // empty on failure
        int pages = 0;
        QString error; // why there is no PDF
        // A fault of the fax itself (purged, a page missing or unreadable):
        // sending will never work. Otherwise (the database) it may later.
        bool permanent = false;
    };

    // Renders the fax's pages 1 to its page count, into at most maxBytes.
    // Throws nothing: a DbError becomes a temporary failure.
    static Result render(Database& db, const FaxForMail& fax, qint64 maxBytes = kMaxBytes);
};
