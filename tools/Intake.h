#pragma once

#include "AdminTool.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QTextStream>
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
class Intake : public QObject
{
    Q_OBJECT

public:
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
    };

    // Runs inside the fax's transaction once its pages and journal record
    // are written: a rule applied to the new fax here is stored with it, or
    // not at all. It may run again when a lock timeout starts the
    // transaction afresh. What it returns is added to the fax's log line
    // (nothing when empty); a DbError it throws leaves the file in the spool
    // for a later attempt.
    using StoredHook = std::function<QString(Database& db, qint64 faxId, const QString& remoteId)>;

    Intake(AdminTool& tool, Options options, QTextStream& log, QObject* parent = nullptr);
    ~Intake() override;

    // Opens the database, adds the journal table when the database lacks
    // it, prepares done/ and failed/ and takes the spool's lock (one intake
    // per spool). Throws DbError.
    void start();
    // Stops after the fax in progress; emits finished().
    void stop();
    void setStoredHook(StoredHook hook) { m_storedHook = std::move(hook); }

    // The journal key of a spool file: its name, size, modification time and
    // contents, hashed.
    static QString fileKey(const QString& name, qint64 size, qint64 mtimeNs, const QByteArray& data);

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
    };
    enum class Level
    {
        Info,
        Warning,
        Error
    };

    void scanSoon();
    void scan();
    void takeNext();
    // Stores or files one spool file; false when it was not ready after all.
    bool process(const QString& name, const Seen& seen);
    void storeFax(const QString& name, const QString& path, const QByteArray& data, const Seen& seen,
                  const QString& key);
    qint64 storedFaxId(const QString& key);
    void fileAsFailed(const QString& name, const QString& message);
    void dropConnection();
    void logLine(Level level, const QString& text);

    AdminTool& m_tool;
    Options m_options;
    QTextStream& m_log;
    QFileSystemWatcher m_watcher;
    QTimer m_scanTimer;
    QTimer m_soon;
    QElapsedTimer m_clock;
    QHash<QString, Seen> m_seen;
    QStringList m_ready;
    StoredHook m_storedHook;
    int m_lockFd = -1;
    bool m_stopping = false;
    bool m_takeQueued = false;
    bool m_journald = false;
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
