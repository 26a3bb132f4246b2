#pragma once

#include "Database.h"
#include "Engine.h"

#include <QDateTime>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>

// A page file that could not be opened or read: the system's error number
// beside the message, so that a caller can tell a file it may not read
// (EACCES) from one that is no page.
class PageFileError : public DbError
{
public:
    PageFileError(QString message, int systemError) : DbError(std::move(message)), m_systemError(systemError)
    {
    }
    int systemError() const { return m_systemError; }

private:
    int m_systemError;
};

// What the fax system's other components do to the shared database, for
// setting up and testing a site: create the tables, store a received fax,
// maintain users, groups, memberships and personnel, and list a table.
// Every operation writes all or nothing; failures arrive as DbError.
class AdminTool
{
public:
    // DATA_PATH is the data directory; with a server address it names the
    // database on that server.
    AdminTool(const QString& dataPath, const QString& serverAddress);
    ~AdminTool();

    Database& db() { return *m_db; }

    // Opens the existing database; the directory must exist.
    void open();
    // Creates the database and every table; refuses an existing schema.
    void init();

    struct PageImage
    {
        QByteArray data;
        QString type; // ITYPE: "TIF", "PNG", "JPG", "GIF", "BMP", "TGA"
    };
    // Page files larger than this are refused before they are read.
    static constexpr qint64 kMaxPageFileBytes = qint64(256) * 1024 * 1024;

    // Reads the files as the fax server component would receive them: every
    // page of a TIFF becomes a single-page Group 4 TIFF; other images are one
    // page each, kept as they are. Only regular files up to kMaxPageFileBytes
    // are read. A TIFF page with damaged or missing rows is kept; *warnings
    // (if not null) gets one line for each such page, naming the file, the
    // page and the rows. Throws DbError naming a file that gives no page.
    static QList<PageImage> readPageFiles(const QStringList& files, QStringList* warnings = nullptr);
    // One page file read whole, on the terms of readPageFiles(); throws
    // DbError, PageFileError when the system refused to open or read it.
    static QByteArray readPageFile(const QString& name);
    // The same for a path given in the file system's own bytes, which need
    // not be UTF-8; messages name the file as `shown`.
    static QByteArray readPageFileAt(const QByteArray& path, const QString& shown);
    // The pages of one file's contents, as readPageFiles() makes them.
    static QList<PageImage> pagesOf(const QString& name, const QByteArray& data,
                                    QStringList* warnings = nullptr);
    // The page display's format code of a page file that is no TIFF (PNG,
    // JPG, GIF, BMP, PCX, TGA), or empty for none of them.
    static QString pageFormatOf(const QString& name, const QByteArray& data);

    // The remote id as the fax record keeps it: cut to the field's width,
    // without the blanks that then end it.
    static QString storedRemoteId(const QString& remoteId);
    static int remoteIdWidth();

    // Server engine: whether the server holds the database the data path
    // names; nothing when the server cannot be asked (it is not reached, or
    // its maintenance database turns us away).
    std::optional<bool> serverHasDatabase();

    // Stores a received fax with its pages, all or nothing; returns the new
    // fax id. Ingests in parallel get distinct ids. alsoWrite, when given,
    // runs inside the fax's transaction after its pages, with the new id:
    // what it writes is stored with the fax or not at all. It may run more
    // than once when a lock timeout starts the transaction afresh.
    qint64 ingest(const QString& remoteId, const QList<PageImage>& pages,
                  const QDateTime& receivedAt = QDateTime::currentDateTime(),
                  const std::function<void(qint64 faxId)>& alsoWrite = {});
    // Test seam: called inside the ingest's transaction after each page.
    void setPageStoredHook(std::function<void(int page)> hook) { m_pageStored = std::move(hook); }

    void addUser(const QString& login, const QString& fullName);
    void removeUser(const QString& login);
    void addGroup(const QString& group);
    void removeGroup(const QString& group);
    void addMember(const QString& group, const QString& login);
    void removeMember(const QString& group, const QString& login);
    void addPersonnel(const QString& login, bool out, const QString& email);
    void removePersonnel(const QString& login);

    // Sets the master password of the configuration record (MPASS) in its
    // scrambled, stored form, with the key of the site's setting; an empty
    // password clears it. Refuses a password the configuration dialog would
    // refuse or MPASS cannot hold, writing nothing.
    void setMasterPassword(const QString& plain);

    // Tab-separated listing with a header, marked records included.
    void dump(const QString& table, const QString& tag, QTextStream& out);

    static QString faxNameFor(qint64 faxId);

private:
    qint64 allocateServerFaxId();
    bool markWhere(const QString& alias, const QString& tag, const QString& key,
                   const std::function<bool(class Table&)>& matches);

    QString m_dataPath;
    Engine m_engine;
    std::unique_ptr<Database> m_db;
    std::function<void(int)> m_pageStored;
};
