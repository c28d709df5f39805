/*
 * Tests TestRun, which walks a date range one simulated hour per Step, scans the schedule table
 * and appends CR LF report lines to its output. Each test seeds the fixture's table with Add, sets
 * NoticeSettings or BaseSettings, starts a run and checks the report lines after decoding them to
 * UTF-8. Start has to come before Step, a Step after the end returns an empty string, and Stop
 * adds a forced-end line. The run sees settings that change after Start, and it records its own
 * sent marks, so the table's real sent state is left as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/TestRun.h"
#include "support/ScheduleFixture.h"

namespace zentrova::testing {
namespace {

// The size check comes first because, without it, s.size() - end.size() would wrap around for a
// suffix longer than s.
bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

class TestRunTest : public ScheduleFixture {
protected:
    // Starts a run and steps it to its end; returns the whole output as UTF-8.
    std::string RunDays(const CalendarTime& first, const CalendarTime& last) {
        // Passing true lets ranges above the confirmation limit start, such as the 40-day run
        // below; without it they return NeedsConfirmation.
        EXPECT_EQ(run.Start(first, last, true), TestRun::Started);
        // A day takes 24 steps, so the guard caps a run at 400 days and stops the loop from
        // running forever if Running never turns false.
        for (int guard = 0; run.Running() && guard < 24 * 400; ++guard) run.Step();
        EXPECT_FALSE(run.Running());
        // The raw output is CP932, as LongSubjectLineIsCut shows by decoding it with Cp932ToUtf8.
        return Utf8(run.Output());
    }

    // The output lines (UTF-8, without CR LF) that contain `part`.
    std::vector<std::string> LinesWith(const std::string& output, const std::string& part) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < output.size()) {
            // A last piece with no CR LF runs to the end of the output; a trailing CR LF gives no
            // empty line, because start then equals the size.
            std::size_t end = output.find("\r\n", start);
            if (end == std::string::npos) end = output.size();
            const std::string line = output.substr(start, end - start);
            if (line.find(part) != std::string::npos) lines.push_back(line);
            // If end was set to output.size(), start goes past the size here and the loop stops.
            start = end + 2;
        }
        return lines;
    }

    NoticeSettings notice;
    BaseSettings base;
    // Members are built in declaration order, so notice and base exist before run is built from
    // them; table comes from ScheduleFixture, which is built earlier still.
    TestRun run{table, notice, base};
};

TEST_F(TestRunTest, OneDayWithTheExampleNotification) {
    // Four earlier entries outside the range make the meeting the fifth entry, and the first
    // column shows that number, 0005.
    for (int i = 0; i < 4; ++i) Add(At(2008, 5, 1, 9, 0));
    ScheduleEntry& meeting = Add(At(2008, 4, 10, 9, 0), DayBefore, "会議");
    meeting.EndHour = 10;
    meeting.EndMinute = 30;
    // DayBefore for 04/10 is due on 04/09, so it is reported at 09:00, the default daily time,
    // after the daily job and today's digest.
    EXPECT_EQ(RunDays(At(2008, 4, 9), At(2008, 4, 9)),
              " <<< 2008年04月09日に通知する予定を検索します。>>>\r\n"
              "0000 2008/04/09 09:00 日次処理の実行\r\n"
              "0000 2008/04/09 09:00 今日の予定(2008/04/09)\r\n"
              "0005 2008/04/09 09:00 [１日前＿＿] 2008/04/10 09:00-10:30 会議\r\n"
              " <<< 予定通知テストを終了します。>>>\r\n");
    // The test keeps its own marks: the real sent state and scan cursor stay untouched.
    EXPECT_EQ(meeting.SentState, 0);
    EXPECT_EQ(meeting.TestSentState, DayBefore);
    EXPECT_EQ(table.ScanCursor, 0);
}

TEST_F(TestRunTest, StepCoversOneSimulatedHourAndADayTakes24Steps) {
    // An entry due at 00:59 appears in the first Step, which shows that the first step covers
    // 00:00 to 00:59.
    Add(At(2008, 4, 9, 0, 59), AtTime, "late");
    ASSERT_EQ(run.Start(At(2008, 4, 9), At(2008, 4, 9)), TestRun::Started);
    const std::string banner = run.Output();
    const std::string first = run.Step();
    EXPECT_EQ(Utf8(first), "0001 2008/04/09 00:59 [予定日時＿] 2008/04/09 00:59-xx:xx late\r\n");
    EXPECT_EQ(run.Output(), banner + first);
    EXPECT_EQ(run.Clock().hour, 1);
    // Steps 2 to 23 leave the one-day run going, and the 24th produces only the end banner.
    for (int i = 1; i < 23; ++i) run.Step();
    EXPECT_TRUE(run.Running());
    EXPECT_EQ(Utf8(run.Step()), " <<< 予定通知テストを終了します。>>>\r\n");
    EXPECT_FALSE(run.Running());
    EXPECT_TRUE(run.Step().empty());
}

TEST_F(TestRunTest, TwoEntriesDueAtTheSameMinuteAreReportedOneMinuteApart) {
    // DayScheduleTime counts minutes after midnight (600 gives 10:00 below), so 0 moves the daily
    // lines to 00:00.
    notice.DayScheduleTime = 0;
    // Only entries 4 and 8 (i == 3 and 7) have AtTime; both are due at 10:00, so the second is
    // reported at 10:01.
    for (int i = 0; i < 8; ++i) Add(At(2008, 4, 9, 10, 0), i == 3 || i == 7 ? AtTime : 0, "m");
    const auto lines = LinesWith(RunDays(At(2008, 4, 9), At(2008, 4, 9)), "[予定日時＿]");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 21), "0004 2008/04/09 10:00");
    EXPECT_EQ(lines[1].substr(0, 21), "0008 2008/04/09 10:01");
}

TEST_F(TestRunTest, LeapDayIsPassedThrough) {
    Add(At(2008, 2, 29, 12, 0), AtTime, "leap");
    const std::string out = RunDays(At(2008, 2, 28), At(2008, 3, 1));
    // The range 02/28 to 03/01 spans three days, so there is one search banner, one daily line and
    // one today line per day.
    EXPECT_EQ(LinesWith(out, "に通知する予定を検索します").size(), 3u);
    EXPECT_EQ(LinesWith(out, "2008年02月29日").size(), 1u);
    EXPECT_EQ(LinesWith(out, "日次処理の実行").size(), 3u);
    const auto today = LinesWith(out, "今日の予定");
    ASSERT_EQ(today.size(), 3u);
    EXPECT_EQ(today[1], "0000 2008/02/29 09:00 今日の予定(2008/02/29)");
    EXPECT_EQ(
        LinesWith(out, "leap"),
        std::vector<std::string>{"0001 2008/02/29 12:00 [予定日時＿] 2008/02/29 12:00-xx:xx leap"});
}

// With DayBefore as the global method, Excluded gives no lines, OwnSettingsOnly uses only AtTime,
// and plain gets both; its AtTime line moves to 12:01 because "own" took 12:00.
TEST_F(TestRunTest, ExcludedNeverOwnSettingsOnlyOnlyItsOwnMethods) {
    notice.NoticeMethods = DayBefore;
    Add(At(2008, 4, 10, 12, 0), AtTime, "excluded").Options = Excluded;
    Add(At(2008, 4, 10, 12, 0), AtTime, "own").Options = OwnSettingsOnly;
    Add(At(2008, 4, 10, 12, 0), AtTime, "plain");
    const std::string out = RunDays(At(2008, 4, 9), At(2008, 4, 10));
    EXPECT_TRUE(LinesWith(out, "excluded").empty());
    EXPECT_EQ(
        LinesWith(out, "own"),
        std::vector<std::string>{"0002 2008/04/10 12:00 [予定日時＿] 2008/04/10 12:00-xx:xx own"});
    EXPECT_EQ(LinesWith(out, "plain"),
              (std::vector<std::string>{
                  "0003 2008/04/09 09:00 [１日前＿＿] 2008/04/10 12:00-xx:xx plain",
                  "0003 2008/04/10 12:01 [予定日時＿] 2008/04/10 12:00-xx:xx plain"}));
}

TEST_F(TestRunTest, AutomaticReadLineFollowsEachDailyLine) {
    // Each daily line is followed by an auto-read line, so lines[2] and lines[5] are the today
    // digests.
    base.DataAutoRead = 1;
    const std::string out = RunDays(At(2008, 4, 9), At(2008, 4, 10));
    const auto lines = LinesWith(out, "0000 ");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "0000 2008/04/09 09:00 日次処理の実行");
    EXPECT_EQ(lines[1], "0000 2008/04/09 09:00 スケジュールファイル自動読み込み実行");
    EXPECT_EQ(lines[3], "0000 2008/04/10 09:00 日次処理の実行");
    EXPECT_EQ(lines[4], "0000 2008/04/10 09:00 スケジュールファイル自動読み込み実行");
}

TEST_F(TestRunTest, WeekDigestTitleOnTheSendDay) {
    // 2008/04/11 is a Friday, the default send day.
    const auto lines = LinesWith(RunDays(At(2008, 4, 10), At(2008, 4, 11)), "0000 ");
    ASSERT_EQ(lines.size(), 5u);
    // The week digest covers the following Sunday to Saturday, 04/13 to 04/19, and comes before
    // today's digest.
    EXPECT_EQ(lines[3], "0000 2008/04/11 09:00 次週の予定(2008/04/13-2008/04/19)");
    EXPECT_EQ(lines[4], "0000 2008/04/11 09:00 今日の予定(2008/04/11)");
}

TEST_F(TestRunTest, MoreThanSixInOneHourAreAllReportedAndMarked) {
    notice.DayScheduleTime = 0;
    for (int i = 0; i < 8; ++i) Add(At(2008, 4, 9, 10, 0), AtTime, "n" + std::to_string(i));
    const auto lines = LinesWith(RunDays(At(2008, 4, 9), At(2008, 4, 9)), "[予定日時＿]");
    // All eight are reported, one minute apart from 10:00 to 10:07; only the seventh and eighth in
    // the hour carry the overflow label.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[5], "0006 2008/04/09 10:05 [予定日時＿] 2008/04/09 10:00-xx:xx n5");
    EXPECT_EQ(lines[6],
              "0007 2008/04/09 10:06 送信回数オーバー [予定日時＿] 2008/04/09 10:00-xx:xx n6");
    EXPECT_EQ(lines[7],
              "0008 2008/04/09 10:07 送信回数オーバー [予定日時＿] 2008/04/09 10:00-xx:xx n7");
}

TEST_F(TestRunTest, TheHourlyCountStartsAgainInTheSameHourOfTheNextDay) {
    // Nothing happens between 10:06 of one day and 10:00 of the next: a run that passes over
    // quiet minutes must still see that the hour changed.
    notice.DayScheduleTime = 600;
    // Seven entries in one hour give one overflow; "second" at 10:00 the next day carries no
    // label, so the count started again.
    for (int i = 0; i < 7; ++i) Add(At(2008, 4, 9, 10, 0), AtTime, "first");
    Add(At(2008, 4, 10, 10, 0), AtTime, "second");
    const std::string out = RunDays(At(2008, 4, 9), At(2008, 4, 10));
    EXPECT_EQ(LinesWith(out, "送信回数オーバー").size(), 1u);
    EXPECT_EQ(LinesWith(out, "second"),
              std::vector<std::string>{
                  "0008 2008/04/10 10:00 [予定日時＿] 2008/04/10 10:00-xx:xx second"});
}

TEST_F(TestRunTest, LeadTimeLabelsShowTheirCounts) {
    // The entry's own lead times are shown in brackets and the global ones in parentheses: 04/12
    // minus 3 days is 04/09, minus 2 days is 04/10, and 12:00 minus 120 and 90 minutes gives 10:00
    // and 10:30.
    notice.NoticeMethods = SettingsSetDays | SettingsSetTime;
    notice.SendSetDayCount = 2;
    notice.SendSetTimeCount = 90;
    ScheduleEntry& entry = Add(At(2008, 4, 12, 12, 0), SetDays | SetTime, "lead");
    entry.DaysBefore = 3;
    entry.TimeBeforeMinutes = 120;
    const auto lines = LinesWith(RunDays(At(2008, 4, 9), At(2008, 4, 12)), "lead");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "0001 2008/04/09 09:00 [日数前　 3] 2008/04/12 12:00-xx:xx lead");
    EXPECT_EQ(lines[1], "0001 2008/04/10 09:00 (日数前　 2) 2008/04/12 12:00-xx:xx lead");
    EXPECT_EQ(lines[2], "0001 2008/04/12 10:00 [時間前 120] 2008/04/12 12:00-xx:xx lead");
    EXPECT_EQ(lines[3], "0001 2008/04/12 10:30 (時間前  90) 2008/04/12 12:00-xx:xx lead");
}

TEST_F(TestRunTest, SettingsChangedDuringTheRunAreSeen) {
    Add(At(2008, 4, 9, 3, 0), 0, "global");
    notice.NoticeMethods = AtTime;
    ASSERT_EQ(run.Start(At(2008, 4, 9), At(2008, 4, 9)), TestRun::Started);
    // "global" has no method of its own, so it is reported at 03:00 through the global AtTime.
    for (int i = 0; i < 4; ++i) run.Step();  // 00:00 - 03:59
    EXPECT_EQ(LinesWith(Utf8(run.Output()), "global").size(), 1u);
    // Switching the global method off must not bring back the method reported under it.
    notice.NoticeMethods = 0;
    notice.DayScheduleTime = 600;
    while (run.Running()) run.Step();
    const std::string out = Utf8(run.Output());
    EXPECT_EQ(LinesWith(out, "global").size(), 1u);
    // The daily line appears at 10:00 rather than 09:00, which shows that DayScheduleTime is read
    // again after Start.
    EXPECT_EQ(LinesWith(out, "日次処理の実行"),
              std::vector<std::string>{"0000 2008/04/09 10:00 日次処理の実行"});
}

TEST_F(TestRunTest, LongSubjectLineIsCut) {
    std::string subject;
    // Each character is two bytes in CP932, so the line would be about 2000 bytes; it is cut to
    // 1022 or 1023 bytes.
    for (int i = 0; i < 1000; ++i) subject += "長";
    Add(At(2008, 4, 9, 10, 0), AtTime, subject);
    RunDays(At(2008, 4, 9), At(2008, 4, 9));
    const std::string& out = run.Output();
    const std::size_t at = out.find("0001 ");
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = out.find("\r\n", at);
    EXPECT_LE(end - at, 1023u);
    EXPECT_GE(end - at, 1022u);
    std::size_t replaced = 0;
    text::Cp932ToUtf8(out.substr(at, end - at), &replaced);
    // No replacements means the cut never splits a two-byte character, which is why the length may
    // be 1022 as well as 1023.
    EXPECT_EQ(replaced, 0u);
}

TEST_F(TestRunTest, StartChecksTheRange) {
    EXPECT_EQ(run.Start(At(2008, 4, 10), At(2008, 4, 9)), TestRun::LastBeforeFirst);
    EXPECT_FALSE(run.Running());
    // Without the third argument, 40 days asks for confirmation while 31 days starts, so the limit
    // lies between the two.
    EXPECT_EQ(run.Start(At(2008, 4, 1), At(2008, 5, 11)), TestRun::NeedsConfirmation);  // 40 days
    EXPECT_FALSE(run.Running());
    EXPECT_TRUE(run.Output().empty());
    EXPECT_EQ(run.Start(At(2008, 4, 1), At(2008, 5, 2)), TestRun::Started);  // 31 days apart
    EXPECT_TRUE(run.Running());
    // A refused start leaves the run under way alone.
    run.Step();
    const std::string before = run.Output();
    EXPECT_EQ(run.Start(At(2008, 4, 10), At(2008, 4, 9)), TestRun::LastBeforeFirst);
    EXPECT_TRUE(run.Running());
    EXPECT_EQ(run.Output(), before);
    EXPECT_EQ(Utf8(TestRun::LastBeforeFirstMessage()),
              "終了日付が開始日付より前の日になっています。");
    EXPECT_EQ(Utf8(TestRun::LongRangeQuestion()), "指定の日数は処理が長くなります。続行しますか？");
}

TEST_F(TestRunTest, FortyDaysRunToTheEndOnceConfirmed) {
    const std::string out = RunDays(At(2008, 4, 1), At(2008, 5, 10));
    EXPECT_EQ(LinesWith(out, "日次処理の実行").size(), 40u);
    EXPECT_TRUE(EndsWith(out, "\r\n <<< 予定通知テストを終了します。>>>\r\n"));
}

TEST_F(TestRunTest, StopAppendsTheForcedEndLineEvenWithoutARun) {
    // Stop returns the forced-end line and appends it even when no run was started.
    EXPECT_EQ(Utf8(run.Stop()), " <<< 予定通知テストを強制終了します。>>>\r\n");
    ASSERT_EQ(run.Start(At(2008, 4, 9), At(2008, 4, 9)), TestRun::Started);
    run.Step();
    run.Stop();
    EXPECT_FALSE(run.Running());
    EXPECT_TRUE(run.Step().empty());
    const std::string out = Utf8(run.Output());
    EXPECT_TRUE(EndsWith(out, "\r\n <<< 予定通知テストを強制終了します。>>>\r\n"));
}

TEST_F(TestRunTest, NewStartResetsTheTestMarks) {
    Add(At(2008, 4, 9, 10, 0), AtTime, "again");
    RunDays(At(2008, 4, 9), At(2008, 4, 9));
    // The second run reports "again" once more, so Start clears the test sent marks the first run
    // left behind.
    EXPECT_EQ(LinesWith(RunDays(At(2008, 4, 9), At(2008, 4, 9)), "again").size(), 1u);
}

}  // namespace
}  // namespace zentrova::testing
