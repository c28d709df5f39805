// The start-mode timer, the start/stop command, the daily job's due test and three steps, the
// ScheduleControl times and the hourly limit, driven by the fake clock and fake timers.
#include <optional>

#include "engine/EngineFixture.h"

namespace zentrova::testing {
namespace {

using Log = std::vector<std::string>;

// ---- start mode -----------------------------------------------------------------------------

struct StartModeCase {
    // Each case's name becomes its test-name suffix through the instantiation's name generator, so
    // names must be unique identifiers.
    const char* name;
    int autoStart;
    // Across the cases, mode 0 arms the timer at 1000 ms, mode 1 at 60000 ms, and modes 2 and 7
    // arm nothing.
    int period;                  // of the start-mode timer; -1: not set
    // When set, the answer is queued before the timer fires, and exactly one question must then
    // have been asked.
    std::optional<bool> answer;  // to "start?"; none: no question expected
    // Adds one future row, for 2008/04/09. Without it, the automatic mode logs the empty-table
    // line before the start line.
    bool withEntries;
    // Running means the document reports notification once and the tick timer is armed at 10000
    // ms; not running leaves the tick timer unarmed.
    bool running;
    // The exact log after the start-mode timer has fired, in order.
    Log log;
};

class StartModeTest : public EngineFixture, public ::testing::WithParamInterface<StartModeCase> {};

// The mode is written to the profile before Open, and the initial update decides whether the
// start-mode timer is armed. Firing that timer then asks, starts or does nothing, as the mode
// requires.
TEST_P(StartModeTest, StartsAsTheModeSays) {
    const StartModeCase& c = GetParam();
    profile_.SetInt(kSectionBase, "AutoStart", c.autoStart);
    Open();
    if (c.withEntries) Load({Row("2008/04/09", "10:00", "later")});
    view_->Engine().OnInitialUpdate();
    // A period of -1 means the timer was never armed, so there is nothing to fire.
    EXPECT_EQ(loop_.Period(TimerId::Start), c.period);
    // Modes that arm no timer must leave notification off and end the case here.
    if (c.period < 0) {
        EXPECT_EQ(doc_->notifyRunning, 0);
        return;
    }
    // Only expected questions are queued. An unqueued question would appear in Unexpected(), which
    // must stay empty.
    if (c.answer) prompts_.QueueOkCancel(*c.answer);
    // ASSERT, because the remaining checks mean nothing if the timer was not running to be fired.
    ASSERT_TRUE(loop_.Fire(TimerId::Start));
    EXPECT_FALSE(loop_.IsRunning(TimerId::Start)) << "the start-mode timer fires once";
    EXPECT_EQ(prompts_.Questions().size(), c.answer ? 1u : 0u);
    EXPECT_TRUE(prompts_.Unexpected().empty());
    EXPECT_EQ(doc_->notifyRunning, c.running ? 1 : 0);
    // Running notification uses a ten-second tick; -1 means the tick timer is not armed.
    EXPECT_EQ(loop_.Period(TimerId::Tick), c.running ? 10000 : -1);
    EXPECT_EQ(LogMessages(), c.log);
}

// Mode 0 asks first, so OK starts notification and Cancel leaves it off. Mode 1 starts without a
// question, reporting the empty table first.
INSTANTIATE_TEST_SUITE_P(
    Modes, StartModeTest,
    ::testing::Values(
        StartModeCase{"AskOk", 0, 1000, true, true, true, {"スケジュール通知を開始しました"}},
        StartModeCase{"AskCancel", 0, 1000, false, true, false, {}},
        StartModeCase{"AutomaticEmptyTable",
                      1,
                      60000,
                      std::nullopt,
                      false,
                      true,
                      {"スケジュールデータが有りません", "スケジュール通知を開始しました"}},
        StartModeCase{"ByCommandOnly", 2, -1, std::nullopt, true, false, {}},
        StartModeCase{"UnknownMode", 7, -1, std::nullopt, true, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// With AutoStart 1 the start-mode timer is armed at the initial update. Starting by command before
// it fires must disarm it, so start is logged only once.
TEST_F(EngineFixture, StartTimerDoesNothingWhenAlreadyStartedByCommand) {
    profile_.SetInt(kSectionBase, "AutoStart", 1);
    Open();
    view_->Engine().OnInitialUpdate();
    Start();  // the command kills the start-mode timer
    EXPECT_FALSE(loop_.IsRunning(TimerId::Start));
    // One start line: the command's. The disarmed start-mode timer cannot add a second.
    EXPECT_EQ(CountLog("スケジュール通知を開始しました"), 1);
}

// ---- start / stop command -------------------------------------------------------------------

TEST_F(EngineFixture, StartStopAsksAndStopKeepsTheMailWait) {
    // Nothing is loaded, so the table is empty when the command asks to start.
    Open();
    // Start with an empty table: the message, and notification starts all the same.
    prompts_.QueueOkCancel(true);
    // The command reports the empty table in a message box, with a full stop, rather than as a log
    // line.
    view_->Engine().OnStartStop();
    EXPECT_EQ(Messages(), Log{"スケジュールデータが有りません。"});
    EXPECT_EQ(doc_->notifyRunning, 1);

    // This row is at 08:00 on the fake clock's day, so it is already due at 09:00.
    Load({Row("2008/04/02", "08:00", "due")});
    // A hanging host keeps the mail in flight until TearDown writes the release file.
    SetHostMode("hang");
    // The fixture's BatchDateTime is today, so the daily job does not run and this first tick
    // starts the due mail.
    ASSERT_TRUE(Tick());
    ASSERT_TRUE(view_->Engine().MailInFlight());

    // Cancelling the stop question changes nothing: notification and its tick stay on.
    prompts_.QueueOkCancel(false);  // stop? Cancel
    view_->Engine().OnStartStop();
    EXPECT_EQ(doc_->notifyRunning, 1);
    EXPECT_TRUE(loop_.IsRunning(TimerId::Tick));

    // Confirming the stop ends the tick but not the mail wait, so the mail already started is
    // still collected.
    prompts_.QueueOkCancel(true);  // stop? OK
    view_->Engine().OnStartStop();
    EXPECT_EQ(doc_->notifyRunning, 0);
    EXPECT_FALSE(loop_.IsRunning(TimerId::Tick));
    EXPECT_TRUE(loop_.IsRunning(TimerId::MailWait)) << "a mail in flight is still awaited";
    // The wait still has 60 polls, the same cap FinishMail uses.
    EXPECT_EQ(view_->Engine().MailWaitPollsLeft(), 60);
    EXPECT_EQ(LogMessages().back(), "スケジュール通知を停止しました");
    // Three questions: start, the cancelled stop and the confirmed stop.
    EXPECT_EQ(prompts_.Questions().size(), 3u);
}

// ---- daily job: when it is due ----------------------------------------------------------------

struct DailyDueCase {
    // Used as the test-name suffix.
    const char* name;
    std::optional<std::string> lastStart;  // BatchDateTime; none: never written
    // The fake clock is set to these values before Open.
    int hour, minute;                      // now, on Wednesday 2008/04/02; daily time 09:00
    // Due means three things: the job's start line, DailyJobState 1, and BatchDateTime rewritten
    // to the current time.
    bool due;
};

class DailyJobDueTest : public EngineFixture, public ::testing::WithParamInterface<DailyDueCase> {};

// One tick after start is enough to begin the job when it is due. A job that is not due leaves
// every trace of it absent.
TEST_P(DailyJobDueTest, RunsOnTheFirstTickAtOrAfterTheDailyTime) {
    const DailyDueCase& c = GetParam();
    // A given value overrides the fixture's today value. Otherwise the profile is rebuilt with no
    // control times at all.
    if (c.lastStart) {
        profile_.SetText(kSectionControl, "BatchDateTime", *c.lastStart);
    } else {
        SetUpProfile(false);
    }
    // The clock is set before Open so that the engine sees this time from the start.
    clock_.Set(2008, 4, 2, c.hour, c.minute);
    Open();
    Start();
    ASSERT_TRUE(Tick());
    EXPECT_EQ(CountLog("日次処理の開始"), c.due ? 1 : 0);
    // State 1 is the job's first step done; 0 is no job under way.
    EXPECT_EQ(view_->Engine().DailyJobState(), c.due ? 1 : 0);
    // The expected stamp is built as CP932 text and converted for the comparison; for example, 9
    // and 0 give "2008/04/02 09:00".
    const std::string now =
        text::Cp932ToUtf8(text::Format("2008/04/02 %02d:%02d", c.hour, c.minute));
    // BatchDateTime is rewritten to the current time exactly when the job starts.
    EXPECT_EQ(ControlValue("BatchDateTime") == now, c.due);
}

// With the daily time at 09:00, a last start of 04/01 09:05 is not due at 08:59 but is due at
// 09:00. A start on 03/31 is due even at 08:00, because yesterday's run was missed. Unparsable
// values and the short layout count as never run. A future value counts as now, so the job is not
// due.
INSTANTIATE_TEST_SUITE_P(
    Cases, DailyJobDueTest,
    ::testing::Values(DailyDueCase{"FreshInstallAtNight", std::nullopt, 3, 0, true},
                      DailyDueCase{"YesterdayBeforeDailyTime", "2008/04/01 09:05", 8, 59, false},
                      DailyDueCase{"YesterdayAtDailyTime", "2008/04/01 09:05", 9, 0, true},
                      DailyDueCase{"TwoDaysAgoEarlyMorning", "2008/03/31 09:00", 8, 0, true},
                      DailyDueCase{"TodayAlready", "2008/04/02 09:00", 18, 0, false},
                      DailyDueCase{"DailyTimeMovedLater", "2008/04/02 09:00", 10, 0, false},
                      DailyDueCase{"OldDefault", "1990/01/01 00:00", 12, 0, true},
                      DailyDueCase{"DamagedValueCountsAsNever", "yesterday", 12, 0, true},
                      DailyDueCase{"ShortLayoutCountsAsNever", "2008/4/2 09:00", 12, 0, true},
                      DailyDueCase{"FutureValueCountsAsNow", "2009/01/01 00:00", 12, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A control time is written as "yyyy/mm/dd hh:mm" with zero-padded fields, so minute 5 becomes
// "05".
TEST_F(EngineFixture, ControlTimesRoundTripThroughTheProfile) {
    Open();
    const CalendarTime t = Fields(2007, 12, 31, 23, 5);
    view_->Engine().WriteControlTime("WeekScheduleSend", t);
    EXPECT_EQ(ControlValue("WeekScheduleSend"), "2007/12/31 23:05");
    const CalendarTime back = view_->Engine().ReadControlTime("WeekScheduleSend");
    EXPECT_EQ(back.year, 2007);
    EXPECT_EQ(back.month, 12);
    EXPECT_EQ(back.day, 31);
    EXPECT_EQ(back.hour, 23);
    EXPECT_EQ(back.minute, 5);
    // The weekday is not stored in the text; it is recomputed on reading, and Monday gives 1.
    EXPECT_EQ(back.weekday, 1) << "2007/12/31 was a Monday";
}

// ---- daily job: three steps -----------------------------------------------------------------

TEST_F(EngineFixture, DailyJobTakesThreeTicksBeforeTheScanGoesOn) {
    // Yesterday's stamp makes the job due on the first tick.
    profile_.SetText(kSectionControl, "BatchDateTime", "2008/04/01 09:00");
    Open();
    Load({Row("2008/04/02", "08:00", "due")});
    Start();
    // The job advances one step per tick: 1, then 2, then 0 when done.
    ASSERT_TRUE(Tick());
    EXPECT_EQ(view_->Engine().DailyJobState(), 1);
    ASSERT_TRUE(Tick());
    EXPECT_EQ(view_->Engine().DailyJobState(), 2);
    ASSERT_TRUE(Tick());
    EXPECT_EQ(view_->Engine().DailyJobState(), 0);
    // The entry was due all along, but no mail starts during the three job ticks.
    EXPECT_EQ(HostRuns(), 0) << "no notification while the job is under way";
    // Only the fourth tick scans the table and sends the due entry.
    TickAndDeliver(1);
    EXPECT_EQ(MailSubjects(), Log{"due"});
    EXPECT_EQ(LogMessages(), (Log{"スケジュール通知を開始しました", "日次処理の開始",
                                  "日次処理の終了", "[予定日時＿] 04/02 08:00 due"}));
}

// Restarting mid-job must resume at the saved step rather than begin the job again.
TEST_F(EngineFixture, RestartBetweenDailyJobStepsGoesOnWithTheNextStepNotTheWholeJob) {
    profile_.SetText(kSectionControl, "BatchDateTime", "2008/04/01 09:00");
    Open();
    Load({Row("2008/04/02", "08:00", "due")});
    Start();
    ASSERT_TRUE(Tick());
    ASSERT_EQ(view_->Engine().DailyJobState(), 1);

    // The restart happens at 09:05, but BatchDateTime keeps the job's start time of 09:00.
    clock_.AdvanceMinutes(5);
    Restart();
    EXPECT_EQ(ControlValue("BatchDateTime"), "2008/04/02 09:00");
    // Both the step and BatchDateTime survive the restart through the profile.
    EXPECT_EQ(view_->Engine().DailyJobState(), 1) << "the step is kept in the profile";
    Start();
    TickAndDeliver(3);
    // No second start line: the resumed job is not begun again.
    EXPECT_EQ(CountLog("日次処理の開始"), 0);
    // After the restart, the remaining steps and the scan still take three ticks.
    EXPECT_EQ(CountLog("日次処理の終了"), 1) << "the week and today steps, then the scan";
    EXPECT_EQ(MailSubjects(), Log{"due"});

    // The next morning the job is due again.
    clock_.Set(2008, 4, 3, 9, 0);
    // The next day at the daily time, one tick begins a new job.
    TickAndDeliver(1);
    EXPECT_EQ(CountLog("日次処理の開始"), 1);
}

// The first job step drops the past week's row and merges the schedule file into the table. A
// missing file is only logged, and the job continues.
TEST_F(EngineFixture, DailyJobPurgesPastWeeksAndMergesTheScheduleFile) {
    profile_.SetText(kSectionControl, "BatchDateTime", "2008/04/01 09:00");
    // DataAutoRead with a ScheduleFile makes the first step read that file.
    profile_.SetInt(kSectionBase, "DataAutoRead", 1);
    profile_.SetText(kSectionBase, "ScheduleFile", dir_ + "/schedule.csv");
    Open();
    Load({Row("2008/03/28", "10:00", "last week"), Row("2008/04/03", "10:00", "kept")});

    // The file has changed since: one more row, and "kept" again.
    WriteScheduleFile(dir_ + "/schedule.csv",
                      {Row("2008/04/03", "10:00", "kept"), Row("2008/04/04", "10:00", "new")});
    // Start the notifications.
    Start();
    // One tick runs the first step, which does the purge and the read.
    ASSERT_TRUE(Tick());
    EXPECT_EQ(LogMessages(),
              (Log{"スケジュール通知を開始しました", "日次処理の開始",
                   "日次処理　スケジュールファイル自動読み込み実行",
                   "読み込み結果：取り込んだ行 2、取り込まなかった行 0（文字コード CP932）"}));
    // The table ends with two rows. "last week" is gone, "kept" is not doubled, and "new" is
    // added.
    ASSERT_EQ(doc_->table.Count, 2);
    // A separate table reads the working copy from disk, proving that the merge was saved and not
    // only held in memory.
    ScheduleTable copy(clock_);
    ASSERT_EQ(copy.LoadWorkingCopy(work_).value(), WorkingCopyLoad::Loaded);
    EXPECT_EQ(copy.Count, 2) << "the working copy was saved after the merge";
    // Two more ticks finish the job; there is no mail to deliver.
    TickAndDeliver(2);

    // A file that cannot be read: the failure line, and the job goes on.
    std::filesystem::remove(dir_ + "/schedule.csv");
    // The next day at the daily time, the job becomes due again.
    clock_.Set(2008, 4, 3, 9, 0);
    // With the file gone, the read step logs its failure line, yet all three ticks run and the job
    // ends a second time.
    TickAndDeliver(3);
    EXPECT_EQ(CountLog("日次処理　スケジュールファイル自動読み込み失敗"), 1);
    EXPECT_EQ(CountLog("日次処理の終了"), 2);
}

// ---- hourly limit ---------------------------------------------------------------------------

struct HourlyCase {
    const char* name;
    int withoutAddress;  // how many of the seven entries at 10:00 have no To address
    // Expected host runs within the hour. An entry without an address sends nothing but still uses
    // one of the six slots.
    int mails;           // mails started within the hour
    // Expected count of no-address log lines.
    int noAddressLines;
};

class HourlyLimitTest : public EngineFixture, public ::testing::WithParamInterface<HourlyCase> {};

// The profile's ToAddress is cleared, so an entry with no To of its own has no address at all.
TEST_P(HourlyLimitTest, SixNotificationsPerClockHour) {
    const HourlyCase& c = GetParam();
    profile_.SetText(kSectionNotice, "ToAddress", "");
    Open();
    std::vector<std::string> rows;
    for (int i = 1; i <= 7; ++i) {
        const std::string to = i <= c.withoutAddress ? "" : "to@example.com";
        rows.push_back(Row("2008/04/02", "10:00", "s" + std::to_string(i), 1, 1, to));
    }
    // A row an hour later checks that the count starts again with the new clock hour.
    rows.push_back(Row("2008/04/02", "11:00", "eleven", 1, 1, "to@example.com"));
    Load(rows);
    clock_.Set(2008, 4, 2, 10, 0);
    Start();
    // Seven ticks ten seconds apart, each delivering its mail, so every 10:00 entry gets its turn.
    for (int i = 0; i < 7; ++i) {
        clock_.AdvanceSeconds(10);
        TickAndDeliver(1);
    }
    // Six slots per hour: all addressed gives six mails. One without an address gives five mails
    // plus one no-address line.
    EXPECT_EQ(HostRuns(), c.mails);
    int over = 0;
    for (const std::string& m : LogMessages())
        over += m.rfind("送信回数オーバー 04/02 10:00 s", 0) == 0;
    // Exactly one entry, the seventh, exceeds the limit.
    EXPECT_EQ(over, 1);
    int noAddress = 0;
    for (const std::string& m : LogMessages())
        noAddress += m.rfind("送信先アドレスが有りません", 0) == 0;
    EXPECT_EQ(noAddress, c.noAddressLines);
    EXPECT_EQ(LogMessages().back().rfind("送信回数オーバー", 0), 0u);

    // Still 10 o'clock: nothing more. From 11:00 the dropped one stays dropped and the new one
    // goes.
    TickAndDeliver(2);
    EXPECT_EQ(HostRuns(), c.mails);
    // At 11:00 the count resets. The dropped entry is not retried, and only "eleven" goes.
    clock_.Set(2008, 4, 2, 11, 0);
    TickAndDeliver(3);
    EXPECT_EQ(HostRuns(), c.mails + 1);
    EXPECT_EQ(MailSubjects().back(), "eleven");
    EXPECT_EQ(view_->Engine().SendsHour(), 11);
    // The engine tracks the hour of the count and the sends in it: 11 and one.
    EXPECT_EQ(view_->Engine().SendsThisHour(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, HourlyLimitTest,
                         ::testing::Values(HourlyCase{"AllAddressed", 0, 6, 0},
                                           HourlyCase{"OneWithoutAddressStillCounts", 1, 5, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrova::testing
