#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "CliFixture.h"
#include "CliRunner.h"
#include "support/FileSizeLimit.h"

// Files that cannot be read or written, as the command line meets them: a failure is never
// taken for an empty file, is told with its file and reason on stderr and gives exit status 1.
namespace zentrova::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

class FileFailures : public Cli {
protected:
    std::string TableFile() const { return DataFolder() + "/$$$_ScheduleSaveData.csv"; }
    std::string StateFile() const { return DataFolder() + "/$$$_ScheduleSaveData.csv.usSndFlag"; }
    std::string BackupFile() const { return DataFolder() + "/ScheduleBackupData.csv"; }
};

// A working copy that is there but cannot be read (as root too: a FIFO or a folder in its
// place) is no empty table: list does not show one, import writes nothing over the pair or the
// backup, and check, which uses nothing of the table, still works.
TEST_F(FileFailures, UnreadableWorkingCopyFailsEveryCommandThatUsesTheTable) {
    const struct {
        const char* name;
        bool stateFile;  // else the table file
        bool fifo;       // else a folder
    } cases[] = {
        {"table is a FIFO", false, true},
        {"sent states are a folder", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = WriteFixture("s.csv", kFixture);
        ASSERT_EQ(Run({"import", "new", file}).exitCode, 0);
        ASSERT_EQ(Run({"import", "add", file}).exitCode, 0);  // a backup to keep
        const std::string faulty = c.stateFile ? StateFile() : TableFile();
        const std::string intact = c.stateFile ? TableFile() : StateFile();
        const std::string intactBytes = FileText(intact);
        const std::string backup = FileText(BackupFile());
        fs::remove(faulty);
        if (c.fifo) {
            ASSERT_EQ(mkfifo(faulty.c_str(), 0600), 0);
        } else {
            fs::create_directory(faulty);
        }
        const std::string reason = "zentrova-cli: 作業用スケジュールデータを読み込めません。(" +
                                   faulty + ": 通常のファイルではありません)";

        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"list"},
                 {"import", "add", WriteFixture("more.csv", kFixture)},
                 {"import", "new", file},
                 {"run"}}) {
            SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
            const CliResult r = Run(args);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_THAT(r.err, HasSubstr(reason));
            EXPECT_THAT(r.out, Not(HasSubstr("予定日付")));
        }
        EXPECT_EQ(Run({"check", file}).exitCode, 0);

        EXPECT_EQ(fs::symlink_status(faulty).type(),
                  c.fifo ? fs::file_type::fifo : fs::file_type::directory);
        EXPECT_EQ(FileText(intact), intactBytes);
        EXPECT_EQ(FileText(BackupFile()), backup);
        fs::remove_all(faulty);
        fs::remove(TableFile());
        fs::remove(StateFile());
    }
}

// An import whose working copy cannot be saved is lost when the process ends: that is a
// failure. The disk is made full for the program alone (RLIMIT_FSIZE is inherited), which
// holds for root too.
TEST_F(FileFailures, ImportFailsWhenTheWorkingCopyCannotBeSaved) {
    const std::string file = WriteFixture("s.csv", kFixture);
    ASSERT_EQ(Run({"config", "show"}).exitCode, 0);  // the profile and the data folder exist
    const CliResult r = [&] {
        const FileSizeLimit full(64);
        return Run({"import", "new", file});
    }();

    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_THAT(r.err, HasSubstr("zentrova-cli: 作業用スケジュールデータの保存に失敗しました。(" +
                                 TableFile() + ": ディスクの空きが足りません)"));
    EXPECT_FALSE(fs::exists(TableFile()));
}

// Each read names the file and why it cannot be read, not only that it cannot.
TEST_F(FileFailures, ReadsNameTheFileAndTheReason) {
    fs::create_directory(root_ + "/folder.csv");
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"check", root_ + "/missing.csv"},
         "ファイルを開けません。(" + root_ + "/missing.csv: ファイルが見つかりません)"},
        {{"check", root_ + "/folder.csv"},
         "ファイルを開けません。(" + root_ + "/folder.csv: 通常のファイルではありません)"},
        {{"import", "new", root_ + "/folder.csv"},
         "ファイルを開けません。(" + root_ + "/folder.csv: 通常のファイルではありません)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const CliResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_THAT(r.err, HasSubstr(c.reason));
    }
}

// run has no window: every failure goes to stderr too, not only to the log on stdout. A
// re-read of a schedule file that has gone away is one.
TEST_F(FileFailures, RunTellsAFailedReReadOnStderr) {
    const std::string file = WriteFixture("s.csv", kFixture);
    ASSERT_EQ(Run({"import", "new", file}).exitCode, 0);
    ASSERT_NO_FATAL_FAILURE(SetUpRunFor(file));
    Started run = StartRun();
    ASSERT_GT(run.pid, 0) << run.spawnError;
    CliResult r;
    // The file's reason may go on in a line of its own; it is checked below.
    const std::string failed = "スケジュールデータを読み込みに失敗しました。(" + file;
    if (ReadStreams(run, r, Printed("スケジュール通知を開始しました"), 30000)) {
        fs::remove(file);
        SignalProgram(run, SIGHUP);
        EXPECT_TRUE(ReadStreams(
            run, r, [&](const CliResult& got) { return got.err.find(failed) != std::string::npos; },
            30000));
    } else {
        ADD_FAILURE() << "run did not start";
    }
    SignalProgram(run, SIGTERM);
    Reap(run, r);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr("zentrova-cli: "));
    EXPECT_THAT(r.err, HasSubstr("ファイルを開けません。(" + file + ": ファイルが見つかりません)"));
    EXPECT_THAT(r.err, Not(HasSubstr("スケジュール通知を開始しました"))) << "only failures";
}

}  // namespace
}  // namespace zentrova::testing
