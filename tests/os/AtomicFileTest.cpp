#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>

#include "os/AtomicFile.h"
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

    ASSERT_TRUE(os::CommitTogether(dir / "record", {&a, &b}));

    EXPECT_EQ(dir.Read("a"), "new a");
    EXPECT_EQ(dir.Read("b"), "new b");
    EXPECT_FALSE(dir.Exists("record"));
    EXPECT_EQ(os::FinishCommit(dir / "record"), os::CommitRecovery::Nothing);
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

    EXPECT_EQ(os::FinishCommit(dir / "record"), c.expected);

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
