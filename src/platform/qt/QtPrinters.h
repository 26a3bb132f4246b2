#pragma once

#include "Printers.h"

#include "FrontWindow.h"

#include <QPrinter>

#include <memory>

// The current printer on Qt's printer list (CUPS on Linux), and the print
// dialog as the printer setup dialog.
//
// Guarantees:
// - The current printer starts as the system's default printer, or the first
//   one listed when no default is set; without any it is none.
// - A printer is named by its queue name, its port by the printer's location
//   as the system states it (none when unstated).
// - Choosing "print to file" in the dialog makes the file the printer: its
//   name is the file's, its port "FILE:".
// - One dialog serves every setup command, modal over frontWindow(), as the
//   message boxes are.
class QtPrinters : public Printers, public DialogParent
{
public:
    explicit QtPrinters(QWidget* parent = nullptr);
    ~QtPrinters() override;

    std::optional<Printer> current() override;
    bool runSetup() override;

    static QString filePort() { return QStringLiteral("FILE:"); }

private:
    QPrinter m_printer;
    bool m_known = false;
};
