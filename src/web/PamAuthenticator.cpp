/*
 * Checks an account and password with PAM, off the calling thread. check queues a job on a pool of
 * two threads; the job runs checkNow, which blocks while PAM works and calls converse back for the
 * answers to its prompts. The verdict returns through the event loop of the context object, and is
 * dropped if that object has gone by then. A counter shared by all instances bounds the jobs that
 * are accepted.
 */
#include "Authenticator.h"

#include <QByteArray>
#include <QPointer>

#include <atomic>
#include <memory>
#include <cstdlib>
#include <cstring>

#include <security/pam_appl.h>

namespace {

// Borrowed pointers: the byte arrays live on checkNow's stack and must outlast the PAM handle.
struct Credentials
{
    const QByteArray* account;
    const QByteArray* password;
};

// Answers PAM's prompts: the password for a hidden one, the account for a
// shown one; messages are passed over.
int converse(int count, const pam_message** messages, pam_response** responses, void* data)
{
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    const auto* credentials = static_cast<const Credentials*>(data);
    // PAM frees the replies with free(), so they come from the C allocator. Zeroed memory leaves
    // resp null for passed-over messages, which the cleanup below relies on.
    auto* replies = static_cast<pam_response*>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!replies)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const QByteArray* answer = nullptr;
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            answer = credentials->password;
            break;
        case PAM_PROMPT_ECHO_ON:
            answer = credentials->account;
            break;
        default:
            continue;
        }
        replies[i].resp = strndup(answer->constData(), size_t(answer->size()));
        if (!replies[i].resp) {
            // PAM takes nothing over on an error return, so the answers already copied are wiped
            // and freed here.
            for (int j = 0; j < i; ++j) {
                if (replies[j].resp) {
                    explicit_bzero(replies[j].resp, std::strlen(replies[j].resp));
                    std::free(replies[j].resp);
                }
            }
            std::free(replies);
            return PAM_BUF_ERR;
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

// The sign-in limit is the delay against guessing: no sleep after a wrong
// password on the checking thread.
void noDelay(int, unsigned, void*) {}

// Jobs waiting or running; a job gives its place back before its verdict is delivered.
std::atomic<int> queued{0};

} // namespace

PamAuthenticator::PamAuthenticator(QString service, QString configDir)
    : m_service(std::move(service)), m_configDir(std::move(configDir))
{
    m_pool.setMaxThreadCount(2);
}

PamAuthenticator::~PamAuthenticator()
{
    // Running jobs use this object through checkNow, so its members must stay until the pool is
    // idle.
    m_pool.waitForDone();
}

bool PamAuthenticator::checkNow(const QString& account, const QString& password,
                                const QString& clientAddress) const
{
    if (account.isEmpty() || password.isEmpty() || account.size() > 64 || password.size() > 512)
        return false;
    QByteArray user = account.toUtf8();
    QByteArray secret = password.toUtf8();
    // PAM reads C strings: "ann\0x" would reach it as "ann", a different account from the one
    // typed.
    if (user.contains('\0') || secret.contains('\0')) {
        explicit_bzero(secret.data(), size_t(secret.size()));
        return false;
    }
    Credentials credentials{&user, &secret};
    const pam_conv conversation{&converse, &credentials};
    pam_handle_t* handle = nullptr;
    const QByteArray service = m_service.toUtf8();
    const QByteArray dir = m_configDir.toUtf8();
    int rc = pam_start_confdir(service.constData(), user.constData(), &conversation,
                               dir.isEmpty() ? nullptr : dir.constData(), &handle);
    bool ok = false;
    if (rc == PAM_SUCCESS) {
        const QByteArray host = clientAddress.toUtf8();
        pam_set_item(handle, PAM_RHOST, host.constData());
        pam_set_item(handle, PAM_FAIL_DELAY, reinterpret_cast<const void*>(&noDelay));
        rc = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
        // A right password is not enough: the account stage can still refuse, for example an
        // expired account.
        if (rc == PAM_SUCCESS)
            rc = pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
        ok = rc == PAM_SUCCESS;
        pam_end(handle, rc);
    }
    explicit_bzero(secret.data(), size_t(secret.size()));
    return ok;
}

// When the queue is full, done(false) runs directly, before check returns; otherwise done runs
// later on the context's thread. Callers must cope with both.
void PamAuthenticator::check(const QString& account, const QString& password, const QString& clientAddress,
                             QObject* context, std::function<void(bool)> done)
{
    if (queued.load() >= MaxQueued) {
        done(false);
        return;
    }
    ++queued;
    QPointer<QObject> guard(context);
    auto secret = std::make_shared<QString>(password);
    m_pool.start([this, account, secret, clientAddress, guard, done = std::move(done)] {
        const bool ok = checkNow(account, *secret, clientAddress);
        secret->fill(u'\0');
        --queued;
        if (guard)
            QMetaObject::invokeMethod(guard.data(), [done = std::move(done), ok] { done(ok); },
                                      Qt::QueuedConnection);
    });
}
