#include "schedule/ScheduleTable.h"

#include <utility>

namespace zentrova {
namespace {

constexpr int32_t kDaysBeforeMonth[2][12] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int Mod7(int32_t n) {
    int r = static_cast<int>(n % 7);
    return r < 0 ? r + 7 : r;
}

}  // namespace

ScheduleTable::ScheduleTable(const Clock& clock, Profile* profile)
    : Entries(ScheduleCapacity), clock_(clock), profile_(profile) {
    YearStart[0] = 0;
    for (int k = 0; k < 199; ++k) {
        YearStart[k + 1] = YearStart[k] + (IsLeapYear(1900 + k) ? 366 : 365);
    }
    CalendarTime now = clock_.Now();
    int32_t day = 0, minute = 0;
    DayNumber(now, &day, &minute);
    WeekdayBase = Mod7(day - now.tm_wday);
}

void ScheduleTable::CopyEntry(const ScheduleEntry& source, ScheduleEntry& destination) {
    if (&source != &destination) destination = source;
}

void ScheduleTable::OrderByStart(int32_t* out) const {
    for (int32_t i = 0; i < Count; ++i) {
        const int32_t stamp = Entries[i].StartStamp;
        int32_t rank = 0;
        for (int32_t k = 0; k < Count; ++k) {
            const int32_t other = Entries[k].StartStamp;
            if (other < stamp || (other == stamp && k > i)) ++rank;
        }
        out[rank] = i;
    }
}

int ScheduleTable::DayNumber(const CalendarTime& t, int32_t* dayNumber,
                             int32_t* minuteOfDay) const {
    // Fields are taken as they stand; a reader may hand in any int, so the sums run in 64 bits
    // and wrap to 32 bits instead of overflowing.
    if (dayNumber) *dayNumber = static_cast<int32_t>(DayNumber64(t));
    if (minuteOfDay) *minuteOfDay = static_cast<int32_t>(MinuteOfDay64(t));
    return 1;
}

int64_t ScheduleTable::DayNumber64(const CalendarTime& t) const {
    const int64_t y = t.tm_year;
    int64_t base = 0;
    if (y <= 199) {
        base = YearStart[y < 0 ? 0 : y];
    } else {
        // Days before 1 January of year Y, counted from 1900: closed form, so that an absurd
        // year costs no loop.
        const int64_t year = 1900 + y;
        auto leaps = [](int64_t n) { return n / 4 - n / 100 + n / 400; };
        base = 365 * y + leaps(year - 1) - leaps(1899);
    }
    const int month = t.tm_mon < 0 ? 0 : (t.tm_mon > 11 ? 11 : t.tm_mon);
    const bool leap = IsLeapYear(static_cast<int>((1900 + y) % 400));
    return base + kDaysBeforeMonth[leap ? 1 : 0][month] + t.tm_mday;
}

int64_t ScheduleTable::MinuteOfDay64(const CalendarTime& t) {
    return static_cast<int64_t>(t.tm_hour) * 60 + t.tm_min;
}

int ScheduleTable::DateFromDayNumber(int32_t n, int* year, int* month, int* day) const {
    if (n < 0 || n > YearStart[199] + 365) return -1;
    int i = n / 366;
    while (i < 199 && n > YearStart[i + 1]) ++i;
    const int y = 1900 + i;
    const int32_t d = n - YearStart[i];
    const int32_t* table = kDaysBeforeMonth[IsLeapYear(y) ? 1 : 0];
    int m = 11;
    while (m >= 1 && d <= table[m]) --m;
    *year = y;
    *month = m + 1;
    *day = static_cast<int>(d - table[m]);
    return 0;
}

int ScheduleTable::Weekday(int32_t dayNumber) const { return Mod7(dayNumber - WeekdayBase); }

int32_t ScheduleTable::MinuteNumber(const CalendarTime& t) const {
    return static_cast<int32_t>(DayNumber64(t) * 1440 + MinuteOfDay64(t));
}

template <typename Pred>
void ScheduleTable::Compact(Pred keep) {
    int32_t w = 0;
    for (int32_t i = 0; i < Count; ++i) {
        if (!keep(Entries[i])) continue;
        if (w != i) Entries[w] = std::move(Entries[i]);
        ++w;
    }
    Count = w;
}

void ScheduleTable::KeepMarkedEntries() {
    Compact([](const ScheduleEntry& e) { return (e.Options & ImportMark) != 0; });
}

void ScheduleTable::PurgeBeforeWeekStart() {
    CalendarTime now = clock_.Now();
    int32_t day = 0;
    DayNumber(now, &day, nullptr);
    const int32_t threshold = (day - now.tm_wday) * 1440;
    Compact([threshold](const ScheduleEntry& e) { return e.StartStamp >= threshold; });
}

}  // namespace zentrova
