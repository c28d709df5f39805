#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

#include "os/Process.h"
#include "support/EnvAndFiles.h"
#include "support/TempFolder.h"

namespace zentrova::os {
namespace {

using testing::TempFolder;

SpawnIo OutputTo(const std::string& path) {
    SpawnIo io;
    io.outputPath = path;
    return io;
}

struct ExitCase {
    const char* name;
    friend void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }
    const char* shell;
    int code;
    const char* output;
};

const ExitCase kExits[] = {
    {"exit_code_and_both_streams", "echo out; echo err >&2; exit 3", 3, "out\nerr\n"},
    {"success", "exit 0", 0, ""},
    {"signal_is_128_plus_its_number", "kill -TERM $$", 128 + SIGTERM, ""},
};

class ProcessExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ProcessExit, IsCollectedWithItsCodeAndOutput) {
    TempFolder dir;
    auto p = Process::Spawn({"/bin/sh", "-c", GetParam().shell}, OutputTo(dir / "out"));
    ASSERT_TRUE(p);
    Process::Status st = p->Poll(60'000);
    EXPECT_EQ(st.state, Process::State::Exited);
    EXPECT_EQ(st.exitCode, GetParam().code);
    EXPECT_EQ(testing::ReadFile(dir / "out"), GetParam().output);
    // Collected once; later polls repeat the result.
    EXPECT_EQ(p->Poll(0).exitCode, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessExit, ::testing::ValuesIn(kExits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Process, MissingProgramIsAFailedStart) {
    int err = 0;
    EXPECT_FALSE(Process::Spawn({"/nonexistent/zentrova-mailhost", "x"}, {}, &err));
    EXPECT_EQ(err, ENOENT);
}

TEST(Process, BoundedPollReportsARunningChild) {
    auto p = Process::Spawn({"/bin/sleep", "30"}, {});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Poll(10).state, Process::State::Running);
    EXPECT_TRUE(p->Signal(SIGKILL));
    EXPECT_EQ(p->Poll(60'000).exitCode, 128 + SIGKILL);
}

// Signal 0 only asks whether a signal could be delivered: kill(-1, 0) succeeds whenever the
// caller may signal any process, so a true here would mean the guard let a group or everything
// through.
TEST(Process, SignalsOnlyAChildThatIsStillOurs) {
    auto running = Process::Spawn({"/bin/sleep", "30"}, {});
    ASSERT_TRUE(running);
    EXPECT_TRUE(running->Signal(0));
    EXPECT_TRUE(running->Signal(SIGKILL));
    ASSERT_EQ(running->Poll(60'000).exitCode, 128 + SIGKILL);
    EXPECT_FALSE(running->Signal(0)) << "a collected child";

    auto released = Process::Spawn({"/bin/true"}, {});
    ASSERT_TRUE(released);
    released->Release();
    EXPECT_FALSE(released->Signal(0)) << "a released child";
    Process::ReapReleased();
}

TEST(Process, OutputFileIsNewAndPrivateNeverALinkTarget) {
    TempFolder dir;
    testing::WriteFile(dir / "victim", "keep");
    ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "out").c_str()), 0);
    auto p = Process::Spawn({"/bin/echo", "hello"}, OutputTo(dir / "out"));
    ASSERT_TRUE(p);
    p->Poll(60'000);
    EXPECT_EQ(testing::ReadFile(dir / "victim"), "keep");
    EXPECT_EQ(testing::ReadFile(dir / "out"), "hello\n");
    EXPECT_EQ(testing::FileMode(dir / "out"), 0600u);
}

TEST(Process, ChildInheritsNoOtherDescriptorAndNoIgnoredSignal) {
    TempFolder dir;
    int fd = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    ASSERT_GE(fd, 0);
    auto* old = signal(SIGPIPE, SIG_IGN);
    auto p = Process::Spawn({"/bin/sh", "-c",
                             "ls /proc/self/fd/" + std::to_string(fd) +
                                 " 2>/dev/null || echo closed; "
                                 "grep SigIgn /proc/self/status"},
                            OutputTo(dir / "out"));
    signal(SIGPIPE, old);
    close(fd);
    ASSERT_TRUE(p);
    p->Poll(60'000);
    std::string out = testing::ReadFile(dir / "out").value_or("");
    ASSERT_EQ(out.substr(0, 15), "closed\nSigIgn:\t") << out;
    // glibc keeps its own internal signals (32, 33) ignored; the standard ones must be default.
    unsigned long long ignored = std::stoull(out.substr(15), nullptr, 16);
    EXPECT_EQ(ignored & 0x7FFFFFFFull, 0u) << out;  // signals 1 to 31
}

TEST(Process, ReleasedChildIsReapedNotLeftAZombie) {
    auto p = Process::Spawn({"/bin/true"}, {});
    ASSERT_TRUE(p);
    const pid_t pid = p->Pid();
    p->Release();
    // Wait for the child to end: it is our zombie until reaped.
    for (int i = 0; i < 60'000 && testing::ProcessState(pid) != 'Z'; ++i) {
        timespec ms{0, 1'000'000};
        nanosleep(&ms, nullptr);
    }
    ASSERT_EQ(testing::ProcessState(pid), 'Z');
    Process::ReapReleased();
    EXPECT_EQ(testing::ProcessState(pid), 0);
}

// A program is looked for as the shell would: along PATH, first folder first, skipping a file
// of that name that may not be run; a name with a '/' is taken as it is.
TEST(FindProgram, SearchesPathAsTheShellDoes) {
    testing::TempFolder dir;
    for (const char* sub : {"/a", "/b"}) ASSERT_EQ(mkdir((dir.Path() + sub).c_str(), 0700), 0);
    testing::WriteFile(dir / "a/tool", "#!/bin/sh\n", 0644);
    testing::WriteFile(dir / "b/tool", "#!/bin/sh\n", 0755);
    testing::ScopedEnv path("PATH", dir / "a" + ":" + dir / "b");
    const struct {
        const char* name;
        std::optional<std::string> found;
    } cases[] = {
        {"tool", dir / "b/tool"},
        {"missing", std::nullopt},
        {"./relative/tool", std::string("./relative/tool")},
    };
    for (const auto& c : cases) EXPECT_EQ(FindProgram(c.name), c.found) << c.name;
}

}  // namespace
}  // namespace zentrova::os
