// dxprt32: the fax system's background print program. The console's print
// options start it with nine fields; it reads the fax's pages from the fax
// database, as the console opened it, and prints them to the printer named
// (through CUPS) or writes them to a PDF file. It records nothing.
#include "Database.h"
#include "DbError.h"
#include "PrintJob.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Prints one fax from the fax database to a printer or into a PDF file, as a single pass with no
// interaction. main answers a help request, prepares Qt and hands the fields to run, which turns
// them into a PrintRequest, lowers its own priority, opens the database read-only and lets a
// PrintJob find the pages and draw them. The output is opened only after the pages were found, so
// an early failure leaves neither a file nor a print job. Problems are reported through fail,
// whose code becomes the exit status for the caller.
const char* const kUsage =
    "Usage: dxprt32 FAXNAME DATAPATH RESOLUTION ONEPAGE PRINTER PAGE ANNOTATIONS PRIORITY SERVERID\n"
    "\n"
    "Prints a fax from the Dorvex fax database. The dispatch console's print\n"
    "options start it with these nine fields, each one argument:\n"
    "  FAXNAME      the fax's FAXNAME, the base name of its page records\n"
    "  DATAPATH     the data path of the fax database\n"
    "  RESOLUTION   1, 2 or 3: 100, 200 or 300 dots per inch\n"
    "  ONEPAGE      True: print page PAGE only; False: every page\n"
    "  PRINTER      the printer's name; a name ending in .pdf is a PDF file to write\n"
    "  PAGE         the page to print when ONEPAGE is True\n"
    "  ANNOTATIONS  True: draw the pages' annotations too\n"
    "  PRIORITY     0, 1 or 2: run at nice 10, 5 or 0\n"
    "  SERVERID     the database server address, or (desktop) for the\n"
    "               database file in DATAPATH\n"
    "\n"
    "Exit status: 0 the job was handed to the printer or the PDF written;\n"
    "2 bad argument list; 3 no such fax; 4 a page record is missing;\n"
    "5 a page image cannot be read; 6 unknown printer; 7 the database cannot\n"
    "be opened; 8 the printer or the file refused the job; 1 anything else.\n";

// Returns the code it was given, so a caller can report and leave in one statement.
int fail(int code, const QString& message)
{
    std::fprintf(stderr, "dxprt32: %s\n", qPrintable(message));
    return code;
}

// Used for PDF files only. Letter is chosen just for the US measurement system; other locales,
// including those with UK imperial units, get A4.
QPageSize defaultPaper()
{
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter)
                                                                              : QPageSize(QPageSize::A4);
}

// The checks run from cheap to costly: the fields, the printer's name, the database, then the fax
// itself. The exit status therefore names the first of these that failed.
int run(const QStringList& fields)
{
    QString why;
    const std::optional<PrintRequest> request = PrintRequest::parse(fields, &why);
    if (!request)
        return fail(PrintJob::BadArguments, why + u"\n(dxprt32 --help shows the fields)"_s);

    // A background job gives way to the dispatcher's own work.
    errno = 0;
    // nice may rightly return -1 as the new value, for example when 10 is added to a process at
    // -11, so only a changed errno proves failure; it must be zeroed first. A failure is reported,
    // but the job still prints.
    if (request->niceness() > 0 && ::nice(request->niceness()) == -1 && errno != 0)
        std::fprintf(stderr, "dxprt32: priority not lowered: %s\n", std::strerror(errno));

    QPrinterInfo printerInfo;
    if (!request->toPdf()) {
        // An unknown printer is refused before the database is opened.
        printerInfo = QPrinterInfo::printerInfo(request->printer);
        if (printerInfo.isNull())
            return fail(PrintJob::UnknownPrinter, u"No printer named \"%1\""_s.arg(request->printer));
    }

    Engine engine;
    engine.setServerId(request->serverId);
    Database db(engine, u"PrintDataBase"_s);
    try {
        // Handled inside the try, so a DbError raised over a bad server address ends with the same
        // status as a database that cannot be opened.
        if (!engine.serverIdError().isEmpty())
            engine.fail(engine.serverIdError());
        engine.start();
        db.setDataPath(request->dataPath);
        // The job only reads: the file is opened read-only, and a server's
        // session refuses writes.
        db.setReadOnly(true);
        db.open();
        // Needs the open connection, and applies to the transactions started after it in this
        // session.
        if (db.isPostgres())
            db.exec(u"SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"_s);
    } catch (const DbError& e) {
        return fail(PrintJob::DatabaseFailed,
                    u"Cannot open the fax database at %1: %2"_s.arg(request->dataPath, e.message()));
    }

    try {
        PrintJob job(db, *request);
        // Must succeed before printTo is called; a failure carries its own exit code and fills why
        // with the reason.
        const PrintJob::Exit found = job.find(&why);
        if (found != PrintJob::Done)
            return fail(found, why);
        const int dpi = request->dotsPerInch();

        if (request->toPdf()) {
            // Written whole or not at all: a failed page leaves no half file.
            QSaveFile file(request->printer);
            if (!file.open(QIODevice::WriteOnly))
                return fail(PrintJob::OutputFailed,
                            u"Cannot write %1: %2"_s.arg(request->printer, file.errorString()));
            PrintJob::Exit printed = PrintJob::Done;
            {
                // The inner block destroys the PDF writer before commit, so that nothing is still
                // to be written to the file when it is put in place.
                QPdfWriter pdf(&file);
                pdf.setCreator(u"Dorvex dxprt32"_s);
                pdf.setTitle(request->faxName);
                pdf.setResolution(dpi);
                pdf.setPageSize(defaultPaper());
                pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
                printed = job.printTo(pdf, dpi, &why);
            }
            // Leaving without commit drops the temporary file, so a PDF already there under that
            // name stays as it was.
            if (printed != PrintJob::Done)
                return fail(printed, why);
            if (!file.commit())
                return fail(PrintJob::OutputFailed,
                            u"Cannot write %1: %2"_s.arg(request->printer, file.errorString()));
        } else {
            QPrinter printer(printerInfo, QPrinter::HighResolution);
            printer.setResolution(dpi);
            printer.setDocName(request->faxName);
            // The printer takes the requested resolution only as nearly as it can, so the pages
            // are drawn with the value it reports back. A request for 300 on a device that settles
            // on 600 has to be scaled for 600.
            const PrintJob::Exit printed = job.printTo(printer, printer.resolution(), &why);
            if (printed != PrintJob::Done) {
                // Asks for the unfinished job to be dropped, so that a fax is not delivered with
                // pages missing.
                printer.abort();
                return fail(printed, why);
            }
        }
        // The nice value is read back from the system, since the request may have failed or been
        // added to a value inherited from the caller.
        std::printf("dxprt32: %lld page(s) of %s to %s at %d dpi, nice %d\n", qlonglong(job.pages().size()),
                    qPrintable(request->faxName), qPrintable(request->printer), dpi,
                    getpriority(PRIO_PROCESS, 0));
        return PrintJob::Done;
    } catch (const DbError& e) {
        return fail(PrintJob::DatabaseFailed, e.message());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Our nine fields are taken before Qt sees any argument: the first is a
    // fax's name from the database, and no field may be read as one of Qt's
    // own options (-platform, -platformpluginpath, -reverse ...).
    const QStringList fields = PrintRequest::fieldsOf(argc, argv);
    if (fields.size() == 1 && (fields.first() == u"--help"_s || fields.first() == u"-h"_s)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // A background job has no window; without a display it draws offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object gets the program's name and nothing else.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    return run(fields);
}
