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

// The small parsers of what a browser sends, each with a budget: a Cookie
// header and a form body (application/x-www-form-urlencoded), and the query.
namespace WebParse {

constexpr qsizetype MaxCookieHeader = 8192;
constexpr int MaxCookies = 50;
constexpr qsizetype MaxForm = 8192;
constexpr int MaxFields = 20;

// The value of the cookie of this name; empty when none, or when the header
// is over its budget.
QByteArray cookie(const QByteArray& header, const QByteArray& name);
// The fields of a form or query: names and values percent-decoded, "+" a
// blank. Nothing past the budget: an input over MaxForm, or past MaxFields
// fields, gives no fields at all.
QHash<QString, QString> form(const QByteArray& body);
// A whole number from 1 to max written in at most 18 decimal digits,
// without sign or blanks; 0 otherwise.
qint64 id(QStringView text, qint64 max = 9999999999);

} // namespace WebParse
