#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "display/TestRun.h"
#include "schedule/Calendar.h"
#include "support/ScheduleFixture.h"

// The test run by moments against the test run minute by minute, over random schedules: both
// must write the same text, step by step or the whole run at once, and leave the same test
// marks.
namespace zentrova::testing {
namespace {

struct Range {
    const char* name;
    CalendarTime first;
    CalendarTime last;
    int32_t entries;
    int seeds;  // random schedules over this range
};

// The ends of a month, of February in a leap year and of a year, a week with two week digests,
// the last days the calendar holds, days with few entries and quiet hours between them, and a
// full table over a month end.
const Range kRanges[] = {
    {"MonthEnd", At(2008, 4, 28), At(2008, 5, 2), 300, 6},
    {"LeapDay", At(2008, 2, 27), At(2008, 3, 1), 300, 6},
    {"YearEnd", At(2008, 12, 29), At(2009, 1, 2), 300, 6},
    {"TwoWeeks", At(2009, 6, 1), At(2009, 6, 14), 500, 2},
    {"LastDaysOfTheCalendar", At(2099, 12, 29), At(2099, 12, 31), 200, 3},
    {"SparseDays", At(2008, 4, 1), At(2008, 4, 6), 40, 30},
    {"FullTable", At(2008, 5, 28), At(2008, 6, 4), ScheduleTable::ScheduleCapacity, 2},
};

void PrintTo(const Range& range, std::ostream* os) { *os << range.name; }

class RandomSchedule {
public:
    explicit RandomSchedule(uint32_t seed) : random_(seed) {}

    uint32_t Below(uint32_t n) { return random_() % n; }
    bool OneIn(uint32_t n) { return Below(n) == 0; }

    // Notice settings as a user may choose them, and now and then as a hand-edited profile
    // holds them: the daily time at midnight or at the day's last minute.
    void Settings(NoticeSettings& notice, BaseSettings& base) {
        notice.NoticeMethods = static_cast<uint16_t>(Below(0x80));
        notice.SendSetDayCount = static_cast<int32_t>(Below(5));
        notice.SendSetTimeCount =
            OneIn(2) ? 60 * static_cast<int32_t>(Below(49)) : static_cast<int32_t>(Below(3000));
        const int32_t dailyTimes[] = {0, 1, 540, 1439};
        notice.DayScheduleTime =
            OneIn(2) ? dailyTimes[Below(4)] : static_cast<int32_t>(Below(1440));
        notice.WeekScheduleSendDay = static_cast<int32_t>(Below(7));
        base.DataAutoRead = static_cast<int32_t>(Below(2));
    }

    // Entries from a few days before the range (their notices are due at once and queue up) to
    // a week after it (their leads fall inside). Starts crowd on a few hot minutes, so that
    // several are due in one minute and more than six in one hour, and on the minutes where
    // days and hours turn.
    void Fill(ScheduleTable& table, const Range& range, int32_t dailyTime) {
        const int32_t first = schedule::DayNumber(range.first) - 3;
        const int32_t days =
            std::min(schedule::DayNumber(range.last) + 7, schedule::kLastConvertibleDay) - first +
            1;
        // Hot minutes at two times of day on any day: a crowded hour comes back a day later.
        const int32_t hotTimes[] = {static_cast<int32_t>(Below(1440)),
                                    static_cast<int32_t>(Below(1440))};
        const int32_t edges[] = {0,    1,    59,  60, 61, dailyTime - 1, dailyTime, dailyTime + 1,
                                 1380, 1438, 1439};
        table.Count = range.entries;
        for (int32_t i = 0; i < range.entries; ++i) {
            ScheduleEntry& entry = table.Entries[i];
            entry = ScheduleEntry{};
            int32_t stamp = 0;
            if (OneIn(4)) {
                stamp = (first + static_cast<int32_t>(Below(days))) * 1440 + hotTimes[Below(2)];
            } else {
                const int32_t day = first + static_cast<int32_t>(Below(days));
                const int32_t edge = edges[Below(std::size(edges))];
                const int32_t minute =
                    OneIn(3) && edge >= 0 && edge < 1440 ? edge : static_cast<int32_t>(Below(1440));
                stamp = day * 1440 + minute;
            }
            SetStart(entry, stamp);
            entry.Methods = static_cast<uint16_t>(Below(0x80));
            const uint16_t options[] = {0, 0, 0, 0, 0, OwnSettingsOnly, Excluded, AllDay};
            entry.Options = options[Below(std::size(options))];
            entry.DaysBefore =
                OneIn(10) ? -static_cast<int32_t>(Below(2)) : static_cast<int32_t>(Below(7));
            entry.TimeBeforeMinutes =
                OneIn(2) ? 60 * static_cast<int32_t>(Below(30)) : static_cast<int32_t>(Below(3000));
            if (!OneIn(3)) {
                entry.EndHour = static_cast<int32_t>(Below(24));
                entry.EndMinute = static_cast<int32_t>(Below(60));
            }
            entry.Subject = "e" + std::to_string(i);
        }
    }

    static void SetStart(ScheduleEntry& entry, int32_t stamp) {
        const int32_t day = stamp / 1440;
        CalendarTime& t = entry.Start;
        ASSERT_EQ(schedule::DateFromDayNumber(day, &t.year, &t.month, &t.day), 0);
        t.hour = stamp % 1440 / 60;
        t.minute = stamp % 60;
        t.weekday = schedule::Weekday(day);
        entry.StartStamp = schedule::MinuteNumber(t);
    }

private:
    std::mt19937 random_;
};

class TestRunDifferentialTest : public ::testing::TestWithParam<Range> {
protected:
    // Starts both runs and steps them side by side. Before a few steps the schedule and the
    // settings change under both, as they may while the desktop's run is under way. With
    // `whole`, ByMoments runs to the end in one go (as the command line runs it) and nothing
    // changes under the runs.
    void RunBoth(RandomSchedule& random, const Range& range, bool whole) {
        ASSERT_EQ(byMoments.Start(range.first, range.last, true), TestRun::Started);
        ASSERT_EQ(everyMinute.Start(range.first, range.last, true), TestRun::Started);
        ASSERT_EQ(byMoments.Output(), everyMinute.Output());
        for (int step = 0; everyMinute.Running(); ++step) {
            if (!whole && random.OneIn(40)) Edit(random, range);
            const std::string expected = everyMinute.Step();
            if (whole) continue;
            const std::string got = byMoments.Step();
            ASSERT_EQ(Utf8(got), Utf8(expected)) << "step " << step;
            ASSERT_EQ(byMoments.Running(), everyMinute.Running());
        }
        if (whole) {
            byMoments.RunToEnd();
            ASSERT_EQ(Utf8(byMoments.Output()), Utf8(everyMinute.Output()));
            ASSERT_FALSE(byMoments.Running());
        }
        for (int32_t i = 0; i < reference.Count; ++i) {
            ASSERT_EQ(table.Entries[i].TestSentState, reference.Entries[i].TestSentState) << i;
        }
        const std::string out = Utf8(everyMinute.Output());
        for (std::size_t at = 0; (at = out.find("日次処理の実行", at)) != std::string::npos; ++at) {
            ++dailyJobs;
        }
        for (std::size_t at = 0; (at = out.find("送信回数オーバー", at)) != std::string::npos;
             ++at) {
            ++overLimit;
        }
        for (int32_t i = 0; i < reference.Count; ++i) {
            for (uint16_t bits = reference.Entries[i].TestSentState; bits != 0; bits &= bits - 1) {
                ++reported;
            }
        }
    }

    void Edit(RandomSchedule& random, const Range& range) {
        notice.NoticeMethods = static_cast<uint16_t>(random.Below(0x80));
        notice.DayScheduleTime = static_cast<int32_t>(random.Below(1440));
        const int32_t i = static_cast<int32_t>(random.Below(static_cast<uint32_t>(table.Count)));
        ScheduleEntry& entry = table.Entries[i];
        RandomSchedule::SetStart(entry, schedule::DayNumber(range.first) * 1440 +
                                            static_cast<int32_t>(random.Below(2 * 1440)));
        entry.Methods = static_cast<uint16_t>(random.Below(0x80));
        reference.Entries[i] = entry;
    }

    FakeClock clock{2008, 4, 2, 9, 0};
    ScheduleTable table{clock};
    ScheduleTable reference{clock};
    NoticeSettings notice;
    BaseSettings base;
    TestRun byMoments{table, notice, base, TestRun::Stepping::ByMoments};
    TestRun everyMinute{reference, notice, base, TestRun::Stepping::EveryMinute};
    int dailyJobs = 0;
    int overLimit = 0;
    int reported = 0;
};

TEST_P(TestRunDifferentialTest, ByMomentsWritesWhatEveryMinuteWrites) {
    const Range& range = GetParam();
    for (int seed = 0; seed < range.seeds; ++seed) {
        SCOPED_TRACE(::testing::Message() << range.name << " seed " << seed);
        RandomSchedule random(static_cast<uint32_t>(7919 * seed + range.entries));
        random.Settings(notice, base);
        random.Fill(table, range, notice.DayScheduleTime);
        reference.Entries = table.Entries;
        reference.Count = table.Count;
        RunBoth(random, range, seed % 2 == 1);
        if (HasFatalFailure()) return;
    }
    // The schedules are busy enough to hold what the runs must agree on.
    EXPECT_GT(reported, range.entries);
    EXPECT_GT(overLimit, 0);
    EXPECT_GT(dailyJobs, range.seeds);
}

INSTANTIATE_TEST_SUITE_P(Ranges, TestRunDifferentialTest, ::testing::ValuesIn(kRanges),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrova::testing
