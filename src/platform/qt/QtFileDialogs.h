#pragma once

#include "FileDialogs.h"
#include "FrontWindow.h"

class MessageBoxes;

// File dialogs on QFileDialog. A save dialog has no file-type filter and no
// default extension, and offers no read-only box (Qt's dialog has none).
// An open dialog offers only existing files.
// They open over frontWindow(), as the message boxes do.
// Confirmations go through the message boxes: answering No to overwriting
// or creating a file shows the dialog again.
class QtFileDialogs : public FileDialogs, public DialogParent
{
public:
    explicit QtFileDialogs(MessageBoxes& boxes, QWidget* parent = nullptr);

    QString saveFileName(const SaveRequest& request) override;
    QString openFileName(const OpenRequest& request) override;

private:
    MessageBoxes& m_boxes;
};
