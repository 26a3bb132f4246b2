#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

// A request as the inbox sees it, taken from the HTTP server's: what the
// handlers need and nothing of the server, so that tests run them without one.
struct WebRequest
{
    QByteArray method;                     // "GET", "POST", ...
    QString path;                          // decoded, without the query
    QByteArray query;                      // the query as sent, without "?"
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QHostAddress peer;

    QByteArray header(const QByteArray& lowerName) const { return headers.value(lowerName); }
};

struct WebResponse
{
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QList<std::pair<QByteArray, QByteArray>> headers; // besides the common ones
    QByteArray body;
    // The answer is the event stream of this session's inbox: the server
    // keeps the connection and sends the events.
    bool eventStream = false;
    QByteArray streamSession;
    QString streamLogin;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

enum class WebLogLevel
{
    Info,
    Warning,
    Error
};
using WebLog = std::function<void(WebLogLevel, const QString&)>;
