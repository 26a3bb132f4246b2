#include "Engine.h"

#include <QSqlDatabase>

using namespace Qt::StringLiterals;

QString Engine::defaultServerId()
{
    return u"localhost"_s;
}

Engine::Engine() : m_serverId(defaultServerId())
{
}

void Engine::setServerId(const QString& id)
{
    const QString trimmed = id.trimmed();
    m_clientServer = !trimmed.isEmpty();
    m_serverId = m_clientServer ? trimmed : defaultServerId();
}

void Engine::start()
{
    const QString driver = m_clientServer ? u"QPSQL"_s : u"QSQLITE"_s;
    if (!QSqlDatabase::isDriverAvailable(driver))
        fail(u"Could not start engine."_s, DbError::EngineStart);
    m_started = true;
}

void Engine::fail(const QString& message, DbError::Code code)
{
    m_errorCode = code;
    throw DbError(message, code);
}
