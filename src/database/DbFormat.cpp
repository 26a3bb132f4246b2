/*
 * Converts dates and times to and from text without keeping state, apart from the time format,
 * which is worked out at first use and then kept. An invalid date and empty text stand for each
 * other in both directions.
 */
#include "DbFormat.h"

#include <QLocale>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace DbFormat {

QString dateText(const QDate& date)
{
    return date.isValid() ? date.toString(u"M/d/yyyy"_s) : QString();
}

QDate parseDate(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    for (const QString& format : {u"M/d/yyyy"_s, u"yyyyMMdd"_s, u"yyyy-MM-dd"_s}) {
        const QDate d = QDate::fromString(t, format);
        if (d.isValid())
            return d;
    }
    return {};
}

QString storedDate(const QDate& date)
{
    return date.isValid() ? date.toString(u"yyyyMMdd"_s) : u""_s;
}

QDate fromStoredDate(const QString& text)
{
    // Only the first eight characters count, so "20240305 10:15" still reads as 5 March 2024.
    return text.isEmpty() ? QDate() : QDate::fromString(text.left(8), u"yyyyMMdd"_s);
}

QString timeFormat()
{
    // The locale's long format carries hours, minutes and seconds and often
    // a time zone, which the stored texts never had.
    static const QString format = [] {
        QString f = QLocale::system().timeFormat(QLocale::LongFormat);
        f.remove(QRegularExpression(u"\\s*t+\\s*"_s));
        f = f.trimmed();
        // A long format that shows no seconds is replaced whole by a fixed twelve-hour one.
        if (!f.contains(u's'))
            f = u"h:mm:ss AP"_s;
        return f;
    }();
    return format;
}

QString timeText(const QTime& time)
{
    return QLocale::system().toString(time, timeFormat());
}

} // namespace DbFormat
