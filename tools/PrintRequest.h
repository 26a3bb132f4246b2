#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The print program's command: the nine fields the console's print options
// send, in order (fax name, data path, resolution, one page only, printer,
// page, annotations, priority, server id).
struct PrintRequest
{
    QString faxName;
    QString dataPath;
    int resolution = 3; // 1 low, 2, 3 high
    bool onePage = false;
    QString printer;
    int page = 1;
    bool annotations = true;
    int priority = 1; // 0 low, 1, 2 high
    QString serverId;

    // Nothing, and *error says which field is wrong, unless there are
    // exactly nine fields and each holds a value of its kind. "True" and
    // "False" are read without regard to case.
    static std::optional<PrintRequest> parse(const QStringList& fields, QString* error);
    // The fields of a command line: every argument after the program's
    // name, each taken whole as text, whatever it looks like ("-platform"
    // and "--help" are fields like any other). Nothing of it is handed on
    // to Qt, whose application object is made without arguments.
    static QStringList fieldsOf(int argc, const char* const* argv);

    int dotsPerInch() const { return resolution * 100; }
    // Priority 0, 1, 2 run at nice 10, 5, 0.
    int niceness() const { return (2 - priority) * 5; }
    // A printer name ending in ".pdf" is a file to write, not a printer.
    bool toPdf() const { return printer.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive); }
};
