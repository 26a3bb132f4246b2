#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// Text forms of dates and times shared by the whole program: dates as
// "m/d/yyyy" (no leading zeros), times in the system's long time format
// without a time zone. Stored dates are "yyyyMMdd", empty for no date.
namespace DbFormat {

QString dateText(const QDate& date);      // "" for an invalid date
QDate parseDate(const QString& text);     // "m/d/yyyy", "yyyyMMdd" or ISO; invalid otherwise
QString storedDate(const QDate& date);    // "yyyyMMdd", "" for an invalid date
QDate fromStoredDate(const QString& text);
QString timeText(const QTime& time);      // the program's time format
QString timeFormat();

} // namespace DbFormat
