#include "QtPrinters.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinterInfo>

QtPrinters::QtPrinters(QWidget* parent) : DialogParent(parent)
{
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
        if (!all.isEmpty())
            info = all.first();
    }
    if (!info.isNull()) {
        m_printer.setPrinterName(info.printerName());
        m_known = true;
    }
}

// Defined here because destroying the dialog's unique_ptr needs the complete QPrintDialog, which
// the header only declares.
QtPrinters::~QtPrinters() = default;

std::optional<Printers::Printer> QtPrinters::current()
{
    // Tested before m_known, so that a chosen file counts as the printer even on a machine with no
    // printers.
    if (m_printer.outputFormat() == QPrinter::PdfFormat && !m_printer.outputFileName().isEmpty())
        return Printer{m_printer.outputFileName(), filePort()};
    if (!m_known || m_printer.printerName().isEmpty())
        return std::nullopt;
    // A printer removed from the system since it was chosen is no printer.
    const QPrinterInfo info = QPrinterInfo::printerInfo(m_printer.printerName());
    if (info.isNull())
        return std::nullopt;
    return Printer{info.printerName(), info.location()};
}

bool QtPrinters::runSetup()
{
    // Made for each setup over the window in front: a viewer that asks is
    // gone afterwards, and would take a dialog kept as its child with it.
    // The printer chosen is kept in m_printer.
    QPrintDialog dialog(&m_printer, dialogParent());
    dialog.setWindowTitle(QStringLiteral("Printer Setup"));
    // Only the printer is chosen here; pages and copies are the print
    // options dialog's.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    m_known = !m_printer.printerName().isEmpty();
    return true;
}
