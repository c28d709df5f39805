/*
 * Checks the retry timing rules. It covers the delay in minutes after each failed try, and when
 * the next try falls given the hours limit and a delay scale for tests. It also checks the round
 * trip between calendar fields and WallSeconds.
 */
#include <gtest/gtest.h>

#include "outbox/RetryRule.h"

namespace zentrova {
namespace {

TEST(RetryDelayMinutesTest, BacksOffThenEveryHalfHour) {
    std::vector<int> delays;
    // Failures 1 to 4 back off by 1, 2, 5 and 10 minutes; from the fifth failure on, the delay
    // stays at 30.
    for (int failed = 1; failed <= 8; ++failed) delays.push_back(RetryDelayMinutes(failed));
    EXPECT_EQ(delays, (std::vector<int>{1, 2, 5, 10, 30, 30, 30, 30}));
}

struct LimitCase {
    const char* what;
    WallSeconds sinceQueued;  // seconds from queueing to the failure
    int failedTries;
    int32_t limitHours;
    WallSeconds expectedDelay;  // 0: given up
    // Multiplies the delay but not the limit. The cases below expect at least one second, and a
    // scale above 1 to leave the delay unchanged.
    double delayScale = 1.0;
};

class NextTryAfterFailureTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(NextTryAfterFailureTest, SchedulesWithinTheLimit) {
    const LimitCase& c = GetParam();
    const WallSeconds queued = 1'000'000;
    const WallSeconds next = NextTryAfterFailure(queued, queued + c.sinceQueued, c.failedTries,
                                                 c.limitHours, c.delayScale);
    // NextTryAfterFailure returns 0 when it gives up and an absolute time otherwise, so the check
    // compares the gap from the failure.
    EXPECT_EQ(next == 0 ? 0 : next - (queued + c.sinceQueued), c.expectedDelay) << c.what;
}

// For example, 11.5 h after queueing, the sixth delay of 1800 s lands exactly on 12 h and is
// allowed, while one second later is past the limit. Scaled by 0.01, 300 s becomes 3 s and 1800 s
// becomes 18 s. A 1 h limit is passed by 3000 + 1800 s.
INSTANTIATE_TEST_SUITE_P(
    Rule, NextTryAfterFailureTest,
    ::testing::Values(LimitCase{"first failure", 0, 1, 12, 60},
                      LimitCase{"third failure", 180, 3, 12, 300},
                      LimitCase{"retries off", 0, 1, 0, 0},
                      LimitCase{"negative limit is off", 0, 1, -5, 0},
                      LimitCase{"next try exactly at the limit", 11 * 3600 + 1800, 6, 12, 1800},
                      LimitCase{"next try past the limit", 11 * 3600 + 1801, 6, 12, 0},
                      LimitCase{"one-hour limit", 3000, 5, 1, 0},
                      LimitCase{"scaled for a test", 0, 3, 12, 3, 0.01},
                      LimitCase{"scaled, never below a second", 0, 1, 12, 1, 0.001},
                      LimitCase{"a scale above 1 never lengthens", 0, 1, 12, 60, 5.0},
                      LimitCase{"the limit is not scaled", 11 * 3600 + 1801, 6, 12, 18, 0.01},
                      LimitCase{"scaled, retries still off", 0, 1, 0, 0, 0.01}));

TEST(WallSecondsTest, RoundTripsTheCalendarFields) {
    CalendarTime t;
    t.year = 2008, t.month = 4, t.day = 2, t.hour = 23, t.minute = 59, t.second = 30;
    // Adding 60 s to 23:59:30 crosses midnight, so the day, hour and minute all roll over while
    // the seconds stay at 30.
    const CalendarTime back = FromWallSeconds(ToWallSeconds(t) + 60);
    EXPECT_EQ(back.year, 2008);
    EXPECT_EQ(back.month, 4);
    EXPECT_EQ(back.day, 3);
    EXPECT_EQ(back.hour, 0);
    EXPECT_EQ(back.minute, 0);
    EXPECT_EQ(back.second, 30);
    EXPECT_EQ(back.weekday, 4);  // Thursday
}

}  // namespace
}  // namespace zentrova
