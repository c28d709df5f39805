/*
 * Checks the rules that decide when a notice is due and how the table is scanned for it. DueMethod
 * and DueMethodAt pick, for one entry, the first reached method among its candidates at a given
 * time. FindDueNotification walks the table circularly from its ScanCursor, copies the found entry
 * and records the sent method. DailyJobDue, NextDailyJobMoment and WeekDigestKind decide when the
 * daily and weekly digests run. Two randomized tests with fixed seeds check minute by minute that
 * the computed next moments agree with the due rules.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <vector>

#include "notify/DueRules.h"
#include "support/FileStatusAssert.h"
#include "support/ScheduleFixture.h"
#include "support/TempFolder.h"

namespace zentrova::testing {
namespace {

// ---- DueMethod: the moment of each method ------------------------------------------------

struct DueCase {
    const char* name;
    CalendarTime start;
    uint16_t candidates;
    int32_t daysBefore;  // the entry's
    int32_t timeBefore;  // the entry's, minutes
    DueParams params;
    CalendarTime now;
    uint16_t expected;
};

// Defaults: a settings day lead of 1, a settings time lead of 120 minutes and a daily time of 540,
// which is 09:00 in minutes after midnight. GlobalMethods stays 0, so only the entry's candidates
// count.
DueParams Params(int32_t k = 1, int32_t h = 120, int32_t d = 540) { return DueParams{0, k, h, d}; }

class DueMethodTest : public ScheduleFixture, public ::testing::WithParamInterface<DueCase> {};

TEST_P(DueMethodTest, FirstReachedMethodInFixedOrder) {
    const DueCase& c = GetParam();
    // The candidates are given both as the entry's methods and directly to DueMethod.
    ScheduleEntry& entry = Add(c.start, c.candidates);
    entry.DaysBefore = c.daysBefore;
    entry.TimeBeforeMinutes = c.timeBefore;
    EXPECT_EQ(DueMethod(entry, c.candidates, c.params, c.now), c.expected);
}

// Worked cases: with the 540 daily time, an 08:00 start is announced at 09:00 the day before and a
// 09:00 start on its own day. SetTime 60 before 2009/01/01 00:30 falls on 2008/12/31 23:30, and
// three days before 2008/03/02 reaches 02/28 through the leap day. SettingsSetDays uses the
// params' 2, not the entry's 5, so 04/08 is due and 04/07 is not. Before a 12:00 start, 30 minutes
// gives 11:30 and 180 gives 09:00, so only SettingsSetTime is reached at 09:00. 127 sets all seven
// method bits.
const DueCase kDueCases[] = {
    // An 08:00 start with the daily time 09:00: both the day before and the day itself are
    // announced at 09:00 the day before, DayBefore first.
    {"OnDayAndDayBeforeEarlyStartNotYet", At(2008, 4, 10, 8, 0), OnDay | DayBefore, 0, 0, Params(),
     At(2008, 4, 9, 8, 59), 0},
    {"OnDayAndDayBeforeEarlyStartDayBeforeFirst", At(2008, 4, 10, 8, 0), OnDay | DayBefore, 0, 0,
     Params(), At(2008, 4, 9, 9, 0), DayBefore},
    {"OnDayEarlyStartAtDailyTimeOfDayBefore", At(2008, 4, 10, 8, 0), OnDay, 0, 0, Params(),
     At(2008, 4, 9, 9, 0), OnDay},
    {"OnDayStartAtDailyTimeSameDay", At(2008, 4, 10, 9, 0), OnDay, 0, 0, Params(),
     At(2008, 4, 10, 9, 0), OnDay},
    {"OnDayStartAtDailyTimeNotDayBefore", At(2008, 4, 10, 9, 0), OnDay, 0, 0, Params(),
     At(2008, 4, 9, 23, 59), 0},
    {"OnDayLateStartBeforeDailyTime", At(2008, 4, 10, 15, 0), OnDay, 0, 0, Params(),
     At(2008, 4, 10, 8, 59), 0},
    // Once reached a method stays due: there is no latest time.
    {"StaysDueLongAfter", At(2008, 4, 10, 15, 0), OnDay, 0, 0, Params(), At(2008, 6, 1, 0, 0),
     OnDay},
    {"AtTimeOneMinuteEarly", At(2008, 4, 10, 15, 0), AtTime, 0, 0, Params(),
     At(2008, 4, 10, 14, 59), 0},
    {"AtTimeAtStart", At(2008, 4, 10, 15, 0), AtTime, 0, 0, Params(), At(2008, 4, 10, 15, 0),
     AtTime},
    // The hours-before methods move the start back across midnight.
    {"SettingsSetTimeFullDay", At(2008, 4, 10, 0, 0), SettingsSetTime, 0, 0, Params(1, 1440),
     At(2008, 4, 9, 0, 0), SettingsSetTime},
    {"SettingsSetTimeFullDayEarly", At(2008, 4, 10, 0, 0), SettingsSetTime, 0, 0, Params(1, 1440),
     At(2008, 4, 8, 23, 59), 0},
    {"SettingsSetTime90", At(2008, 4, 10, 0, 0), SettingsSetTime, 0, 0, Params(1, 90),
     At(2008, 4, 9, 22, 30), SettingsSetTime},
    {"SettingsSetTime90Early", At(2008, 4, 10, 0, 0), SettingsSetTime, 0, 0, Params(1, 90),
     At(2008, 4, 9, 22, 29), 0},
    {"SetTimeAcrossYearEnd", At(2009, 1, 1, 0, 30), SetTime, 0, 60, Params(),
     At(2008, 12, 31, 23, 30), SetTime},
    {"SetTimeAcrossYearEndEarly", At(2009, 1, 1, 0, 30), SetTime, 0, 60, Params(),
     At(2008, 12, 31, 23, 29), 0},
    // Each hours-before method counts from the start, independently of the other.
    {"SetTimeAndSettingsSetTimeIndependent", At(2008, 4, 10, 12, 0), SetTime | SettingsSetTime, 0,
     30, Params(1, 180), At(2008, 4, 10, 9, 0), SettingsSetTime},
    // A DaysBefore of 0 is due at the daily time of the start day, even after an earlier start.
    {"SetDaysZeroEarlyStartNotAtStart", At(2008, 4, 10, 8, 0), SetDays, 0, 0, Params(),
     At(2008, 4, 10, 8, 30), 0},
    {"SetDaysZeroAtDailyTime", At(2008, 4, 10, 8, 0), SetDays, 0, 0, Params(),
     At(2008, 4, 10, 9, 0), SetDays},
    {"SetDaysAcrossLeapDay", At(2008, 3, 2, 10, 0), SetDays, 3, 0, Params(), At(2008, 2, 28, 9, 0),
     SetDays},
    {"SetDaysAcrossLeapDayEarly", At(2008, 3, 2, 10, 0), SetDays, 3, 0, Params(),
     At(2008, 2, 28, 8, 59), 0},
    {"DayBeforeOnLeapDay", At(2008, 3, 1, 10, 0), DayBefore, 0, 0, Params(), At(2008, 2, 29, 9, 0),
     DayBefore},
    {"SettingsSetDaysUsesK", At(2008, 4, 10, 10, 0), SettingsSetDays, 5, 0, Params(2),
     At(2008, 4, 8, 9, 0), SettingsSetDays},
    {"SettingsSetDaysNotEntryCount", At(2008, 4, 10, 10, 0), SettingsSetDays, 5, 0, Params(2),
     At(2008, 4, 7, 9, 0), 0},
    {"DailyTimeFromParams", At(2008, 4, 10, 10, 0), DayBefore, 0, 0, Params(1, 120, 1200),
     At(2008, 4, 9, 19, 59), 0},
    // A started-past entry: every method reached, SetDays comes first, then the fixed order.
    {"PastAllMethodsSetDaysFirst", At(2008, 4, 1, 10, 0), 127, 2, 60, Params(),
     At(2008, 4, 2, 9, 0), SetDays},
    {"PastWithoutSetDays", At(2008, 4, 1, 10, 0), 127 & ~SetDays, 2, 60, Params(),
     At(2008, 4, 2, 9, 0), SettingsSetDays},
    {"PastOnlyLastTwo", At(2008, 4, 1, 10, 0), SetTime | SettingsSetTime, 2, 60, Params(),
     At(2008, 4, 2, 9, 0), SetTime},
    {"NoCandidates", At(2008, 4, 1, 10, 0), 0, 0, 0, Params(), At(2008, 4, 2, 9, 0), 0},
};

INSTANTIATE_TEST_SUITE_P(Moments, DueMethodTest, ::testing::ValuesIn(kDueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An all-day entry stands at 09:00 in the table but holds its whole day: its on-day notice
// comes on that day at the daily time, whether the daily time is before or after 09:00. Its
// other methods count from the 09:00 start as any entry's do; a timed entry at 09:00 keeps the
// rule that announces an entry starting before the daily time the day before.
TEST(DueMethodAllDayTest, DueFromTheMomentGivenNotAMinuteBefore) {
    struct Case {
        const char* name;
        uint16_t options;
        uint16_t method;
        int32_t dailyTime;
        CalendarTime due;
    };
    // A timed 09:00 entry with daily time 600 (10:00) starts before the daily time, so its on-day
    // notice moves to 10:00 the day before. The all-day entry with the same daily time stays on
    // its own day.
    const Case cases[] = {
        {"OnDayDailyTimeMidnight", AllDay, OnDay, 0, At(2008, 4, 10, 0, 0)},
        {"OnDayDailyTimeEarly", AllDay, OnDay, 420, At(2008, 4, 10, 7, 0)},
        {"OnDayDailyTimeAtStart", AllDay, OnDay, 540, At(2008, 4, 10, 9, 0)},
        {"OnDayDailyTimeLate", AllDay, OnDay, 600, At(2008, 4, 10, 10, 0)},
        {"OnDayDailyTimeLastMinute", AllDay, OnDay, 1439, At(2008, 4, 10, 23, 59)},
        {"TimedOnDayDailyTimeEarly", 0, OnDay, 420, At(2008, 4, 10, 7, 0)},
        {"TimedOnDayDailyTimeLate", 0, OnDay, 600, At(2008, 4, 9, 10, 0)},
        {"AtTimeAtTheStart", AllDay, AtTime, 600, At(2008, 4, 10, 9, 0)},
        {"DayBeforeAtTheDailyTime", AllDay, DayBefore, 600, At(2008, 4, 9, 10, 0)},
        {"SetTimeFromTheStart", AllDay, SetTime, 600, At(2008, 4, 9, 9, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduleEntry entry;
        entry.Start = At(2008, 4, 10, 9, 0);
        entry.StartStamp = schedule::MinuteNumber(entry.Start);
        entry.Options = c.options;
        // A 24-hour SetTime lead puts that method at 04/09 09:00, exactly one day before the 09:00
        // start.
        entry.TimeBeforeMinutes = 1440;
        const DueParams params = Params(1, 120, c.dailyTime);
        // Each case checks both sides of the boundary: nothing is due at the minute before the
        // expected moment, and the method itself is due from that minute on.
        const int64_t due = DueMoment(c.due);
        EXPECT_EQ(DueMethodAt(entry, c.method, params, due - 1), 0);
        EXPECT_EQ(DueMethodAt(entry, c.method, params, due), c.method);
    }
}

// ---- FindDueNotification: the circular scan ----------------------------------------------

class FindDueTest : public ScheduleFixture {
protected:
    // Scans until nothing is found; returns the (index, method) pairs in order.
    std::vector<std::pair<int32_t, uint16_t>> ScanAll(const DueParams& params) {
        std::vector<std::pair<int32_t, uint16_t>> found;
        // Each find marks its method as sent, so repeated calls yield the next method or entry.
        // The 50-round guard ends the loop should the same result keep coming back.
        for (int guard = 0; guard < 50; ++guard) {
            ScheduleEntry copy;
            uint16_t method = 0;
            const int32_t index = FindDueNotification(table, params, copy, method);
            if (index < 0) break;
            found.emplace_back(index, method);
        }
        return found;
    }
};

TEST_F(FindDueTest, EmptyTableResetsCursor) {
    table.ScanCursor = 5;
    ScheduleEntry copy;
    uint16_t method = 7;
    // Even a cursor left at 5 goes back to 0 on an empty table, and the out method is cleared from
    // 7 to 0.
    EXPECT_EQ(FindDueNotification(table, Params(), copy, method), -1);
    EXPECT_EQ(method, 0);
    EXPECT_EQ(table.ScanCursor, 0);
}

TEST_F(FindDueTest, PastEntryYieldsEachMethodOncePerScanInOrder) {
    clock.Set(2008, 4, 2, 9, 0);
    // At 04/02 09:00 the 04/01 10:00 start is past, so every own and global method is reached. The
    // methods come one per scan in the fixed order, and once all seven are recorded SentState is
    // 127.
    ScheduleEntry& entry =
        Add(At(2008, 4, 1, 10, 0), AtTime | OnDay | DayBefore | SetDays | SetTime);
    entry.DaysBefore = 2;
    entry.TimeBeforeMinutes = 60;
    DueParams params = Params();
    params.GlobalMethods = SettingsSetDays | SettingsSetTime;
    const auto found = ScanAll(params);
    const std::vector<std::pair<int32_t, uint16_t>> expected = {
        {0, SetDays}, {0, SettingsSetDays}, {0, DayBefore},      {0, OnDay},
        {0, AtTime},  {0, SetTime},         {0, SettingsSetTime}};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(table.Entries[0].SentState, 127);
}

TEST_F(FindDueTest, CopyIsTakenBeforeTheBitIsRecorded) {
    clock.Set(2008, 4, 10, 9, 0);
    ScheduleEntry& entry = Add(At(2008, 4, 10, 9, 0), AtTime, "会議");
    entry.SentState = OnDay;
    ScheduleEntry copy;
    uint16_t method = 0;
    // The entry already had OnDay sent. The copy shows the state before AtTime is added, while the
    // table entry holds both bits.
    ASSERT_EQ(FindDueNotification(table, Params(), copy, method), 0);
    EXPECT_EQ(method, AtTime);
    EXPECT_EQ(copy.SentState, OnDay);
    EXPECT_EQ(copy.Subject, Sj("会議"));
    EXPECT_EQ(table.Entries[0].SentState, OnDay | AtTime);
}

// The mark must reach the disk before the mail is sent; whether it did is the caller's to know.
TEST_F(FindDueTest, TellsWhetherTheMarkReachedTheSentStateFile) {
    struct Case {
        const char* name;
        bool saved;           // the working copy is in the folder
        bool stateIsAFolder;  // its sent-state file was replaced by a folder
        bool recorded;
    };
    const Case cases[] = {
        {"no working copy", false, false, false},
        {"saved", true, false, true},
        {"sent-state file unwritable", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // Each round clears the table and its sent-state path, so nothing from an earlier round's
        // folder is reused.
        table.Count = 0;
        table.SentStatePath.clear();
        clock.Set(2008, 4, 10, 12, 0);
        Add(At(2008, 4, 10, 11, 0), AtTime);
        if (c.saved) {
            // Saving the working copy gives the table its SentStatePath; without a save there is
            // no file to write the mark to.
            ASSERT_TRUE(Done(table.SaveWorkingCopy(folder.Path())));
        }
        if (c.stateIsAFolder) {
            std::filesystem::remove(table.SentStatePath);
            // A folder at that path makes the file write fail, while the in-memory mark still goes
            // through.
            std::filesystem::create_directory(table.SentStatePath);
        }
        ScheduleEntry copy;
        uint16_t method = 0;
        // Primed with the opposite of the expected value, so the check proves the call wrote it.
        bool recorded = !c.recorded;
        ASSERT_EQ(FindDueNotification(table, Params(), copy, method, &recorded), 0);
        EXPECT_EQ(recorded, c.recorded);
        EXPECT_EQ(table.Entries[0].SentState, AtTime) << "set in memory either way";
    }
}

TEST_F(FindDueTest, TwoDueEntriesComeFromTheCursorOn) {
    clock.Set(2008, 4, 10, 12, 0);
    // Entries 1 and 3 are due (AtTime at 11:00, now 12:00); the others have no methods.
    for (int i = 0; i < 5; ++i) Add(At(2008, 4, 10, 11, 0), i == 1 || i == 3 ? AtTime : 0);
    table.ScanCursor = 2;
    ScheduleEntry copy;
    uint16_t method = 0;
    // From cursor 2, the scan meets entry 3 first and leaves the cursor just after it, at 4. The
    // next scan wraps past the end to entry 1 and sets the cursor to 2.
    EXPECT_EQ(FindDueNotification(table, Params(), copy, method), 3);
    EXPECT_EQ(table.ScanCursor, 4);
    EXPECT_EQ(FindDueNotification(table, Params(), copy, method), 1);
    EXPECT_EQ(table.ScanCursor, 2);
    // Nothing left: a scan that finds nothing leaves the cursor where it began.
    EXPECT_EQ(FindDueNotification(table, Params(), copy, method), -1);
    EXPECT_EQ(table.ScanCursor, 2);
}

TEST_F(FindDueTest, FindAtLastEntryWrapsCursorToZero) {
    clock.Set(2008, 4, 10, 12, 0);
    Add(At(2008, 4, 11, 10, 0));
    Add(At(2008, 4, 10, 11, 0), AtTime);
    ScheduleEntry copy;
    uint16_t method = 0;
    EXPECT_EQ(FindDueNotification(table, Params(), copy, method), 1);
    // The find was at the last index, 1 of 2, so the position after it wraps to 0.
    EXPECT_EQ(table.ScanCursor, 0);
}

TEST_F(FindDueTest, CursorAtOrBeyondCountStartsAtZero) {
    clock.Set(2008, 4, 10, 12, 0);
    Add(At(2008, 4, 10, 11, 0), AtTime);
    Add(At(2008, 4, 10, 11, 0), AtTime);
    table.ScanCursor = 7;
    ScheduleEntry copy;
    uint16_t method = 0;
    // A cursor of 7 with only 2 entries is out of range, so the scan begins at 0 and finds the
    // first due entry.
    EXPECT_EQ(FindDueNotification(table, Params(), copy, method), 0);
}

struct SkipCase {
    const char* name;
    uint16_t methods;
    uint16_t options;
    uint16_t sentState;
    uint16_t global;
};

class FindDueSkipTest : public FindDueTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(FindDueSkipTest, NeverFound) {
    const SkipCase& c = GetParam();
    // Now is weeks after the 04/10 start, so any chosen, unsent method would be due. Even so, each
    // case must find nothing and leave SentState unchanged.
    clock.Set(2008, 5, 1, 12, 0);
    ScheduleEntry& entry = Add(At(2008, 4, 10, 11, 0), c.methods);
    entry.Options = c.options;
    entry.SentState = c.sentState;
    DueParams params = Params();
    params.GlobalMethods = c.global;
    EXPECT_TRUE(ScanAll(params).empty());
    EXPECT_EQ(table.Entries[0].SentState, c.sentState);
}

// Excluded wins even when global methods are set, and a closed sent state blocks an AtTime entry.
// OwnSettingsOnly with no own methods ignores all three global ones. AllSent marks the union of
// the own and global methods, and with nothing chosen anywhere nothing is found.
const SkipCase kSkipCases[] = {
    {"Excluded", AtTime, Excluded, 0, OnDay},
    {"ExcludedWithOwnSettings", AtTime, Excluded | OwnSettingsOnly, 0, 0},
    {"Closed", AtTime, 0, SentStateClosed, OnDay},
    {"OwnSettingsOnlyWithoutMethods", 0, OwnSettingsOnly, 0, AtTime | OnDay | DayBefore},
    {"AllSent", AtTime | OnDay, 0, AtTime | OnDay | DayBefore, DayBefore},
    {"NothingChosen", 0, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Entries, FindDueSkipTest, ::testing::ValuesIn(kSkipCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FindDueTest, OwnSettingsOnlyIgnoresGlobalMethods) {
    ScheduleEntry& entry = Add(At(2008, 4, 10, 11, 0), AtTime);
    entry.Options = OwnSettingsOnly;
    DueParams params = Params();
    params.GlobalMethods = DayBefore;
    // At 04/09 09:00 a global DayBefore would be due, but the entry uses only its own AtTime,
    // which comes at the 11:00 start.
    clock.Set(2008, 4, 9, 9, 0);
    EXPECT_TRUE(ScanAll(params).empty());
    clock.Set(2008, 4, 10, 11, 0);
    const std::vector<std::pair<int32_t, uint16_t>> expected = {{0, AtTime}};
    EXPECT_EQ(ScanAll(params), expected);
}

TEST_F(FindDueTest, GlobalMethodsApplyToOrdinaryEntries) {
    // The entry is added with no methods of its own, so the global DayBefore alone makes it due at
    // 09:00 the day before.
    Add(At(2008, 4, 10, 11, 0));
    DueParams params = Params();
    params.GlobalMethods = DayBefore;
    clock.Set(2008, 4, 9, 9, 0);
    const std::vector<std::pair<int32_t, uint16_t>> expected = {{0, DayBefore}};
    EXPECT_EQ(ScanAll(params), expected);
}

// ---- DailyJobDue ----------------------------------------------------------------------------

struct DailyCase {
    const char* name;
    CalendarTime last;
    int32_t dailyTime;
    CalendarTime now;
    bool expected;
};

class DailyJobDueTest : public ScheduleFixture, public ::testing::WithParamInterface<DailyCase> {};

TEST_P(DailyJobDueTest, OncePerDailyMoment) {
    const DailyCase& c = GetParam();
    EXPECT_EQ(DailyJobDue(c.last, c.dailyTime, c.now), c.expected);
}

// The job is due once the day's daily-time moment has passed since the last run. At 08:00 after
// yesterday's 09:00 run it is not due, but after a missed day, yesterday's 09:00 still counts.
// Moving the daily time from 540 to 600 after a 09:00 run makes it due again at 10:00 the same
// day.
const DailyCase kDailyCases[] = {
    {"BeforeTodaysTime", At(2008, 4, 1, 9, 5), 540, At(2008, 4, 2, 8, 59), false},
    {"AtTodaysTime", At(2008, 4, 1, 9, 5), 540, At(2008, 4, 2, 9, 0), true},
    {"NeverRun", At(1990, 1, 1, 0, 0), 540, At(2008, 4, 2, 3, 0), true},
    {"AlreadyRunToday", At(2008, 4, 2, 9, 0), 540, At(2008, 4, 2, 23, 59), false},
    {"DailyTimeMovedLaterNotYet", At(2008, 4, 2, 9, 0), 600, At(2008, 4, 2, 9, 59), false},
    {"DailyTimeMovedLaterReached", At(2008, 4, 2, 9, 0), 600, At(2008, 4, 2, 10, 0), true},
    {"StartedEarlyAfterYesterdaysRun", At(2008, 4, 1, 9, 0), 540, At(2008, 4, 2, 8, 0), false},
    {"StartedEarlyAfterMissedDay", At(2008, 3, 31, 9, 0), 540, At(2008, 4, 2, 8, 0), true},
    {"AcrossYearEnd", At(2007, 12, 31, 9, 0), 540, At(2008, 1, 1, 9, 0), true},
};

INSTANTIATE_TEST_SUITE_P(Moments, DailyJobDueTest, ::testing::ValuesIn(kDailyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Next moments: the first minute at which the due rules turn true --------------------------

// The calendar time of a DueMoment inside the convertible days.
CalendarTime TimeOfMoment(int64_t moment) {
    // Moments here are non-negative, so the division and the remainder split them cleanly into a
    // day number and a minute of the day.
    const int32_t day = static_cast<int32_t>(moment / 1440);
    const int32_t minute = static_cast<int32_t>(moment % 1440);
    CalendarTime t{};
    // DateFromDayNumber reports success with 0; any other result fails the test and shows the
    // moment.
    EXPECT_EQ(schedule::DateFromDayNumber(day, &t.year, &t.month, &t.day), 0) << moment;
    t.hour = minute / 60;
    t.minute = minute % 60;
    t.weekday = schedule::Weekday(day);
    return t;
}

// A lead or count as a schedule file may hold it: mostly small, now and then any 32-bit value.
int32_t AnyLead(std::mt19937& random, int32_t small) {
    // One draw in eight takes a raw 32-bit value, one in eight takes 0, -1 or -2, and the rest
    // take 0 to small. This mixes extreme and negative leads in with usual ones.
    switch (random() % 8) {
        case 0:
            return static_cast<int32_t>(random());
        case 1:
            return -static_cast<int32_t>(random() % 3);
        default:
            return static_cast<int32_t>(random() % static_cast<uint32_t>(small + 1));
    }
}

TEST(NextDueMomentTest, IsTheFirstMinuteAtWhichTheEntryIsDue) {
    // A fixed seed lets any failing round be reproduced from its traced round number.
    std::mt19937 random(20081);
    for (int round = 0; round < 20000; ++round) {
        ScheduleEntry entry;
        // Starts on a minute boundary of the day now and then: midnight, the daily time, 23:59.
        const int32_t day = 30000 + static_cast<int32_t>(random() % 20000);
        // Half the starts fall on 00:00, 00:01, 08:59, 09:00, 09:01 or 23:59: the minutes around
        // midnight, around the default daily time and at the end of the day.
        const int32_t minutes[] = {0, 1, 539, 540, 541, 1439};
        const int32_t minute =
            random() % 2 ? minutes[random() % 6] : static_cast<int32_t>(random() % 1440);
        entry.StartStamp = day * 1440 + minute;
        // Options take any combination of the three lowest bits.
        entry.Options = static_cast<uint16_t>(random() % 8);
        entry.DaysBefore = AnyLead(random, 7);
        entry.TimeBeforeMinutes = AnyLead(random, 3000);
        // Bits beyond the methods are no method and never make an entry due.
        const uint16_t candidates = static_cast<uint16_t>(random() % 0x100);
        const DueParams params{
            0, AnyLead(random, 7), AnyLead(random, 3000),
            random() % 4 ? minutes[random() % 6] : static_cast<int32_t>(random() % 1440)};
        const int64_t next = NextDueMoment(entry, candidates, params);
        SCOPED_TRACE(::testing::Message() << "round " << round << " start " << entry.StartStamp
                                          << " candidates " << candidates << " next " << next);
        // kNeverDue is accepted only when none of the candidates carries one of the seven method
        // bits.
        if (next == kNeverDue) {
            EXPECT_EQ(candidates & 0x7F, 0);
            EXPECT_EQ(DueMethodAt(entry, candidates, params, kNeverDue), 0);
            continue;
        }
        EXPECT_EQ(DueMethodAt(entry, candidates, params, next - 1), 0);
        const uint16_t due = DueMethodAt(entry, candidates, params, next);
        EXPECT_NE(due & candidates, 0);
        // Once due, due at every later minute, until the method is marked.
        const int64_t later = next + static_cast<int64_t>(random() % 100000);
        EXPECT_NE(DueMethodAt(entry, candidates, params, later), 0);
        // Dropping the method just found and asking again must give a moment whose minute before
        // has none of the remaining methods due.
        const uint16_t rest = static_cast<uint16_t>(candidates & ~due);
        const int64_t after = NextDueMoment(entry, rest, params);
        if (after != kNeverDue) {
            EXPECT_EQ(DueMethodAt(entry, rest, params, after - 1), 0);
        }
    }
}

TEST(NextDailyJobMomentTest, IsTheFirstMinuteAtWhichTheDailyJobIsDue) {
    std::mt19937 random(20082);
    // Daily times a hand-edited profile may hold too: before midnight and past the day's end.
    const int32_t dailyTimes[] = {0, 1, 540, 1438, 1439, -1, -1441, 1440, 1441, 2879, 2880, 3000};
    for (int round = 0; round < 20000; ++round) {
        const int32_t dailyTime =
            random() % 2 ? dailyTimes[random() % 12] : static_cast<int32_t>(random() % 1440);
        const int64_t lastMoment =
            int64_t{10 + static_cast<int32_t>(random() % 70000)} * 1440 + random() % 1440;
        const CalendarTime last = TimeOfMoment(lastMoment);
        const int64_t next = NextDailyJobMoment(last, dailyTime);
        SCOPED_TRACE(::testing::Message()
                     << "last " << lastMoment << " daily " << dailyTime << " next " << next);
        // A daily time a day or more past midnight is already due at the last job's own
        // minute: the first due minute may come before it.
        EXPECT_FALSE(DailyJobDue(last, dailyTime, TimeOfMoment(next - 1)));
        // At the returned minute, and at any minute up to 5,000 later, the job must be due.
        EXPECT_TRUE(DailyJobDue(last, dailyTime, TimeOfMoment(next)));
        EXPECT_TRUE(DailyJobDue(last, dailyTime,
                                TimeOfMoment(next + static_cast<int64_t>(random() % 5000))));
    }
}

// ---- WeekDigestKind -------------------------------------------------------------------------

struct WeekCase {
    const char* name;
    CalendarTime last;
    int32_t sendWeekday;
    CalendarTime now;
    std::optional<DigestKind> expected;
};

class WeekDigestKindTest : public ScheduleFixture,
                           public ::testing::WithParamInterface<WeekCase> {};

TEST_P(WeekDigestKindTest, ByDayNumbers) {
    // sendWeekday counts from 0 for Sunday: 2008/04/06 is a Sunday, and 5 matches Friday
    // 2008/04/04. Where no digest was sent since the latest send day, the cases expect the
    // next-week digest on that send day or later in the same Sunday-to-Saturday week (Friday,
    // Saturday). Once a new week has begun (Tuesday, Wednesday), they expect this week's digest
    // instead. A digest already sent since the send day gives none.
    const WeekCase& c = GetParam();
    EXPECT_EQ(WeekDigestKind(c.last, c.sendWeekday, c.now), c.expected);
}

// 2008/04/04 is a Friday.
const WeekCase kWeekCases[] = {
    {"FridayAfterLastFriday", At(2008, 3, 28, 9, 0), 5, At(2008, 4, 4, 9, 0), DigestKind::NextWeek},
    {"FridaySentEarlierSameDay", At(2008, 4, 4, 0, 5), 5, At(2008, 4, 4, 23, 0), std::nullopt},
    {"WednesdayAfterFridayDigest", At(2008, 4, 4, 9, 0), 5, At(2008, 4, 9, 9, 0), std::nullopt},
    {"WednesdayLastOlderThanLastFriday", At(2008, 4, 3, 23, 59), 5, At(2008, 4, 9, 9, 0),
     DigestKind::ThisWeek},
    {"SaturdayAfterFridayDigest", At(2008, 4, 4, 9, 0), 5, At(2008, 4, 5, 9, 0), std::nullopt},
    {"SaturdayMissedFriday", At(2008, 3, 28, 9, 0), 5, At(2008, 4, 5, 9, 0), DigestKind::NextWeek},
    {"FirstStartOnTuesday", At(1990, 1, 1, 0, 0), 5, At(2008, 4, 8, 9, 0), DigestKind::ThisWeek},
    {"SundaySendDay", At(2008, 3, 30, 9, 0), 0, At(2008, 4, 6, 9, 0), DigestKind::NextWeek},
    {"SundaySendDaySameDay", At(2008, 4, 6, 8, 0), 0, At(2008, 4, 6, 9, 0), std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Weeks, WeekDigestKindTest, ::testing::ValuesIn(kWeekCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrova::testing
