// The fax list window's configuration command: the master password's gate,
// the configuration dialog, and the reload of the settings after it closes.

#include "TFaxForm.h"

#include "QtColourDialog.h"
#include "ConfigurationGate.h"
#include "DbError.h"
#include "Engine.h"
#include "MessageBoxes.h"
#include "TCfgForm.h"
#include "TPasswordDlg.h"

#include <QApplication>

#include <memory>

using namespace Qt::StringLiterals;

void TFaxForm::ConfigBtnClick()
{
    if (!m_session || m_flags.listBusy)
        return;
    openConfiguration(*m_session, [this] { reloadAfterConfiguration(); });
}

bool TFaxForm::runConfiguration(ConsoleSession& session)
{
    // Start-up's loop reloads the settings itself.
    return openConfiguration(session, {});
}

bool TFaxForm::openConfiguration(ConsoleSession& session, const std::function<void()>& reload)
{
    // The window's side of the opening: its flag, its text pane (there is
    // none yet while start-up runs), the cursor and the dialog.
    class Host : public ConfigurationHost
    {
    public:
        Host(TFaxForm& form, ConsoleSession& session, const ScrambleKey& key,
             const std::function<void()>& reload)
            : m_form(form), m_session(session), m_key(key), m_reload(reload)
        {
        }
        ~Host() override { clearLoading(); }

        void setListBusy(bool busy) override { m_form.m_flags.listBusy = busy; }
        void showLoading() override
        {
            if (m_form.m_statusPane)
                m_form.setStatusText(ConfigurationGate::loadingText());
            if (!m_cursor) {
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
                m_cursor = true;
            }
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        void clearLoading() override
        {
            if (m_cursor) {
                QGuiApplication::restoreOverrideCursor();
                m_cursor = false;
            }
            if (m_form.m_statusPane)
                m_form.setStatusText({});
        }
        void createDialog() override
        {
            if (!m_form.m_platform.colours && !m_form.m_qtColours)
                m_form.m_qtColours = std::make_unique<QtColourDialog>(&m_form);
            ColourDialog& colours =
                m_form.m_platform.colours ? *m_form.m_platform.colours : *m_form.m_qtColours;
            m_dialog = std::make_unique<TCfgForm>(
                *m_session.db, m_key, CfgPlatform{m_form.m_platform.boxes, colours, &m_form.m_platform.help},
                m_form.isVisible() ? &m_form : nullptr);
        }
        void execDialog() override { m_dialog->exec(); }
        void destroyDialog() override { m_dialog.reset(); }
        void reload() override
        {
            if (m_reload)
                m_reload();
        }

    private:
        TFaxForm& m_form;
        ConsoleSession& m_session;
        ScrambleKey m_key;
        const std::function<void()>& m_reload;
        std::unique_ptr<TCfgForm> m_dialog;
        bool m_cursor = false;
    };

    ScrambleKey key;
    try {
        key = ScrambleKey::configured();
    } catch (const DbError& e) {
        m_platform.boxes.error(e.message());
        return false;
    }
    Host host(*this, session, key, reload);
    ConfigurationGate gate(*m_passwordDlg, m_platform.boxes);
    return gate.open(host, session.settings.masterPassword, key);
}

void TFaxForm::reloadAfterConfiguration()
{
    Startup startup(*this, m_platform.boxes, m_platform.sound, m_platform.drives, m_platform.user);
    if (!startup.loadSystemSettings(*m_session)) {
        // Cancel at the completeness question, or the record could not be
        // read: the program ends, as it would at start.
        m_flags.closeWithoutAsking = true;
        close();
        return;
    }
    try {
        Startup::loadUserOptions(*m_session);
    } catch (const DbError& e) {
        m_session->engine->setErrorCode(0);
        m_platform.boxes.error(e.message());
    }
    applySettings();
}
