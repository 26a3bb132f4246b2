#pragma once

#include "AutoRouteEditor.h"

#include <QDialog>

class Help;
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolBar;

// The ZidaVovadodi dialog: the rules that dispatch faxes by their sender,
// one FAXAR record at a time, with its target groups and users. A thin
// window over AutoRouteEditor, which does the work and asks the questions.
class TAutoRForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kHelpTopic = 234;

    // Loads the names on offer and the first record; throws DbError.
    TAutoRForm(Database& db, MessageBoxes& boxes, Sound& sound, Help* help, QWidget* parent = nullptr);
    ~TAutoRForm() override;

    AutoRouteEditor& editor() { return m_editor; }

    // Commands, as the toolbar, lists and keys run them.
    void NavigatorClick(NavigatorMove move);
    void FindBtnClick();
    void NewBtnClick();
    void DeleteBtnClick();
    void SaveBtnClick();
    void ExitBtnClick();
    void To1BtnClick();
    void From1BtnClick();
    void Clear1BtnClick();
    void To2BtnClick();
    void From2BtnClick();
    void Clear2BtnClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void buildWindow();
    QGroupBox* buildPair(const QString& box, const QString& name, QListWidget*& in, QListWidget*& out);
    void showRecord();
    void showState();
    static void fill(QListWidget* list, const QStringList& names, int currentRow);

    AutoRouteEditor m_editor;
    Help* m_help;
    QToolBar* m_toolbar = nullptr;
    QGroupBox* m_configBox = nullptr;
    QLineEdit* m_remoteId = nullptr;
    QLineEdit* m_climat = nullptr;
    QComboBox* m_type = nullptr;
    QGroupBox* m_groupsBox = nullptr;
    QGroupBox* m_usersBox = nullptr;
    QListWidget* GroupIn = nullptr;
    QListWidget* GroupOut = nullptr;
    QListWidget* UserIn = nullptr;
    QListWidget* UserOut = nullptr;
};
