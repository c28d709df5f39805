// zentrova-cli run, reload, digest and test-mail as whole processes, with the real mail host
// and the SMTP test server, in a private home (XDG folders) of their own.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

#include "SmtpTestServer.h"
#include "os/Process.h"
#include "text/Encoding.h"

namespace zentrova::testing {
namespace {

using Clock = std::chrono::steady_clock;

class CliEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(server_.Start({}, &why)) << why;
        for (const char* sub : {"cfg/Brindleco", "data", "run", "work", "out"})
            std::filesystem::create_directories(home_ / sub);
        std::filesystem::permissions(home_ / "run", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        env_.emplace_back("XDG_CONFIG_HOME", home_ / "cfg");
        env_.emplace_back("XDG_DATA_HOME", home_ / "data");
        env_.emplace_back("XDG_RUNTIME_DIR", home_ / "run");
        env_.emplace_back("ZENTROVA_MAILHOST", std::string(ZENTROVA_MAILHOST_PATH));
        for (auto& [name, value] : env_)
            scoped_.push_back(std::make_unique<ScopedEnv>(name.c_str(), value));
        WriteProfile(server_.Port());
    }
    void TearDown() override {
        for (auto& p : running_) {
            kill(p.Pid(), SIGKILL);
            p.Poll(10'000);
        }
    }

    // The local time now plus `minutes`, as "yyyy/mm/dd" and "hh:mm".
    static std::pair<std::string, std::string> LocalTime(int minutes) {
        std::time_t t = std::time(nullptr) + std::time_t{minutes} * 60;
        std::tm tm{};
        localtime_r(&t, &tm);
        char date[16], time[8];
        std::strftime(date, sizeof date, "%Y/%m/%d", &tm);
        std::strftime(time, sizeof time, "%H:%M", &tm);
        return {date, time};
    }

    void WriteProfile(int port, const std::string& scheduleFile = "") {
        const auto [date, time] = LocalTime(0);
        std::ofstream(home_ / "cfg/Brindleco/Zentrova.conf")
            << "[BaseSet]\nTempDir=" << (home_ / "work") << "\nPastDataCancel=0\nAutoStart=2\n"
            << "ScheduleFile=" << scheduleFile << "\n"
            << "[MailComSet]\nName=\nFromAddress=me@example.com\nUseSmtpServer=1\n"
            << "SmtpServer=127.0.0.1\nSmtpServerPort=" << port << "\nAttestation=0\n"
            << "[NoticeMathod]\nToAddress=to@example.com\nSubjectHed=[Z]\nSubAddSchedule=0\n"
            << "DaySendMailToAddress=day@example.com\n"
            // The daily job has run: the first tick goes straight to the scan.
            << "[ScheduleControl]\nBatchDateTime=\"" << date << " " << time << "\"\n"
            << "WeekScheduleSend=\"" << date << " " << time << "\"\n";
    }

    // A schedule entry notified at its time: subject, and date and time as LocalTime gives them.
    struct Entry {
        std::string subject;
        std::pair<std::string, std::string> at;
    };
    // A schedule file with these entries.
    std::string ScheduleFile(const std::string& name, const std::vector<Entry>& entries) {
        std::string text =
            "予定日付,開始時刻,終了時刻,件名,本文,予定日時,予定日,１日前,指定日数前,指定時間前,"
            "前日数,前時間,予備１,予備２,オプション設定,To,Cc,Bcc,備考\r\n";
        for (const Entry& e : entries)
            text += e.at.first + "," + e.at.second + ",," + e.subject +
                    ",body,1,0,0,0,0,0,0,,,0,,,,\r\n";
        const std::string path = home_ / name;
        std::ofstream(path, std::ios::binary) << text::Utf8ToCp932(text);
        return path;
    }
    // A schedule file with one entry at its time, `minutes` from now.
    std::string ScheduleFile(const std::string& name, const std::string& subject, int minutes) {
        return ScheduleFile(name, {{subject, LocalTime(minutes)}});
    }

    // Runs a command to its end; returns its exit code, its output (stdout and stderr) in *out.
    int Cli(std::vector<std::string> args, std::string* out = nullptr) {
        const std::string log = home_ / ("out/" + std::to_string(++runs_));
        args.insert(args.begin(), ZENTROVA_CLI_PATH);
        auto p = os::Process::Spawn(args, {.inputFd = -1, .outputPath = log, .outputFd = -1});
        if (!p) return -1;
        const os::Process::Status st = p->Poll(120'000);
        if (out) *out = ReadFile(log).value_or("");
        return st.state == os::Process::State::Exited ? st.exitCode : -1;
    }

    // Starts `zentrova-cli run`; its output goes to the returned file.
    std::string StartRun() {
        const std::string log = home_ / ("out/run-" + std::to_string(++runs_));
        auto p = os::Process::Spawn({ZENTROVA_CLI_PATH, "run"},
                                    {.inputFd = -1, .outputPath = log, .outputFd = -1});
        EXPECT_TRUE(p.has_value());
        running_.push_back(std::move(*p));
        EXPECT_TRUE(WaitUntil([&] {
            return Output(log).find("スケジュール通知を開始しました") != std::string::npos;
        }));
        return log;
    }
    // Waits for the newest `run` to end by itself; returns its exit code (-1 while it runs).
    int WaitForRunToEnd(int maxWaitMs) {
        const os::Process::Status st = running_.back().Poll(maxWaitMs);
        if (st.state == os::Process::State::Running) return -1;
        running_.pop_back();
        return st.state == os::Process::State::Exited ? st.exitCode : -1;
    }
    // Ends the newest `run` with SIGTERM; returns its exit code.
    int StopRun() {
        os::Process p = std::move(running_.back());
        running_.pop_back();
        kill(p.Pid(), SIGTERM);
        const os::Process::Status st = p.Poll(30'000);
        return st.state == os::Process::State::Exited ? st.exitCode : -1;
    }

    static std::string Output(const std::string& path) { return ReadFile(path).value_or(""); }

    // Waits for a real process to do something: at most 60 s, never the program's own timers.
    template <typename Pred>
    static bool WaitUntil(Pred done) {
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (!done() && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    }

    std::vector<std::string> Subjects() const {
        std::vector<std::string> out;
        for (const ReceivedMessage& m : server_.Messages()) out.push_back(m.at("subject"));
        return out;
    }

    SmtpTestServer server_;
    TempDir home_;
    std::vector<std::pair<std::string, std::string>> env_;
    std::vector<std::unique_ptr<ScopedEnv>> scoped_;
    std::vector<os::Process> running_;
    int runs_ = 0;
};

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
    EXPECT_NE(out.find("テストメール送信結果：0x00000000 \n"), std::string::npos) << out;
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
    EXPECT_EQ(out.find("0x00000000"), std::string::npos) << out;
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
        return Output(log).find("スケジュールデータを読み込みに失敗しました。(" + fifo + ")") !=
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
