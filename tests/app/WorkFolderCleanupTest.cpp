#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ControllerFixture.h"
#include "app/WorkFolderCleanup.h"
#include "os/AtomicFile.h"
#include "os/Folder.h"
#include "os/Process.h"

namespace zentrova::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

TEST(WorkFolderCleanup, TellsOurLeftoversFromEverythingElse) {
    struct Case {
        const char* name;
        bool temporary;
        bool script;
    } cases[] = {
        {"$$$_ScheduleSaveData.csv.zentrova-tmp-a1B2c3", true, false},
        {"plan.csv.zentrova-tmp-Zz09Aa", true, false},
        {"$$$_ScheduleSaveData.csv.x7Yq2P", true, false},  // an earlier version's temporary file
        {"$$$_ScheduleSaveData.csv.usSndFlag.Q1w2E3", true, false},
        {"ScheduleBackupData.csv.abcdef", true, false},
        {"$$$_MailCtrl_0A1B2C3D.vbs", false, true},
        // ours, but no leftovers
        {"$$$_ScheduleSaveData.csv", false, false},
        {"$$$_ScheduleSaveData.csv.usSndFlag", false, false},
        {"ScheduleBackupData.csv", false, false},
        {"$$$_MailCtrl_0A1B2C3D.log", false, false},
        // the user's
        {"plan.csv.bak123", false, false},
        {"plan.csv.abcdef", false, false},
        {"plan.csv.zentrova-tmp-abc", false, false},
        {".zentrova-tmp-abcdef", false, false},
        {"$$$_ScheduleSaveData.csv.abc-ef", false, false},
        {"notes.vbs", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsTemporaryFileName(c.name), c.temporary) << c.name;
        EXPECT_EQ(IsMailScriptName(c.name), c.script) << c.name;
    }
}

class WorkFolderCleanupAtStart : public ControllerFixture {
protected:
    void Touch(const std::string& name) { std::ofstream(dir_ + "/" + name) << "x"; }
};

TEST_F(WorkFolderCleanupAtStart, RemovesLeftoversKeepsScriptsInUseAndLogsOneLine) {
    for (const char* name :
         {"$$$_ScheduleSaveData.csv.zentrova-tmp-a1B2c3", "ScheduleBackupData.csv.abcdef",
          "$$$_MailCtrl_00000001.vbs", "$$$_MailCtrl_00000002.vbs", "$$$_MailCtrl_00000001.log",
          "plan.csv.abcdef", "mine.txt"})
        Touch(name);
    // A mail host of the killed run that is still sending names its script.
    const std::string inUse = dir_ + "/$$$_MailCtrl_00000002.vbs";
    auto host = os::Process::Spawn({"/usr/bin/tail", "-f", inUse}, {});
    ASSERT_TRUE(host.has_value());
    // Until the child has started tail, its command line is still this test's.
    for (int i = 0; i < 1000 && !os::AnyProcessHasArgument(inUse); ++i) usleep(10'000);
    ASSERT_TRUE(os::AnyProcessHasArgument(inUse));

    view_->CleanUpWorkFolder();

    EXPECT_FALSE(Exists("$$$_ScheduleSaveData.csv.zentrova-tmp-a1B2c3"));
    EXPECT_FALSE(Exists("ScheduleBackupData.csv.abcdef"));
    EXPECT_FALSE(Exists("$$$_MailCtrl_00000001.vbs"));
    EXPECT_TRUE(Exists("$$$_MailCtrl_00000002.vbs")) << "still in use";
    for (const char* kept : {"$$$_MailCtrl_00000001.log", "plan.csv.abcdef", "mine.txt"})
        EXPECT_TRUE(Exists(kept)) << kept;
    EXPECT_THAT(LogMessages(), ElementsAre("前回の異常終了で残ったファイルを削除しました。(3件)"));

    ASSERT_TRUE(host->Signal(SIGKILL));
    host->Poll(10'000);
    view_->CleanUpWorkFolder();
    EXPECT_FALSE(Exists("$$$_MailCtrl_00000002.vbs")) << "its mail host is gone";

    view_->CleanUpWorkFolder();
    EXPECT_EQ(LogMessages().size(), 2u) << "nothing left: no line";
}

// Temporary files named by a commit record are the new working copy that the next load still
// has to put in place: they are not leftovers while the record is there.
TEST_F(WorkFolderCleanupAtStart, KeepsTemporaryFilesWhileACommitRecordNeedsThem) {
    Touch("$$$_ScheduleSaveData.csv.zentrova-tmp-a1B2c3");
    Touch("$$$_ScheduleSaveData.csv.commit");
    EXPECT_THAT(RemoveCrashLeftovers(dir_), ::testing::IsEmpty());
    EXPECT_TRUE(Exists("$$$_ScheduleSaveData.csv.zentrova-tmp-a1B2c3"));
}

// A temporary file that a running save holds (another program's, saving at this moment) is not
// a leftover, though its name is a leftover's.
TEST_F(WorkFolderCleanupAtStart, KeepsTheTemporaryFileOfASaveThatIsRunning) {
    os::AtomicFile running(dir_ + "/ScheduleBackupData.csv", 0600);
    ASSERT_TRUE(running.Open() && running.Write("table"));
    Touch("ScheduleBackupData.csv.zentrova-tmp-a1B2c3");

    EXPECT_THAT(RemoveCrashLeftovers(dir_),
                ElementsAre("ScheduleBackupData.csv.zentrova-tmp-a1B2c3"));

    EXPECT_TRUE(fs::exists(running.TempPath()));
    EXPECT_TRUE(running.Commit());
    EXPECT_EQ(ReadFile(dir_ + "/ScheduleBackupData.csv"), "table");
}

}  // namespace
}  // namespace zentrova::testing
