/*
 * Keeps one QPrinter as the record of the user's choice: the constructor fills it, the setup
 * dialog edits it in place, and current() reads it back. Nothing is cached beyond that, so
 * current() asks the system again on each call for a real printer.
 */
#include "QtPrinters.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinterInfo>

QtPrinters::QtPrinters(QWidget* parent) : m_parent(parent)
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
    if (!m_dialog) {
        QWidget* parent = m_parent ? m_parent.data() : QApplication::activeWindow();
        m_dialog = std::make_unique<QPrintDialog>(&m_printer, parent);
        m_dialog->setWindowTitle(QStringLiteral("Printer Setup"));
        // Only the printer is chosen here; pages and copies are the print
        // options dialog's.
        m_dialog->setOptions(QAbstractPrintDialog::PrintToFile);
    }
    if (m_dialog->exec() != QDialog::Accepted)
        return false;
    m_known = !m_printer.printerName().isEmpty();
    return true;
}
