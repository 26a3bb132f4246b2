#pragma once

#include <QString>

// File dialogs, the one way the program asks the user for a file name.
// Tests give a recording implementation that answers from a queue.
class FileDialogs
{
public:
    struct SaveRequest
    {
        QString title;
        QString folder;   // where the dialog starts
        QString fileName; // preset name, empty for none
        bool confirmOverwrite = true;
        bool confirmCreate = false; // ask before a file that does not exist yet is made
    };
    struct OpenRequest
    {
        QString title;
        QString folder;        // where the dialog starts
        QString filter;        // "Name (*.ext)", empty for all files
        QString defaultSuffix; // added to a typed name without one, empty for none
    };

    virtual ~FileDialogs() = default;

    // The chosen file's path, or an empty string when the user cancels.
    virtual QString saveFileName(const SaveRequest& request) = 0;
    // An existing file's path, or an empty string when the user cancels.
    virtual QString openFileName(const OpenRequest& request) = 0;
};
