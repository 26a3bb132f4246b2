#pragma once

#include <QDate>
#include <QtGlobal>

#include <chrono>

// The inbox's clock: a steady count of milliseconds for idle times and
// sign-in limits (never moved by a change of the system time), and today's
// date for what is written to a copy. Tests set it by hand.
class WebClock
{
public:
    virtual ~WebClock() = default;
    virtual qint64 steadyMs() const = 0;
    virtual QDate today() const = 0;
};

class SystemWebClock final : public WebClock
{
public:
    qint64 steadyMs() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    QDate today() const override { return QDate::currentDate(); }
};
