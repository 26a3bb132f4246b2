#pragma once

#include "GridLayout.h"
#include "ListRefresh.h"
#include "NewFaxCheck.h"
#include "Startup.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class ColourDialog;
class DatabaseWatch;
class FaxGrid;
class FaxListModel;
class FileDialogs;
class Help;
class LockKeys;
class Printers;
class ProgramStarter;
class QAction;
class QDialog;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
class QtTrayIcon;
class TLocateDlg;
class TPasswordDlg;
class TPrintForm;
class TStatusForm;
class ViewerSession;

// The services of the operating system the console uses, chosen in main.
struct ConsolePlatform
{
    MessageBoxes& boxes;
    Sound& sound;
    NetworkDrives& drives;
    UserName& user;
    Help& help;
    LockKeys* lockKeys = nullptr; // none: the Scroll Lock pane stays unlit
    Printers* printers = nullptr; // none (with programs): Print and Printer Setup stay disabled
    ProgramStarter* programs = nullptr;
    FileDialogs* files = nullptr;    // none: the viewer's Save Image Locally stays disabled
    ColourDialog* colours = nullptr; // none: the user options' colour buttons stay disabled, the configuration uses Qt's
};

// The fax list window, the console's main window: start-up runs when it is
// created; it lists the received faxes coloured by state, refreshes them on
// a timer, announces new ones, and is closed only by its shutdown commands,
// the stop-signal file or the session ending.
class TFaxForm : public QMainWindow, private StartupUi
{
    Q_OBJECT

public:
    TFaxForm(ConsolePlatform platform, QString programDir, QStringList args, QString layoutPath,
             QWidget* parent = nullptr);
    ~TFaxForm() override;

    // False when start-up ended the program (after its message).
    bool started() const { return m_session != nullptr; }
    // Shows the window, or leaves it in the notification area for a hidden
    // start without new faxes.
    void showAfterStartup();

    ConsoleSession* session() const { return m_session.get(); }
    FaxListModel* model() const { return m_model; }
    ListRefresh& refreshFlags() { return m_flags; }
    const NewFaxStatus& lastCheck() const { return m_lastCheck; }
    QString sortOrder() const { return m_sortOrder; }
    QString statusText() const;
    QString newFaxesText() const;

    // The wake-up from the database: other workstations' commits.
    DatabaseWatch* watch() const { return m_watch; }

    // Commands, as the tool bar, menus and keys run them.
    void RefreshTimerTimer();
    // A commit seen by the watch: the timer's tick, run now, and the
    // timer's interval started again. While a dialog has the list, or a
    // refresh runs, one such tick waits, and runs once they are done.
    void DatabaseChanged();
    void SortBtnClick();
    void FindBtnClick();
    void FindNextBtnClick();
    void NewFaxPanelDblClick();
    void ViewBtnClick();
    void MinimizeBtnClick();
    void ShutDownClick();
    void RestoreFromTray();
    void AboutClick();
    // The user options of the dispatcher; the list follows what they save.
    void UserBtnClick();
    // The configuration behind the master password; afterwards the settings
    // are reloaded and the window follows them.
    void ConfigBtnClick();
    // The password dialog, made once for the run.
    TPasswordDlg* passwordDialog() const { return m_passwordDlg.get(); }
    // Print for the list's current fax, at the preset page.
    void PrintBtnClick();
    void PrinterSetupClick();
    // The viewer's Print: the page on display becomes the preset page, and
    // the list (already moved to the fax on display) prints its current fax.
    void printFax(int presetPage);
    int presetPage() const { return m_presetPage; }
    // The print options dialog, once the first Print has made it.
    TPrintForm* printForm() const { return m_printForm.get(); }
    // The fax information window for the list's current fax.
    void InfoBtnClick();
    // The viewer's Fax Information: the list goes to the viewer's fax (its
    // record number) and the window opens without its fax navigation.
    void viewerFaxInformation(qint64 recno);
    // The ZidaVovadodi rules (only while AUTOROUTE is on) and the personnel
    // dialog.
    void AutoRouteBtnClick();
    void PersonnelBtnClick();
    // Marking deleted: the selected faxes, or the highlighted one.
    void DeleteBtnClick();
    // The purge of the faxes marked deleted.
    void PurgeBtnClick();
    // The viewer's Delete for the fax on display: the list marks it, and the
    // viewer moves on to the fax that followed it.
    void viewerDelete(ViewerSession& viewer);
    // The new-fax check of the list; returns the count.
    int checkNewFaxes(bool notify);

Q_SIGNALS:
    void closedForGood();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // StartupUi
    bool editInitFile() override;
    void showStatus(const QString& text) override;
    void closeStatus() override;
    bool runConfiguration(ConsoleSession& session) override;
    // The gate and the dialog; reload: the reload after the close (the
    // button's), or none when start-up's loop reloads.
    bool openConfiguration(ConsoleSession& session, const std::function<void()>& reload);
    void reloadAfterConfiguration();

    void buildWindow();
    void buildMenus();
    QAction* command(const QString& name, const QString& text, const QString& hint, int icon, bool enabled);
    void applySettings();
    void applyColours(); // the legend and the grid take the colours in force
    void applyLayout(const GridLayout& layout);
    GridLayout currentLayout() const;
    // Empty text shows the state of the connection, when it was lost.
    void setStatusText(const QString& text);
    // The window's side of a long command (ListWork.h).
    template <class Ui> class ListWork;
    bool tickAndRefresh(); // false: the tick skipped its refresh
    void runPendingWakeUp();
    // The connection to the database: its note in the status pane.
    void connectionLost();
    void connectionRestored();
    void setConnectionNote(const QString& note);
    // A read of the list's grid failed (a scroll, a click, a resize).
    void listReadFailed(const QString& message);
    void showCurrent();
    void tickClock();
    void shutDown();
    QAction* shortcutCommand(const QKeyEvent* event) const;
    void openFaxInformation(bool fromViewer);
    // Opens a dialog of the administration over the list: the list busy,
    // "Loading..." and the hourglass while it is made, then modal.
    void openAdministration(const std::function<std::unique_ptr<QDialog>()>& make);

    ConsolePlatform m_platform;
    QString m_programDir;
    QStringList m_args;
    QString m_layoutPath;
    std::unique_ptr<ConsoleSession> m_session;
    std::unique_ptr<NewFaxCheck> m_check;
    NewFaxStatus m_lastCheck;
    ListRefresh m_flags;
    QString m_sortOrder = QStringLiteral("RTDISP");
    QString m_lastSearchField;
    QString m_lastSearchValue;
    bool m_shuttingDown = false;
    int m_presetPage = 0;
    std::unique_ptr<TPrintForm> m_printForm;
    std::unique_ptr<TPasswordDlg> m_passwordDlg;
    std::unique_ptr<ColourDialog> m_qtColours;

    FaxListModel* m_model = nullptr;
    FaxGrid* m_grid = nullptr;
    QGroupBox* m_legend = nullptr;
    QLabel* m_newLabel = nullptr;
    QLabel* m_dispatchedLabel = nullptr;
    QLabel* m_deletedLabel = nullptr;
    QLabel* m_statusPane = nullptr;
    QProgressBar* m_resources = nullptr;
    QLabel* m_newFaxesPane = nullptr;
    QLabel* m_newFaxesGlyph = nullptr;
    QLabel* m_scrollLockPane = nullptr;
    QLabel* m_clockPane = nullptr;
    QTimer* m_refreshTimer = nullptr;
    QTimer* m_clockTimer = nullptr;
    DatabaseWatch* m_watch = nullptr;
    bool m_wakePending = false;
    QString m_connectionNote;
    QtTrayIcon* m_tray = nullptr;
    QMenu* m_trayMenu = nullptr;
    QMenu* m_popup = nullptr;
    TStatusForm* m_status = nullptr;
    QHash<QString, QAction*> m_actions;
};
