#pragma once

#include <cstdint>
#include <string>

#include "ports/Clock.h"

// Calendar arithmetic of the schedule: dates as day numbers counted from 1900/01/01 (day 1),
// moments as minute numbers (day number * 1440 + minute of day). Built on <chrono>'s civil
// calendar; nothing here depends on a clock.
//
//   const int32_t day = schedule::DayNumber(entry.Start);       // 2008/04/01 -> 39538
//   entry.Start.weekday = schedule::Weekday(day);               // 0 = Sunday
//   entry.StartStamp = schedule::MinuteNumber(entry.Start);
//   int y, m, d;
//   if (schedule::DateFromDayNumber(day + 7, &y, &m, &d) == 0) ...
//   schedule::FormatDateTime(entry.Start);                      // "2008/04/01 09:30"
namespace zentrova::schedule {

// The first and last day numbers DateFromDayNumber converts back: 1899/12/31 written as
// 1900/01/00, and 2099/12/31.
inline constexpr int32_t kFirstConvertibleDay = 0;
inline constexpr int32_t kLastConvertibleDay = 73049;

// The fields are taken as they stand: the day is added to the start of the month whatever its
// value (2008/02/31 is 2008/03/02), a month outside 1..12 counts as January or December, and a
// year before 1900 counts from 1 January 1900. Any int is accepted; the result is computed in 64
// bits and wraps to 32 bits, never overflowing.
int64_t DayNumber64(const CalendarTime& t);
int32_t DayNumber(const CalendarTime& t);
// hour * 60 + minute, as it stands.
int32_t MinuteOfDay(const CalendarTime& t);
// DayNumber * 1440 + MinuteOfDay, computed in 64 bits and wrapped to 32.
int32_t MinuteNumber(const CalendarTime& t);

// The date of a day number: 0, or -1 (outputs untouched) outside
// kFirstConvertibleDay..kLastConvertibleDay.
int DateFromDayNumber(int32_t dayNumber, int* year, int* month, int* day);

// Weekday (0 = Sunday) of a day number; day 1 is a Monday.
int Weekday(int32_t dayNumber);

// True for a real Gregorian date (month 1-12, day within its month).
bool IsValidDate(int year, int month, int day);

// Days in month (1-12) of year; 31 for a month outside that range.
int DaysInMonth(int year, int month);

// The one written form of a date, "%04d/%02d/%02d" (2008/04/01), and of a time of day,
// "%02d:%02d" (09:30): log lines, mails, listings and the stored control times all use these.
std::string FormatDate(int year, int month, int day);
std::string FormatDate(const CalendarTime& t);
std::string FormatTime(int hour, int minute);
std::string FormatTime(const CalendarTime& t);
// FormatDate and FormatTime with a space between: "2008/04/01 09:30".
std::string FormatDateTime(const CalendarTime& t);

// The start a table entry may hold, as every reader takes it: a year from 1900 to 2100, a month,
// a day from 1 to 31 (taken as it stands, see above), an hour and a minute of the day.
bool DateInRange(const CalendarTime& t);
bool TimeInRange(const CalendarTime& t);

}  // namespace zentrova::schedule
