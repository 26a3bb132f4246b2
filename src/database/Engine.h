#pragma once

#include "DbError.h"

#include <QList>
#include <QString>

#include <utility>

class QSqlDatabase;

// The database engine object. It decides which SQL engine serves the data:
// the embedded one (SQLite, one file in the data directory) for a desktop
// installation, or the client/server one (PostgreSQL) when a server id is
// given. It also keeps the pending error code of the last failure, which a
// caller that handled the failure clears with setErrorCode(0).
//
// The server id is "host", "host:port", "[v6addr]:port", a libpq connection
// string ("host=... port=... sslmode=...") or a postgresql:// URI. Messages
// name the server by serverLabel() only: a connection string may carry a
// password, and nothing of it but the host and port is ever shown.
class Engine
{
public:
    // The server id of a desktop installation, where none is configured.
    // It is no host name, connection string or URI, so it never names a
    // server, not even one on this machine ("localhost"): whoever is handed
    // the id (the print program) can tell the two installations apart.
    static QString defaultServerId();

    Engine();

    // A non-empty id makes this a client/server engine; an empty one, or
    // the default id itself, keeps the default id and the embedded engine.
    void setServerId(const QString& id);
    QString serverId() const { return m_serverId; }
    bool isClientServer() const { return m_clientServer; }

    // The server as messages name it: host, or host:port.
    QString serverLabel() const { return m_label; }
    // Why the server id cannot be used, or empty: a connection string that
    // does not parse, or one that names a database (the data path does).
    QString serverIdError() const { return m_idError; }
    // Puts the server's address and connection options on a connection.
    void applyServer(QSqlDatabase& db) const;
    // A driver's message with the password taken out.
    QString withoutPassword(QString text) const;

    // Checks that the engine's driver is present. Throws "Could not start engine.".
    void start();
    bool isStarted() const { return m_started; }

    int errorCode() const { return m_errorCode; }
    void setErrorCode(int code) { m_errorCode = code; }

    // Records the failure as the pending error and throws it.
    [[noreturn]] void fail(const QString& message, DbError::Code code = DbError::General,
                           const QString& statement = {});

private:
    void parseServerId();

    QString m_serverId;
    bool m_clientServer = false;
    bool m_started = false;
    int m_errorCode = 0;

    // The server id taken apart: for host[:port] the host and port, for a
    // connection string or URI its keywords and values.
    QString m_host;
    int m_port = -1;
    QList<std::pair<QString, QString>> m_keywords;
    QString m_password;
    QString m_label;
    QString m_idError;
};
