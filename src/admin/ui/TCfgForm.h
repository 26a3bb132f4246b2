#pragma once

#include "ConfigEditor.h"

#include <QDialog>
#include <QHash>

class ColourDialog;
class Database;
class Help;
class MessageBoxes;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

// What the configuration dialog uses of the platform.
struct CfgPlatform
{
    MessageBoxes& boxes;
    ColourDialog& colours;
    Help* help = nullptr; // none: F1 does nothing
};

// The configuration dialog "Dorvex Configuration": a thin window over
// ConfigEditor. Creating it loads the configuration record (and throws
// DbError when it cannot); Save asks, checks and posts through the editor
// and closes; Exit and the close button close without writing.
class TCfgForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpTopic = 221;

    TCfgForm(Database& db, const ScrambleKey& key, CfgPlatform platform, QWidget* parent = nullptr);
    ~TCfgForm() override;

    ConfigEditor& editor() { return m_editor; }
    // The control of a bound field, by the field's name.
    QWidget* control(const QString& field) const { return m_controls.value(field); }

    // Commands, as the buttons and keys run them.
    void SaveBtnClick();
    void ExitBtnClick();
    void To1BtnClick();
    void From1BtnClick();
    void Clear1BtnClick();
    void To2BtnClick();
    void From2BtnClick();
    void Clear2BtnClick();
    void chooseColour(ConfigEditor::Sample sample, bool font);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // TCfgFormLayout.cpp
    void buildWindow();
    QWidget* buildServer1Tab();
    QWidget* buildServerTab(int server);
    QWidget* buildDorvexTab();
    QWidget* buildSmtpTab();
    QWidget* buildDispatchingTab();
    QWidget* buildColorsTab();
    QLineEdit* boundEdit(const QString& field, const QString& hint, int topic);
    QCheckBox* boundCheck(const QString& field, const QString& text, const QString& hint, int topic);

    void showRecord();
    void collectEdits();
    void showLists();
    void showColours();
    void moveEntries(ExclusionLists& lists, QListWidget* from, bool select);
    int helpTopicOf(QWidget* widget) const;

    ConfigEditor m_editor;
    CfgPlatform m_platform;
    QHash<QString, QWidget*> m_controls;

    QToolButton* m_saveBtn = nullptr;
    QToolButton* m_exitBtn = nullptr;
    QTabWidget* m_notebook = nullptr;
    QLineEdit* m_mstPass = nullptr;
    QGroupBox* m_groupBox = nullptr;
    QGroupBox* m_userBox = nullptr;
    QListWidget* m_groupIn = nullptr;
    QListWidget* m_groupOut = nullptr;
    QListWidget* m_userIn = nullptr;
    QListWidget* m_userOut = nullptr;
    QLabel* m_newFax = nullptr;
    QLabel* m_routedFax = nullptr;
    QLabel* m_deletedFax = nullptr;
};
