// The work folder at start: one that another user owns or may write is refused (nothing of it
// read, nothing written into it, the reason and the fix in the log); a missing one is made
// private. And the backup, one of our own files, with the schedule file's mode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "ControllerFixture.h"
#include "support/OtherUser.h"

namespace zentrova::testing {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A file that an atomic replacement has replaced has another inode.
ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class WorkFolderAtStart : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        Close();
        work_ = dir_ + "/work";
        profile_.SetPath(kSectionBase, "TempDir", work_);
    }
    // Reads a schedule file of one row through the new-file command.
    void ReadOneRow(const std::string& subject) {
        prompts_.QueueOpenFile(WriteCsv(subject + ".csv", {Row("2008/04/05", "09:00", subject)}));
        // The callers look at what reached the work folder, refused or not.
        (void)view_->OnFileNew();
    }
    std::string WorkingCopy() const { return ReadFile(work_ + "/$$$_ScheduleSaveData.csv"); }
};

TEST_F(WorkFolderAtStart, AFolderAnotherUserOwnsOrMayWriteIsNeitherReadNorWritten) {
    const struct {
        const char* name;
        mode_t mode;
        bool anotherUsers;
        const char* fix;  // in the message; nullptr: accepted
    } cases[] = {
        {"private", 0700, false, nullptr},
        {"shared, sticky", 01777, false, "chmod 700 "},
        {"group-writable", 0770, false, "chmod 700 "},
        {"another user's", 0700, true, "自分だけのフォルダを指定してください"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work_);
        fs::create_directory(work_);
        Open();
        ReadOneRow("mine");
        Close();
        const std::string before = WorkingCopy();
        ASSERT_NE(before.find("mine"), std::string::npos);
        const ino_t backup = InodeOf(work_ + "/ScheduleBackupData.csv");
        chmod(work_.c_str(), c.mode);
        if (c.anotherUsers && !GiveToAnotherUser(work_)) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << WhyNoOtherUser() << "\n";
            continue;
        }

        Open();
        const std::string problem = text::Cp932ToUtf8(view_->CheckWorkFolder());
        const int loaded = doc_->table.Count;
        ReadOneRow("later");
        const std::vector<std::string> log = LogMessages();
        Close();

        if (!c.fix) {
            EXPECT_EQ(problem, "");
            EXPECT_EQ(loaded, 1);
            EXPECT_NE(WorkingCopy().find("later"), std::string::npos);
        } else {
            EXPECT_THAT(problem, ::testing::HasSubstr(work_));
            EXPECT_THAT(problem, ::testing::HasSubstr(c.fix));
            EXPECT_EQ(loaded, 0) << "the working copy there may be another user's";
            EXPECT_EQ(WorkingCopy(), before) << "nothing is written there";
            EXPECT_EQ(InodeOf(work_ + "/ScheduleBackupData.csv"), backup) << "not replaced";
            const std::string lead = "作業用フォルダは使用出来ません。作業用フォルダ " + work_;
            EXPECT_NE(std::find_if(log.begin(), log.end(),
                                   [&](const std::string& line) { return line.find(lead) == 0; }),
                      log.end())
                << ::testing::PrintToString(log);
        }
        if (c.anotherUsers) {
            EXPECT_EQ(chown(work_.c_str(), geteuid(), getegid()), 0);
        }
        chmod(work_.c_str(), 0700);
    }
}

TEST_F(WorkFolderAtStart, AMissingFolderIsMadePrivate) {
    work_ = dir_ + "/new/work";
    profile_.SetPath(kSectionBase, "TempDir", work_);
    Open();
    EXPECT_EQ(view_->CheckWorkFolder(), "");
    EXPECT_EQ(ModeOf(dir_ + "/new"), 0700u);
    EXPECT_EQ(ModeOf(work_), 0700u);
}

// The backup copies the table that was read from schedule files: it is no more open than the
// file about to be read, and a link at its name is not followed out of the work folder.
TEST_F(WorkFolderAtStart, TheBackupTakesTheScheduleFilesModeAndFollowsNoLink) {
    fs::create_directory(work_);
    for (const mode_t mode : {0640, 0600, 0644}) {
        Open();
        const std::string file = WriteCsv("plan.csv", {Row("2008/04/05", "09:00", "a")});
        chmod(file.c_str(), mode);
        prompts_.QueueOpenFile(file);
        EXPECT_EQ(view_->OnFileNew(), FileCommandResult::Done);
        Close();
        EXPECT_EQ(ModeOf(work_ + "/ScheduleBackupData.csv"), mode) << std::oct << mode;
    }
    fs::remove(work_ + "/ScheduleBackupData.csv");
    fs::create_directory(dir_ + "/outside");
    std::ofstream(dir_ + "/outside/victim") << "victim";
    fs::create_symlink(dir_ + "/outside/victim", work_ + "/ScheduleBackupData.csv");
    Open();
    ReadOneRow("b");
    EXPECT_EQ(ReadFile(dir_ + "/outside/victim"), "victim");
    EXPECT_TRUE(fs::is_symlink(work_ + "/ScheduleBackupData.csv"));
    const std::vector<std::string> log = LogMessages();
    EXPECT_NE(
        std::find_if(log.begin(), log.end(),
                     [](const std::string& line) {
                         return line.find("スケジュールデータのバックアップに失敗しました。") == 0;
                     }),
        log.end());
}

}  // namespace
}  // namespace zentrova::testing
