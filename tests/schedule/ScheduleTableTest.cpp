#include <gtest/gtest.h>

#include <chrono>
#include <climits>

#include "ScheduleTestSupport.h"

namespace zentrova::testing {
namespace {

namespace chr = std::chrono;

CalendarTime At(int year, int month, int day, int hour = 0, int minute = 0) {
    CalendarTime t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return t;
}

class ScheduleTableTest : public ::testing::Test {
protected:
    FakeClock clock{2008, 4, 2, 9, 0};  // a Wednesday
    ScheduleTable table{clock};
};

// The standard library's calendar is the reference: every day from 1900 to 2150 has the day
// number that counts from 31 December 1899, and every day up to 2099 converts back.
TEST_F(ScheduleTableTest, DayNumbersAgreeWithTheCivilCalendar) {
    const chr::sys_days epoch = chr::year{1899} / chr::December / 31;
    for (chr::sys_days d = chr::year{1900} / 1 / 1; d <= chr::sys_days{chr::year{2150} / 12 / 31};
         d += chr::days{1}) {
        const chr::year_month_day ymd{d};
        const int y = static_cast<int>(ymd.year());
        const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
        const int dd = static_cast<int>(static_cast<unsigned>(ymd.day()));
        const int32_t expected = static_cast<int32_t>((d - epoch).count());
        int32_t day = 0, minute = -1;
        ASSERT_EQ(table.DayNumber(At(y, m, dd, 23, 59), &day, &minute), 1);
        ASSERT_EQ(day, expected) << y << "/" << m << "/" << dd;
        ASSERT_EQ(minute, 23 * 60 + 59);
        ASSERT_EQ(table.Weekday(day), static_cast<int>(chr::weekday{d}.c_encoding()))
            << y << "/" << m << "/" << dd;
        if (y <= 2099) {
            int oy = 0, om = 0, od = 0;
            ASSERT_EQ(table.DateFromDayNumber(day, &oy, &om, &od), 0);
            ASSERT_EQ(oy * 10000 + om * 100 + od, y * 10000 + m * 100 + dd);
        }
    }
}

TEST_F(ScheduleTableTest, NamedDaysAndMinuteNumbers) {
    struct Case {
        CalendarTime t;
        int32_t day;
        int32_t minuteNumber;
    } cases[] = {
        {At(1900, 1, 1), 1, 1440},
        {At(2099, 12, 31), 73049, 73049 * 1440},
        {At(2100, 1, 1), 73050, 73050 * 1440},
        {At(2000, 2, 29), 36584, 36584 * 1440},
        {At(2000, 3, 1), 36585, 36585 * 1440},
        {At(2008, 4, 1, 9, 30), 39538, 56935290},
        {At(2008, 2, 31), 39508, 39508 * 1440},  // taken as it stands: 2008/03/02
    };
    for (const auto& c : cases) {
        int32_t day = 0;
        table.DayNumber(c.t, &day, nullptr);
        EXPECT_EQ(day, c.day);
        EXPECT_EQ(table.MinuteNumber(c.t), c.minuteNumber);
    }
}

TEST_F(ScheduleTableTest, DateFromDayNumberRefusesDaysOutsideItsRangeAndLeavesOutputs) {
    for (int32_t n : {-1, 73050, INT32_MAX, INT32_MIN}) {
        int y = 7, m = 8, d = 9;
        EXPECT_EQ(table.DateFromDayNumber(n, &y, &m, &d), -1) << n;
        EXPECT_EQ(y * 10000 + m * 100 + d, 70809) << n;
    }
}

// A reader may store any int in the fields before it checks the row; the arithmetic must stay
// defined and quick for them.
TEST_F(ScheduleTableTest, AbsurdFieldsGiveDefinedResultsAtOnce) {
    CalendarTime t = At(2008, 4, 1);
    t.tm_year = INT_MAX;
    t.tm_mday = INT_MAX;
    t.tm_hour = INT_MAX;
    t.tm_min = INT_MIN;
    t.tm_mon = 99;
    int32_t day = 0, minute = 0;
    EXPECT_EQ(table.DayNumber(t, &day, &minute), 1);
    (void)table.MinuteNumber(t);
    t.tm_year = INT_MIN;
    t.tm_mon = -5;
    EXPECT_EQ(table.DayNumber(t, &day, &minute), 1);
}

TEST_F(ScheduleTableTest, WeekdayBaseFollowsTheClock) {
    // A clock whose weekday disagrees with its date by one moves every computed weekday by one.
    struct SkewedClock final : Clock {
        CalendarTime Now() const override {
            CalendarTime t = At(2008, 4, 2, 9, 0);
            t.tm_wday = 4;
            return t;
        }
    } skewed;
    ScheduleTable skewedTable(skewed);
    int32_t day = 0;
    table.DayNumber(At(2008, 3, 30), &day, nullptr);
    EXPECT_EQ(table.WeekdayBase, 0);
    EXPECT_EQ(table.Weekday(day), 0);
    EXPECT_EQ(skewedTable.Weekday(day), 1);
}

TEST_F(ScheduleTableTest, OrderByStartListsEqualStartsLaterPositionFirst) {
    int32_t untouched[1] = {-7};
    table.OrderByStart(untouched);
    EXPECT_EQ(untouched[0], -7);

    const int minutes[] = {50, 10, 30, 20, 40, 30, 10, 20};
    for (int i = 0; i < 8; ++i) PutEntry(table, i, 2008, 4, 1, 9, minutes[i]);
    int32_t order[8] = {};
    table.OrderByStart(order);
    EXPECT_EQ(std::vector<int32_t>(order, order + 8),
              (std::vector<int32_t>{6, 1, 7, 3, 5, 2, 4, 0}));
}

TEST_F(ScheduleTableTest, CopyEntryCopiesEveryField) {
    ScheduleEntry source;
    source.SentState = 3;
    source.TestSentState = 4;
    source.Methods = 5;
    source.Options = 6;
    source.Start = At(2008, 4, 1, 9, 30);
    source.EndHour = 10;
    source.EndMinute = 15;
    source.Subject = "s";
    source.Body = "b";
    source.TimeBeforeMinutes = 90;
    source.DaysBefore = 2;
    source.To = "t";
    source.Cc = "c";
    source.Bcc = "bc";
    source.StartStamp = 42;
    source.SentStateLine = 7;
    ScheduleEntry destination;
    ScheduleTable::CopyEntry(source, destination);
    EXPECT_EQ(Describe(destination), Describe(source));
    EXPECT_EQ(destination.TestSentState, 4);
    EXPECT_EQ(destination.StartStamp, 42);
    EXPECT_EQ(destination.SentStateLine, 7);
    ScheduleTable::CopyEntry(destination, destination);
    EXPECT_EQ(destination.Subject, "s");
}

TEST_F(ScheduleTableTest, KeepMarkedEntriesKeepsOrderAndMovesWholeEntries) {
    table.KeepMarkedEntries();
    EXPECT_EQ(table.Count, 0);
    for (int i = 0; i < 5; ++i) {
        PutEntry(table, i, 2008, 4, 1, 9, i, std::string(1, static_cast<char>('a' + i)))
            .SentStateLine = 10 + i;
    }
    table.Entries[1].Options = ImportMark;
    table.Entries[4].Options = ImportMark | OwnSettingsOnly;
    table.KeepMarkedEntries();
    ASSERT_EQ(table.Count, 2);
    EXPECT_EQ(table.Entries[0].Subject, "b");
    EXPECT_EQ(table.Entries[0].SentStateLine, 11);
    EXPECT_EQ(table.Entries[1].Subject, "e");
    EXPECT_EQ(table.Entries[1].SentStateLine, 14);
    EXPECT_EQ(table.Entries[1].Options, ImportMark | OwnSettingsOnly);
}

TEST_F(ScheduleTableTest, PurgeDropsWhatStartedBeforeThisWeeksSunday) {
    table.PurgeBeforeWeekStart();
    EXPECT_EQ(table.Count, 0);

    struct Case {
        int y, m, d, h, min;
        bool kept;
    };
    struct Run {
        int y, m, d, h, min;  // now
        std::vector<Case> entries;
    } runs[] = {
        {2008,
         4,
         2,
         9,
         0,
         {{2008, 3, 29, 23, 59, false}, {2008, 3, 30, 0, 0, true}, {2008, 4, 1, 8, 0, true}}},
        // On a Sunday: that Sunday's earlier entries stay, the Saturday before goes.
        {2008,
         3,
         30,
         12,
         0,
         {{2008, 3, 30, 0, 0, true}, {2008, 3, 29, 12, 0, false}, {2008, 3, 30, 11, 0, true}}},
    };
    for (const auto& run : runs) {
        clock.Set(run.y, run.m, run.d, run.h, run.min);
        table.Count = 0;
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < run.entries.size(); ++i) {
            const Case& c = run.entries[i];
            PutEntry(table, static_cast<int32_t>(i), c.y, c.m, c.d, c.h, c.min, std::to_string(i));
            if (c.kept) expected.push_back(std::to_string(i));
        }
        table.PurgeBeforeWeekStart();
        std::vector<std::string> kept;
        for (int32_t i = 0; i < table.Count; ++i) kept.push_back(table.Entries[i].Subject);
        EXPECT_EQ(kept, expected) << run.d;
    }
}

}  // namespace
}  // namespace zentrova::testing
