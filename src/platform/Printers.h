#pragma once

#include <QString>

#include <optional>

// The program's current printer and the printer setup dialog that changes
// it. One instance serves the whole run, so a printer chosen in any setup
// command stays chosen until the program ends.
class Printers
{
public:
    // A printer as the printer list names it.
    struct Printer
    {
        QString device;
        QString port; // empty when the system names none

        // The printer's entry in the system's printer list: device, " on "
        // and port, or the device alone when there is no port.
        QString entry() const { return port.isEmpty() ? device : device + QStringLiteral(" on ") + port; }
    };

    virtual ~Printers() = default;

    // Nothing when the system knows no printer.
    virtual std::optional<Printer> current() = 0;
    // Runs the printer setup dialog; true when the user confirmed a choice,
    // which is then the current printer.
    virtual bool runSetup() = 0;
};
