/*
 * Works out a progress line's figures from a record count and a clock passed in. start() must come
 * first for each table, since it sets the total and the starting time that the rate and the time
 * left are measured from.
 */
#include "ImportProgress.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kLineEveryMs = 250;

// 3725 seconds give "1:02:05", 11 seconds "0:11": hours appear only when there are some.
QString clockText(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds / 60) % 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return u"%1:%2:%3"_s.arg(h).arg(m, 2, 10, QChar(u'0')).arg(s, 2, 10, QChar(u'0'));
    return u"%1:%2"_s.arg(m).arg(s, 2, 10, QChar(u'0'));
}

} // namespace

ProgressMeter::ProgressMeter(Clock clock) : m_clock(std::move(clock)) {}

void ProgressMeter::start(qint64 total)
{
    m_total = total;
    m_done = 0;
    m_started = m_clock();
    // Negative means no line yet, so the first update() is due at once.
    m_lastLine = -1;
}

bool ProgressMeter::update(qint64 done)
{
    m_done = done;
    const qint64 now = m_clock();
    if (done >= m_total || m_lastLine < 0 || now - m_lastLine >= kLineEveryMs) {
        m_lastLine = now;
        return true;
    }
    return false;
}

qint64 ProgressMeter::elapsedMs() const
{
    return m_clock() - m_started;
}

double ProgressMeter::rate() const
{
    const qint64 ms = elapsedMs();
    return ms > 0 ? double(m_done) * 1000.0 / double(ms) : 0.0;
}

qint64 ProgressMeter::secondsLeft() const
{
    const double r = rate();
    if (m_done >= m_total)
        return 0;
    if (r <= 0)
        return -1;
    // Rounds up, so that half a second left shows as 1 and not 0.
    return qint64(double(m_total - m_done) / r + 0.999);
}

QString ProgressMeter::line(const QString& alias) const
{
    const QLocale c = QLocale::c();
    QLocale grouped(c);
    // The C locale leaves out group separators by default; clearing its options brings back
    // "12,000".
    grouped.setNumberOptions({});
    const qint64 left = secondsLeft();
    return u"%1 %2 / %3 records  %4/s  %5"_s.arg(alias, -8)
        .arg(grouped.toString(m_done), grouped.toString(m_total), grouped.toString(qint64(rate())),
             left < 0 ? u"time left unknown"_s : clockText(left) + u" left"_s);
}
