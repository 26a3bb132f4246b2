/*
 * Runs two subcommands of dorvexdb: one brings a site's dBASE or FoxPro tables into a fax
 * database, the other prints one such table as text. Both first pass their arguments through a
 * shared parsing step, which either ends the command with an exit status or leaves the chosen code
 * page in the options. Errors thrown by the work are caught here and become a message on stderr.
 * The status is 0 for success or help, 1 for failed work and 2 for a wrong command line. The
 * import also notes beforehand whether it will create the database, because a failure must undo
 * exactly that.
 */
#include "ImportCommand.h"

#include "AdminTool.h"
#include "DbError.h"
#include "DbfDump.h"
#include "DbfError.h"
#include "DbfImport.h"
#include "DbfTable.h"
#include "TextProgress.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// One stream shared by messages and import progress, so their order holds. Text stays buffered
// until a flush, hence the explicit flushes before returning or starting longer work.
QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

int usage(const QString& message, const QString& form)
{
    err() << "dorvexdb: " << message << "\nexpected: dorvexdb " << form
          << "\nRun \"dorvexdb --help\" for usage.\n";
    err().flush();
    return 2;
}

QCommandLineOption codePageOption()
{
    return QCommandLineOption(u"codepage"_s,
                              u"read the texts in this code page (437, 850, 852, 865, 866, 1250, 1251, 1252, "
                              u"10000), whatever the header's language byte says"_s,
                              u"N"_s);
}

// Nothing for no --codepage; false in ok for one not known here.
std::optional<CodePage> chosenCodePage(const QCommandLineParser& parser, const QCommandLineOption& option,
                                       bool* ok)
{
    *ok = true;
    // An absent option and an unknown number both return nothing; only ok tells them apart.
    if (!parser.isSet(option))
        return std::nullopt;
    QString text = parser.value(option).toLower();
    // "CP850", "cp850" and "850" all end up as 850. Text that is not a number is looked up as 0.
    if (text.startsWith(u"cp"_s))
        text.remove(0, 2);
    const std::optional<CodePage> page = CodePage::byNumber(text.toInt());
    *ok = page.has_value();
    return page;
}

// A database this run made and the import then left empty goes again, so
// that a failed import leaves the data path as it found it.
void removeDatabase(Database& db)
{
    // Deletes without looking at the contents, so call it only for a database this run created.
    // The connection closes first because PostgreSQL will not drop a database that has sessions on
    // it.
    db.close();
    try {
        if (db.isPostgres()) {
            // PostgreSQL cannot drop the database a session is connected to, so the drop goes
            // through the postgres maintenance database.
            Database admin(db.engine(), u"dorvexdb-drop"_s);
            admin.setDataPath(u"postgres"_s);
            admin.open();
            admin.exec(u"DROP DATABASE IF EXISTS %1"_s.arg(admin.quote(db.serverDatabaseName())));
        } else {
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(db.databaseFile() + QLatin1StringView(suffix));
        }
    } catch (const DbError& e) {
        // Only reported, not rethrown: the import has already failed and its status stands.
        err() << "dorvexdb: the empty database made for the import is left: " << e.message() << '\n';
    }
}

// Parses one command's line, with --help and --codepage: a status when
// there is nothing more to do (a wrong line, or help given).
std::optional<int> parsed(QCommandLineParser& parser, const QString& command, const QStringList& args,
                          const QString& form, const QString& takes, std::optional<CodePage>* page)
{
    parser.addHelpOption();
    const QCommandLineOption codePage = codePageOption();
    parser.addOption(codePage);
    // The parser skips the first element as the program name. Without the one put in front,
    // DATA_PATH in "DATA_PATH --from DIR" would be swallowed and the count below would be 0.
    if (!parser.parse(QStringList{u"dorvexdb "_s + command} + args))
        return usage(parser.errorText(), form);
    // Tested before the argument count, so that --help works on its own.
    if (parser.isSet(u"help"_s)) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    if (parser.positionalArguments().size() != 1)
        return usage(u"%1 takes %2"_s.arg(command, takes), form);
    bool ok = true;
    *page = chosenCodePage(parser, codePage, &ok);
    if (!ok)
        return usage(u"unknown code page \"%1\"; known: %2"_s.arg(parser.value(codePage), CodePage::knownNumbers()),
                     form);
    return std::nullopt;
}

} // namespace

namespace ImportCommand {

int importDbf(const QStringList& args)
{
    const QString form = u"import-dbf DATA_PATH --from DIR [--server ADDRESS] [--append] [--codepage N]"_s;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Imports a site's dBASE or FoxPro tables (FAXMN.DBF ... with their memo files) into a new fax "
        u"database, all or nothing."_s);
    parser.addPositionalArgument(u"DATA_PATH"_s, u"the data directory, or the database name on the server"_s);
    const QCommandLineOption server(u"server"_s, u"the PostgreSQL server: host[:port] or a connection string"_s,
                                    u"ADDRESS"_s);
    const QCommandLineOption from(u"from"_s, u"the directory that holds the site's tables"_s, u"DIR"_s);
    const QCommandLineOption append(
        u"append"_s, u"add the site's faxes to a database that holds faxes already, renumbering them"_s);
    parser.addOptions({server, from, append});
    const QString takes = u"one DATA_PATH and --from DIR"_s;
    DbfImport::Options options;
    if (const std::optional<int> status = parsed(parser, u"import-dbf"_s, args, form, takes, &options.codePage))
        return *status;
    // Catches both a missing --from and one given an empty value.
    if (parser.value(from).isEmpty())
        return usage(u"import-dbf takes "_s + takes, form);
    const QStringList pos = parser.positionalArguments();
    options.sourceDir = parser.value(from);
    options.append = parser.isSet(append);

    QTextStream out(stdout);
    AdminTool tool(pos[0], parser.value(server));
    bool created = false;
    try {
        // openOrCreate() is called on the database directly, bypassing the directory check in the
        // tool's own open() and init(), so it is made here.
        if (!tool.db().isPostgres() && !QFileInfo(pos[0]).isDir())
            throw DbError(u"The data directory %1 does not exist."_s.arg(pos[0]));
        // Must be settled before openOrCreate(), after which the database exists either way. A
        // server that could not be asked yields no value, which does not equal false, so created
        // stays false and nothing is dropped later.
        created = tool.db().isPostgres() ? tool.serverHasDatabase() == false
                                         : !QFileInfo::exists(tool.db().databaseFile());
        tool.db().openOrCreate();
        QElapsedTimer clock;
        clock.start();
        TextProgress progress(err(), isatty(STDERR_FILENO), [&clock] { return clock.elapsed(); });
        const DbfImport::Result result = DbfImport(tool.db(), options, &progress).run();
        out << "Imported the tables of " << options.sourceDir << " into " << pos[0] << " in "
            << QString::number(double(clock.elapsed()) / 1000.0, 'f', 1) << " s.\n"
            << TextProgress::summaryText(result);
        return 0;
    } catch (const DbfError& e) {
        err() << "\ndorvexdb: " << e.message() << "\nNothing was imported.\n";
    } catch (const DbError& e) {
        err() << "\ndorvexdb: " << e.message() << "\nNothing was imported.\n";
    }
    err().flush();
    if (created)
        removeDatabase(tool.db());
    return 1;
}

int dbfDump(const QStringList& args)
{
    const QString form = u"dbf-dump FILE [--memo MEMOFILE] [--codepage N]"_s;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Prints a dBASE or FoxPro table as tab-separated text: a line of field names, then one line per "
        u"record, a deleted one marked *."_s);
    parser.addPositionalArgument(u"FILE"_s, u"the table (.dbf)"_s);
    const QCommandLineOption memo(u"memo"_s, u"the memo file (default: the .dbt or .fpt beside the table)"_s,
                                  u"MEMOFILE"_s);
    parser.addOption(memo);
    DbfTable::Options options;
    if (const std::optional<int> status = parsed(parser, u"dbf-dump"_s, args, form, u"one FILE"_s, &options.codePage))
        return *status;
    const QStringList pos = parser.positionalArguments();
    options.memoPath = parser.value(memo);
    QTextStream out(stdout);
    try {
        DbfTable table(pos[0], options);
        table.open();
        // The description goes to stderr, leaving stdout with the table alone for redirection.
        err() << DbfDump::describe(table) << '\n';
        err().flush();
        DbfDump::write(table, out);
        return 0;
    } catch (const DbfError& e) {
        // Rows written before the failure are pushed out ahead of the message, so the output may
        // be a partial table with status 1.
        out.flush();
        err() << "dorvexdb: " << e.message() << '\n';
    }
    err().flush();
    return 1;
}

} // namespace ImportCommand
