/*
 * Checks three helpers of the system-call layer. RetryOnInterrupt runs a call again only while it
 * fails with EINTR. WriteAll puts a whole buffer through a descriptor or fails with errno set.
 * FileDescriptor closes its descriptor exactly once and hands ownership on when it is moved. Each
 * test makes its own pipe, so no descriptor is shared between tests.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "os/FileDescriptor.h"
#include "os/SystemCall.h"

namespace zentrova::os {
namespace {

// A call answers from a script of (result, errno) pairs; only EINTR makes it run again.
TEST(SystemCall, OnlyAnInterruptionIsRetried) {
    // Each case gives the scripted answers in call order, then the expected number of calls, the
    // final result and, when that result is -1, the errno left behind. In the third case EAGAIN
    // ends the retries after two calls, so the answer {7, 0} is never reached.
    const struct {
        const char* name;
        std::vector<std::pair<int, int>> answers;
        int calls, result, error;
    } cases[] = {
        {"succeeds at once", {{5, 0}}, 1, 5, 0},
        {"interrupted twice, then succeeds", {{-1, EINTR}, {-1, EINTR}, {0, 0}}, 3, 0, 0},
        {"another failure is the answer", {{-1, EINTR}, {-1, EAGAIN}, {7, 0}}, 2, -1, EAGAIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        // errno is cleared first so that a value left by earlier code cannot satisfy the errno
        // check.
        errno = 0;
        const int result = RetryOnInterrupt([&] {
            // calls++ indexes the script, so each script must end in an answer that stops the
            // retries; running past its end would read outside the vector.
            const auto [value, error] = c.answers[static_cast<std::size_t>(calls++)];
            errno = error;
            return value;
        });
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(result, c.result);
        if (result == -1) {
            EXPECT_EQ(errno, c.error);
        }
    }
}

// F_GETFD fails on a number that is not open, so -1 here means the descriptor is closed.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(SystemCall, WriteAllPutsEveryByteThroughAndReportsAFailure) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    FileDescriptor in(fds[0]);
    FileDescriptor out(fds[1]);
    // WriteAll runs before any read, so all 10000 bytes must fit in the pipe's buffer or the test
    // would block.
    const std::string bytes(10000, 'x');
    ASSERT_TRUE(WriteAll(out.get(), bytes));
    // The buffer is one byte larger than the data, so a read that returned extra bytes would show
    // in the comparison.
    std::string got(bytes.size() + 1, '\0');
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = read(in.get(), got.data() + at, got.size() - at);
        ASSERT_GT(n, 0);
        at += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(got.substr(0, at), bytes);

    // A write to a descriptor opened for reading fails and says why.
    errno = 0;
    EXPECT_FALSE(WriteAll(in.get(), "x"));
    EXPECT_EQ(errno, EBADF);
}

// The descriptor is closed exactly once, by whichever owner holds it last.
TEST(SystemCall, AnOwnedDescriptorIsClosedOnceByItsLastOwner) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    FileDescriptor keep(fds[1]);
    {
        FileDescriptor first(fds[0]);
        // The move leaves first empty, so its destructor at the closing brace must not close
        // fds[0]; only second closes it.
        FileDescriptor second(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.get(), fds[0]);
        EXPECT_TRUE(IsOpen(fds[0]));
    }
    EXPECT_FALSE(IsOpen(fds[0]));

    FileDescriptor other(open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int replaced = other.get();
    ASSERT_GE(replaced, 0);
    // other gives up its /dev/null descriptor and takes over fds[1] from keep.
    other = std::move(keep);
    EXPECT_FALSE(IsOpen(replaced)) << "the descriptor held before a move-assignment is closed";
    EXPECT_EQ(other.Close(), 0);
    EXPECT_FALSE(IsOpen(fds[1]));
    EXPECT_EQ(other.Close(), 0) << "a second close does nothing";
}

}  // namespace
}  // namespace zentrova::os
