#pragma once

#include "AutoRoute.h"
#include "DbError.h"
#include "Navigator.h"
#include "Table.h"

#include <QObject>
#include <QStringList>

class Database;
class MessageBoxes;
class Sound;

// The work of the ZidaVovadodi dialog: the FAXAR record on display with its
// target lists, the names on offer, and the commands (navigator moves, New,
// Delete, Save, Find's move) with their questions. The dialog shows what
// this class holds and passes on what the user types and picks; a test
// drives it without a window.
//
// Every write of a FAXAR record from here, Save's and the one a move makes
// of a changed record, is asked first with saveQuestion(); No drops the
// changes and ends the command. The target lists are only written by Save.
// A new rule is saved only when no rule has the same whole Remote ID
// (AutoRoute::findRule, the intake's own lookup).
class AutoRouteEditor : public QObject
{
    Q_OBJECT

public:
    AutoRouteEditor(Database& db, MessageBoxes& boxes, Sound& sound, QObject* parent = nullptr);
    ~AutoRouteEditor() override;

    static QString saveQuestion() { return QStringLiteral("Save this ZidaVovadodi record?"); }
    static QString deleteQuestion() { return QStringLiteral("Delete this ZidaVovadodi record?"); }
    static QString duplicateText(const QString& remoteId)
    {
        return QStringLiteral("An ZidaVovadodi record already exists\nfor RemoteID: [ ") + remoteId + u']';
    }
    static QString noGroupsText() { return QStringLiteral("No Groups Found"); }
    static QString noUsersText() { return QStringLiteral("No Users Found"); }

    // Reads the names on offer and the fax types, opens FAXAR and the mirror
    // at their first records. Throws DbError.
    void load();
    // Drops a record being entered or changed and not yet written.
    void close();

    // What the lists and the fax type offer, fixed by load().
    const QStringList& types() const { return m_types; }
    bool groupsEnabled() const { return m_groupsEnabled; }
    bool usersEnabled() const { return m_usersEnabled; }

    // The record on display.
    bool hasRecord() const;
    QString remoteId() { return text(QStringLiteral("REMOTEID")); }
    QString climat() { return text(QStringLiteral("CLIMAT")); }
    QString type() { return text(QStringLiteral("TYPE")); }
    // What it would store: the fields and the target lists as they stand.
    AutoRouteRule rule();
    const QStringList& groupIn() const { return m_groupIn; }
    const QStringList& groupOut() const { return m_groupOut; }
    const QStringList& userIn() const { return m_userIn; }
    const QStringList& userOut() const { return m_userOut; }
    bool newEntry() const { return m_newEntry; }
    bool editing() const;

    // The three edits: typing puts the record into edit state. Ignored with
    // no record on display.
    void setRemoteId(const QString& text) { setText(QStringLiteral("REMOTEID"), text); }
    void setClimat(const QString& text) { setText(QStringLiteral("CLIMAT"), text.toUpper()); }
    void setType(const QString& text) { setText(QStringLiteral("TYPE"), text); }

    // Select, De-Select and Clear all: only the lists change.
    void selectGroup(const QString& name);
    void deselectGroup(const QString& name);
    void clearGroups();
    void selectUser(const QString& name);
    void deselectUser(const QString& name);
    void clearUsers();

    void move(NavigatorMove move);
    void newRule();
    void deleteRule();
    void save();

    // Find: the mirror, refreshed and on the record on display (its record
    // number, 0 when there is none), for the lookup dialog to read; then the
    // move to the record chosen there.
    Table& mirror() { return m_mirror; }
    qint64 prepareFind();
    void goToFound(qint64 recno);

Q_SIGNALS:
    // The record on display or its lists changed: show them again.
    void recordShown();
    // New-rule entry began or ended.
    void entryChanged(bool newEntry);

private:
    QString text(const QString& field);
    void setText(const QString& field, const QString& text);
    bool askBeforeWrite(Table& table);
    void showRecord();
    void setNewEntry(bool on);
    // Leaves new-rule entry without writing: the first record, then the
    // given one when there is one.
    void dropNewRule(qint64 showRecno = 0);
    void moveName(QStringList& from, QStringList& to, const QString& name);
    void failed(const DbError& e);

    Database& m_db;
    MessageBoxes& m_boxes;
    Sound& m_sound;
    Table m_ar;
    Table m_mirror;
    QStringList m_types;
    // The full lists of groups and users on offer, built once by load();
    // named after the dialog's hidden lists.
    QStringList GHold;
    QStringList UHold;
    QStringList m_groupIn;
    QStringList m_groupOut;
    QStringList m_userIn;
    QStringList m_userOut;
    bool m_groupsEnabled = true;
    bool m_usersEnabled = true;
    bool m_newEntry = false;
};
