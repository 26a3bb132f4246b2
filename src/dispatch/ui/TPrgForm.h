#pragma once

#include <QDialog>

class QLabel;

// The routing slip's progress window. The slip reports its progress in its
// own status panel, so this window is built with the slip and never shown.
class TPrgForm : public QDialog
{
    Q_OBJECT

public:
    explicit TPrgForm(QWidget* parent = nullptr);

private:
    QLabel* m_text = nullptr;
};
