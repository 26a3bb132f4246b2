#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

// The About box: program icon, name and version, the platform line, what the
// fax pages are drawn with, and an OK button.
//
// Guarantees:
// - The client area ends where the hidden corner label marks it (width = its
//   left edge + its width, height = its top edge): when shown, and once more
//   after the first move that follows the showing.
// - Every key press passes the box before any control: Alt+F1 shows the
//   credits panel over the group's contents (and goes no further), any other
//   key hides it and then reaches the control as usual. The box repaints after
//   each key.
class TAbtForm : public QDialog
{
    Q_OBJECT

public:
    explicit TAbtForm(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    // Returns true when the key is used up.
    bool FormKeyDown(const QKeyEvent& key);
    void OKBtnClick();
    void sizeToCorner();

    bool m_sizeOnNextMove = false;

    QGroupBox* AboutGroup;
    QLabel* ProgramIcon;
    QLabel* TitleLabel;
    QLabel* PlatformLabel;
    QLabel* ImagingLabel;
    QLabel* CreditsPanel;
    QPushButton* OKBtn;
    QLabel* CornerLabel;
};
