#pragma once

#include <ctime>

namespace zentrova {

// A local date and time as the schedule logic uses it, in real values: the year (2008), the month
// 1-12, the day of the month, hour, minute, second and the weekday (0 = Sunday). A reader stores
// the fields as it finds them, so they hold whatever a file said until the row is checked. An
// unset time is 1900/01/00 00:00:00, day number 0 of the calendar (schedule/Calendar.h).
struct CalendarTime {
    int year = 1900;
    int month = 1;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0;

    friend bool operator==(const CalendarTime&, const CalendarTime&) = default;
};

// std::tm is met only at the edges: the system's clock and its time conversions, libical.
inline CalendarTime FromTm(const std::tm& t) {
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday};
}

// The fields of t in a std::tm; the day of the year and the DST flag are 0 (standard time).
inline std::tm ToTm(const CalendarTime& t) {
    std::tm out{};
    out.tm_year = t.year - 1900;
    out.tm_mon = t.month - 1;
    out.tm_mday = t.day;
    out.tm_hour = t.hour;
    out.tm_min = t.minute;
    out.tm_sec = t.second;
    out.tm_wday = t.weekday;
    return out;
}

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
