#pragma once

#include "Settings.h"
#include "WorkUi.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QDateTime;

class Database;
class MessageBoxes;
class Sound;
class Table;

// The routing slip as its controls hold it: the fax's own fields (opened
// from the fax record, edited, and written only by a dispatch), the notes
// box, and the two "Dispatch To:" lists.
struct RoutingSlip
{
    QString climat;
    QString type;
    QString sender;
    bool noForward = false;
    bool noPrint = false;
    QString notes;
    QStringList groups; // "Dispatch To:" of the box "Groups"
    QStringList users;  // "Dispatch To:" of the box "Users:"; a dispatch adds the group members
};

// What the slip offers when it is created.
struct SlipChoices
{
    QStringList groups; // sorted without regard to case; "No Groups Found" when none
    bool groupsEnabled = false;
    QStringList users;
    bool usersEnabled = false;
    QStringList types; // the lines of the configuration's fax types, sorted
    bool climatEnabled = false;
    bool typeEnabled = false;
    bool senderEnabled = false;
    QStringList excludedGroups;
    QStringList excludedUsers;
};

// The status panel's look when the slip opens.
struct SlipStatus
{
    QString text;
    qint64 background = 0;
    qint64 textColour = 0;
};

// What a dispatch asks of the windows around the slip.
class DispatchUi : public WorkUi
{
public:
    // The fax list window re-reads its records, so that its row shows the
    // fax's new state.
    virtual void refreshList() = 0;
};

// The work of one routing slip, from its creation to its close: the lists it
// offers, the fax it is open on, and the dispatch. A dispatch posts the fax
// record once, expands the chosen groups through their membership, and
// appends one copy for every chosen user who holds none yet, with an e-mail
// job for each new recipient who is out of the office, the two stored
// together. No two copies of one fax for one user: a copy the database
// refuses as a second one counts as an earlier copy, like one found by the
// look-up. A fax purged at another workstation is never dispatched: the fax
// record is posted under its lock only while it is not purged, and each
// copy is stored only while that still holds.
class Dispatch
{
public:
    enum class Result
    {
        Refused,   // a warning; nothing written, the slip stays open
        Failed,    // an error box; the slip stays open and can dispatch again
        Completed, // the message shown; the slip closes
    };

    Dispatch(Database& db, const SystemSettings& settings, Dispatcher dispatcher, MessageBoxes& boxes,
             Sound& sound, DispatchUi& ui);
    ~Dispatch();
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;

    // Filling the lists, when the slip is created; also clears the
    // dispatch-completed flag. Throws DbError when the configuration or the
    // user and group lists cannot be read.
    SlipChoices fill();

    // Opens the slip's fax and copy tables on this fax. False, with nothing
    // open, when the fax is not in the fax table (the slip must not open on
    // another one).
    bool open(qint64 faxId);
    bool isOpen() const;
    // The fax's own fields as the record holds them; no recipient chosen.
    RoutingSlip slip() const;
    QString faxStatus() const;
    qint64 recNo() const; // of the fax record, for the viewer to stay on it
    SlipStatus status(const ListColours& colours) const;
    // Closes the tables; edits not dispatched are dropped.
    void close();

    Result dispatch(RoutingSlip& slip);
    // Whom a dispatch of this slip would serve: its users and the members
    // of its groups, each once, exclusions applied to the members as the
    // dispatch applies them. Writes nothing.
    QStringList recipients(const RoutingSlip& slip);
    int newCopies() const { return m_new; }
    int earlierCopies() const { return m_earlier; }

    // Process-wide: cleared when a slip is created, set when its dispatch
    // completes; the viewer reads it after the slip has closed.
    static bool completed();

    // The fax id right-aligned in 10 characters, then the login name; at
    // most 60 characters. The key of a copy on the copy table's USERFAX tag.
    static QString copyKey(qint64 faxId, const QString& login);
    // The notes box's lines joined into the one line a copy stores.
    static QString joinedNotes(const QString& notes);

    static QString noGroupsText() { return QStringLiteral("No Groups Found"); }
    static QString noUsersText() { return QStringLiteral("No Users Found"); }
    static QString climatRequiredText() { return QStringLiteral("Sorry. Client/Matter code is required!"); }
    static QString noRoutingText()
    {
        return QStringLiteral("Sorry. No Routing information has been provided!");
    }
    static QString routingText() { return QStringLiteral(". . . Routing Fax . . ."); }
    static QString routingToText(const QString& login);
    static QString mailingToText(const QString& login);
    static QString faxFailedText()
    {
        return QStringLiteral("Dispatch: Error updating FaxMN with Routing Information");
    }
    static QString copyFailedText()
    {
        return QStringLiteral("Dispatch: Error appending to FaxRT. Aborting.");
    }
    static QString doneText(int newCopies, int earlierCopies);
    static QString unknownName() { return QStringLiteral("Unknown"); }
    // A fax purged at another workstation: the status panel's text when the
    // slip opens on one, and the refusal of its dispatch.
    static QString purgedStatusText() { return QStringLiteral(" Fax has been Purged"); }
    static QString purgedText()
    {
        return QStringLiteral("Sorry. This fax has been purged and can no longer be dispatched.");
    }

private:
    enum class Posted
    {
        Yes,
        Purged, // nothing written
        No,     // nothing written: the lock was refused, or the post failed
    };
    Posted postFax(const RoutingSlip& slip);
    void expandGroup(const QString& group, QStringList& users);
    enum class Copy
    {
        Earlier,
        Appended
    };
    // The copy of one user, with the e-mail job when the user is out of
    // the office. Throws DbError; failedAtMail then tells whether the job
    // was the write that failed.
    Copy serve(const QString& login, const QString& notes, bool& failedAtMail);
    bool holdsCopy(const QString& login);
    QString fullNameOf(const QString& login);
    // The e-mail address of a user who is out of the office; nothing for one
    // in the office or without a personnel record.
    std::optional<QString> outOfOfficeAddress(const QString& login);
    void appendCopy(Table& rt, const QString& login, const QString& notes, const QDateTime& now);
    void appendMail(Table& pr, const QString& address, const QDateTime& now);
    void endWork();

    Database& m_db;
    SystemSettings m_settings;
    Dispatcher m_dispatcher;
    MessageBoxes& m_boxes;
    Sound& m_sound;
    DispatchUi& m_ui;
    QStringList m_excludedUsers;
    std::unique_ptr<Table> m_faxMain;
    std::unique_ptr<Table> m_faxRT;
    std::unique_ptr<Table> m_faxEE;
    std::unique_ptr<Table> m_faxUSR;
    std::unique_ptr<Table> m_faxPR; // opened with the first e-mail job of a dispatch
    qint64 m_faxId = 0;
    int m_new = 0;
    int m_earlier = 0;
};
