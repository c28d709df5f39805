// zentrova-cli and the files it writes: a saved file is the user's and follows the user's umask;
// `run` refuses a work folder that is not the user's alone, with the folder and the fix.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "CliFixture.h"
#include "CliRunner.h"
#include "support/TempFolder.h"
#include "text/Encoding.h"

namespace zentrova::testing {
namespace {

using ::testing::HasSubstr;

const char kSchedule[] =
    "予定日付,開始時刻,終了時刻,件名,本文,予定日時,予定日,１日前,指定日数前,指定時間前,前日数,"
    "前時間,予備１,予備２,オプション設定,To,Cc,Bcc,備考\r\n"
    "2090/04/10,09:00,10:30,\"会議\",\"\",1,0,0,0,0,0,0.00,,,00,,,,\r\n";

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The CLI fixture with a schedule file at s.csv, run under a umask of the test's choice.
class CliFiles : public Cli {
protected:
    void SetUp() override {
        Cli::SetUp();
        std::ofstream(root_ + "/s.csv", std::ios::binary) << text::Utf8ToCp932(kSchedule);
    }
    // The program inherits the umask it is started with.
    CliResult Run(const std::vector<std::string>& args, mode_t mask = 022) {
        const mode_t old = umask(mask);
        CliResult r = Cli::Run(args);
        umask(old);
        return r;
    }
};

TEST_F(CliFiles, SavedFilesFollowTheUmaskAndAReplacedFileKeepsItsMode) {
    ASSERT_EQ(Run({"import", "new", root_ + "/s.csv"}).exitCode, 0);
    const struct {
        const char* name;
        mode_t umask;
        int existingMode;  // -1: a new file
        mode_t expected;
    } cases[] = {
        {"new.csv", 077, -1, 0600},  {"new.ics", 077, -1, 0600},    {"open.csv", 022, -1, 0644},
        {"open.ics", 022, -1, 0644}, {"kept.csv", 077, 0644, 0644}, {"kept.ics", 022, 0600, 0600},
    };
    for (const auto& c : cases) {
        const std::string path = root_ + "/" + c.name;
        if (c.existingMode >= 0) {
            std::ofstream(path) << "old";
            chmod(path.c_str(), static_cast<mode_t>(c.existingMode));
        }
        const CliResult r = Run({"save", path}, c.umask);
        EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
        EXPECT_EQ(ModeOf(path), c.expected) << c.name;
    }
}

// A killed save leaves its temporary file beside the user's file; the next save of that file
// removes it.
TEST_F(CliFiles, TheNextSaveRemovesWhatAKilledSaveLeft) {
    ASSERT_EQ(Run({"import", "new", root_ + "/s.csv"}).exitCode, 0);
    std::map<std::string, std::string> crash = env_;
    env_["ZENTROVA_CRASH_AT"] = "rename:1:plan";
    const CliResult killed = Run({"save", root_ + "/plan.csv"});
    env_ = crash;
    ASSERT_NE(killed.exitCode, 0);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(root_))
        if (e.path().filename().string().rfind("plan.csv.zentrova-tmp-", 0) == 0)
            left.push_back(e.path().string());
    ASSERT_EQ(left.size(), 1u) << "the killed save's temporary file";

    ASSERT_EQ(Run({"save", root_ + "/plan.csv"}).exitCode, 0);

    EXPECT_FALSE(std::filesystem::exists(left[0]));
    EXPECT_TRUE(std::filesystem::exists(root_ + "/plan.csv"));
}

TEST_F(CliFiles, RunRefusesAWorkFolderOthersMayWriteWithTheFolderAndTheFix) {
    const std::string shared = root_ + "/shared";
    std::filesystem::create_directory(shared);
    chmod(shared.c_str(), 01777);
    ASSERT_EQ(Run({"config", "set", "BaseSet", "TempDir", shared}).exitCode, 0);

    const CliResult r = Run({"run"});

    EXPECT_EQ(r.exitCode, 78);
    EXPECT_THAT(r.err, HasSubstr(shared));
    EXPECT_THAT(r.err, HasSubstr("chmod 700 " + shared));
    EXPECT_FALSE(std::filesystem::exists(shared + "/$$$_ScheduleSaveData.csv"));
}

}  // namespace
}  // namespace zentrova::testing
