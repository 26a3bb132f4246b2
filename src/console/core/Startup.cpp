/*
 * Builds one ConsoleSession step by step: start-up file, engine and data path, system settings,
 * the three tables, then the dispatcher's own options. The order matters, because the settings are
 * read through the started engine and the user's colours are laid over the system's. The caller
 * gets the session only at the end; an earlier return gives null and destroys what was built so
 * far.
 */
#include "Startup.h"

#include "DataPath.h"
#include "Database.h"
#include "InitFile.h"
#include "MessageBoxes.h"
#include "NetworkDrives.h"
#include "SettingsLoader.h"
#include "Sound.h"
#include "Table.h"
#include "UserName.h"

using namespace Qt::StringLiterals;

// Constructor and destructor are defined here, where Engine, Database and Table are complete
// types. The header only declares them, and unique_ptr needs the full type to delete its object.
ConsoleSession::ConsoleSession() = default;

ConsoleSession::~ConsoleSession()
{
    // Tables before the database, the database before the engine.
    pages.reset();
    count.reset();
    list.reset();
    db.reset();
    engine.reset();
}

Startup::Startup(StartupUi& ui, MessageBoxes& boxes, Sound& sound, NetworkDrives& drives, UserName& user)
    : m_ui(ui), m_boxes(boxes), m_sound(sound), m_drives(drives), m_user(user)
{
}

std::unique_ptr<ConsoleSession> Startup::start(const QString& programDir, const QStringList& args)
{
    // The start-up file, repaired through the settings dialog until usable.
    while (!InitFile::read(programDir).exists) {
        m_boxes.error(missingInitFileText());
        if (!m_ui.editInitFile())
            return nullptr;
    }
    InitFile::Lines lines = InitFile::read(programDir);
    while (lines.dataPath.isEmpty()) {
        m_boxes.error(emptyDataPathText());
        if (!m_ui.editInitFile())
            return nullptr;
        // The dialog hands back only a yes or no, so its changes are picked up by reading the file
        // again.
        lines = InitFile::read(programDir);
    }

    m_ui.showStatus(statusText());
    auto session = std::make_unique<ConsoleSession>();
    session->engine = std::make_unique<Engine>();
    session->engine->setServerId(lines.serverAddress);
    // Read once, after the server id is set. It then decides how the path is resolved, whether the
    // database is opened and whether the fax directory may be created.
    session->clientServer = session->engine->isClientServer();

    // Only the upper-case word is the sample; "sample" is a path (and fails).
    QString dataPath = lines.dataPath;
    if (dataPath == DataPath::sampleWord())
        dataPath = DataPath::samplePath(programDir);
    const DataPath resolved = DataPath::resolve(dataPath, session->clientServer, m_drives);
    session->dataPath = resolved.path;
    session->driveConnected = resolved.connected;
    session->drive = resolved.drive;
    session->db = std::make_unique<Database>(*session->engine);
    session->db->setDataPath(resolved.path);

    try {
        session->engine->start();
        if (session->clientServer && !resolved.failed())
            session->db->open();
    } catch (const DbError&) {
        m_ui.closeStatus();
        m_boxes.error(engineFailedText());
        return nullptr;
    }

    // The options hold no colours of their own yet, so the next call puts the system's colours in
    // force.
    session->options.useWav = false;
    if (!loadSystemSettings(*session))
        return nullptr;

    try {
        session->list = std::make_unique<Table>(*session->db, u"FAXMN"_s, u"FaxMain"_s);
        session->list->open();
        // A second Table over FAXMN gives the new-fax check its own tag and position, apart from
        // the list's.
        session->count = std::make_unique<Table>(*session->db, u"FAXMN"_s, u"FaxCount"_s);
        session->count->open();
        session->count->selectTag(u"RTDISP"_s);
        session->count->first();
        session->pages = std::make_unique<Table>(*session->db, u"FAXIMG"_s, u"FaxImg"_s);
        session->pages->open();
        session->pages->selectTag(u"FAXNAME"_s);
        session->pages->first();
    } catch (const DbError&) {
        m_ui.closeStatus();
        m_boxes.error(dataFilesFailedText());
        return nullptr;
    }

    // The dispatcher: the first parameter, unless it is "M"; else the user
    // running the program.
    const bool hidden = !args.isEmpty() && args.first().compare(u"M"_s, Qt::CaseInsensitive) == 0;
    session->hiddenStart = hidden;
    // "anna" gives the login "ANNA"; "M" or "m" only hides the window, and the login comes from
    // the system.
    QString login = !args.isEmpty() && !hidden ? args.first().left(25) : m_user.loginName();
    // Cut again because upper-casing can lengthen a text: "ß" becomes "SS".
    session->login = login.toUpper().left(25);
    // Needs no try block, as fullName handles DbError itself.
    session->fullName = SettingsLoader::fullName(*session->db, session->login).left(25);
    try {
        loadUserOptions(*session);
    } catch (const DbError&) {
        m_ui.closeStatus();
        m_boxes.error(dataFilesFailedText());
        return nullptr;
    }
    return session;
}

// Each pass loads the record afresh, so what the configuration command changed is read and tested
// again before the loop can end.
bool Startup::loadSystemSettings(ConsoleSession& session)
{
    for (;;) {
        SettingsLoader::SystemLoad load;
        try {
            // Thrown inside the try so that an unresolved path ends in the same message as tables
            // that do not open.
            if (session.dataPath == u"ERROR"_s)
                throw DbError(u"The data path did not resolve."_s);
            load = SettingsLoader::loadSystem(*session.db, !session.clientServer);
        } catch (const DbError&) {
            m_ui.closeStatus();
            m_boxes.error(dataFilesFailedText());
            return false;
        }
        // FaxPathFailed also takes this branch: its settings are used, and since incomplete() is
        // false for it, start-up goes on.
        if (load.outcome != SettingsLoader::Outcome::CreatedDefault) {
            session.settings = load.settings;
            session.colours = session.options.hasColours ? session.options.colours : load.settings.colours;
        } else {
            // Nothing is read from a record written in this pass.
            session.settings = SystemSettings();
        }
        if (!load.incomplete())
            return true;
        m_sound.defaultBeep();
        m_sound.defaultBeep();
        if (m_boxes.ask(MessageBoxes::Kind::Information, MessageBoxes::Buttons::OkCancel, incompleteText()) !=
            MessageBoxes::Answer::Ok) {
            return false;
        }
        if (!m_ui.runConfiguration(session))
            return true;
    }
}

// The options are replaced as a whole, the colours only when the user has his own. The system's
// colours must therefore be in force before this call.
void Startup::loadUserOptions(ConsoleSession& session)
{
    // Without a record of his own nothing changes.
    if (const auto options = SettingsLoader::loadUser(*session.db, session.login)) {
        session.options = *options;
        if (options->hasColours)
            session.colours = options->colours;
    }
}
