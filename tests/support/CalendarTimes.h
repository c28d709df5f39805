#pragma once

#include <ctime>

#include "ports/Clock.h"

namespace zentrova::testing {

// The fields as given, not normalised and without a weekday: what a reader stores before it
// checks a row.
inline CalendarTime Fields(int year, int month, int day, int hour = 0, int minute = 0,
                           int second = 0) {
    return {year, month, day, hour, minute, second, 0};
}

// A calendar time with its weekday, as the clock and the reader give it. Out-of-range fields are
// normalised (2008/02/30 becomes 2008/03/01).
inline CalendarTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm t = ToTm(Fields(year, month, day, hour, minute, second));
    const std::time_t s = timegm(&t);
    gmtime_r(&s, &t);
    return FromTm(t);
}

}  // namespace zentrova::testing
