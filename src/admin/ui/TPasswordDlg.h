#pragma once

#include "ConfigurationGate.h"

#include <QDialog>

class Help;
class QLineEdit;
class QPushButton;

// The password dialog "Password Dialog": made once for the run and shown
// by the configuration gate each time a master password guards the
// configuration. askPassword() shows it and returns the text typed, or
// nothing when cancelled.
class TPasswordDlg : public QDialog, public PasswordPrompt
{
    Q_OBJECT

public:
    explicit TPasswordDlg(Help* help, QWidget* parent = nullptr);

    QLineEdit* passwordEdit() const { return m_password; }

    // Empties the edit and shows the dialog modally.
    std::optional<QString> askPassword() override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Help* m_help;
    QLineEdit* m_password = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
