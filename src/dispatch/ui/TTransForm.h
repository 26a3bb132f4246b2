#pragma once

#include "Dispatch.h"
#include "DispatchLayout.h"

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTimer;
class QToolBar;

// The routing slip "Dorvex - Dispatch A Fax": the fax's own fields, the
// notes, and the two available/selected pairs of groups and users. It
// gathers the slip and hands it to Dispatch, which does all the writing;
// edits are dropped unless a dispatch posts them. Size and splitters are
// kept in the layout file.
class TTransForm : public QDialog, private DispatchUi
{
    Q_OBJECT

public:
    // Fills the lists (throws DbError when they cannot be read). refreshList
    // re-reads the fax list window's records after the fax is posted.
    TTransForm(Database& db, const SystemSettings& settings, Dispatcher dispatcher, MessageBoxes& boxes,
               Sound& sound, QString layoutPath, std::function<void()> refreshList,
               QWidget* parent = nullptr);
    ~TTransForm() override;

    // Opens the slip on this fax and colours the status panel by its state.
    // False when the fax is gone; the slip must then not be shown.
    bool open(qint64 faxId, const ListColours& colours);
    Dispatch& work() { return m_work; }

    // Commands, as the buttons, menu items and keys run them.
    void SaveBtnClick();
    void CloseBtnClick();
    void To1BtnClick();
    void From1BtnClick();
    void Clear1BtnClick();
    void To2BtnClick();
    void From2BtnClick();
    void Clear2BtnClick();
    void Timer1Timer();

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // DispatchUi
    void setStatusText(const QString& text) override;
    void setBusyCursor(bool busy) override;
    void processMessages() override;
    void refreshList() override;

    void buildWindow();
    QGroupBox* buildPair(const QString& box, const QString& name, QListWidget*& in, QListWidget*& out);
    void restoreLayout();
    void saveLayout();
    void arrange();
    void showSlip(const RoutingSlip& slip);
    RoutingSlip gatherSlip() const;
    static void moveEntries(QListWidget* from, QListWidget* to);
    static void clearAll(QListWidget* out, QListWidget* in);

    Dispatch m_work;
    MessageBoxes& m_boxes;
    QString m_layoutPath;
    std::function<void()> m_refreshList;
    bool m_busy = false;
    bool m_layoutApplied = false;
    DispatchLayout m_layout;

    QToolBar* m_toolbar = nullptr;
    QAction* m_saveBtn = nullptr;
    QAction* m_closeBtn = nullptr;
    QAction* m_dispatchItem = nullptr;
    QAction* m_exitItem = nullptr;
    QLabel* m_statusPanel = nullptr;
    QSplitter* m_pane1 = nullptr;
    QSplitter* m_pane2 = nullptr;
    QGroupBox* m_infoBox = nullptr;
    QGroupBox* m_usersBox = nullptr;
    QGroupBox* m_groupsBox = nullptr;
    QLabel* m_cliLabel = nullptr;
    QLineEdit* m_cliEdit = nullptr;
    QLabel* m_typeLabel = nullptr;
    QComboBox* m_typeBox = nullptr;
    QLabel* m_sendLabel = nullptr;
    QLineEdit* m_sendEdit = nullptr;
    QLabel* m_notesLabel = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QCheckBox* m_inhibForward = nullptr;
    QCheckBox* m_inhibPrint = nullptr;
    QListWidget* m_groupIn = nullptr;
    QListWidget* m_groupOut = nullptr;
    QListWidget* m_userIn = nullptr;
    QListWidget* m_userOut = nullptr;
    QTimer* m_timer1 = nullptr;
};
