/*
 * Turns a server id into the choice of SQL driver and the settings for a connection. Setting an id
 * takes it apart at once into a host and port or a keyword list, and applyServer() later copies
 * the result onto a QSqlDatabase. An id that cannot be used throws nothing here: the reason is
 * kept for serverIdError(), which a caller has to ask for before connecting. start() checks the
 * driver of the engine chosen by then, so the id has to be set first.
 */
#include "Engine.h"

#include <QSqlDatabase>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// libpq's keyword = value list: values bare or in single quotes, with
// backslash escapes in both. False when the text does not parse.
bool parseConnectionString(const QString& text, QList<std::pair<QString, QString>>& out)
{
    // The index i is shared by all steps and only moves forward. "host=db port = 5433" gives
    // (host, db) and (port, 5433), as spaces around the equals sign are skipped. On false, out may
    // already hold the pairs read before the error, so the caller must clear it.
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipSpace = [&] {
        while (i < n && text.at(i).isSpace())
            ++i;
    };
    for (;;) {
        skipSpace();
        if (i == n)
            return true;
        const qsizetype start = i;
        while (i < n && text.at(i) != u'=' && !text.at(i).isSpace())
            ++i;
        const QString keyword = text.mid(start, i - start);
        skipSpace();
        if (keyword.isEmpty() || i == n || text.at(i) != u'=')
            return false;
        ++i;
        skipSpace();
        QString value;
        if (i < n && text.at(i) == u'\'') {
            ++i;
            for (;; ++i) {
                if (i == n)
                    return false; // an unterminated quote
                if (text.at(i) == u'\\' && i + 1 < n)
                    value += text.at(++i);
                else if (text.at(i) == u'\'')
                    break;
                else
                    value += text.at(i);
            }
            ++i;
        } else {
            for (; i < n && !text.at(i).isSpace(); ++i) {
                if (text.at(i) == u'\\' && i + 1 < n)
                    ++i;
                value += text.at(i);
            }
        }
        // Keywords are lowered here because later comparisons are case-sensitive. Repeated
        // keywords are kept in order.
        out.append({keyword.toLower(), value});
    }
}

// postgresql://[user[:password]@][host][:port][/dbname][?keyword=value&...]
bool parseUri(const QString& text, QList<std::pair<QString, QString>>& out)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    if (!url.host().isEmpty())
        out.append({u"host"_s, url.host()});
    if (url.port() > 0)
        out.append({u"port"_s, QString::number(url.port())});
    if (!url.userName().isEmpty())
        out.append({u"user"_s, url.userName()});
    if (!url.password().isEmpty())
        out.append({u"password"_s, url.password()});
    const QString path = url.path().mid(1);
    if (!path.isEmpty())
        out.append({u"dbname"_s, path});
    // Query items follow the parts of the address itself, so when a keyword occurs in both, the
    // query's value is the later one.
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        out.append({key.toLower(), value});
    return true;
}

// Where libpq connects when the address names no host.
QString localServer()
{
    return u"localhost"_s;
}

QString quoted(QString value)
{
    // Backslashes must be doubled first; otherwise those added before the quotes would be doubled
    // too. The value a'b\c becomes 'a\'b\\c'.
    value.replace(u'\\', u"\\\\"_s);
    value.replace(u'\'', u"\\'"_s);
    return u'\'' + value + u'\'';
}

} // namespace

QString Engine::defaultServerId()
{
    return u"(desktop)"_s;
}

Engine::Engine() : m_serverId(defaultServerId())
{
    parseServerId();
}

void Engine::setServerId(const QString& id)
{
    const QString trimmed = id.trimmed();
    m_clientServer = !trimmed.isEmpty() && trimmed != defaultServerId();
    m_serverId = m_clientServer ? trimmed : defaultServerId();
    parseServerId();
}

void Engine::parseServerId()
{
    // Everything derived from the previous id goes first, so that no old password or error
    // outlives it.
    m_host.clear();
    m_port = -1;
    m_keywords.clear();
    m_password.clear();
    m_idError.clear();
    const QString& id = m_serverId;
    const bool uri = id.startsWith(u"postgresql://"_s) || id.startsWith(u"postgres://"_s);
    // The URI test decides the parser, since a URI with a query contains an equals sign as well.
    if (uri || id.contains(u'=')) {
        if (!(uri ? parseUri(id, m_keywords) : parseConnectionString(id, m_keywords))) {
            m_keywords.clear();
            // The rejected text may hold a password, so the label falls back to the local host
            // name instead of quoting the id.
            m_label = localServer();
            m_idError = uri ? u"The database server address is not a valid postgresql:// address."_s
                            : u"The database server address is not a valid connection string."_s;
            return;
        }
        QString host;
        QString port;
        // For the label, host wins over hostaddr in whichever order they come. A dbname sets the
        // error without ending the loop, so the label is still completed.
        for (const auto& [keyword, value] : std::as_const(m_keywords)) {
            if (keyword == u"host"_s || (keyword == u"hostaddr"_s && host.isEmpty()))
                host = value;
            else if (keyword == u"port"_s)
                port = value;
            else if (keyword == u"password"_s)
                m_password = value;
            else if (keyword == u"dbname"_s)
                m_idError = u"The database server address names a database (dbname); the data path names "
                            "the database on the server. Remove dbname from the address."_s;
        }
        if (host.isEmpty())
            host = localServer();
        m_label = port.isEmpty() ? host : host + u':' + port;
        return;
    }

    m_label = id;
    m_host = id;
    const qsizetype colon = id.lastIndexOf(u':');
    const bool bracketed = id.startsWith(u'[');
    // An unbracketed id has a port only with exactly one colon: "db:5433" splits, while "::1"
    // stays whole as a host. In "[::1]:5433" the colon after the bracket separates the port.
    if (colon > 0 && (bracketed ? id.at(colon - 1) == u']' : id.count(u':') == 1)) {
        bool ok = false;
        m_port = id.mid(colon + 1).toInt(&ok);
        if (!ok)
            m_port = -1;
        m_host = id.left(colon);
    }
    if (bracketed && m_host.endsWith(u']'))
        m_host = m_host.mid(1, m_host.size() - 2);
}

void Engine::applyServer(QSqlDatabase& db) const
{
    // A network that goes away answers nothing: without a limit a statement
    // would wait for the system's retransmissions (many minutes) before the
    // connection counts as broken. Sent data unanswered for ten seconds, or
    // an idle connection whose probes go unanswered, ends it. A server id's
    // own settings come later and win.
    QStringList options{u"connect_timeout=5"_s, u"tcp_user_timeout=10000"_s, u"keepalives_idle=30"_s,
                        u"keepalives_interval=10"_s, u"keepalives_count=3"_s};
    if (m_keywords.isEmpty()) {
        db.setHostName(m_host);
        if (m_port > 0)
            db.setPort(m_port);
    }
    for (const auto& [keyword, value] : m_keywords) {
        // The driver quotes its own fields; options must not hold a ';'
        // (it reads one as a separator), which a password may.
        if (keyword == u"password"_s)
            db.setPassword(value);
        else if (keyword == u"user"_s)
            db.setUserName(value);
        else
            options << keyword + u'=' + quoted(value);
    }
    db.setConnectOptions(options.join(u' '));
}

QString Engine::withoutPassword(QString text) const
{
    // An empty search text would match at every position and fill the message with asterisks.
    if (!m_password.isEmpty())
        text.replace(m_password, u"********"_s);
    return text;
}

void Engine::start()
{
    const QString driver = m_clientServer ? u"QPSQL"_s : u"QSQLITE"_s;
    if (!QSqlDatabase::isDriverAvailable(driver))
        fail(u"Could not start engine."_s, DbError::EngineStart);
    m_started = true;
}

void Engine::fail(const QString& message, DbError::Code code, const QString& statement)
{
    m_errorCode = code;
    throw DbError(message, code, statement);
}
