/*
 * Parses cookie headers, form bodies and decimal numbers; input that is over budget or malformed
 * gives an empty result or 0, not an error.
 */
#include "WebParse.h"

namespace WebParse {

QByteArray cookie(const QByteArray& header, const QByteArray& name)
{
    if (header.size() > MaxCookieHeader)
        return {};
    int seen = 0;
    for (const QByteArray& piece : header.split(';')) {
        QByteArrayView part(piece);
        // Every piece counts, even an empty one, so the search ends after 50 pieces.
        if (++seen > MaxCookies)
            return {};
        part = part.trimmed();
        const qsizetype eq = part.indexOf('=');
        // Skips pieces without "=" or with nothing before it.
        if (eq <= 0)
            continue;
        if (part.first(eq).trimmed() != name)
            continue;
        QByteArrayView value = part.sliced(eq + 1).trimmed();
        // The size check keeps a lone quote from being taken as both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.sliced(1, value.size() - 2);
        return value.toByteArray();
    }
    return {};
}

QHash<QString, QString> form(const QByteArray& body)
{
    QHash<QString, QString> fields;
    if (body.size() > MaxForm)
        return fields;
    int count = 0;
    for (const QByteArray& piece : body.split('&')) {
        const QByteArrayView pair(piece);
        if (pair.isEmpty())
            continue;
        if (++count > MaxFields)
            return {};
        const qsizetype eq = pair.indexOf('=');
        QByteArray name = (eq < 0 ? pair : pair.first(eq)).toByteArray();
        QByteArray value = eq < 0 ? QByteArray() : pair.sliced(eq + 1).toByteArray();
        // Must come before the percent-decoding, so that an encoded plus survives: "a+b%2Bc"
        // becomes "a b+c".
        name.replace('+', ' ');
        value.replace('+', ' ');
        const QString key = QString::fromUtf8(QByteArray::fromPercentEncoding(name));
        // The first of a repeated name counts.
        if (!fields.contains(key))
            fields.insert(key, QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
        value.fill('\0');
    }
    return fields;
}

qint64 id(QStringView text, qint64 max)
{
    // Eighteen digits stay below 10^18, which fits a qint64, so the sum below cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return 0;
    qint64 n = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n >= 1 && n <= max ? n : 0;
}

} // namespace WebParse
