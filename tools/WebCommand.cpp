/*
 * Runs the web inbox as a long-lived process: it turns the command line into options, opens and
 * checks the fax database, wires the request-handling objects together and stays in the event loop
 * until a stop signal. Wrong arguments return early through a logging lambda, while later refusals
 * travel as exceptions to the handlers at the end of run(), which log one line and pick the exit
 * status. The serving objects are locals that refer to one another, so their declaration order is
 * also their lifetime order: what is used is declared before its user and destroyed after it.
 */
#include "WebCommand.h"

#include "Authenticator.h"
#include "DatabaseWatch.h"
#include "Database.h"
#include "DbError.h"
#include "Engine.h"
#include "FaxPictures.h"
#include "InboxStore.h"
#include "Intake.h"
#include "IntakeLog.h"
#include "SignInLimiter.h"
#include "WebApp.h"
#include "WebClock.h"
#include "WebServer.h"
#include "WebSessions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTextStream>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace WebCommand {

namespace {

// Carries a start-up refusal from the helpers to the handler at the end of run(), which logs the
// message and returns the status as the exit code.
struct Refused
{
    QString message;
    // kExitRefused for conditions of the machine or the database, 2 where the cause is a wrong
    // argument such as a bad --server address.
    int status;
};

// One stream for the whole process, made at first use, so the log built on it can keep using it
// until exit.
QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

// Reads a certificate or key file of at most 1 MB.
QByteArray readSmallFile(const QString& name)
{
    // The size is looked at before reading, so a wrong file name cannot pull a huge file into
    // memory. Exactly 1048576 bytes still pass. An empty file passes too and is refused by
    // tlsFrom(), which finds no PEM block in it.
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        throw Refused{u"cannot read %1: %2"_s.arg(name, f.errorString()), kExitRefused};
    if (f.size() > 1024 * 1024)
        throw Refused{u"%1 is too large for a certificate or key"_s.arg(name), kExitRefused};
    return f.readAll();
}

// Builds the server's TLS settings from two PEM files, or throws Refused naming the file at fault.
// Whether the key belongs to the certificate is not compared here.
QSslConfiguration tlsFrom(const QString& certificateFile, const QString& keyFile)
{
    // The file may hold several certificates. TLS expects the server's own one first, followed by
    // the intermediates that signed it, and the file's order is kept.
    const QList<QSslCertificate> chain = QSslCertificate::fromData(readSmallFile(certificateFile), QSsl::Pem);
    if (chain.isEmpty())
        throw Refused{u"%1 holds no PEM certificate"_s.arg(certificateFile), kExitRefused};
    QByteArray keyData = readSmallFile(keyFile);
    // QSslKey has to be told the algorithm, so RSA is tried first and EC second. No passphrase is
    // passed, which is why an encrypted key ends up null and is refused.
    QSslKey key(keyData, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyData, QSsl::Ec, QSsl::Pem);
    // Wiped before the null check, so that the refusal path overwrites the key text as well.
    keyData.fill('\0');
    if (key.isNull())
        throw Refused{u"%1 holds no unencrypted PEM key (RSA or EC)"_s.arg(keyFile), kExitRefused};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    // Clients are not asked for a certificate: users are identified by password or by the proxy's
    // header instead.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

// Opens the database in steps that go from cheap to costly, so that each likely mistake gets a
// message of its own. The server id and the data path must be set before the call, since
// isPostgres() and the paths are consulted first.
void openDatabase(Database& db, Engine& engine)
{
    const QString dataPath = db.dataPath();
    // With a server, the data path is a database name and not a directory, so both file checks
    // apply to a local database alone.
    if (!db.isPostgres() && !QFileInfo(dataPath).isDir())
        throw Refused{u"the data directory %1 does not exist"_s.arg(dataPath), kExitRefused};
    if (!db.isPostgres() && !QFileInfo(db.databaseFile()).isFile())
        throw Refused{u"there is no fax database in %1 (no %2)"_s.arg(dataPath, Database::databaseFileName()),
                      kExitRefused};
    engine.start();
    db.open();
    if (db.isReadOnly())
        throw Refused{u"the fax database %1 is read-only for this user: viewing could not be recorded"_s.arg(
                          db.databaseFile()),
                      kExitRefused};
    // An existing but unprepared database is caught here at start and not at a user's first
    // request.
    for (const QString& table : {u"FAXMN"_s, u"FAXRT"_s, u"FAXIMG"_s, u"FAXUSR"_s}) {
        if (!db.tableExists(table))
            throw Refused{u"the database holds no table %1; make the tables with dorvexdb init"_s.arg(table),
                          kExitRefused};
    }
}

} // namespace

// Writes *address and *port on success alone and *error on failure alone, so a caller's defaults
// survive a rejected text.
bool parseListen(const QString& text, QHostAddress* address, quint16* port, QString* error)
{
    // The last colon separates the port, because an IPv6 address has colons of its own:
    // "[::1]:8443" splits at index 5 into "[::1]" and "8443". An index of 0, as in ":8080", means
    // an empty address and is refused like a missing colon.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0) {
        *error = u"--listen takes ADDRESS:PORT, e.g. 127.0.0.1:8080"_s;
        return false;
    }
    QString host = text.left(colon);
    // "[::1]" becomes "::1". A bare "::1:8080" is rejected, as its last group could be either part
    // of the address or the port.
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(u':')) {
        *error = u"write an IPv6 address in brackets: [::1]:8080"_s;
        return false;
    }
    bool ok = false;
    const uint n = text.mid(colon + 1).toUInt(&ok);
    // The range is checked before the cast below, where 65536 would wrap round to 0. An empty port
    // fails the conversion. Port 0 is allowed and lets the system choose a free one.
    if (!ok || n > 65535) {
        *error = u"the port of --listen must be 0 to 65535"_s;
        return false;
    }
    QHostAddress a = host == u"localhost"_s ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(host);
    if (a.isNull()) {
        *error = u"\"%1\" is no IP address"_s.arg(host);
        return false;
    }
    *address = a;
    *port = quint16(n);
    return true;
}

int run(const QStringList& rawArgs)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(u"The recipients' web inbox, until SIGTERM or SIGINT."_s);
    parser.addHelpOption();
    parser.addPositionalArgument(u"DATA_PATH"_s, u"the data directory, or the database name on the server"_s);
    const QCommandLineOption server(u"server"_s, u"the PostgreSQL server"_s, u"ADDRESS"_s);
    const QCommandLineOption listen(u"listen"_s, u"the address and port to serve, e.g. 127.0.0.1:8080"_s,
                                    u"ADDRESS:PORT"_s);
    const QCommandLineOption certificate(u"certificate"_s, u"serve HTTPS with this PEM certificate (chain)"_s,
                                         u"FILE"_s);
    const QCommandLineOption key(u"key"_s, u"the certificate's PEM private key"_s, u"FILE"_s);
    const QCommandLineOption idle(u"idle-minutes"_s, u"sign out after this many idle minutes (default 30)"_s,
                                  u"N"_s, u"30"_s);
    const QCommandLineOption proxy(u"trust-proxy"_s,
                                   u"take the signed-in user from the reverse proxy at this address"_s,
                                   u"ADDRESS"_s);
    const QCommandLineOption header(u"user-header"_s,
                                    u"the proxy's header naming the user (default X-Remote-User)"_s, u"NAME"_s,
                                    u"X-Remote-User"_s);
    const QCommandLineOption secure(u"secure-cookies"_s, u"mark cookies Secure: the proxy in front serves HTTPS"_s);
    const QCommandLineOption pam(u"pam-service"_s, u"the PAM service of the sign-in (default dorvex-web)"_s,
                                 u"NAME"_s, u"dorvex-web"_s);
    for (const auto* o : {&server, &listen, &certificate, &key, &idle, &proxy, &header, &secure, &pam})
        parser.addOption(*o);

    // Declared outside the try block, so the handlers at the end can still log after the serving
    // objects are gone.
    IntakeLog log(err(), u"dorvexdb web"_s);
    const QtMessagesToLog qtMessages(log);
    const auto usage = [&](const QString& why) {
        log.line(IntakeLog::Level::Error,
                 u"refused to start: %1; run \"dorvexdb web --help\" for usage"_s.arg(why));
        return 2;
    };
    // parse() skips its first element as the program's name, so one is put in front. Unlike
    // process(), it returns on errors, which lets them go through the log.
    if (!parser.parse(QStringList{u"dorvexdb web"_s} + rawArgs))
        return usage(parser.errorText());
    // Answered before the required arguments are checked, so that --help works alone.
    if (parser.isSet(u"help"_s)) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    const QStringList pos = parser.positionalArguments();
    if (pos.size() != 1 || !parser.isSet(listen))
        return usage(u"expected: dorvexdb web DATA_PATH [--server ADDRESS] --listen ADDRESS:PORT"_s);
    QHostAddress address;
    quint16 port = 0;
    QString why;
    if (!parseListen(parser.value(listen), &address, &port, &why))
        return usage(why);
    bool idleOk = false;
    const int idleMinutes = parser.value(idle).toInt(&idleOk);
    if (!idleOk || idleMinutes < 1 || idleMinutes > 24 * 60)
        return usage(u"--idle-minutes must be 1 to 1440"_s);
    // Either option states the wish for HTTPS. One without the other is an error and does not fall
    // back to plain HTTP.
    const bool https = parser.isSet(certificate) || parser.isSet(key);
    if (https && (!parser.isSet(certificate) || !parser.isSet(key)))
        return usage(u"HTTPS needs both --certificate and --key"_s);
    WebApp::Options options;
    // Browsers send Secure cookies over HTTPS only, so this is set when TLS ends here or when the
    // administrator says it ends at the proxy.
    options.secureCookies = https || parser.isSet(secure);
    // Without --trust-proxy the header name stays empty, even if --user-header was given; the
    // start message below relies on that to tell the two kinds of sign-in apart.
    if (parser.isSet(proxy)) {
        options.trustedProxy = QHostAddress(parser.value(proxy));
        if (options.trustedProxy.isNull())
            return usage(u"--trust-proxy takes an IP address"_s);
        // HTTP header names are case-insensitive, so one spelling is kept: X-Remote-User becomes
        // x-remote-user.
        options.proxyUserHeader = parser.value(header).toLatin1().toLower();
        if (options.proxyUserHeader.isEmpty())
            return usage(u"--user-header must name a header"_s);
    }

    Engine engine;
    engine.setServerId(parser.value(server));
    Database db(engine, u"WebDataBase"_s);
    db.setDataPath(pos.first());
    try {
        // Passwords would cross the network in the clear.
        if (!https && !address.isLoopback())
            throw Refused{u"plain HTTP is served on a loopback address only (for a reverse proxy in front); "
                          u"give --certificate and --key to serve %1"_s.arg(address.toString()),
                          kExitRefused};
        // Stays empty for plain HTTP and is then handed to listenOn() as a null pointer.
        std::optional<QSslConfiguration> tls;
        if (https)
            tls = tlsFrom(parser.value(certificate), parser.value(key));
        if (!engine.serverIdError().isEmpty())
            throw Refused{engine.serverIdError(), 2};
        openDatabase(db, engine);

        InboxStore store(db);
        // The index merely speeds up reading, so a failure here is logged and the engine's error
        // code reset, and the start goes on.
        try {
            store.prepare();
        } catch (const DbError& e) {
            // A role that may not add it: the inboxes are read without it.
            engine.setErrorCode(0);
            log.line(IntakeLog::Level::Warning,
                     u"the inbox's index %1 is missing and could not be made (%2): inboxes are read "
                     u"without it, slower on a large database"_s.arg(InboxStore::indexName(), e.logText()));
        }
        FaxPictures pictures(db);
        SystemWebClock clock;
        // Minutes to milliseconds: the default 30 gives 1800000.
        WebSessions sessions(clock, qint64(idleMinutes) * 60 * 1000);
        SignInLimiter limiter(clock);
        PamAuthenticator authenticator(parser.value(pam));
        QObject context;
        const WebLog webLog = [&log](WebLogLevel level, const QString& text) {
            log.line(level == WebLogLevel::Error     ? IntakeLog::Level::Error
                     : level == WebLogLevel::Warning ? IntakeLog::Level::Warning
                                                     : IntakeLog::Level::Info,
                     text);
        };
        WebApp app(store, pictures, sessions, limiter, authenticator, clock, options, webLog, &context);
        WebServer::Limits limits;
        // A null address when no proxy is trusted.
        limits.unlimited = options.trustedProxy;
        WebServer httpServer(app, store, sessions, webLog, limits);
        // Returns the port really taken, which differs from the requested one when that was 0. A
        // result of 0 means failure, with the reason in why.
        const quint16 taken = httpServer.listenOn(address, port, tls ? &*tls : nullptr, &why);
        if (taken == 0)
            throw Refused{u"cannot listen on %1: %2"_s.arg(parser.value(listen), why), kExitRefused};
        // The wake-up listens on a connection of its own: a server's notice
        // that arrives while a request's query runs is read with its results,
        // and the driver then tells of it only at the next one.
        Database watchDb(engine, u"WebWatch"_s);
        watchDb.setDataPath(pos.first());
        watchDb.open();
        DatabaseWatch watch(watchDb);
        // A restored connection is handled like a change, so the server is told again after a gap
        // in the notices. The connections are made before start().
        QObject::connect(&watch, &DatabaseWatch::changed, &httpServer, &WebServer::databaseChanged);
        QObject::connect(&watch, &DatabaseWatch::restored, &httpServer, &WebServer::databaseChanged);
        QObject::connect(&watch, &DatabaseWatch::lost, &httpServer, [&log] {
            log.line(IntakeLog::Level::Warning, DatabaseWatch::lostText());
        });
        // Not fatal: pages are still served without the notices.
        if (!watch.start())
            log.line(IntakeLog::Level::Warning,
                     u"the database gives no notice of changes: open inboxes are not updated by themselves"_s);
        StopSignals stop;
        QObject::connect(&stop, &StopSignals::stopRequested, QCoreApplication::instance(), &QCoreApplication::quit);
        // A URL needs brackets round an IPv6 address, or its colons would run into the port.
        const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                                 ? u"[%1]"_s.arg(address.toString())
                                 : address.toString();
        log.line(IntakeLog::Level::Info,
                 u"serving the inbox of %1 on %2://%3:%4/%5"_s.arg(
                     pos.first(), https ? u"https"_s : u"http"_s, host, QString::number(taken),
                     options.proxyUserHeader.isEmpty()
                         ? u" (sign-in with the password, PAM service %1)"_s.arg(parser.value(pam))
                         : u" (users named by the proxy at %1)"_s.arg(options.trustedProxy.toString())));
        // Blocks until a stop signal calls quit(); then the locals above are destroyed in reverse
        // order.
        const int rc = QCoreApplication::exec();
        log.line(IntakeLog::Level::Info, u"stopped"_s);
        return rc;
    } catch (const Refused& r) {
        log.line(IntakeLog::Level::Error, u"refused to start: "_s + r.message);
        return r.status;
    } catch (const DbError& e) {
        log.line(IntakeLog::Level::Error, u"cannot start: "_s + e.logText());
        return 1;
    }
}

} // namespace WebCommand
