#pragma once

#include <QDialog>

#include <array>
#include <functional>

class FaxInformation;
class ListRefresh;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTableView;
class WorkUi;
struct ListColours;
class Table;

// The fax information window: the details and notes of the list's current
// fax and, in a grid, its routing history. Read-only and modal; from the
// list it also steps through the list's faxes, which moves the list.
class TInfoForm : public QDialog
{
    Q_OBJECT

public:
    explicit TInfoForm(FaxInformation& info, QWidget* parent = nullptr);
    ~TInfoForm() override;

    // The list window's command (fromViewer false) and the viewer's (true,
    // with the list already on the viewer's fax): makes the window, shows it
    // modally and frees it. listMoved runs whenever a navigation button
    // moved the list table, so that its grid shows the new fax.
    static void execFor(Table& list, const ListColours& colours, bool fromViewer, ListRefresh& flags,
                        WorkUi& ui, QWidget* parent, const std::function<void()>& listMoved = {});

    // The shared handler of the four navigation buttons, 1 to 4.
    void NavBtnClick(int button);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFax();
    void showStatus();
    void showCopyNotes();
    void fitGrid();
    // The scroll bar beside the grid: where the rows shown stand among the
    // fax's copies (top, between, end), and moves of the rows.
    void updateBar();
    void barAction(int action);
    // Each column as wide as its title and the texts it shows, at least as
    // wide as its width in characters.
    void fitColumns();

    FaxInformation& m_info;
    QLabel* m_faxId = nullptr;
    QLabel* m_pages = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_type = nullptr;
    QLabel* m_clientMatter = nullptr;
    QLabel* m_sender = nullptr;
    QLabel* m_recDate = nullptr;
    QLabel* m_recTime = nullptr;
    QPlainTextEdit* m_faxNotes = nullptr;
    QPlainTextEdit* m_copyNotes = nullptr;
    QTableView* m_grid = nullptr;
    QScrollBar* m_bar = nullptr;
    std::array<QLabel*, 3> m_legend{};
    std::array<QPushButton*, 4> m_nav{};
};
