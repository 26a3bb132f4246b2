#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class Database;

// The configuration's SMTP tab (FAXCF: MAILSRV, USRADDR, USRNAME, ENCODING,
// CHARSET), read afresh before each job, so that a change made in the
// console's configuration dialog holds from the next mail on.
struct MailSettings
{
    enum class Encoding
    {
        UUEncode = 0,
        Mime = 1
    };
    enum class Charset
    {
        UsAscii = 0,
        Latin1 = 1
    };

    QString server; // MAILSRV as stored
    QString returnAddress;
    QString returnName;
    Encoding encoding = Encoding::UUEncode;
    Charset charset = Charset::UsAscii;

    // Reads the configuration record. Throws DbError; a database without
    // one gives empty settings.
    static MailSettings read(Database& db);
    // What keeps mail from being sent at all, or empty: no server, no
    // return address, or one that is not an address. Jobs wait meanwhile.
    QString incompleteReason() const;
    // The domain of the return address, for the Message-IDs.
    QString returnDomain() const;
};

// MAILSRV taken apart: "host", "host:port" or "[v6address]:port"; port 25
// when none is given. Port 465 is SMTP over TLS from the first byte.
struct SmtpServer
{
    QString host;
    int port = 25;

    // Nothing, and *error (when given) says why, for a text of another form.
    static std::optional<SmtpServer> parse(const QString& text, QString* error);
    // The address libcurl is given: smtp:// (STARTTLS when offered), or
    // smtps:// on port 465.
    QByteArray url() const;
    QString label() const;
};

// The server's login and password, from a file only the service's user may
// read: the first line the login, the second the password (no other
// line, no blanks taken off but the line ends). The file is named on the
// command line, never kept in FAXCF, and its contents never logged.
struct SmtpCredentials
{
    QByteArray user;
    QByteArray password;

    // Throws DbError saying what is wrong with the file (missing, readable
    // by others, not a small regular file, not two lines), never what it
    // holds.
    static SmtpCredentials readFile(const QString& path);
    void wipe();
};

// Whether the text is an address we send to: local@domain in ASCII, with
// no blanks, quotes, angle brackets, commas or control characters (nothing
// that could end the address or start another header), a domain of
// letters, digits and hyphens in dotted labels, and at most 254 characters.
bool isMailAddress(const QString& address);
