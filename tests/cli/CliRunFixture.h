#pragma once

// zentrova-cli as whole processes, with the real mail host and the SMTP test server, in a
// private home (XDG folders) of its own: the commands run to their end, `run` in the
// background, and the received mails and the output read back.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "os/Process.h"
#include "support/SmtpTestServer.h"
#include "text/Encoding.h"

namespace zentrova::testing {

class CliRunFixture : public ::testing::Test {
protected:
    using Clock = std::chrono::steady_clock;

    // homeName: the private home's own path inside its temporary folder.
    explicit CliRunFixture(const std::string& homeName = "") : home_(homeName) {}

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
        // No keyring answers: a bus that does not exist, never the user's own.
        env_.emplace_back("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home_ / "no-bus"));
        env_.emplace_back("ZENTROVA_MAILHOST", std::string(ZENTROVA_MAILHOST_PATH));
        for (auto& [name, value] : env_)
            scoped_.push_back(std::make_unique<ScopedEnv>(name.c_str(), value));
        WriteProfile(server_.Port());
    }
    void TearDown() override {
        for (auto& p : running_) {
            // One that has ended already needs no signal.
            (void)p.Signal(SIGKILL);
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
        // One that has ended already needs no signal: its status below tells how it ended.
        (void)p.Signal(SIGTERM);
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
    TempFolder home_;
    std::vector<std::pair<std::string, std::string>> env_;
    std::vector<std::unique_ptr<ScopedEnv>> scoped_;
    std::vector<os::Process> running_;
    int runs_ = 0;
};

}  // namespace zentrova::testing
