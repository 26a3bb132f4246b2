#pragma once

#include "PersonnelEditor.h"

#include <QDialog>

class Help;
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolBar;

// The personnel dialog: each user's in/out status and e-mail address,
// paged through the existing FAXEE records. A thin window over
// PersonnelEditor, which does the work and asks the questions.
class TEEForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kHelpTopic = 239;
    static QString exampleAddress() { return QStringLiteral("jdoe@example.com"); }

    // Opens the first record; throws DbError.
    TEEForm(Database& db, MessageBoxes& boxes, Help* help, QWidget* parent = nullptr);
    ~TEEForm() override;

    PersonnelEditor& editor() { return m_editor; }

    void NavigatorClick(NavigatorMove move);
    void FindBtnClick();
    void SaveBtnClick();
    void ExitBtnClick();

public Q_SLOTS:
    // The close button, Escape and the window manager's close.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void buildWindow();
    void showRecord();
    void StatusComboChange(const QString& text);

    PersonnelEditor m_editor;
    Help* m_help;
    QToolBar* m_toolbar = nullptr;
    QGroupBox* m_box = nullptr;
    QLabel* m_login = nullptr;
    QLineEdit* m_remote = nullptr;
    QComboBox* m_status = nullptr;
    QLabel* m_email = nullptr;
};
