#pragma once

#include "WorkUi.h"

#include <QString>

#include <functional>

class Database;
class ListRefresh;
class MessageBoxes;
class QObject;
class Sound;
class Table;

// What the purge asks of the fax list window besides its progress text.
class PurgeUi : public WorkUi
{
public:
    // The Purge button's image: "full" while faxes marked deleted wait.
    virtual void setPurgeFull(bool full) = 0;
};

// The purge of the faxes marked deleted: each fax in "C" and all its copies
// pass to "D", its page records are emptied and receive the deletion mark;
// the fax and copy records stay as history. It runs on two table objects of
// its own and the list window's page table (standing on tag FAXNAME). Each
// fax is purged in one transaction under its record's lock and only while it
// is still in "C", so that a dispatch or a marking another workstation makes
// meanwhile is never overwritten; a purge broken off, by an error or by the
// process ending, leaves each fax whole or untouched, and the next one goes
// on from there.
class Purge
{
public:
    Purge(Database& db, Table& list, Table& pages, ListRefresh& flags, MessageBoxes& boxes, Sound& sound,
          PurgeUi& ui);

    enum class Result
    {
        Skipped, // a refresh was running, or the answer was not Yes
        Failed,  // a table could not be opened; its message was shown
        Completed,
    };

    // The command. An error inside the purge loop is not caught: it ends the
    // purge, the clean-up runs, and it reaches the caller.
    Result run();
    int purged() const { return m_purged; }

    // Called before each write of the purge with the table's alias; for
    // tests that refuse a lock at one step, as another workstation would.
    void setBeforeWrite(std::function<void(const QString& alias)> hook) { m_beforeWrite = std::move(hook); }

    // Called with each fax's id after it was taken from the faxes marked
    // deleted and before it is locked; for tests that let another
    // workstation act on it at that moment.
    void setBeforeFax(std::function<void(qint64 faxId)> hook) { m_beforeFax = std::move(hook); }

    // The object the run's two table objects belong to while it lasts: the
    // list window's purge window. Without one they belong to nothing.
    void setTableOwner(QObject* owner) { m_tableOwner = owner; }

    // The name of the page record of page n: at least three digits.
    static QString pageName(const QString& faxName, int page);

    static QString confirmText() { return QStringLiteral("Purge deleted faxes from Dorvex system?"); }
    static QString progressText() { return QStringLiteral("Purging deleted faxes..."); }
    static QString faxMainFailedText()
    {
        return QStringLiteral("Error opening FaxMain clone for Purge operation.");
    }
    static QString faxRTFailedText()
    {
        return QStringLiteral("Error opening FaxRT clone for Purge operation.");
    }

private:
    Result purge();
    // Purges one fax if it is still marked deleted; false when it was not.
    bool purgeFax(Table& faxMain, Table& faxRT, qint64 recno, qint64 faxId);
    void write(Table& table);

    Database& m_db;
    Table& m_list;
    Table& m_pages;
    ListRefresh& m_flags;
    MessageBoxes& m_boxes;
    Sound& m_sound;
    PurgeUi& m_ui;
    std::function<void(const QString&)> m_beforeWrite;
    std::function<void(qint64)> m_beforeFax;
    QObject* m_tableOwner = nullptr;
    int m_purged = 0;
};
