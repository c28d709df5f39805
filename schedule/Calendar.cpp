#include "schedule/Calendar.h"

#include <chrono>

#include "text/Format.h"

namespace zentrova::schedule {
namespace {

namespace chr = std::chrono;

// Day 0 of the count; day 1 is 1900/01/01.
constexpr chr::sys_days kDayZero = chr::year{1899} / chr::December / 31;
constexpr chr::sys_days kFirstDay = chr::year{1900} / chr::January / 1;
// The Gregorian calendar repeats every 400 years, which hold this many days.
constexpr int64_t kYearsPerCycle = 400;
constexpr int64_t kDaysPerCycle = 146097;

int64_t DaysBetween(chr::sys_days from, chr::sys_days to) { return (to - from).count(); }

// Days from 1900/01/01 to 1 January of 1900 + yearsSince1900 (>= 0). Whole 400-year cycles are
// counted without the calendar, so every int stays within <chrono>'s range of years.
int64_t DaysBeforeYear(int64_t yearsSince1900) {
    const int64_t cycles = yearsSince1900 / kYearsPerCycle;
    const int rest = static_cast<int>(yearsSince1900 % kYearsPerCycle);
    return cycles * kDaysPerCycle +
           DaysBetween(kFirstDay, chr::year{1900 + rest} / chr::January / 1);
}

// Days from 1 January to the first of month0 in a year as leap as `year`. Only the year's
// remainder by 400 is used: it is leap exactly when the year is, and lies within <chrono>'s range.
int64_t DaysBeforeMonth(int64_t year, int month0) {
    const chr::year y{static_cast<int>(year % kYearsPerCycle)};
    const chr::month m{static_cast<unsigned>(month0 + 1)};
    return DaysBetween(y / chr::January / 1, y / m / 1);
}

}  // namespace

int64_t DayNumber64(const CalendarTime& t) {
    const int64_t years = int64_t{t.year} - 1900;
    const int month0 = t.month < 1 ? 0 : (t.month > 12 ? 11 : t.month - 1);
    return DaysBeforeYear(years < 0 ? 0 : years) + DaysBeforeMonth(1900 + years, month0) + t.day;
}

int32_t DayNumber(const CalendarTime& t) { return static_cast<int32_t>(DayNumber64(t)); }

int32_t MinuteOfDay(const CalendarTime& t) {
    return static_cast<int32_t>(static_cast<int64_t>(t.hour) * 60 + t.minute);
}

int32_t MinuteNumber(const CalendarTime& t) {
    const int64_t minuteOfDay = static_cast<int64_t>(t.hour) * 60 + t.minute;
    return static_cast<int32_t>(DayNumber64(t) * 1440 + minuteOfDay);
}

int DateFromDayNumber(int32_t dayNumber, int* year, int* month, int* day) {
    if (dayNumber < kFirstConvertibleDay || dayNumber > kLastConvertibleDay) return -1;
    if (dayNumber == 0) {
        // The day before the first is written as day 0 of its first month.
        *year = 1900;
        *month = 1;
        *day = 0;
        return 0;
    }
    const chr::year_month_day date{kDayZero + chr::days{dayNumber}};
    *year = static_cast<int>(date.year());
    *month = static_cast<int>(static_cast<unsigned>(date.month()));
    *day = static_cast<int>(static_cast<unsigned>(date.day()));
    return 0;
}

int Weekday(int32_t dayNumber) {
    return static_cast<int>(chr::weekday{kDayZero + chr::days{dayNumber}}.c_encoding());
}

bool IsValidDate(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    return chr::year_month_day{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                               chr::day{static_cast<unsigned>(day)}}
        .ok();
}

bool DateInRange(const CalendarTime& t) {
    return t.day >= 1 && t.day <= 31 && t.month >= 1 && t.month <= 12 && t.year >= 1900 &&
           t.year <= 2100;
}

bool TimeInRange(const CalendarTime& t) {
    return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59;
}

int DaysInMonth(int year, int month) {
    if (month < 1 || month > 12) return 31;
    const chr::year_month_day_last last{chr::year{year} / chr::month{static_cast<unsigned>(month)} /
                                        chr::last};
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

std::string FormatDate(int year, int month, int day) {
    return text::Format("%04d/%02d/%02d", year, month, day);
}

std::string FormatDate(const CalendarTime& t) { return FormatDate(t.year, t.month, t.day); }

std::string FormatTime(int hour, int minute) { return text::Format("%02d:%02d", hour, minute); }

std::string FormatTime(const CalendarTime& t) { return FormatTime(t.hour, t.minute); }

std::string FormatDateTime(const CalendarTime& t) { return FormatDate(t) + ' ' + FormatTime(t); }

}  // namespace zentrova::schedule
