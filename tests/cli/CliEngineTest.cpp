// zentrova-cli run, reload, digest and test-mail as whole processes, with the real mail host
// and the SMTP test server, in a private home (XDG folders) of their own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <regex>

#include "CliRunFixture.h"

namespace zentrova::testing {
namespace {

using CliEngineTest = CliRunFixture;

TEST_F(CliEngineTest, RunNotifiesOnceServesReloadAndKeepsOthersOut) {
    ASSERT_EQ(Cli({"import", "new", ScheduleFile("a.csv", "due", -1)}), 0);
    const std::string first = StartRun();

    std::string out;
    EXPECT_EQ(Cli({"run"}, &out), 3) << out;
    EXPECT_NE(out.find("reload"), std::string::npos) << out;
    EXPECT_EQ(Cli({"digest", "today"}, &out), 3) << "mail goes through the running copy only";
    EXPECT_EQ(Cli({"reload", "0x1234"}, &out), 0) << out;
    EXPECT_TRUE(WaitUntil([&] {
        return Output(first).find("スケジュールデータ更新メッセージ受信 (00001234)") !=
               std::string::npos;
    })) << Output(first);

    ASSERT_TRUE(WaitUntil([&] { return server_.Messages().size() == 1; })) << Output(first);
    ASSERT_TRUE(WaitUntil([&] { return Output(first).find("[予定日時＿]") != std::string::npos; }));
    EXPECT_EQ(StopRun(), 0);
    EXPECT_EQ(Subjects(), std::vector<std::string>{"[Z] due"});

    // Between the runs another entry comes in. The next run's first tick scans from the top:
    // "due" would be found first if its sent state had been lost.
    ASSERT_EQ(Cli({"import", "add", ScheduleFile("b.csv", "marker", -1)}), 0);
    const std::string second = StartRun();
    ASSERT_TRUE(WaitUntil([&] { return server_.Messages().size() == 2; })) << Output(second);
    EXPECT_EQ(StopRun(), 0);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"[Z] due", "[Z] marker"}));
    // Sent once: the second run never notifies "due" (it may report the first run's outcome).
    EXPECT_FALSE(std::regex_search(Output(second), std::regex("\\] [0-9/]+ [0-9:]+ due\n")))
        << Output(second);

    EXPECT_EQ(Cli({"reload"}, &out), 1) << "nothing runs any more";
}

TEST_F(CliEngineTest, DigestAndMailTestReportTheMailsResult) {
    std::string out;
    EXPECT_EQ(Cli({"digest", "tomorrow", "--to", "x@example.com"}, &out), 0) << out;
    EXPECT_NE(out.find("明日のスケジュール通知"), std::string::npos) << out;
    EXPECT_EQ(Cli({"test-mail"}, &out), 0) << out;
    EXPECT_NE(out.find("テストメール送信結果：送信しました\n"), std::string::npos) << out;
    const std::vector<ReceivedMessage> mails = server_.Messages();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].at("subject").rfind("[Z] 明日の予定(", 0), 0u);
    EXPECT_EQ(mails[0].at("envelope_rcpt"), "x@example.com");
    EXPECT_EQ(mails[1].at("subject"), "スケジュール通知　テストメール");
    EXPECT_EQ(mails[1].at("envelope_rcpt"), "me@example.com")
        << "to itself (To, Cc and Bcc in one)";

    // A server that is not there: both fail, with the mail host's reason.
    WriteProfile(1);
    EXPECT_EQ(Cli({"digest", "today"}, &out), 1) << out;
    EXPECT_NE(out.find("メール送信エラー : "), std::string::npos) << out;
    EXPECT_EQ(Cli({"test-mail"}, &out), 1) << out;
    EXPECT_EQ(out.find("テストが終わりました"), std::string::npos) << out;
    EXPECT_NE(out.find("サーバーに接続できません"), std::string::npos) << out;
    EXPECT_EQ(Cli({"digest", "yesterday"}, &out), 2);
}

// A reload that adds an entry sorting before the others rewrites every sent-state line. Killed
// at each rename of that reload in turn (its backup, the commit record, the table, the sent-state
// file), the next start must find the old table or the new one with each entry's own state:
// a table file beside the old sent-state lines handed "due"'s state to "first" and mailed "due"
// a second time.
class CliEngineCrash : public CliEngineTest, public ::testing::WithParamInterface<int> {};

TEST_P(CliEngineCrash, AReloadKilledBetweenItsWritesNeverSendsANotificationTwice) {
    const Entry first{"first", LocalTime(-3)}, due{"due", LocalTime(-2)},
        marker{"marker", LocalTime(-1)};
    const std::string reloadFile = home_ / "reload.csv";
    WriteProfile(server_.Port(), reloadFile);
    ASSERT_EQ(Cli({"import", "new", ScheduleFile("a.csv", {due})}), 0);

    std::string crashed;
    {
        // Only the renames of the schedule's files count: the outbox renames its own as well.
        ScopedEnv crashAt("ZENTROVA_CRASH_AT",
                          "rename:" + std::to_string(GetParam()) + ":Schedule");
        crashed = StartRun();
    }
    ASSERT_TRUE(WaitUntil([&] { return server_.Messages().size() == 1; })) << Output(crashed);
    ASSERT_TRUE(
        WaitUntil([&] { return Output(crashed).find("[予定日時＿]") != std::string::npos; }));
    ScheduleFile("reload.csv", {first, due, marker});
    ASSERT_EQ(Cli({"reload"}), 0);
    ASSERT_TRUE(WaitUntil([&] {
        return running_.back().Poll(0).state != os::Process::State::Running;
    })) << "the armed rename was never reached: "
        << Output(crashed);
    EXPECT_EQ(WaitForRunToEnd(0), 128 + SIGKILL) << Output(crashed);

    // The next start; a reload brings the file in whether or not the killed one had.
    const std::string next = StartRun();
    ASSERT_EQ(Cli({"reload"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return server_.Messages().size() >= 3; })) << Output(next);
    ASSERT_TRUE(WaitUntil([&] { return Output(next).find("marker") != std::string::npos; }));
    EXPECT_EQ(StopRun(), 0);
    std::vector<std::string> subjects = Subjects();
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects, (std::vector<std::string>{"[Z] due", "[Z] first", "[Z] marker"}))
        << Output(crashed) << Output(next);
}

INSTANTIATE_TEST_SUITE_P(CliEngineTest, CliEngineCrash, ::testing::Values(2, 3, 4),
                         [](const auto& info) { return "Rename" + std::to_string(info.param); });

// A FIFO named as the schedule file used to block the reload in open() for good, and with it
// the whole notifier, SIGTERM included.
TEST_F(CliEngineTest, RunStaysResponsiveWhenTheScheduleFileIsAFifo) {
    const std::string fifo = home_ / "fifo.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    WriteProfile(server_.Port(), fifo);
    const std::string log = StartRun();
    ASSERT_EQ(Cli({"reload"}), 0);
    EXPECT_TRUE(WaitUntil([&] {
        return Output(log).find("スケジュールデータを読み込みに失敗しました。(" + fifo) !=
               std::string::npos;
    })) << Output(log);
    EXPECT_EQ(StopRun(), 0);
}

// A calendar's recurring event with a 15-minute alarm: its next occurrence starts 14 minutes
// from now, so its reminder is due at once, and it goes out once, also across a restart.
TEST_F(CliEngineTest, CalendarAlarmIsMailedOnceAtItsTime) {
    const std::time_t start = std::time(nullptr) + 14 * 60;
    std::tm utc{};
    gmtime_r(&start, &utc);
    char dtstart[32];
    std::strftime(dtstart, sizeof dtstart, "%Y%m%dT%H%M00Z", &utc);
    const std::string calendar = home_ / "calendar.ics";
    std::ofstream(calendar, std::ios::binary)
        << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Fixture//EN\r\n"
           "BEGIN:VEVENT\r\nUID:standup\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:"
        << dtstart
        << "\r\nRRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:standup\r\n"
           "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:standup\r\nTRIGGER:-PT15M\r\n"
           "END:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    std::string out;
    ASSERT_EQ(Cli({"import", "new", calendar}, &out), 0) << out;

    const std::string first = StartRun();
    ASSERT_TRUE(WaitUntil([&] { return server_.Messages().size() == 1; })) << Output(first);
    EXPECT_EQ(StopRun(), 0);
    EXPECT_EQ(Subjects(), std::vector<std::string>{"[Z] standup"});

    // Re-reading the unchanged calendar matches the entries; a marker due now shows that the
    // next run has scanned the table, and the reminder is not sent again.
    ASSERT_EQ(Cli({"import", "update", calendar}, &out), 0) << out;
    ASSERT_EQ(Cli({"import", "add", ScheduleFile("b.csv", "marker", -1)}), 0);
    const std::string second = StartRun();
    ASSERT_TRUE(WaitUntil([&] { return server_.Messages().size() == 2; })) << Output(second);
    EXPECT_EQ(StopRun(), 0);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"[Z] standup", "[Z] marker"}));
}

}  // namespace
}  // namespace zentrova::testing
