#pragma once

#include <ctime>

namespace zentrova {

// A calendar time as the schedule logic uses it: the fields of std::tm (seconds, minute, hour,
// day of month, month 0-11, years since 1900, weekday 0 = Sunday, day of year, DST flag).
using CalendarTime = std::tm;

// "Now" is read only through this port, so that every due rule, daily job and digest can run
// under a simulated clock.
class Clock {
public:
    virtual ~Clock() = default;
    // Local wall-clock time.
    virtual CalendarTime Now() const = 0;
};

// The real local clock.
class SystemClock final : public Clock {
public:
    CalendarTime Now() const override;
};

}  // namespace zentrova
