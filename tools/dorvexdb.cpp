// dorvexdb: the administrator's tool for a Dorvex fax database.
//   dorvexdb COMMAND DATA_PATH [--server ADDRESS] [options] [arguments]
#include "AdminTool.h"
#include "AutoRoute.h"
#include "ImportCommand.h"
#include "Intake.h"
#include "JobsCommand.h"
#include "SampleDatabase.h"
#include "WebCommand.h"
#include "Scrambler.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Printed by main() for the general help, and also used as the description in each parser that
// run() builds. It is read there as Latin-1, so characters outside that set would come out
// garbled.
const char* const usage = R"(Usage: dorvexdb COMMAND DATA_PATH [--server ADDRESS] [options] [arguments]

DATA_PATH is the data directory; with --server it names the database on
that PostgreSQL server (ADDRESS is host[:port], a libpq connection string
or a postgresql:// URI, naming no database; user and password come from
libpq's environment or password file).

Commands:
  init DATA_PATH                      create the empty tables and tags
  sample DATA_PATH                    create a complete sample site
  ingest DATA_PATH --remote-id ID FILE...
                                      store a received fax, print its id
  intake DATA_PATH --spool DIR [--remote-id ID] [--login LOGIN]
                                      store every fax file put into DIR,
                                      until SIGTERM or SIGINT; while
                                      AUTOROUTE is on, dispatch each by
                                      its sender's rule as LOGIN
  jobs DATA_PATH [--once] [--credentials FILE] [--ca-file FILE]
                                      send every e-mail job of FAXPR, each
                                      fax as a PDF, through the SMTP server
                                      of the configuration
  user DATA_PATH add LOGIN FULL_NAME | remove LOGIN
  group DATA_PATH add GROUP | remove GROUP
  member DATA_PATH add GROUP LOGIN | remove GROUP LOGIN
  personnel DATA_PATH add LOGIN [--out] [--email ADDRESS] | remove LOGIN
  dump DATA_PATH TABLE [--tag TAG]    list a table as tab-separated text
  config DATA_PATH --master-password  set the master password from a line on
                                      standard input; an empty line clears it
  web DATA_PATH --listen ADDRESS:PORT [--certificate FILE --key FILE]
                                      the recipients' web inbox, until
                                      SIGTERM or SIGINT
  import-dbf DATA_PATH --from DIR [--append] [--codepage N]
                                      import a site's dBASE/FoxPro tables
  dbf-dump FILE [--memo MEMOFILE] [--codepage N]
                                      list a dBASE/FoxPro table as text

Run "dorvexdb COMMAND --help" for the options of a command.
)";

// Thrown for a wrong command line by run() and its helpers. main() catches it, adds the hint about
// --help and exits with 2, which keeps it apart from the 1 of a database error.
struct UsageError
{
    QString message;
};

// One buffered stream shared by the whole tool. Text that must appear at a certain moment needs a
// flush, as the warnings of ingest get.
QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

// Counts what is left in args after the caller has taken DATA_PATH, and the add or remove verb
// where there is one. Both bounds are inclusive; form is the correct command line without the
// program's name.
void expectArgs(const QStringList& args, qsizetype min, qsizetype max, const QString& form)
{
    if (args.size() < min || args.size() > max)
        throw UsageError{u"expected: dorvexdb "_s + form};
}

// The master password is read from standard input only, never from the
// command line, where other users of the machine could see it.
void addConfigOptions(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(
        u"master-password"_s,
        u"set the master password from one line of standard input (not echoed on a terminal); "
        u"an empty line clears it"_s));
}

// Turns the terminal's echo off while it lives, when standard input is one.
class NoEcho
{
public:
    NoEcho()
    {
        // Both calls must succeed: the destructor writes m_saved back, so it has to hold real
        // settings. For a pipe or a file m_terminal stays false and nothing is changed.
        m_terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (!m_terminal)
            return;
        termios quiet = m_saved;
        // Clears the echo bit alone, so line editing and Ctrl-C keep working while the password is
        // typed.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also discards input typed but not yet read, so the prompt has to be printed
        // after this object is made.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~NoEcho()
    {
        if (!m_terminal)
            return;
        // Puts back the settings found at construction, whatever they were, and does not simply
        // switch echo on.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
        std::fputs("\n", stderr); // the Enter that was not echoed
    }
    // Also tells the caller whether a prompt makes sense; piped input gets none.
    bool terminal() const { return m_terminal; }

private:
    bool m_terminal = false;
    // Meaningful only while m_terminal is true.
    termios m_saved{};
};

// One line of standard input without its line end (LF or CR LF); blanks at
// either end belong to the password. Nothing when the input ended before any
// line, so that an empty input does not clear the password by accident.
std::optional<QString> readPasswordLine()
{
    // A null pointer with capacity 0 makes getline() allocate the buffer itself and enlarge it as
    // needed, so a line of any length fits. The buffer is ours to free, also after a failed read.
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t n = -1;
    {
        // The inner block ends this object's life right after the read, so the echo is back before
        // the line is processed.
        NoEcho noEcho;
        if (noEcho.terminal()) {
            std::fputs("Master password (an empty line clears it): ", stderr);
            std::fflush(stderr);
        }
        // Gives the length including the line end, or -1 at the end of input or on an error.
        n = getline(&line, &capacity, stdin);
    }
    // Stays unset when no line was read, which differs from an empty string: a lone Enter gives n
    // = 1, loses its line feed and yields an empty password, which means "clear".
    std::optional<QString> text;
    if (n >= 0) {
        // At most one LF and then one CR are dropped: "abc" with CR LF has n = 5, then 4, then 3.
        // A last line without a line end is accepted as it is.
        qsizetype size = n;
        if (size > 0 && line[size - 1] == '\n')
            --size;
        if (size > 0 && line[size - 1] == '\r')
            --size;
        text = QString::fromUtf8(line, size);
    }
    // The typed password leaves no copy behind in this buffer.
    if (line)
        explicit_bzero(line, capacity);
    std::free(line);
    return text;
}

// Changes the master password. The option is required although it is the only one, so that a bare
// "config DATA_PATH" does not start reading standard input.
void runConfig(AdminTool& tool, const QCommandLineParser& parser, const QStringList& pos, QTextStream& out)
{
    expectArgs(pos, 0, 0, u"config DATA_PATH --master-password"_s);
    if (!parser.isSet(u"master-password"_s))
        throw UsageError{u"expected: dorvexdb config DATA_PATH --master-password"_s};
    // A malformed key setting is reported before anyone types a password.
    ScrambleKey::configured();
    std::optional<QString> password = readPasswordLine();
    // Ends as a DbError, hence with exit status 1: the command line was right, but the input was
    // missing.
    if (!password)
        throw DbError(u"No line on standard input; nothing was changed."_s);
    const bool clear = password->isEmpty();
    tool.setMasterPassword(*password);
    password->fill(u'\0');
    out << (clear ? "Cleared the master password.\n" : "Set the master password.\n");
}

// The intake's log lines carry the journal's priority under systemd, and
// Qt's own messages go the same way. A refusal at start is one line at
// error priority and its own exit status, which the service's unit does not
// start it again on; any other failure to start (a database server that is
// not reached) ends it with 1, and the unit tries again.
int runIntake(AdminTool& tool, const QCommandLineParser& parser, const QStringList& pos,
              const QCommandLineOption& spool, const QCommandLineOption& remoteId,
              const QCommandLineOption& login)
{
    const QString form = u"intake DATA_PATH --spool DIR [--remote-id ID] [--login LOGIN]"_s;
    expectArgs(pos, 0, 0, form);
    if (parser.value(spool).isEmpty())
        throw UsageError{u"expected: dorvexdb "_s + form};
    IntakeLog log(err());
    const QtMessagesToLog qtMessages(log);
    QString router = parser.value(login);
    // The environment is consulted only when --login is absent. An explicitly empty --login skips
    // it and falls through to the default login below.
    if (!parser.isSet(login))
        router = qEnvironmentVariable("DORVEX_INTAKE_LOGIN");
    // Tests the login as AutoRoute reads it, not the raw text, so a value that yields no login
    // there is replaced by the default as well.
    if (AutoRoute::loginOf(router).isEmpty())
        router = AutoRoute::defaultLogin();
    Intake::Options options;
    options.spoolDir = parser.value(spool);
    options.fallbackRemoteId = parser.value(remoteId);
    // Gives 0 when the variable is unset or is no number.
    options.testDelayMs = qEnvironmentVariableIntValue("DORVEX_INTAKE_TEST_DELAY_MS");
    // Declared before the intake, so it is destroyed after it.
    StopSignals stopSignals;
    Intake intake(tool, options, log);
    // The sender's rule is applied in the fax's own transaction: a fax
    // is stored routed by its rule, or not at all.
    intake.setStoredHook([router](Database& db, qint64 faxId, const QString&) {
        // The login is captured by value, so the hook does not depend on this function's local
        // variable. The summary of the applied rule is returned to the intake.
        return AutoRoute(db, router).apply(faxId).summary();
    });
    // A stop signal does not quit the event loop directly. It asks the intake to stop, and the
    // loop ends when the intake reports that it has finished.
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &intake, &Intake::stop);
    // Queued because quit() has no effect before exec() runs: a finish reported during start()
    // would otherwise be lost and the process would wait on. The queued call is delivered once the
    // loop is running.
    QObject::connect(&intake, &Intake::finished, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // Covers the start alone; exceptions raised later, inside the event loop, do not reach these
    // handlers.
    try {
        intake.start();
    } catch (const IntakeRefused& e) {
        log.line(IntakeLog::Level::Error, u"refused to start: "_s + e.message());
        return Intake::kExitRefused;
    } catch (const DbError& e) {
        log.line(IntakeLog::Level::Error, u"cannot start: "_s + e.logText());
        return 1;
    }
    return QCoreApplication::exec();
}

// Runs the commands that main() does not hand elsewhere. Options are registered per command, so
// one that belongs to another command is rejected as unknown. Results go to standard output;
// failures leave as UsageError or DbError for main() to report, except that runIntake() handles
// failures of its start itself.
int run(const QString& command, const QStringList& rawArgs)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(usage));
    parser.addHelpOption();
    parser.addPositionalArgument(u"DATA_PATH"_s, u"the data directory, or the database name on the server"_s);
    const QCommandLineOption server(
        u"server"_s, u"the PostgreSQL server: host[:port] or a connection string"_s, u"ADDRESS"_s);
    parser.addOption(server);
    // The option objects are made for every command, since the branches below refer to them, but
    // the parser knows only those added to it.
    QCommandLineOption remoteId(u"remote-id"_s, u"the sending station's identification"_s, u"ID"_s);
    QCommandLineOption tag(u"tag"_s, u"list in the order of this tag"_s, u"TAG"_s);
    QCommandLineOption out(u"out"_s, u"the person is out of the office"_s);
    QCommandLineOption email(u"email"_s, u"e-mail address used while out of the office"_s, u"ADDRESS"_s);
    QCommandLineOption spool(u"spool"_s, u"the spool directory the fax files are put into"_s, u"DIR"_s);
    QCommandLineOption login(u"login"_s,
                             u"the login that dispatches by the senders' rules (default: "
                             u"$DORVEX_INTAKE_LOGIN, else AUTOROUTE)"_s,
                             u"LOGIN"_s);
    if (command == u"intake"_s) {
        // Must come before addOption(), because the parser keeps a copy of the option.
        remoteId.setDescription(u"the sender's id for a file that names none"_s);
        parser.addOption(spool);
        parser.addOption(login);
    }
    if (command == u"ingest"_s || command == u"intake"_s)
        parser.addOption(remoteId);
    if (command == u"dump"_s)
        parser.addOption(tag);
    if (command == u"personnel"_s) {
        parser.addOption(out);
        parser.addOption(email);
    }
    if (command == u"config"_s)
        addConfigOptions(parser);
    // The parser skips the first element as the program's name.
    QStringList args{u"dorvexdb "_s + command};
    args += rawArgs;
    if (!parser.parse(args))
        throw UsageError{parser.errorText()};
    // Looked at before DATA_PATH is demanded, so that "dorvexdb dump --help" works.
    if (parser.isSet(u"help"_s)) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    QStringList pos = parser.positionalArguments();
    if (pos.isEmpty())
        throw UsageError{u"missing DATA_PATH"_s};
    // From here on pos holds only the words after DATA_PATH, which is what expectArgs() counts in
    // the branches below.
    const QString dataPath = pos.takeFirst();
    AdminTool tool(dataPath, parser.value(server));
    // Buffered; its destructor writes the text out when the function is left, by return or by
    // exception.
    QTextStream stdOut(stdout);

    if (command == u"init"_s) {
        expectArgs(pos, 0, 0, u"init DATA_PATH"_s);
        tool.init();
        stdOut << "Created the fax database in " << dataPath << "\n";
    } else if (command == u"sample"_s) {
        expectArgs(pos, 0, 0, u"sample DATA_PATH"_s);
        // Draws pages and so needs the QGuiApplication that main() makes for this command. The
        // message below is reached only if the build did not throw.
        const SampleDatabase::Summary s = SampleDatabase::build(tool);
        stdOut << "Created the sample database in " << dataPath << ": " << s.faxes << " faxes with "
               << s.pages << " pages, " << s.copies << " routing copies, " << s.users << " users in "
               << s.groups << " groups.\n";
    } else if (command == u"ingest"_s) {
        // No upper limit here: all remaining words are page files of one fax.
        if (pos.isEmpty())
            throw UsageError{u"expected: dorvexdb ingest DATA_PATH --remote-id ID FILE..."_s};
        tool.open();
        QStringList warnings;
        const QList<AdminTool::PageImage> pages = AdminTool::readPageFiles(pos, &warnings);
        for (const QString& warning : std::as_const(warnings))
            err() << "dorvexdb: warning: " << warning << "\n";
        // Writes the warnings out before the fax is stored, so they precede the id or an error
        // that follows.
        err().flush();
        // The bare id is all that goes to standard output, so a script can capture it; warnings go
        // to standard error.
        stdOut << tool.ingest(parser.value(remoteId), pages) << "\n";
    } else if (command == u"intake"_s) {
        return runIntake(tool, parser, pos, spool, remoteId, login);
    } else if (command == u"user"_s || command == u"group"_s || command == u"member"_s ||
               command == u"personnel"_s) {
        // A missing verb becomes an empty string, matches no branch and ends in the "unknown
        // action" error. Once it is taken, pos holds just the verb's own arguments.
        const QString verb = pos.isEmpty() ? QString() : pos.takeFirst();
        if (command == u"user"_s && verb == u"add"_s) {
            expectArgs(pos, 2, 2, u"user DATA_PATH add LOGIN FULL_NAME"_s);
            tool.addUser(pos[0], pos[1]);
        } else if (command == u"user"_s && verb == u"remove"_s) {
            expectArgs(pos, 1, 1, u"user DATA_PATH remove LOGIN"_s);
            tool.removeUser(pos[0]);
        } else if (command == u"group"_s && verb == u"add"_s) {
            expectArgs(pos, 1, 1, u"group DATA_PATH add GROUP"_s);
            tool.addGroup(pos[0]);
        } else if (command == u"group"_s && verb == u"remove"_s) {
            expectArgs(pos, 1, 1, u"group DATA_PATH remove GROUP"_s);
            tool.removeGroup(pos[0]);
        } else if (command == u"member"_s && (verb == u"add"_s || verb == u"remove"_s)) {
            // Adding and removing take the same two words, group first and login second, so the
            // check is shared and the verb is filled into the message.
            expectArgs(pos, 2, 2, u"member DATA_PATH %1 GROUP LOGIN"_s.arg(verb));
            if (verb == u"add"_s)
                tool.addMember(pos[0], pos[1]);
            else
                tool.removeMember(pos[0], pos[1]);
        } else if (command == u"personnel"_s && verb == u"add"_s) {
            expectArgs(pos, 1, 1, u"personnel DATA_PATH add LOGIN [--out] [--email ADDRESS]"_s);
            tool.addPersonnel(pos[0], parser.isSet(out), parser.value(email));
        } else if (command == u"personnel"_s && verb == u"remove"_s) {
            expectArgs(pos, 1, 1, u"personnel DATA_PATH remove LOGIN"_s);
            tool.removePersonnel(pos[0]);
        } else {
            throw UsageError{u"unknown action \"%1\" for %2; expected add or remove"_s.arg(verb, command)};
        }
    } else if (command == u"config"_s) {
        runConfig(tool, parser, pos, stdOut);
    } else if (command == u"dump"_s) {
        expectArgs(pos, 1, 1, u"dump DATA_PATH TABLE [--tag TAG]"_s);
        // The table name is upper-cased, so "faxmn" finds FAXMN. The tag is passed on as typed and
        // is empty when --tag was not given.
        tool.dump(pos[0].toUpper(), parser.value(tag), stdOut);
    } else {
        // Reached only when a DATA_PATH was given; an unknown command without one is reported as a
        // missing DATA_PATH.
        throw UsageError{u"unknown command \"%1\""_s.arg(command)};
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Branches off before an application object exists, as JobsCommand::main() gets the raw
    // arguments and Qt allows one application object per process.
    if (argc > 1 && qstrcmp(argv[1], "jobs") == 0)
        return JobsCommand::main(argc, argv);
    // Only the sample and the web inbox draw (pages and annotations, into
    // images): they need fonts but no display. Every other command runs
    // without a GUI.
    std::unique_ptr<QCoreApplication> app;
    // The command is read from argv here because the kind of application must be settled before
    // arguments() can be asked.
    if (argc > 1 && (qstrcmp(argv[1], "sample") == 0 || qstrcmp(argv[1], "web") == 0)) {
        // Has to be set before the QGuiApplication is constructed, which is when Qt chooses its
        // platform plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QStringList args = app->arguments();
    // Drops the program's name, leaving the command first.
    args.removeFirst();
    // Help that was asked for goes to standard output with status 0. A call without arguments is a
    // mistake: the same text goes to standard error with status 2.
    if (args.isEmpty() || args[0] == u"--help"_s || args[0] == u"-h"_s || args[0] == u"help"_s) {
        QTextStream(args.isEmpty() ? stderr : stdout) << usage;
        return args.isEmpty() ? 2 : 0;
    }
    const QString command = args.takeFirst();
    // This command and the two below receive the arguments without the command's name. They run
    // outside the try block, so they have to turn their own failures into an exit status.
    if (command == u"web"_s)
        return WebCommand::run(args);
    if (command == u"import-dbf"_s)
        return ImportCommand::importDbf(args);
    if (command == u"dbf-dump"_s)
        return ImportCommand::dbfDump(args);
    try {
        return run(command, args);
    } catch (const UsageError& e) {
        // The log made in runIntake() is gone by now, or was not reached if parsing failed, so a
        // temporary one writes the line.
        if (command == u"intake"_s) {
            // The service's log: one line, at error priority under systemd.
            IntakeLog(err()).line(
                IntakeLog::Level::Error,
                u"refused to start: %1; run \"dorvexdb intake --help\" for usage"_s.arg(e.message));
            return 2;
        }
        err() << "dorvexdb: " << e.message << "\nRun \"dorvexdb --help\" for usage.\n";
        return 2;
    } catch (const DbError& e) {
        // The command line was right but the work failed: status 1, without the hint about usage.
        err() << "dorvexdb: " << e.message() << "\n";
        return 1;
    }
}
