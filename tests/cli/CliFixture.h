#pragma once

// What every test of the built zentrova-cli shares: a schedule file in the writer's form and a
// private home to run the program in.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "support/TempFolder.h"
#include "text/Encoding.h"

namespace zentrova::testing {

// A schedule file in the writer's own form, so that import and save give it back byte for byte:
// a quoted body over two lines, an entry without end time, a NEC circled digit, an address.
inline const char kFixture[] =
    "予定日付,開始時刻,終了時刻,件名,本文,予定日時,予定日,１日前,指定日数前,指定時間前,前日数,"
    "前時間,予備１,予備２,オプション設定,To,Cc,Bcc,備考\r\n"
    "2090/04/10,09:00,10:30,\"会議\",\"議題A\r\n議題B\",1,0,0,0,0,0,0.00,,,00,,,,\r\n"
    "2090/04/11,14:00,,\"①打合せ\",\"\",0,1,0,0,0,0,0.00,,,00,boss@example.com,,,\r\n";

// The whole file, empty when it cannot be read. Named apart from support's ReadFile (an optional),
// which some of these tests link: two functions of one name and argument in one namespace would
// be one symbol to the linker, whichever return type the caller expects.
inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// zentrova-cli run with a private home: its own profile, data folder and runtime folder.
class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root_.empty());
        for (const char* sub : {"home", "config", "data", "run"}) {
            std::filesystem::create_directory(root_ + "/" + sub);
        }
        chmod((root_ + "/run").c_str(), 0700);
        env_ = {{"HOME", root_ + "/home"},
                {"XDG_CONFIG_HOME", root_ + "/config"},
                {"XDG_DATA_HOME", root_ + "/data"},
                {"XDG_RUNTIME_DIR", root_ + "/run"},
                // No keyring answers: a bus that does not exist, never the user's own.
                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root_ + "/no-bus"}};
    }

    CliResult Run(const std::vector<std::string>& args, const std::string& input = {}) {
        return RunProgram(ZENTROVA_CLI_PATH, args, env_, input);
    }
    std::string WriteFixture(const std::string& name, const std::string& utf8) {
        const std::string path = root_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text::Utf8ToCp932(utf8);
        return path;
    }
    // Settings with which `run` can start on scheduleFile: a sender, the local sendmail (a
    // stand-in that takes anything), no SMTP server.
    void SetUpRunFor(const std::string& scheduleFile) {
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"config", "set", "MailComSet", "FromAddress", "me@example.com"},
                 {"config", "set", "MailComSet", "UseSmtpServer", "0"},
                 {"config", "set", "BaseSet", "ScheduleFile", scheduleFile}}) {
            ASSERT_EQ(Run(args).exitCode, 0) << args[3];
        }
        env_["SENDMAIL"] = "/bin/true";
    }
    Started StartRun() { return StartProgram(ZENTROVA_CLI_PATH, {"run"}, env_); }
    // A stop condition for ReadStreams: standard output holds line.
    static auto Printed(const char* line) {
        return [line](const CliResult& r) { return r.out.find(line) != std::string::npos; };
    }

    std::string ProfileFile() const { return root_ + "/config/Brindleco/Zentrova.conf"; }
    std::string KeyFile() const { return root_ + "/config/Brindleco/Zentrova.key"; }
    std::string DataFolder() const { return root_ + "/data/Brindleco/Zentrova"; }

    TempFolder folder_;
    const std::string root_ = folder_.Path();
    std::map<std::string, std::string> env_;
};

}  // namespace zentrova::testing
