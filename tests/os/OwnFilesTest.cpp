// The program's own files in its work folder: never reached through a symbolic link, never
// another user's, never in a folder others may write; and the check of the folder itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <utility>

#include "os/AtomicFile.h"
#include "os/Folder.h"
#include "os/InPlaceWrite.h"
#include "os/RegularFile.h"
#include "support/OtherUser.h"
#include "support/TempFolder.h"

namespace zentrova::testing {
namespace {

namespace fs = std::filesystem;

// Each way the program opens one of its own files, done or refused with a reason.
struct Writer {
    const char* name;
    std::function<os::FileStatus(const std::string& path)> use;
};
const Writer kWriters[] = {
    {"atomic replace",
     [](const std::string& path) -> os::FileStatus {
         os::AtomicFile f(path, 0600);
         if (f.Open() && f.Write("mail") && f.Commit()) return os::FileDone();
         return f.Error();
     }},
    {"in-place line",
     [](const std::string& path) { return os::OverwriteInPlace(path, 0, "0005\r\n", 6); }},
    {"append", [](const std::string& path) { return os::AppendToFile(path, "line\r\n"); }},
    {"read",
     [](const std::string& path) -> os::FileStatus {
         const os::FileResult<std::string> read = os::ReadOwnFile(path);
         if (read) return os::FileDone();
         return read.error();
     }},
};

// The errno value and the kind of a refusal, as one value to compare; {0, Other} when done.
std::pair<int, os::FileErrorKind> Refusal(const os::FileStatus& status) {
    if (status) return {0, os::FileErrorKind::Other};
    return {status.error().error, status.error().kind};
}

// What another user, or a mistake, may have put at one of our names.
enum class Planted { OurFile, LinkToAFileOutside, LinkToNothingOutside, AnotherUsersFile };

// A work folder with a folder "outside" beside it holding the file a link would reach.
class OwnFiles : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(work_);
        fs::create_directory(outside_);
        dir_.Write("outside/victim", "victim");
    }
    // Puts the planted thing at work/name; false when this process cannot (another user).
    bool Plant(Planted what, const std::string& name) const {
        const std::string path = work_ + "/" + name;
        switch (what) {
            case Planted::OurFile:
                dir_.Write("work/" + name, "0000\r\n");
                return true;
            case Planted::LinkToAFileOutside:
                fs::create_symlink(outside_ + "/victim", path);
                return true;
            case Planted::LinkToNothingOutside:
                fs::create_symlink(outside_ + "/new", path);
                return true;
            case Planted::AnotherUsersFile:
                dir_.Write("work/" + name, "theirs");
                return GiveToAnotherUser(path);
        }
        return false;
    }

    TempFolder dir_;
    const std::string work_ = dir_ / "work";
    const std::string outside_ = dir_ / "outside";
};

TEST_F(OwnFiles, NoLinkIsFollowedOutOfTheFolderAndNoOtherUsersFileIsUsed) {
    const struct {
        Planted planted;
        int error;  // of every writer
        os::FileErrorKind kind;
    } cases[] = {
        {Planted::OurFile, 0, os::FileErrorKind::Other},
        {Planted::LinkToAFileOutside, ELOOP, os::FileErrorKind::SymbolicLink},
        {Planted::LinkToNothingOutside, ELOOP, os::FileErrorKind::SymbolicLink},
        {Planted::AnotherUsersFile, EPERM, os::FileErrorKind::OtherUsersFile},
    };
    int n = 0;
    for (const auto& c : cases) {
        for (const Writer& w : kWriters) {
            const std::string name = "own" + std::to_string(++n);
            if (!Plant(c.planted, name)) {
                std::cout << "[  SKIPPED ] " << w.name << ": " << WhyNoOtherUser() << "\n";
                continue;
            }
            const auto before = fs::symlink_status(work_ + "/" + name).type();
            const std::string content = dir_.Read("work/" + name);
            SCOPED_TRACE(std::string(w.name) + " over planted case " +
                         std::to_string(static_cast<int>(c.planted)));

            EXPECT_EQ(Refusal(w.use(work_ + "/" + name)), std::pair(c.error, c.kind));

            EXPECT_EQ(dir_.Read("outside/victim"), "victim");
            EXPECT_FALSE(fs::exists(fs::symlink_status(outside_ + "/new")));
            if (c.error != 0) {
                EXPECT_EQ(fs::symlink_status(work_ + "/" + name).type(), before);
                EXPECT_EQ(dir_.Read("work/" + name), content);
            }
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(outside_), fs::directory_iterator()), 1);
}

// A folder others may write is refused as a whole, even for a file that is ours: a link could be
// planted there at any moment.
TEST_F(OwnFiles, NothingIsUsedInAFolderOthersMayWrite) {
    dir_.Write("work/own", "0000\r\n");
    chmod(work_.c_str(), 01777);
    for (const Writer& w : kWriters) {
        EXPECT_EQ(Refusal(w.use(work_ + "/own")),
                  std::pair(EACCES, os::FileErrorKind::NoPermission))
            << w.name;
        EXPECT_EQ(dir_.Read("work/own"), "0000\r\n") << w.name;
    }
}

TEST_F(OwnFiles, AnOwnFileGetsItsModeWhateverTheUmaskOrTheOldFile) {
    dir_.Write("work/copy", "old");
    chmod((work_ + "/copy").c_str(), 0644);
    const mode_t old = umask(0);
    os::AtomicFile f(work_ + "/copy", 0600);
    const bool saved = f.Open() && f.Write("new") && f.Commit();
    umask(old);
    ASSERT_TRUE(saved);
    struct stat st {};
    ASSERT_EQ(stat((work_ + "/copy").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(PrivateFolder, OnlyAFolderOfTheUserThatNoOneElseMayWriteIsAccepted) {
    TempFolder dir;
    const struct {
        const char* name;
        int mode;  // -1: not made; -2: a file
        bool anotherUsers;
        os::FolderRefusal refusal;
        int modeAfter;
    } cases[] = {
        {"missing/inner", -1, false, os::FolderRefusal::None, 0700},
        {"private", 0700, false, os::FolderRefusal::None, 0700},
        {"readable", 0755, false, os::FolderRefusal::None, 0755},
        {"group-writable", 0770, false, os::FolderRefusal::WritableByOthers, 0770},
        {"shared", 01777, false, os::FolderRefusal::WritableByOthers, 01777},
        {"world-writable", 0757, false, os::FolderRefusal::WritableByOthers, 0757},
        {"file", -2, false, os::FolderRefusal::NotAFolder, 0644},
        {"theirs", 0700, true, os::FolderRefusal::NotOwned, 0700},
    };
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        if (c.mode == -2) {
            dir.Write(c.name, "x");
            chmod(path.c_str(), 0644);
        } else if (c.mode >= 0) {
            fs::create_directory(path);
            chmod(path.c_str(), static_cast<mode_t>(c.mode));
        }
        if (c.anotherUsers && !GiveToAnotherUser(path)) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << WhyNoOtherUser() << "\n";
            continue;
        }
        EXPECT_EQ(os::PreparePrivateFolder(path), c.refusal) << c.name;
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(c.modeAfter)) << c.name;
    }
    // Every level a missing path needs is made private, not only the last.
    struct stat outer {};
    ASSERT_EQ(stat((dir / "missing").c_str(), &outer), 0);
    EXPECT_EQ(outer.st_mode & 07777, 0700u);
}

}  // namespace
}  // namespace zentrova::testing
