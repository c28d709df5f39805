#pragma once

#include <ctime>

#include "ports/Clock.h"

namespace zentrova::testing {

// The fields as given, not normalised and without a weekday: what a reader stores before it
// checks a row.
inline CalendarTime Fields(int year, int month, int day, int hour = 0, int minute = 0,
                           int second = 0) {
    CalendarTime t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// A calendar time with its weekday, as the clock and the reader give it. Out-of-range fields are
// normalised (2008/02/30 becomes 2008/03/01).
inline CalendarTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    CalendarTime t = Fields(year, month, day, hour, minute, second);
    std::time_t s = timegm(&t);
    gmtime_r(&s, &t);
    t.tm_isdst = 0;
    return t;
}

}  // namespace zentrova::testing
