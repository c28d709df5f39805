#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <vector>

#include "os/AtomicFile.h"
#include "support/FileStatusAssert.h"
#include "support/OtherUser.h"
#include "support/TempFolder.h"

namespace zentrova::testing {
namespace {

namespace fs = std::filesystem;

std::size_t FilesIn(const std::string& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

bool Replace(const std::string& path, const std::string& text) {
    os::AtomicFile f(path);
    return f.Open() && f.Write(text) && f.Commit();
}

// A save to a symbolic link used to put a plain file in the link's place and leave the user's
// real file as it was.
TEST(AtomicFile, SavingThroughASymbolicLinkWritesTheLinkedFileAndKeepsItsMode) {
    TempFolder dir;
    fs::create_directory(dir / "real");
    dir.Write("real/plan.csv", "old");
    chmod((dir / "real/plan.csv").c_str(), 0640);
    fs::create_symlink("real/plan.csv", dir / "link.csv");           // relative
    fs::create_symlink(dir / "link.csv", dir / "link-to-link.csv");  // absolute, two hops

    ASSERT_TRUE(Replace(dir / "link-to-link.csv", "new"));

    EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
    EXPECT_TRUE(fs::is_symlink(dir / "link-to-link.csv"));
    EXPECT_EQ(dir.Read("real/plan.csv"), "new");
    struct stat st {};
    ASSERT_EQ(stat((dir / "real/plan.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(FilesIn(dir / "real"), 1u) << "no temporary file";
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A user's file is the user's: a new one gets 0666 less the umask as from any other program, a
// replaced one keeps the mode the user gave it.
TEST(AtomicFile, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
    const struct {
        mode_t umask;
        int existingMode;  // -1: a new file
        mode_t expected;
    } cases[] = {
        {077, -1, 0600},   {022, -1, 0644},   {027, -1, 0640},   {002, -1, 0664},
        {077, 0644, 0644}, {022, 0600, 0600}, {000, 0640, 0640},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        if (c.existingMode >= 0) {
            dir.Write("plan.csv", "old");
            chmod((dir / "plan.csv").c_str(), static_cast<mode_t>(c.existingMode));
        }
        const mode_t old = umask(c.umask);
        const bool saved = Replace(dir / "plan.csv", "new");
        umask(old);
        ASSERT_TRUE(saved);
        EXPECT_EQ(ModeOf(dir / "plan.csv"), c.expected)
            << "umask " << std::oct << c.umask << ", existing " << c.existingMode;
    }
}

// A save killed before its rename leaves its temporary file; the next save of the same file
// removes it, and only such files: not another target's, not a link, not another user's, and
// not the one a running save is writing.
TEST(AtomicFile, TheNextSaveRemovesTheTemporaryFilesAKilledSaveLeft) {
    TempFolder dir;
    fs::create_directory(dir / "outside");
    dir.Write("outside/victim", "victim");
    const std::vector<std::string> stale = {"plan.csv.zentrova-tmp-AbC123",
                                            "plan.csv.zentrova-tmp-000000"};
    std::vector<std::string> kept = {"other.csv.zentrova-tmp-AbC123", "plan.csv.zentrova-tmp-AbC12",
                                     "plan.csv.zentrova-tmp-AbC1234",
                                     "plan.csvx.zentrova-tmp-AbC123", "outside"};
    for (const std::string& name : stale) dir.Write(name, "half");
    for (const std::string& name : kept)
        if (name != "outside") dir.Write(name, "half");
    fs::create_symlink(dir / "outside/victim", dir / "plan.csv.zentrova-tmp-LnK123");
    kept.push_back("plan.csv.zentrova-tmp-LnK123");
    dir.Write("plan.csv.zentrova-tmp-NoB123", "theirs");
    if (GiveToAnotherUser(dir / "plan.csv.zentrova-tmp-NoB123")) {
        kept.push_back("plan.csv.zentrova-tmp-NoB123");
    } else {
        std::cout << "[  SKIPPED ] another user's temporary file: " << WhyNoOtherUser() << "\n";
        fs::remove(dir / "plan.csv.zentrova-tmp-NoB123");
    }
    os::AtomicFile running(dir / "plan.csv");
    ASSERT_TRUE(running.Open() && running.Write("first"));
    kept.push_back(fs::path(running.TempPath()).filename().string());
    kept.push_back("plan.csv");

    ASSERT_TRUE(Replace(dir / "plan.csv", "second"));

    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(NamesIn(dir.Path()), kept);
    EXPECT_EQ(dir.Read("outside/victim"), "victim");
    // The running save was not disturbed: its own commit still lands.
    ASSERT_TRUE(running.Commit());
    EXPECT_EQ(dir.Read("plan.csv"), "first");
}

// Two programs that save the same file at once each clean up before they write: neither may
// take the other's temporary file for a dead save's.
TEST(AtomicFile, TwoProgramsSavingTheSameFileAtOnceLoseNoSave) {
    TempFolder dir;
    constexpr int kSaves = 300;
    pid_t children[2] = {};
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int failed = 0;
            for (int i = 0; i < kSaves; ++i)
                if (!Replace(dir / "plan.csv", "save " + std::to_string(i))) ++failed;
            _exit(std::min(failed, 100));
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "saves that failed";
    }
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"plan.csv"});
    EXPECT_EQ(dir.Read("plan.csv"), "save " + std::to_string(kSaves - 1));
}

TEST(AtomicFile, AFailedWriteLeavesTheTargetAndNoTemporaryFile) {
    TempFolder dir;
    dir.Write("t", "old");
    {
        os::AtomicFile f(dir / "t");
        ASSERT_TRUE(f.Open());
        EXPECT_NE(f.TempPath().find(os::AtomicFile::kTempInfix), std::string::npos);
        ASSERT_TRUE(f.Write("half"));
    }  // abandoned without Commit, as a failed writer does
    EXPECT_EQ(dir.Read("t"), "old");
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(AtomicFile, AGroupReplacesAllItsFilesAndLeavesNoRecord) {
    TempFolder dir;
    dir.Write("a", "old a");
    dir.Write("b", "old b");
    os::AtomicFile a(dir / "a"), b(dir / "b");
    ASSERT_TRUE(a.Open() && a.Write("new a") && b.Open() && b.Write("new b"));

    ASSERT_TRUE(Done(os::CommitTogether(dir / "record", {&a, &b})));

    EXPECT_EQ(dir.Read("a"), "new a");
    EXPECT_EQ(dir.Read("b"), "new b");
    EXPECT_FALSE(dir.Exists("record"));
    const auto recovered = os::FinishCommit(dir / "record");
    ASSERT_TRUE(Done(recovered));
    EXPECT_EQ(recovered.value(), os::CommitRecovery::Nothing);
}

// A journal whose rename cannot be done stays for the next start, and the failure names the
// file that could not be put in place.
TEST(AtomicFile, ARecoveryThatCannotRenameKeepsTheJournalAndSaysWhichFile) {
    TempFolder dir;
    dir.Write("a.zentrova-tmp-AAAAAA", "new a");
    const std::string target = dir / "gone/a";
    dir.Write("record", std::string("zentrova-commit-1") + '\0' + (dir / "a.zentrova-tmp-AAAAAA") +
                            '\0' + target + '\0' + "end" + '\0');

    const auto recovered = os::FinishCommit(dir / "record");

    ASSERT_FALSE(recovered.ok());
    EXPECT_EQ(recovered.error().kind, os::FileErrorKind::NotFound);
    EXPECT_EQ(recovered.error().path, target);
    EXPECT_TRUE(dir.Exists("record"));
    EXPECT_EQ(dir.Read("a.zentrova-tmp-AAAAAA"), "new a");
}

// What a crash can leave behind a group commit, and what the next start makes of it.
struct RecoveryCase {
    const char* name;
    bool aRenamed;  // the crash came after a's rename
    bool recordWhole;
    os::CommitRecovery expected;
    const char* a;  // then a and b hold
    const char* b;
};

void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.name; }

class GroupRecovery : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(GroupRecovery, GivesAllOldOrAllNewFiles) {
    const RecoveryCase& c = GetParam();
    TempFolder dir;
    dir.Write("a", "old a");
    dir.Write("b", "old b");
    dir.Write("a.zentrova-tmp-AAAAAA", "new a");
    dir.Write("b.zentrova-tmp-BBBBBB", "new b");
    const std::string record = std::string("zentrova-commit-1") + '\0' +
                               (dir / "a.zentrova-tmp-AAAAAA") + '\0' + (dir / "a") + '\0' +
                               (dir / "b.zentrova-tmp-BBBBBB") + '\0' + (dir / "b") + '\0' + "end" +
                               '\0';
    dir.Write("record", c.recordWhole ? record : record.substr(0, record.size() / 2));
    if (c.aRenamed) fs::rename(dir / "a.zentrova-tmp-AAAAAA", dir / "a");

    const auto recovered = os::FinishCommit(dir / "record");
    ASSERT_TRUE(Done(recovered));
    EXPECT_EQ(recovered.value(), c.expected);

    EXPECT_EQ(dir.Read("a"), c.a);
    EXPECT_EQ(dir.Read("b"), c.b);
    EXPECT_FALSE(dir.Exists("record"));
}

INSTANTIATE_TEST_SUITE_P(
    AtomicFile, GroupRecovery,
    ::testing::Values(RecoveryCase{"CommittedNothingRenamed", false, true,
                                   os::CommitRecovery::RolledForward, "new a", "new b"},
                      RecoveryCase{"CommittedOneRenamed", true, true,
                                   os::CommitRecovery::RolledForward, "new a", "new b"},
                      RecoveryCase{"RecordNotWhole", false, false, os::CommitRecovery::Nothing,
                                   "old a", "old b"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrova::testing
