#pragma once

#include "WebClock.h"

// A clock the test sets.
class ManualClock final : public WebClock
{
public:
    qint64 ms = 1'000'000;
    QDate date{2027, 1, 4};
    qint64 steadyMs() const override { return ms; }
    QDate today() const override { return date; }
};
