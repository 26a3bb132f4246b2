#pragma once

#include "UserConfig.h"

#include <QDialog>

class ColourDialog;
class FileDialogs;
class Help;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolBar;
class QToolButton;

// The user options dialog, "Dorvex Configuration for " and the login: the
// dispatcher's list colours, new-fax sound and two stored choices, over a
// UserConfig that does the reading and writing.
//
// Guarantees:
// - Every control writes its value to the UserConfig as it changes, so Save,
//   Exit, the close button and Escape act on what is shown.
// - Save closes the dialog only after a write; Exit, the close button and
//   Escape close it in every case, after saving a change of colours (the
//   check boxes or the WAV file alone are not written).
// - The WAV edit, its browse button and Play are enabled exactly while
//   "Audible Notification" is checked.
class TPCfgForm : public QDialog
{
    Q_OBJECT

public:
    // config must be loaded. Without colours the six colour buttons, and
    // without files the WAV edit's browse button, stay disabled.
    TPCfgForm(UserConfig& config, ColourDialog* colours, FileDialogs* files, Help& help,
              QWidget* parent = nullptr);

    // What the last closing did: Saved, or the refused save of an Exit.
    UserConfig::SaveResult lastSave() const { return m_lastSave; }

    void SaveBtnClick();
    void ExitBtnClick();
    void WAVBtnButtonClick();
    void WAVPlayClick();
    void UseWavClick();

    static constexpr int kHelpTopic = 209;
    static constexpr int kCheckBoxHelpTopic = 208; // Audible Notification and Hide Deleted Faxes

public Q_SLOTS:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildWindow();
    QLabel* addSample(QWidget* box, int row, const QString& name, const QString& text,
                      UserConfig::Sample sample);
    void chooseColour(UserConfig::Sample sample, UserConfig::Part part);
    void showValues();
    void paintSamples();
    void updateWavEnabled();

    UserConfig& m_config;
    ColourDialog* m_colours;
    FileDialogs* m_files;
    Help& m_help;
    bool m_closing = false;
    UserConfig::SaveResult m_lastSave = UserConfig::SaveResult::Saved;

    QToolBar* ToolBar = nullptr;
    QAction* SaveBtn = nullptr;
    QAction* ExitBtn = nullptr;
    QTabWidget* Notebook = nullptr;
    QLabel* DorvexLabel = nullptr;
    QGroupBox* GridColors = nullptr;
    QLabel* NewFax = nullptr;
    QLabel* RoutedFax = nullptr;
    QLabel* DeletedFax = nullptr;
    QCheckBox* UseWav = nullptr;
    QCheckBox* HideDeleted = nullptr;
    QLabel* WavLabel = nullptr;
    QLineEdit* WAVBtn = nullptr;
    QAction* WAVBtnBrowse = nullptr;
    QToolButton* WAVPlay = nullptr;
    QCheckBox* MarkNew = nullptr;
};
