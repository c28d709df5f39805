#pragma once

#include <ctime>

#include "ports/Clock.h"
#include "support/CalendarTimes.h"

namespace zentrova::testing {

// A clock the test sets and advances by hand. Set() normalises the fields (weekday included)
// through timegm, so any valid date can be given as year/month/day/hour/minute.
class FakeClock final : public Clock {
public:
    FakeClock() { Set(2008, 4, 2, 9, 0); }
    FakeClock(int year, int month, int day, int hour, int minute, int second = 0) {
        Set(year, month, day, hour, minute, second);
    }

    CalendarTime Now() const override { return now_; }

    void Set(int year, int month, int day, int hour, int minute, int second = 0) {
        now_ = At(year, month, day, hour, minute, second);
    }
    void AdvanceSeconds(long seconds) {
        std::tm t = ToTm(now_);
        t.tm_sec += static_cast<int>(seconds);
        Normalise(t);
    }
    void AdvanceMinutes(long minutes) { AdvanceSeconds(minutes * 60); }
    void AdvanceDays(long days) { AdvanceSeconds(days * 86400); }

private:
    void Normalise(std::tm t) {
        const std::time_t s = timegm(&t);
        gmtime_r(&s, &t);
        now_ = FromTm(t);
    }
    CalendarTime now_{};
};

}  // namespace zentrova::testing
