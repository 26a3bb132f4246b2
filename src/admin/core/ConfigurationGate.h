#pragma once

#include "Scrambler.h"

#include <QString>

#include <optional>

class MessageBoxes;

// The password dialog as the gate uses it: emptied, shown modally, and the
// typed text on OK; nothing on Cancel.
class PasswordPrompt
{
public:
    virtual ~PasswordPrompt() = default;
    virtual std::optional<QString> askPassword() = 0;
};

// What the gate needs of the window that opens the configuration.
class ConfigurationHost
{
public:
    virtual ~ConfigurationHost() = default;
    // The list-busy flag: the periodic refresh rests while it is set.
    virtual void setListBusy(bool busy) = 0;
    // "Loading..." in the text pane, the hourglass, pending messages run.
    virtual void showLoading() = 0;
    // Normal cursor, text pane cleared.
    virtual void clearLoading() = 0;
    // Creating the dialog loads it; exec shows it modally until it closes.
    // Either may throw.
    virtual void createDialog() = 0;
    virtual void execDialog() = 0;
    virtual void destroyDialog() = 0;
    // Reloads the system settings (with their completeness check) and the
    // user's options.
    virtual void reload() = 0;
};

// Opening the configuration behind the master password: with a master
// password set, the dialog opens only for that password typed letter for
// letter; once it has opened (or failed to), the settings are reloaded.
class ConfigurationGate
{
public:
    static QString loadingText() { return QStringLiteral("Loading..."); }
    static QString refusedText() { return QStringLiteral("Incorrect Password! Access Denied."); }

    ConfigurationGate(PasswordPrompt& prompt, MessageBoxes& boxes) : m_prompt(prompt), m_boxes(boxes) {}

    // storedPassword: MPASS as the system settings hold it. Returns whether
    // the dialog was opened (and the reload done): false after Cancel or a
    // wrong password. A failure to create or show the dialog is reported by
    // the boxes before the reload.
    bool open(ConfigurationHost& host, const QString& storedPassword, const ScrambleKey& key);

private:
    PasswordPrompt& m_prompt;
    MessageBoxes& m_boxes;
};
