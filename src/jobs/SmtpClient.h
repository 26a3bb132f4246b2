#pragma once

#include "MailMessage.h"
#include "MailSettings.h"

#include <QString>

#include <optional>

// Sends one mail through libcurl's SMTP: STARTTLS when the server offers
// it (always, and refusing a server without it, when there are credentials
// to send: a password never goes in the clear), the server's certificate
// checked against the system's authorities or the given file, AUTH when
// there are credentials. A MIME mail is built by libcurl's MIME API, the
// attachment in base64; the other goes as written.
class SmtpClient
{
public:
    struct Options
    {
        QString caFile; // authorities besides the system's, e.g. a site's own
        int connectTimeoutSeconds = 30;
        int timeoutSeconds = 300; // the whole of one mail
        std::optional<SmtpCredentials> credentials;
    };

    struct Outcome
    {
        enum class Kind
        {
            Sent,
            Temporary, // 4xx, the server not reached, a broken connection: try again later
            Permanent  // 5xx: the server will not take this mail
        };
        Kind kind = Kind::Temporary;
        int code = 0;   // the server's reply code, 0 when there was none
        QString answer; // the server's last reply ("550 mailbox unavailable"), or what went wrong
    };

    static Outcome send(const SmtpServer& server, const MailMessage& message, const Options& options);
    // The reply codes that say the login was refused or is needed: a fault
    // of the site's credentials, not of the mail, so the job waits.
    static bool isAuthenticationCode(int code);
};
