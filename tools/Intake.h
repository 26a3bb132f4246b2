#pragma once

#include "AdminTool.h"
#include "IntakeLog.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>

// The fax intake: a service that stores every fax file put into a spool
// directory, as `ingest` stores it, and files it away in done/ (stored) or
// failed/ (with a NAME.err note giving the reason). A file is taken once it
// has been left unchanged for the settle time; dot-files and the spool's
// subdirectories are not looked at. No file is ever deleted.
//
// Each file is stored exactly once, whenever the process is killed: the
// file's identity goes into the journal table FAXIN in the fax's own
// transaction, and a file found in the spool whose identity is there is only
// moved to done/. A file is moved only after its fax is committed.
//
// File names are kept as the file system's bytes: a name that is not UTF-8
// is stored or filed like any other, and shown in the log with its other
// bytes as \xHH.

// A start the intake refuses for a reason that starting again cannot mend:
// the site's settings or files must change first (no database, a read-only
// one, a spool that is missing or served by another intake).
class IntakeRefused : public DbError
{
public:
    using DbError::DbError;
};

// Opens a service's database, refusing (IntakeRefused) what a restart
// would find again: no data directory, no database in it or on the
// server, one it may only read, one without the fax tables. Throws
// DbError for the rest (a database server that is not reached).
// consequence says what a read-only database keeps from the service.
void openServiceDatabase(AdminTool& tool, const QString& consequence = QStringLiteral("no fax could be stored"));

class Intake : public QObject
{
    Q_OBJECT

public:
    // The intake command's exit status when it refuses to start
    // (IntakeRefused); the service's unit does not start it again on it.
    // A database server that cannot be reached ends it with 1, and the
    // unit starts it again.
    static constexpr int kExitRefused = 78;

    // Reads one spool file whole: its path in the file system's bytes, and
    // its name as the log shows it. Throws DbError, PageFileError when the
    // system refused to open or read it.
    using FileReader = std::function<QByteArray(const QByteArray& path, const QString& shown)>;

    struct Options
    {
        QString spoolDir;
        QString fallbackRemoteId; // when the file names no sender
        int settleMs = 2000;      // a file unchanged this long is complete
        int scanMs = 500;         // looks at the spool this often besides the watcher
        int retryMs = 10000;      // a fax the database did not take is tried again after this
        // Test seam: a pause after each stored page and between the commit
        // and the move, so that a kill lands in those windows more often.
        int testDelayMs = 0;
        // Test seam: stands in for AdminTool::readPageFileAt.
        FileReader readFile;
    };

    // Runs inside the fax's transaction once its pages and journal record
    // are written: a rule applied to the new fax here is stored with it, or
    // not at all. It may run again when a lock timeout starts the
    // transaction afresh. What it returns is added to the fax's log line
    // (nothing when empty); a DbError it throws leaves the file in the spool
    // for a later attempt.
    using StoredHook = std::function<QString(Database& db, qint64 faxId, const QString& remoteId)>;

    Intake(AdminTool& tool, Options options, IntakeLog& log, QObject* parent = nullptr);
    ~Intake() override;

    // Prepares done/ and failed/, takes the spool's lock (one intake per
    // spool), opens the database and adds the journal table when the
    // database lacks it. Throws IntakeRefused for what the site must mend
    // first, DbError for the rest (a database server that is not reached).
    void start();
    // Stops after the fax in progress; emits finished().
    void stop();
    void setStoredHook(StoredHook hook) { m_storedHook = std::move(hook); }

    // The journal key of a spool file: its name, size, modification time and
    // contents, hashed.
    static QString fileKey(const QByteArray& name, qint64 size, qint64 mtimeNs, const QByteArray& data);
    // A file name for the log and the notes: as it is when it is UTF-8,
    // else its ASCII bytes as they are and the others as \xHH.
    static QString shownName(const QByteArray& name);

signals:
    void finished();

private:
    struct Seen
    {
        qint64 size = -1;
        qint64 mtimeNs = 0;
        quint64 inode = 0;
        qint64 sinceMs = 0;   // our clock when it was first seen like this
        qint64 retryAtMs = 0; // not taken before this
        QString unreadable;   // why it could not be read at the last attempt, logged once
    };
    using Level = IntakeLog::Level;

    void scanSoon();
    void scan();
    void takeNext();
    void openDatabase();
    QByteArray pathOf(const QByteArray& name) const;
    // Stores or files one spool file; false when it was not ready after all.
    bool process(const QByteArray& name, const Seen& seen);
    void storeFax(const QByteArray& name, const QByteArray& data, const Seen& seen, const QString& key);
    qint64 storedFaxId(const QString& key);
    void fileAsFailed(const QByteArray& name, const QString& message);
    void retryLater(const QByteArray& name);
    void dropConnection();
    void logLine(Level level, const QString& text);

    AdminTool& m_tool;
    Options m_options;
    QByteArray m_spoolPath; // the spool directory in the file system's bytes
    IntakeLog& m_log;
    QFileSystemWatcher m_watcher;
    QTimer m_scanTimer;
    QTimer m_soon;
    QElapsedTimer m_clock;
    QHash<QByteArray, Seen> m_seen;
    QList<QByteArray> m_ready;
    StoredHook m_storedHook;
    int m_lockFd = -1;
    bool m_stopping = false;
    bool m_takeQueued = false;
};

// Turns SIGTERM and SIGINT into a call of the intake's stop(), between
// faxes, through a pipe the event loop watches.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

signals:
    void stopRequested(int signal);

private:
    int m_fds[2] = {-1, -1};
};
