/*
 * Runs the e-mail job processor from its command line to its exit status. main() prepares the
 * environment, makes the Qt application and calls run(), which parses the options, opens the
 * database and lets MailJobs work inside the event loop until it has finished. Failures travel as
 * exceptions: a UsageError leaves run() and becomes status 2 in main(), while a refusal or a
 * database error is logged and turned into a status inside run() itself.
 */
#include "JobsCommand.h"

#include "AdminTool.h"
#include "Intake.h"
#include "IntakeLog.h"
#include "MailJobs.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kExitBlocked = 1;
constexpr int kExitUsage = 2;

struct UsageError
{
    QString message;
};

// Gives the fallback when the option is absent. A value that is present must be good: "0", "-5",
// "1.5" and "abc" all throw instead of falling back.
int positiveOption(const QCommandLineParser& parser, const QCommandLineOption& option, int fallback)
{
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < 1)
        throw UsageError{u"--%1 takes a whole number of seconds, 1 or more"_s.arg(option.names().constFirst())};
    return value;
}

int run(QTextStream& err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"The e-mail job processor: sends every e-mail job of FAXPR (STATUS \"M\"), oldest first, as one\n"
        u"mail with the fax as a PDF to the job's address, through the configuration's SMTP server."_s);
    parser.addHelpOption();
    parser.addPositionalArgument(u"DATA_PATH"_s, u"the data directory, or the database name on the server"_s);
    const QCommandLineOption server(u"server"_s, u"the PostgreSQL server: host[:port] or a connection string"_s,
                                    u"ADDRESS"_s);
    const QCommandLineOption once(u"once"_s, u"send the jobs that are ready, then exit"_s);
    const QCommandLineOption credentials(
        u"credentials"_s,
        u"the SMTP login (first line) and password (second line), in a file only its owner may read"_s,
        u"FILE"_s);
    const QCommandLineOption caFile(u"ca-file"_s, u"certificate authorities for the SMTP server's certificate"_s,
                                    u"FILE"_s);
    const QCommandLineOption retryAfter(
        u"retry-after"_s, u"seconds before a job is tried again after a temporary failure (doubling; default 60)"_s,
        u"SECONDS"_s);
    const QCommandLineOption lease(
        u"lease"_s, u"seconds another host's claim of a job is respected (default 600)"_s, u"SECONDS"_s);
    for (const QCommandLineOption& o : {server, once, credentials, caFile, retryAfter, lease})
        parser.addOption(o);
    QStringList args = QCoreApplication::arguments();
    // The list still holds the program and the word "jobs", so it must have at least two entries
    // here. From "dorvexdb jobs /data --once" the parser gets "dorvexdb jobs", "/data" and
    // "--once", and the help text shows the full command.
    args.removeAt(1); // "jobs"
    args[0] = u"dorvexdb jobs"_s;
    // parse() is used because process() would end the program itself on an error. Help therefore
    // has to be answered by hand, and before the check for DATA_PATH, which a lone --help would
    // fail.
    if (!parser.parse(args))
        throw UsageError{parser.errorText()};
    if (parser.isSet(u"help"_s)) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    const QStringList pos = parser.positionalArguments();
    if (pos.size() != 1)
        throw UsageError{u"expected: dorvexdb jobs DATA_PATH [--server ADDRESS] [--once]"_s};

    // Made outside the try block, because the handlers at its end still write to this log.
    IntakeLog log(err, u"dorvexdb jobs"_s);
    const QtMessagesToLog qtMessages(log);
    MailJobs::Options options;
    options.once = parser.isSet(once);
    options.retryAfterSeconds = positiveOption(parser, retryAfter, options.retryAfterSeconds);
    options.leaseSeconds = positiveOption(parser, lease, options.leaseSeconds);
    options.testDelayMs = qEnvironmentVariableIntValue("DORVEX_JOBS_TEST_DELAY_MS");
    try {
        if (parser.isSet(caFile)) {
            const QFileInfo ca(parser.value(caFile));
            if (!ca.isFile() || !ca.isReadable())
                throw IntakeRefused(u"The certificate file %1 cannot be read."_s.arg(parser.value(caFile)));
            options.smtp.caFile = ca.absoluteFilePath();
        }
        if (parser.isSet(credentials)) {
            // Left as a DbError, a failure here would reach the outer handler and end with
            // kExitBlocked; as IntakeRefused it counts as a refused start.
            try {
                options.smtp.credentials = SmtpCredentials::readFile(parser.value(credentials));
            } catch (const DbError& e) {
                throw IntakeRefused(e.message());
            }
        }
        AdminTool tool(pos.first(), parser.value(server));
        openServiceDatabase(tool, u"no job could be claimed"_s);
        StopSignals stopSignals;
        MailJobs jobs(tool.db(), options, log);
        jobs.prepare();
        // Both connections are made before start(), so that neither a stop nor an early finish is
        // missed. quit() does nothing before exec() runs, which is why it is queued: if finished
        // comes from within start(), the loop receives it as soon as it begins.
        QObject::connect(&stopSignals, &StopSignals::stopRequested, &jobs, &MailJobs::stop);
        QObject::connect(&jobs, &MailJobs::finished, QCoreApplication::instance(), &QCoreApplication::quit,
                         Qt::QueuedConnection);
        jobs.start();
        QCoreApplication::exec();
        if (options.smtp.credentials)
            options.smtp.credentials->wipe();
        return jobs.blocked() ? kExitBlocked : 0;
    } catch (const IntakeRefused& e) {
        log.line(IntakeLog::Level::Error, u"refused to start: "_s + e.message());
        return Intake::kExitRefused;
    } catch (const DbError& e) {
        log.line(IntakeLog::Level::Error, u"cannot start: "_s + e.logText());
        return kExitBlocked;
    }
}

} // namespace

int JobsCommand::main(int argc, char** argv)
{
    // The PDF is drawn with Qt's painter (the annotations' texts need
    // fonts), which wants a GUI application; a service has no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt wants a runtime directory of the user's (the unit gives one) and
    // warns without; it keeps nothing there for us, so one of our own for
    // the run keeps the log to the service's own lines.
    std::unique_ptr<QTemporaryDir> runtimeDir;
    // This must be settled before the application object is made. The directory is also declared
    // ahead of that object, so it is removed only after the application is gone.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtimeDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/dorvexdb-jobs-XXXXXX"_s);
        if (runtimeDir->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir->path()));
    }
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    try {
        return run(err);
    } catch (const UsageError& e) {
        // The log in run() is out of reach here, and a wrong command line may be found before that
        // log is made, so this one entry gets its own.
        IntakeLog(err, u"dorvexdb jobs"_s)
            .line(IntakeLog::Level::Error,
                  u"refused to start: %1; run \"dorvexdb jobs --help\" for usage"_s.arg(e.message));
        return kExitUsage;
    }
}
