#pragma once

#include "PrintCommand.h"

#include <QDialog>

class Help;
class MessageBoxes;
class PageSpinBox;
class Printers;
class ProgramStarter;
class QCheckBox;
class QLabel;
class QRadioButton;
class QSlider;
class QPushButton;

// The services of the operating system the print options use.
struct PrintPlatform
{
    MessageBoxes& boxes;
    Help& help;
    Printers& printers;
    ProgramStarter& programs;
};

// The print options dialog, "Dorvex Print Options". Made once and kept for
// the run by the list window, so its sliders and the annotations box keep
// the dispatcher's last choice until the program ends; nothing is stored.
// It collects the choice and starts the print program with the command
// PrintCommand builds; it never waits for the program or hears of its
// outcome.
class TPrintForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kHelpTopic = 201;

    TPrintForm(PrintPlatform platform, QString programDir, QWidget* parent = nullptr);
    ~TPrintForm() override;

    // The Print command: prepares the dialog for the fax (all pages, the
    // page box for its page count at the preset page) and shows it modally.
    // Returns once it has closed, printed or not.
    void execFor(const PrintTarget& target, int pages, int presetPage);
    // The preparation alone, for a caller that shows the dialog itself.
    void prepare(const PrintTarget& target, int pages, int presetPage);

    PrintOptions options() const;
    QString printerLabel() const;

    static QString noPrinterText() { return QStringLiteral("Sorry. No printer has been selected."); }
    // The reason given when the command is built without any printer.
    static QString noDefaultPrinterText()
    {
        return QStringLiteral("There is no default printer currently selected.");
    }

    // Commands, as the buttons run them.
    void PrtSetBtnClick();
    void OKBtnClick();
    void CancelBtnClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildWindow();
    // Shows the current printer; beeps and says so when there is none.
    void fillPrinterLabel();
    void pageChoiceChanged();

    PrintPlatform m_platform;
    QString m_programDir;
    PrintTarget m_target;

    QLabel* m_prtLabel = nullptr;
    QSlider* m_printRes = nullptr;
    QSlider* m_printPri = nullptr;
    QRadioButton* m_prtThisPage = nullptr;
    PageSpinBox* m_pageToPrint = nullptr;
    QRadioButton* m_prtAllPages = nullptr;
    QCheckBox* m_annots = nullptr;
    QPushButton* m_prtSetBtn = nullptr;
    QPushButton* m_okBtn = nullptr;
    QPushButton* m_cancelBtn = nullptr;
};
