#pragma once

#include "OpenViewer.h"
#include "StatusLine.h"
#include "ViewerSession.h"

#include <QDialog>
#include <QHash>

#include <functional>

class Help;
class MessageBoxes;
class TPMultiImage;
class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolBar;

// Printing as the list window offers it to the viewer: print the fax at
// this record of the list with this page preset, and the printer setup.
// Without them the viewer's printing commands stay disabled.
struct ViewerPrinting
{
    std::function<void(qint64 faxRecno, int presetPage)> print;
    std::function<void()> printerSetup;
};

// The fax viewer window: the fax on display page by page, with the main
// toolbar, the status line, the page area (its toolbar over the page
// display) and the status bar. Its commands run on the viewer session;
// the window shows what the session holds. Created for each opening, modal
// over the list, maximized; the page toolbar and the status line start
// shown every time.
class TRouteForm : public QDialog, public ViewerWindow
{
    Q_OBJECT

public:
    TRouteForm(ViewerContext context, StatusColours colours, QString login, Help* help,
               ViewerPrinting printing = {}, QWidget* parent = nullptr);
    ~TRouteForm() override;

    ViewerSession& session() { return m_session; }
    TPMultiImage* pageView() const { return m_view; }
    QMenu* popupMenu() const { return m_pop1; }
    QAction* action(const QString& name) const { return m_actions.value(name); }

    // ViewerWindow
    bool load(const QString& listTag, qint64 listRecno) override;
    void runModal() override { QDialog::exec(); }
    qint64 faxRecno() override { return m_session.faxRecno(); }
    void closeFaxCursor() override { m_session.closeFaxCursor(); }

    // The routing slip for the fax on display, as the list window opens it;
    // until it is given the Dispatch command stays disabled.
    void setDispatch(std::function<void()> openSlip);
    // The information window for the fax on display, its navigation hidden;
    // until it is given the Fax Information command stays disabled.
    void setInformation(std::function<void()> openInformation);
    // Marking the fax on display deleted, as the list window does it; until
    // it is given the Delete command stays disabled.
    void setDelete(std::function<void()> deleteFax);

    // Commands, as the buttons, menu items and keys run them.
    void PrintBtnClick();
    void RouteBtnClick();
    void InfoBtnClick();
    void DeleteBtnClick();
    void NextPageBtnClick();
    void PrevPageBtnClick();
    void NextFaxBtnClick();
    void PrevFaxBtnClick();
    void Rotate90Click();
    void Rotate180Click();
    void ZoomInClick();
    void ZoomOutClick();
    void FitReleaseBtnClick();
    void ImageOpBtnClick();
    void SaveBtnClick();
    void SizeBtnClick();
    void NoteBtnClick();
    void ShowAnnotClick();
    void ToolBtnClick();
    void StatusLineClick();
    void ExitBtnClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAction* command(const QString& name, const QString& text, const QString& hint, bool enabled);
    void setCommandIcons();
    void buildWindow();
    void buildPopup();
    bool handleKey(QKeyEvent* event);
    void refitToShownWidth();
    void showStatusLine();
    void showAnnotationState();
    void helpForFocus();
    // Takes the list window's work for a command (none: the command is
    // disabled) and enables the command and its shortcut menu item to match.
    void handOver(std::function<void()>& held, std::function<void()> work, const QString& command);

    ViewerSession m_session;
    MessageBoxes& m_boxes;
    StatusColours m_colours;
    ViewerPrinting m_printing;
    std::function<void()> m_openSlip;
    std::function<void()> m_openInformation;
    std::function<void()> m_deleteFax;
    Help* m_help;
    bool m_shownOnce = false;
    bool m_fitPending = false;

    QToolBar* m_panel2 = nullptr;  // main toolbar
    QLabel* m_panel3 = nullptr;    // status line
    QWidget* m_panel1 = nullptr;   // page area
    QToolBar* m_pageBar = nullptr; // RzToolbar1
    QStackedWidget* m_pageStack = nullptr;
    QLabel* m_caption = nullptr;
    TPMultiImage* m_view = nullptr;
    QWidget* m_panel4 = nullptr; // status bar
    QLabel* m_annoIndicator = nullptr;
    QLabel* m_messagePane = nullptr;
    QMenu* m_pop1 = nullptr;
    QHash<QString, QAction*> m_actions;
};
