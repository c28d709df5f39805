// The operation log kept on disk: the same lines, CP932 with CR LF, one file a day, pruned.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ControllerFixture.h"
#include "app/DailyLogFile.h"
#include "text/Literal.h"

namespace zentrova::testing {
namespace {

namespace fs = std::filesystem;

class DailyLogFileAtWork : public ControllerFixture {
protected:
    std::string Read(const std::string& name) const {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void Touch(const std::string& name) const { std::ofstream(dir_ + "/" + name) << "x"; }
};

TEST_F(DailyLogFileAtWork, AppendsTheLogsLinesToTheDaysFileInCp932WithCrLf) {
    clock_.Set(2008, 4, 3, 23, 59, 58);
    Open();
    view_->KeepLogInWorkFolder();
    view_->AddLog("%s", "スケジュール通知を開始しました"_sj.c_str());
    clock_.AdvanceSeconds(3);  // past midnight: the next line opens the next day's file
    view_->AddLog("%s", "送信しました ①"_sj.c_str());

    EXPECT_EQ(Read("zentrova-20080403.log"),
              "04/03 23:59:58 "_sj + "スケジュール通知を開始しました"_sj + "\r\n");
    EXPECT_EQ(Read("zentrova-20080404.log"), "04/04 00:00:01 "_sj + "送信しました ①"_sj + "\r\n");
    EXPECT_EQ(view_->LogFile().TodayPath(), dir_ + "/zentrova-20080404.log");

    // A second run of the same day appends; it never truncates what the first one wrote.
    Close();
    Open();
    view_->KeepLogInWorkFolder();
    view_->AddLog("x");
    EXPECT_EQ(Read("zentrova-20080404.log"),
              "04/04 00:00:01 "_sj + "送信しました ①"_sj + "\r\n04/04 00:00:01 x\r\n");
}

TEST_F(DailyLogFileAtWork, RemovesOnlyOurFilesOlderThanTheDaysToKeep) {
    struct Case {
        int keepDays;
        std::vector<std::string> kept;
    } cases[] = {
        {30, {"zentrova-20080305.log", "zentrova-20080403.log"}},
        {1, {"zentrova-20080403.log"}},
        {0, {"zentrova-20080403.log"}},  // at least today's
        {400,
         {"zentrova-20070403.log", "zentrova-20080304.log", "zentrova-20080305.log",
          "zentrova-20080403.log"}},
    };
    const std::vector<std::string> others = {"zentrova-2008040.log", "zentrova-20081340.log",
                                             "notes-20010101.log", "zentrova-20010101.txt"};
    for (const Case& c : cases) {
        for (const char* name : {"zentrova-20070403.log", "zentrova-20080304.log",
                                 "zentrova-20080305.log", "zentrova-20080403.log"})
            Touch(name);
        for (const std::string& name : others) Touch(name);
        clock_.Set(2008, 4, 3, 9, 0);
        profile_.SetInt(kSectionBase, "LogKeepDays", c.keepDays);
        Open();
        view_->KeepLogInWorkFolder();
        std::vector<std::string> kept;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            if (DailyLogFile::DateOfFileName(name) != 0) kept.push_back(name);
        }
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.kept) << "keep " << c.keepDays;
        for (const std::string& name : others) EXPECT_TRUE(Exists(name)) << name;
        Close();
    }
}

// A work folder whose name CP932 cannot hold: the files live there under their own bytes, and
// a log line that names one shows what CP932 cannot hold as '?' and keeps the rest.
TEST_F(DailyLogFileAtWork, WorksInAFolderCp932CannotNameAndShowsItsPathInTheLog) {
    const std::string work = dir_ + "/é/データ";
    fs::create_directories(work);
    profile_.SetPath(kSectionBase, "TempDir", work);
    clock_.Set(2008, 4, 3, 9, 0, 0);
    Open();
    view_->KeepLogInWorkFolder();
    const std::string file =
        WriteScheduleFile(work + "/予定.csv", {Row("2008/04/05", "09:00", "a")});
    prompts_.QueueOpenFile(file);

    ASSERT_EQ(view_->OnFileNew(), FileCommandResult::Done);

    const std::string shown = dir_ + "/?/データ/予定.csv";
    const std::vector<std::string> messages = LogMessages();
    const std::string expected = "新規スケジュールデータを読み込みました。(" + shown + ")";
    EXPECT_NE(std::find(messages.begin(), messages.end(), expected), messages.end())
        << messages.back();
    std::ifstream in(work + "/zentrova-20080403.log", std::ios::binary);
    const std::string logFile{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(logFile.find(text::Utf8ToCp932("(" + shown + ")\r\n")), std::string::npos)
        << text::Cp932ToUtf8(logFile);
    EXPECT_TRUE(fs::exists(work + "/$$$_ScheduleSaveData.csv"));
}

// A link planted at today's file is not followed out of the work folder; the refusal is said in
// the log once, not on every line that cannot be kept.
TEST_F(DailyLogFileAtWork, ALinkAtTodaysFileIsRefusedAndSaidOnce) {
    clock_.Set(2008, 4, 3, 9, 0, 0);
    fs::create_directory(dir_ + "/outside");
    std::ofstream(dir_ + "/outside/victim") << "victim";
    fs::create_symlink(dir_ + "/outside/victim", dir_ + "/zentrova-20080403.log");
    Open();
    view_->KeepLogInWorkFolder();

    for (int i = 0; i < 3; ++i) view_->AddLog("line %d", i);

    EXPECT_EQ(Read("outside/victim"), "victim");
    EXPECT_TRUE(fs::is_symlink(dir_ + "/zentrova-20080403.log"));
    const std::vector<std::string> messages = LogMessages();
    const std::string note =
        "ログファイルに書き込めません " + dir_ + "/zentrova-20080403.log (シンボリックリンクです)";
    EXPECT_EQ(std::count(messages.begin(), messages.end(), note), 1)
        << ::testing::PrintToString(messages);
}

}  // namespace
}  // namespace zentrova::testing
