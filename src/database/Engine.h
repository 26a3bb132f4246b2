#pragma once

#include "DbError.h"

#include <QString>

// The database engine object. It decides which SQL engine serves the data:
// the embedded one (SQLite, one file in the data directory) for a desktop
// installation, or the client/server one (PostgreSQL) when a server id is
// given. It also keeps the pending error code of the last failure, which a
// caller that handled the failure clears with setErrorCode(0).
class Engine
{
public:
    // The server id used where none is configured: the local server.
    static QString defaultServerId();

    Engine();

    // A non-empty id makes this a client/server engine; an empty one keeps
    // the default id and the embedded engine.
    void setServerId(const QString& id);
    QString serverId() const { return m_serverId; }
    bool isClientServer() const { return m_clientServer; }

    // Checks that the engine's driver is present. Throws "Could not start engine.".
    void start();
    bool isStarted() const { return m_started; }

    int errorCode() const { return m_errorCode; }
    void setErrorCode(int code) { m_errorCode = code; }

    // Records the failure as the pending error and throws it.
    [[noreturn]] void fail(const QString& message, DbError::Code code = DbError::General);

private:
    QString m_serverId;
    bool m_clientServer = false;
    bool m_started = false;
    int m_errorCode = 0;
};
