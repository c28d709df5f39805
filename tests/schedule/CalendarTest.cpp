#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <climits>

#include "schedule/Calendar.h"
#include "support/CalendarTimes.h"

namespace zentrova::testing {
namespace {

namespace chr = std::chrono;

int Packed(int year, int month, int day) { return year * 10000 + month * 100 + day; }

// Day numbers and weekdays worked out by hand from the calendar's rules (1900 and 2100 are not
// leap years, 1904 and 2000 are) and from well-known dates, not from <chrono>.
TEST(CalendarTest, KnownDatesAcrossLeapYearsMonthEndsAndTheRangeEnds) {
    enum { Sun, Mon, Tue, Wed, Thu, Fri, Sat };
    const struct {
        int year, month, day;
        int32_t dayNumber;
        int weekday;
    } cases[] = {
        {1900, 1, 1, 1, Mon},      {1900, 2, 28, 59, Wed},     {1900, 3, 1, 60, Thu},
        {1900, 12, 31, 365, Mon},  {1901, 1, 1, 366, Tue},     {1904, 2, 29, 1520, Mon},
        {1904, 3, 1, 1521, Tue},   {1970, 1, 1, 25568, Thu},   {1999, 12, 31, 36524, Fri},
        {2000, 2, 29, 36584, Tue}, {2000, 3, 1, 36585, Wed},   {2000, 12, 31, 36890, Sun},
        {2008, 4, 1, 39538, Tue},  {2099, 12, 31, 73049, Thu}, {2100, 1, 1, 73050, Fri},
        {2100, 2, 28, 73108, Sun}, {2100, 3, 1, 73109, Mon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Packed(c.year, c.month, c.day));
        const CalendarTime t = Fields(c.year, c.month, c.day, 9, 30);
        EXPECT_EQ(schedule::DayNumber(t), c.dayNumber);
        EXPECT_EQ(schedule::MinuteOfDay(t), 570);
        EXPECT_EQ(schedule::MinuteNumber(t), c.dayNumber * 1440 + 570);
        EXPECT_EQ(schedule::Weekday(c.dayNumber), c.weekday);
        int y = 0, m = 0, d = 0;
        if (c.dayNumber <= schedule::kLastConvertibleDay) {
            ASSERT_EQ(schedule::DateFromDayNumber(c.dayNumber, &y, &m, &d), 0);
            EXPECT_EQ(Packed(y, m, d), Packed(c.year, c.month, c.day));
        } else {
            EXPECT_EQ(schedule::DateFromDayNumber(c.dayNumber, &y, &m, &d), -1);
        }
    }
}

// The standard library's calendar as a second reference: every day from 1900 to 2150 has the
// day number that counts from 31 December 1899, and every day up to 2099 converts back.
TEST(CalendarTest, DayNumbersAgreeWithTheCivilCalendar) {
    const chr::sys_days epoch = chr::year{1899} / chr::December / 31;
    for (chr::sys_days d = chr::year{1900} / 1 / 1; d <= chr::sys_days{chr::year{2150} / 12 / 31};
         d += chr::days{1}) {
        const chr::year_month_day ymd{d};
        const int y = static_cast<int>(ymd.year());
        const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
        const int dd = static_cast<int>(static_cast<unsigned>(ymd.day()));
        const int32_t expected = static_cast<int32_t>((d - epoch).count());
        const CalendarTime t = Fields(y, m, dd, 23, 59);
        ASSERT_EQ(schedule::DayNumber(t), expected) << y << "/" << m << "/" << dd;
        ASSERT_EQ(schedule::MinuteOfDay(t), 23 * 60 + 59);
        ASSERT_EQ(schedule::Weekday(expected), static_cast<int>(chr::weekday{d}.c_encoding()))
            << y << "/" << m << "/" << dd;
        if (y <= 2099) {
            int oy = 0, om = 0, od = 0;
            ASSERT_EQ(schedule::DateFromDayNumber(expected, &oy, &om, &od), 0);
            ASSERT_EQ(Packed(oy, om, od), Packed(y, m, dd));
        }
    }
}

TEST(CalendarTest, NamedDaysAndMinuteNumbers) {
    struct Case {
        CalendarTime t;
        int32_t day;
        int32_t minuteNumber;
    } cases[] = {
        {Fields(1900, 1, 1), 1, 1440},
        {Fields(2099, 12, 31), 73049, 73049 * 1440},
        {Fields(2100, 1, 1), 73050, 73050 * 1440},
        {Fields(2000, 2, 29), 36584, 36584 * 1440},
        {Fields(2000, 3, 1), 36585, 36585 * 1440},
        {Fields(2008, 4, 1, 9, 30), 39538, 56935290},
        {Fields(2008, 2, 31), 39508, 39508 * 1440},  // taken as it stands: 2008/03/02
    };
    for (const auto& c : cases) {
        EXPECT_EQ(schedule::DayNumber(c.t), c.day);
        EXPECT_EQ(schedule::MinuteNumber(c.t), c.minuteNumber);
    }
}

// Fields a reader stores before it checks the row are counted as they stand.
TEST(CalendarTest, FieldsOutsideTheirRangesAreCountedAsTheyStand) {
    const struct {
        const char* what;
        CalendarTime t;
        int32_t dayNumber;
    } cases[] = {
        {"day 0 is the last of the month before", Fields(2008, 3, 0), 39506},
        {"a month past December counts as December", Fields(2008, 14, 1), 39782},
        {"a month before January counts as January", Fields(2008, -3, 1), 39447},
        // A year before 1900 counts from day 0, with its own month lengths: 1895 is a common
        // year, 1896 a leap year.
        {"1895/03/01", Fields(1895, 3, 1), 60},
        {"1896/03/01", Fields(1896, 3, 1), 61},
    };
    for (const auto& c : cases) EXPECT_EQ(schedule::DayNumber(c.t), c.dayNumber) << c.what;
}

TEST(CalendarTest, DateFromDayNumberConvertsItsRangeAndRefusesTheRest) {
    int y = 7, m = 8, d = 9;
    ASSERT_EQ(schedule::DateFromDayNumber(0, &y, &m, &d), 0);
    EXPECT_EQ(Packed(y, m, d), Packed(1900, 1, 0));
    ASSERT_EQ(schedule::DateFromDayNumber(schedule::kLastConvertibleDay, &y, &m, &d), 0);
    EXPECT_EQ(Packed(y, m, d), Packed(2099, 12, 31));
    for (int32_t n : {-1, 73050, INT32_MAX, INT32_MIN}) {
        y = 7, m = 8, d = 9;
        EXPECT_EQ(schedule::DateFromDayNumber(n, &y, &m, &d), -1) << n;
        EXPECT_EQ(Packed(y, m, d), 70809) << n;
    }
}

// A reader may store any int in the fields before it checks the row; the arithmetic must stay
// defined and quick for them, years far beyond <chrono>'s range included.
TEST(CalendarTest, AbsurdFieldsGiveDefinedResultsAtOnce) {
    CalendarTime t = Fields(2008, 4, 1);
    t.year = INT_MAX;
    t.day = INT_MAX;
    t.hour = INT_MAX;
    t.minute = INT_MIN;
    t.month = 99;
    (void)schedule::DayNumber(t);
    (void)schedule::MinuteNumber(t);
    t.year = INT_MIN;
    t.month = INT_MIN;
    (void)schedule::DayNumber(t);
    (void)schedule::MinuteNumber(t);

    // Four hundred Gregorian years hold 146,097 days, however far out.
    for (int year : {2008, 40000, 1000000000}) {
        const CalendarTime a = Fields(year, 3, 1);
        const CalendarTime b = Fields(year + 400, 3, 1);
        EXPECT_EQ(schedule::DayNumber64(b) - schedule::DayNumber64(a), 146097) << year;
    }
    EXPECT_EQ(
        schedule::DayNumber64(Fields(40000, 1, 1)) - schedule::DayNumber64(Fields(2000, 1, 1)),
        95 * 146097);
}

// Weekdays come from the date alone; a clock whose weekday disagrees with its date changes
// nothing.
TEST(CalendarTest, WeekdaysDoNotDependOnAClock) {
    struct SkewedClock final : Clock {
        CalendarTime Now() const override {
            CalendarTime t = Fields(2008, 4, 2, 9, 0);
            t.weekday = 4;
            return t;
        }
    } skewed;
    const int32_t sunday = schedule::DayNumber(Fields(2008, 3, 30));
    EXPECT_EQ(schedule::Weekday(sunday), 0);
    EXPECT_EQ(schedule::Weekday(schedule::DayNumber(skewed.Now())), 3);
    EXPECT_EQ(schedule::Weekday(0), 0);
    EXPECT_EQ(schedule::Weekday(-1), 6);
}

TEST(CalendarTest, MonthLengthsAndValidDates) {
    const struct {
        int year, month;
        int days;
    } months[] = {{1900, 2, 28}, {1904, 2, 29}, {2000, 2, 29}, {2100, 2, 28},
                  {2007, 2, 28}, {2008, 1, 31}, {2008, 4, 30}, {2008, 12, 31}};
    for (const auto& c : months) {
        SCOPED_TRACE(c.year * 100 + c.month);
        EXPECT_EQ(schedule::DaysInMonth(c.year, c.month), c.days);
        EXPECT_TRUE(schedule::IsValidDate(c.year, c.month, c.days));
        EXPECT_FALSE(schedule::IsValidDate(c.year, c.month, c.days + 1));
    }
    EXPECT_EQ(schedule::DaysInMonth(2008, 0), 31);
    EXPECT_EQ(schedule::DaysInMonth(2008, 13), 31);
    for (const auto& [y, m, d] : {std::array{2008, 0, 1}, std::array{2008, 13, 1},
                                  std::array{2008, 1, 0}, std::array{2008, 1, -1}}) {
        EXPECT_FALSE(schedule::IsValidDate(y, m, d)) << Packed(y, m, d);
    }
}

// The one written form of dates and times: zero-padded to its width, and a value wider than its
// field (as a file may hold before its row is checked) written whole rather than cut.
TEST(CalendarTest, DatesAndTimesAreWrittenInOneForm) {
    const struct {
        CalendarTime t;
        const char* date;
        const char* time;
    } cases[] = {
        {Fields(2008, 4, 1, 9, 5), "2008/04/01", "09:05"},
        {Fields(2099, 12, 31, 23, 59), "2099/12/31", "23:59"},
        {CalendarTime{}, "1900/01/00", "00:00"},
        {Fields(12345, 13, 100, 24, 123), "12345/13/100", "24:123"},
        {Fields(7, -1, 3, -2, 0), "0007/-1/03", "-2:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(schedule::FormatDate(c.t), c.date);
        EXPECT_EQ(schedule::FormatDate(c.t.year, c.t.month, c.t.day), c.date);
        EXPECT_EQ(schedule::FormatTime(c.t), c.time);
        EXPECT_EQ(schedule::FormatDateTime(c.t), std::string(c.date) + " " + c.time);
    }
}

}  // namespace
}  // namespace zentrova::testing
