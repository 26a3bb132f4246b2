#pragma once

#include "Settings.h"

#include <QStringList>

#include <memory>

class Database;
class Engine;
class MessageBoxes;
class NetworkDrives;
class Sound;
class Table;
class UserName;

// What the list window owns for the whole run once start-up has finished:
// the engine and the database, the tables kept open, the settings, the
// dispatcher and the data drive.
struct ConsoleSession
{
    ConsoleSession();
    ~ConsoleSession();

    std::unique_ptr<Engine> engine;
    std::unique_ptr<Database> db;
    std::unique_ptr<Table> list;  // behind the grid
    std::unique_ptr<Table> count; // RTDISP, for the new-fax check
    std::unique_ptr<Table> pages; // FAXIMG on FAXNAME, for the viewer
    SystemSettings settings;
    UserOptions options;
    ListColours colours; // in force: the system's, or the user's own
    QString login;       // upper case, at most 25 characters
    QString fullName;    // at most 25 characters
    QString dataPath;
    bool clientServer = false;
    bool driveConnected = false;
    QChar drive;
    bool hiddenStart = false; // first parameter "M": stay in the notification area without new faxes
};

// The windows start-up needs, so that the sequence runs without them in tests.
class StartupUi
{
public:
    virtual ~StartupUi() = default;
    // The initialization settings dialog; false when cancelled.
    virtual bool editInitFile() = 0;
    virtual void showStatus(const QString& text) = 0;
    virtual void closeStatus() = 0;
    // The configuration command, as its tool button runs it, without its
    // own reload (the caller reloads). False when it did not open: Cancel
    // or a wrong master password.
    virtual bool runConfiguration(ConsoleSession& session) = 0;
};

// The start-up sequence from the start-up file to an open session. Every
// failure is reported through the message boxes, and start() then returns
// nothing: the program ends.
class Startup
{
public:
    Startup(StartupUi& ui, MessageBoxes& boxes, Sound& sound, NetworkDrives& drives, UserName& user);

    // args: the command-line parameters without the program name.
    std::unique_ptr<ConsoleSession> start(const QString& programDir, const QStringList& args);

    // Loads the system settings and asks, until the configuration is
    // complete, to run the configuration. A configuration that does not
    // open (Cancel or a wrong master password) ends the asking: the program
    // goes on with the incomplete configuration. False: the program must
    // end (after its message).
    bool loadSystemSettings(ConsoleSession& session);
    // Loads the dispatcher's options and sets the colours in force. Throws DbError.
    static void loadUserOptions(ConsoleSession& session);

    static QString missingInitFileText()
    {
        return QStringLiteral("Error.  Invalid or missing VESTRAMO.INI file in Program Directory.");
    }
    static QString emptyDataPathText()
    {
        return QStringLiteral("Error.  Invalid path to data files in VESTRAMO.INI file.");
    }
    static QString engineFailedText() { return QStringLiteral("Error initializing database engine."); }
    static QString dataFilesFailedText() { return QStringLiteral("Error opening Dorvex data files."); }
    static QString incompleteText()
    {
        return QStringLiteral("Invalid or Incomplete Configuration.\n\rDorvex Configuration MUST be run. Select\n"
                              "OK to run Configuration, select Cancel to Exit.");
    }
    static QString statusText() { return QStringLiteral("Initializing database engine..."); }

private:
    StartupUi& m_ui;
    MessageBoxes& m_boxes;
    Sound& m_sound;
    NetworkDrives& m_drives;
    UserName& m_user;
};
