#pragma once

#include "ExclusionLists.h"
#include "MasterPassword.h"
#include "Scrambler.h"
#include "Settings.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>

class Database;
class MessageBoxes;
class Table;

// The configuration dialog's work without its window: it opens the shared
// configuration record (the first FAXCF record in FAXUNIT order) with the
// user and group tables, holds the edits of the bound fields, the two
// exclusion pairs, the six default colours and the master password in plain
// text, and saves them all in one post of that record. Nothing is written
// before save(); an editor destroyed without it drops its edits.
class ConfigEditor
{
public:
    enum class Kind
    {
        Text,
        Flag,
        Number,
        Memo
    };
    // A field the dialog edits in a control of its own.
    struct BoundField
    {
        const char* name;
        Kind kind;
        bool upper; // letters turn to upper case as they are typed
    };
    static const QList<BoundField>& boundFields();

    // The six colours of the three samples, as stored colour numbers (red
    // in the low byte).
    using Sample = ListColours::Sample;
    using Colours = ListColours;

    static QString noGroupsText() { return QStringLiteral("No Groups Found"); }
    static QString noUsersText() { return QStringLiteral("No Users Found"); }
    static QString saveQuestion() { return QStringLiteral("Save Changes?"); }

    ConfigEditor(Database& db, const ScrambleKey& key);
    ~ConfigEditor();

    // Opens the three tables and reads the record and the lists. Throws
    // DbError when FAXCF cannot be read or holds no record.
    void load();
    void close(); // the tables close; edits not saved are dropped

    // A bound field's value: QString for text and memo fields (memo lines
    // separated by CR LF as stored), bool for flags, qint64 for numbers.
    QVariant value(const QString& field) const;
    QString text(const QString& field) const { return value(field).toString(); }
    // Upper-case fields take the value in upper case. Throws DbError for a
    // field that is not bound.
    void setValue(const QString& field, const QVariant& value);

    ExclusionLists& groups() { return m_groups; }
    ExclusionLists& users() { return m_users; }
    const ExclusionLists& groups() const { return m_groups; }
    const ExclusionLists& users() const { return m_users; }

    Colours& colours() { return m_colours; }
    const Colours& colours() const { return m_colours; }

    QString masterPassword() const { return m_masterPassword; }
    void setMasterPassword(const QString& plain) { m_masterPassword = plain; }

    // The whole Save command: asks "Save Changes?", refuses a master
    // password it cannot store (its message, nothing written), then posts
    // the record. Returns whether the dialog closes: false after No or a
    // refused password, true after the post, also a failed one, whose
    // message the boxes show (the stored record unchanged).
    bool save(MessageBoxes& boxes);
    // The post alone. Throws DbError (the engine's message), nothing
    // written, when the record lock cannot be had or the password is not
    // one that can be stored.
    void post();

private:
    const BoundField& bound(const QString& field) const;

    Database& m_db;
    ScrambleKey m_key;
    std::unique_ptr<Table> m_cf;
    std::unique_ptr<Table> m_usr;
    std::unique_ptr<Table> m_grp;
    QHash<QString, QVariant> m_values;
    ExclusionLists m_groups;
    ExclusionLists m_users;
    Colours m_colours;
    QString m_masterPassword;
    // MPASS as read, and the password it gave (empty when it gave none): an
    // untouched box writes MPASS back as it was, so that a stored form this
    // program cannot read is not lost by a save of other fields.
    QString m_storedMpass;
    QString m_loadedPassword;
};
