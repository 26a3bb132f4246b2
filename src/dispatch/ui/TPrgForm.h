#pragma once

#include <QDialog>

// The purge's window object: made for one run of the purge and freed after
// it, never shown. The purge's two table objects belong to it while the run
// lasts (see Purge::setTableOwner).
class TPrgForm : public QDialog
{
    Q_OBJECT

public:
    explicit TPrgForm(QWidget* parent = nullptr);
};
