#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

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
