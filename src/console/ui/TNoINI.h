#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class MessageBoxes;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The initialization settings dialog: edits the two lines of the start-up
// file in the program directory.
//
// Guarantees:
// - On showing, an existing start-up file fills the path and address fields;
//   without one both stay empty. The path field has the focus.
// - Exactly one description text is visible once a field has been entered:
//   the path's while in the path field, the address's in the address field.
// - Save Changes writes the file with exactly the two field texts, unchecked,
//   and closes with Accepted even when writing fails (the error box tells why;
//   the caller reads the file again and decides). Cancel and Escape close with
//   Rejected and leave the file alone.
class TNoINI : public QDialog
{
    Q_OBJECT

public:
    // Answers the folder chooser: the folder picked, or empty when cancelled.
    using FolderChooser =
        std::function<QString(QWidget* parent, const QString& title, const QString& startDir)>;

    TNoINI(QString programDir, MessageBoxes& boxes, QWidget* parent = nullptr);

    // Replaces the file dialog behind the browse button (tests answer it themselves).
    void setFolderChooser(FolderChooser chooser);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void PathEditEnter();
    void AddressEditEnter();
    void BrowseBtnClick();
    void SaveBtnClick();
    void CancelBtnClick();

    QString m_programDir;
    MessageBoxes& m_boxes;
    FolderChooser m_chooseFolder;

    QLineEdit* PathEdit;
    QToolButton* BrowseBtn;
    QLineEdit* AddressEdit;
    QLabel* PathHelp;
    QLabel* AddressHelp;
    QPushButton* SaveBtn;
    QPushButton* CancelBtn;
};
