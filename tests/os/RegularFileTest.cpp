#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "os/RegularFile.h"
#include "support/TempFolder.h"

namespace zentrova::testing {
namespace {

namespace fs = std::filesystem;

// The answer of OpenRegularFileForReading in a child that a watchdog kills after 10 s, so that
// an open() that blocks for good fails the test instead of hanging the run: errno, or 0 for an
// open descriptor, or -1 when the child hung.
int OpenInChild(const std::string& path) {
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(10);
        const int fd = os::OpenRegularFileForReading(path);
        _exit(fd >= 0 ? 0 : errno);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RegularFile, OpensRegularFilesAndLinksToThemAndRefusesEverythingElseAtOnce) {
    TempFolder dir;
    dir.Write("plan.csv", "x");
    fs::create_symlink(dir / "plan.csv", dir / "link.csv");
    ASSERT_EQ(mkfifo((dir / "fifo.csv").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.csv");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, (dir / "socket.csv").c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    fs::create_symlink(dir / "fifo.csv", dir / "link-to-fifo.csv");

    struct Case {
        const char* name;
        int expected;
    } cases[] = {
        {"plan.csv", 0},         {"link.csv", 0},       {"fifo.csv", EINVAL},
        {"folder.csv", EINVAL},  {"socket.csv", ENXIO}, {"link-to-fifo.csv", EINVAL},
        {"missing.csv", ENOENT},
    };
    for (const Case& c : cases) EXPECT_EQ(OpenInChild(dir / c.name), c.expected) << c.name;
    EXPECT_EQ(OpenInChild("/dev/null"), EINVAL) << "a device";
    close(sock);
}

}  // namespace
}  // namespace zentrova::testing
