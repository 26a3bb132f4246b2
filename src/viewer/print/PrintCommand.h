#pragma once

#include <QString>
#include <QStringList>

class ProgramStarter;

// What the print options dialog has chosen.
struct PrintOptions
{
    int resolution = 2;   // slider position: 0 low to 2 high
    int priority = 1;     // slider position: 0 low to 2 high
    bool onePage = false; // "Print page:" rather than "Print all pages"
    QString pageText;     // the page box's text, as typed
    bool annotations = true;
};

// The fax and the database the print program is to read.
struct PrintTarget
{
    QString faxName;  // FAXMN.FAXNAME as stored: the base name of its page records
    QString dataPath; // the data path the console opened
    QString serverId; // the engine's server id
};

// The page box as the Print command prepares it for a fax.
struct PageBox
{
    int minimum = 1;
    int maximum = 1;
    int step = 1; // 0: the arrows do nothing
    int value = 0;

    // Minimum 1, maximum the fax's page count, step 1 (0 for a one-page
    // fax), value the preset page: brought within the range when minimum and
    // maximum differ, shown unchanged when they do not (a one-page fax, or
    // one that counts no pages).
    static PageBox forFax(int pages, int presetPage);
};

// The command that starts the print program: its nine fields, in order.
//
//  1 FAXNAME of the fax     4 "True": one page only    7 "True": annotations too
//  2 data path              5 printer name             8 priority 0, 1, 2 (high)
//  3 resolution 1, 2, 3     6 page number              9 server id
//
// Each field is one argument of its own, blanks and all; no shell or
// quoting stands between the fields and the program.
class PrintCommand
{
public:
    static PrintCommand build(const PrintTarget& target, const PrintOptions& options,
                              const QString& printerEntry);

    const QStringList& fields() const { return m_fields; }

    // The page number sent: the page box's text for one page, where a text
    // that is not a number counts as 1 (the range is not checked); 1 for all
    // pages.
    static int pageValue(const PrintOptions& options);
    // The printer's entry in the printer list without everything from the
    // first " on " onwards; the whole entry when it has none.
    static QString printerName(const QString& entry);

    // The print program in the program directory: DXPRT32.EXE on Windows,
    // dxprt32 elsewhere.
    static QString programName();
    static QString programPath(const QString& programDir);

    // Starts the print program from the program directory and does not wait
    // for it. False, with the system's reason, when it could not start.
    bool start(ProgramStarter& starter, const QString& programDir, QString* reason) const;

private:
    QStringList m_fields;
};
