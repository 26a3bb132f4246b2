#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class Database;

// One copy in a recipient's inbox: the copy and the fax it is of.
struct InboxCopy
{
    qint64 faxId = 0;
    qint64 recno = 0;    // of the copy's record
    QString status;      // "A" not yet viewed, "B" viewed
    QString received;    // the fax's date and time received, as text
    QString from;        // the sender, else the calling station's id
    qint64 pages = 0;
    QString climat;
    QString type;
    QString routedBy;
    QString routed;      // the copy's date and time dispatched, as text
    QString notes;       // the dispatcher's notes for this copy
    QString faxName;
    bool noPrint = false;
    bool noForward = false;
};

// List colours of new faxes in force for a recipient, as Windows colour
// numbers: the user's own from his personnel record, else the system's.
struct NewFaxColours
{
    qint64 back = 4259584;
    qint64 text = 4194368;
};

// What the web inbox reads and writes of the shared tables. A recipient's
// copies are the copy records (FAXRT) under his login that are new ("A") or
// viewed ("B") of a fax that is neither marked deleted nor purged; every
// look-up of a fax goes through copyOf(), so an id of another's copy, of a
// purged fax or of no fax at all finds nothing alike. The only writes are a
// copy's first view (STATUS "B", VIEWED today) and a download's pages
// (PRINTCNT); nothing else of the shared tables is changed.
class InboxStore
{
public:
    static constexpr int PageSize = 50;

    explicit InboxStore(Database& db);

    // Makes the index the inbox is read through, when missing: copies by
    // recipient, state and fax id. Throws DbError.
    void prepare();
    static QString indexName() { return QStringLiteral("IX_FAXRT_RECIPIENT"); }

    // Whether the login is in the user list (FAXUSR).
    bool isRecipient(const QString& login);
    // Newest first: the fax ids below `before` (0: from the newest), at most
    // PageSize.
    QList<InboxCopy> inbox(const QString& login, qint64 before = 0);
    int newCount(const QString& login);
    // What changes when a copy arrives, is viewed or goes: compared by the
    // live updates to tell whether a recipient's inbox changed.
    QString signature(const QString& login);
    std::optional<InboxCopy> copyOf(const QString& login, qint64 faxId);
    // A new copy becomes viewed, VIEWED the date; false when it was not new.
    bool markViewed(const InboxCopy& copy, const QDate& today);
    // Adds pages to the copy's count of printed pages.
    void addPrinted(const InboxCopy& copy, qint64 pages);
    NewFaxColours colours(const QString& login);

private:
    QList<InboxCopy> copies(const QString& sql, const QVariantList& values);

    Database& m_db;
};
