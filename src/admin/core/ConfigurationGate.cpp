/*
 * Guards a modal dialog with a password and brackets it with the host's busy flag and loading
 * display. With an empty stored password nothing is asked. An exception from the dialog is kept as
 * text until the cleanup is done, then reported before the reload.
 */
#include "ConfigurationGate.h"

#include "MasterPassword.h"
#include "MessageBoxes.h"

#include <exception>

bool ConfigurationGate::open(ConfigurationHost& host, const QString& storedPassword, const ScrambleKey& key)
{
    host.setListBusy(true);
    if (!storedPassword.isEmpty()) {
        const std::optional<QString> typed = m_prompt.askPassword();
        if (!typed) {
            host.setListBusy(false);
            return false;
        }
        if (!MasterPassword::matches(storedPassword, *typed, key)) {
            m_boxes.error(refusedText());
            host.setListBusy(false);
            return false;
        }
    }
    QString failure;
    try {
        host.showLoading();
        host.createDialog();
        host.clearLoading();
        host.execDialog();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        if (failure.isEmpty())
            failure = QStringLiteral("The configuration could not be opened.");
    }
    // Reached after success and failure alike, so destroyDialog() must cope with a dialog whose
    // creation threw.
    host.setListBusy(false);
    host.destroyDialog();
    host.clearLoading();
    if (!failure.isEmpty())
        m_boxes.error(failure);
    host.reload();
    host.clearLoading();
    return true;
}
