// The Qt side of the engine: timers and posted work on QtEventLoop, and the per-user
// single-instance guard with its notices.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/QtEventLoop.h"
#include "platform/SingleInstance.h"
#include "support/TempFolder.h"

namespace zentrova {
namespace {

// Runs the Qt loop until done() or 10 s have passed; returns done().
template <typename Pred>
bool RunUntil(Pred done) {
    // A 1 ms timer checks the predicate and quits the nested loop. A 10 s single shot quits it
    // anyway, so a predicate that never comes true fails the test instead of hanging it.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // Checked before exec, so an already true predicate does not start a loop that only the timers
    // could end.
    if (!done()) loop.exec();
    return done();
}

// ---- QtEventLoop ----------------------------------------------------------------------------

TEST(QtEventLoopTest, TimerFiresUntilItsHandlerKillsIt) {
    platform::QtEventLoop loop;
    std::vector<TimerId> fired;
    loop.SetTimerHandler([&](TimerId id) {
        fired.push_back(id);
        // Killing the timer inside its own handler must stop later calls; exactly three firings
        // are expected.
        if (fired.size() == 3) loop.KillTimer(id);
    });
    loop.SetTimer(TimerId::MailWait, 1);
    EXPECT_TRUE(loop.IsTimerActive(TimerId::MailWait));
    ASSERT_TRUE(RunUntil([&] { return fired.size() >= 3; }));
    EXPECT_EQ(fired,
              (std::vector<TimerId>{TimerId::MailWait, TimerId::MailWait, TimerId::MailWait}));
    EXPECT_FALSE(loop.IsTimerActive(TimerId::MailWait));
}

TEST(QtEventLoopTest, SettingARunningTimerAgainTakesTheNewPeriod) {
    platform::QtEventLoop loop;
    loop.SetTimer(TimerId::Tick, 10000);
    // A second SetTimer on the same id replaces the period instead of adding a timer.
    loop.SetTimer(TimerId::Tick, 60000);
    EXPECT_EQ(loop.TimerInterval(TimerId::Tick), 60000);
    EXPECT_TRUE(loop.IsTimerActive(TimerId::Tick));
    loop.KillTimer(TimerId::Tick);
    EXPECT_FALSE(loop.IsTimerActive(TimerId::Tick));
    // -1 is the interval reported for a timer that was never set.
    EXPECT_EQ(loop.TimerInterval(TimerId::Start), -1);
    loop.KillTimer(TimerId::Start);  // a timer never set: nothing happens
}

TEST(QtEventLoopTest, PostedWorkRunsLaterInOrder) {
    platform::QtEventLoop loop;
    std::vector<int> ran;
    // The nested Post is queued behind work already posted, so 3 runs after 2.
    loop.Post([&] {
        ran.push_back(1);
        loop.Post([&] { ran.push_back(3); });
    });
    loop.Post([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty()) << "queued, not run at once";
    ASSERT_TRUE(RunUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(QtEventLoopTest, WorkPostedToADestroyedLoopNeverRuns) {
    bool ran = false;
    {
        platform::QtEventLoop loop;
        loop.Post([&] { ran = true; });
    }
    // Both calls flush pending events; posted work that outlived its loop would run here.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ran);
}

TEST(QtEventLoopTest, WatchedDescriptorCallsUntilItsHandlerStopsWatching) {
    platform::QtEventLoop loop;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int calls = 0;
    loop.WatchReadable(fds[0], [&] {
        // Still readable (nothing drained): called again until the watch ends.
        if (++calls == 2) loop.StopWatching(fds[0]);
    });
    // The pipe is still empty, so the handler must not run.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0) << "nothing to read yet";
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    ASSERT_TRUE(RunUntil([&] { return calls >= 2; }));
    // Once stopped, the descriptor may be closed and its number reused without a call.
    close(fds[0]);
    int again[2];
    ASSERT_EQ(pipe(again), 0);
    ASSERT_EQ(write(again[1], "x", 1), 1);
    QCoreApplication::processEvents();
    // Flushing deferred deletions between two event passes lets any object released with
    // deleteLater go away before the count is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 2);
    loop.StopWatching(again[0]);  // never watched: nothing happens
    for (int fd : {fds[1], again[0], again[1]}) close(fd);
}

// ---- SingleInstance -------------------------------------------------------------------------

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // dir_ becomes XDG_RUNTIME_DIR, so the guard's lock and socket are placed in this test's
        // folder.
        ASSERT_FALSE(dir_.empty());  // mode 0700
        // The old value, and whether there was one, are saved so that TearDown can restore it or
        // unset the variable.
        const char* old = getenv("XDG_RUNTIME_DIR");
        if (old) saved_ = old;
        hadSaved_ = old != nullptr;
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (hadSaved_) {
            setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // Sends a notice from another thread (the holder answers on this thread's loop).
    platform::SingleInstance::NoticeResult SendFromThread(uint32_t value) {
        // SendNotice waits for an answer that the holder gives from this thread's Qt loop. So the
        // send runs on another thread while RunUntil turns the loop here.
        std::atomic<bool> done{false};
        platform::SingleInstance::NoticeResult result =
            platform::SingleInstance::NoticeResult::Failed;
        std::thread sender([&] {
            result = platform::SingleInstance::SendNotice(value);
            done = true;
        });
        RunUntil([&] { return done.load(); });
        sender.join();
        QCoreApplication::processEvents();
        return result;
    }

    testing::TempFolder folder_;
    const std::string dir_ = folder_.Path();
    std::string saved_;
    bool hadSaved_ = false;
};

TEST_F(SingleInstanceTest, OneHolderPerUserUntilItEnds) {
    // Held through a unique_ptr so that it can be destroyed in the middle of the test.
    auto first = std::make_unique<platform::SingleInstance>();
    ASSERT_EQ(first->Acquire(), platform::SingleInstance::AcquireResult::Acquired);
    platform::SingleInstance second;
    EXPECT_EQ(second.Acquire(), platform::SingleInstance::AcquireResult::HeldElsewhere);
    EXPECT_FALSE(second.Held());
    // Destroying the first holder gives up the guard, so the second can take it.
    first.reset();
    EXPECT_EQ(second.Acquire(), platform::SingleInstance::AcquireResult::Acquired);
}

// A later start names who holds the guard; a name a crashed holder left behind is no holder.
TEST_F(SingleInstanceTest, HolderIsNamedOnlyWhileItHolds) {
    auto run = std::make_unique<platform::SingleInstance>();
    ASSERT_EQ(run->Acquire({}, "zentrova-cli run"),
              platform::SingleInstance::AcquireResult::Acquired);
    EXPECT_EQ(platform::SingleInstance::Holder(), "zentrova-cli run");
    run.reset();
    // Once the holder is gone, its name is no longer reported.
    EXPECT_EQ(platform::SingleInstance::Holder(), "");

    platform::SingleInstance unnamed;
    ASSERT_EQ(unnamed.Acquire(), platform::SingleInstance::AcquireResult::Acquired);
    // An Acquire without a name reports an empty holder.
    EXPECT_EQ(platform::SingleInstance::Holder(), "");
}

TEST_F(SingleInstanceTest, NameLeftByACrashedHolderIsIgnored) {
    // A name is written into the lock file while no process holds the lock.
    std::ofstream(platform::SingleInstance::LockPath(dir_)) << "zentrova-cli run";
    EXPECT_EQ(platform::SingleInstance::Holder(), "");
}

TEST_F(SingleInstanceTest, NoticeReachesTheHolderOnce) {
    std::vector<uint32_t> received;
    platform::SingleInstance holder;
    ASSERT_EQ(holder.Acquire([&](uint32_t v) { received.push_back(v); }),
              platform::SingleInstance::AcquireResult::Acquired);
    // 0xFFFFFFFF checks that the full 32-bit range arrives unchanged.
    EXPECT_EQ(SendFromThread(0x1234), platform::SingleInstance::NoticeResult::Delivered);
    EXPECT_EQ(SendFromThread(0xFFFFFFFFu), platform::SingleInstance::NoticeResult::Delivered);
    EXPECT_EQ(received, (std::vector<uint32_t>{0x1234, 0xFFFFFFFFu}));
}

TEST_F(SingleInstanceTest, NoticeWithoutAHolderOrToAHolderThatServesNone) {
    std::string error;
    EXPECT_EQ(platform::SingleInstance::SendNotice(1, 1000, &error),
              platform::SingleInstance::NoticeResult::NoInstance);
    EXPECT_FALSE(error.empty());
    platform::SingleInstance job;  // a command-line job: holds the guard, takes no notices
    ASSERT_EQ(job.Acquire(), platform::SingleInstance::AcquireResult::Acquired);
    // A holder acquired without a handler answers NotServing rather than Delivered.
    EXPECT_EQ(platform::SingleInstance::SendNotice(1, 1000, &error),
              platform::SingleInstance::NoticeResult::NotServing);
}

TEST_F(SingleInstanceTest, SocketLeftByACrashedCopyIsReplaced) {
    // A bound socket nobody listens on, as a killed copy leaves it.
    const std::string path = platform::SingleInstance::SocketPath(dir_);
    // Binding and then closing leaves a socket file on disk with nobody listening, so a connect to
    // it is refused.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));

    std::vector<uint32_t> received;
    platform::SingleInstance holder;
    // Acquire must replace the stale socket file; the notice that arrives proves the new socket
    // listens.
    ASSERT_EQ(holder.Acquire([&](uint32_t v) { received.push_back(v); }),
              platform::SingleInstance::AcquireResult::Acquired);
    EXPECT_EQ(SendFromThread(7), platform::SingleInstance::NoticeResult::Delivered);
    EXPECT_EQ(received, std::vector<uint32_t>{7});
}

// The socket is user-only whatever umask the program was started with.
TEST_F(SingleInstanceTest, SocketIsPrivateUnderAnOpenUmask) {
    // With umask 0, a socket created by a plain bind would be open to everyone; the test requires
    // no group or other bits.
    const mode_t oldMask = umask(0);
    platform::SingleInstance holder;
    const auto result = holder.Acquire([](uint32_t) {});
    // Restored right after Acquire, so the open umask affects nothing else.
    umask(oldMask);
    ASSERT_EQ(result, platform::SingleInstance::AcquireResult::Acquired);
    struct stat st {};
    ASSERT_EQ(lstat(platform::SingleInstance::SocketPath(dir_).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
    // Nothing else is left in the folder beside the lock and the socket.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);
}

// A notice that arrives in two pieces is taken whole, and only once it is whole.
TEST_F(SingleInstanceTest, NoticeInPiecesIsTakenWhole) {
    std::vector<uint32_t> received;
    platform::SingleInstance holder;
    ASSERT_EQ(holder.Acquire([&](uint32_t v) { received.push_back(v); }),
              platform::SingleInstance::AcquireResult::Acquired);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, platform::SingleInstance::SocketPath(dir_).c_str(),
                 sizeof addr.sun_path - 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Four bytes make one notice. The expected value 0x01020304 shows they are read most
    // significant byte first.
    const char notice[4] = {0x01, 0x02, 0x03, 0x04};
    // Only the first two bytes are sent now.
    ASSERT_EQ(send(fd, notice, 2, MSG_NOSIGNAL), 2);
    // The holder accepts and reads the first half; it must neither answer nor hang up yet.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    pollfd p{fd, POLLIN, 0};
    // poll with a timeout of 0 returns 0 when nothing is readable, so neither an answer byte nor
    // end of file has arrived.
    EXPECT_EQ(poll(&p, 1, 0), 0) << "answered or closed after half a notice";
    EXPECT_TRUE(received.empty());

    ASSERT_EQ(send(fd, notice + 2, 2, MSG_NOSIGNAL), 2);
    ASSERT_TRUE(RunUntil([&] { return poll(&p, 1, 0) == 1; }));
    char ack = 0;
    EXPECT_EQ(read(fd, &ack, 1), 1);
    // The holder acknowledges a whole notice with the single byte 'k'.
    EXPECT_EQ(ack, 'k');
    close(fd);
    EXPECT_EQ(received, std::vector<uint32_t>{0x01020304u});
}

TEST_F(SingleInstanceTest, FolderOthersCanEnterIsRefused) {
    // 0755 lets other users enter the folder; Acquire refuses it, with an error text that mentions
    // private.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    platform::SingleInstance guard;
    EXPECT_EQ(guard.Acquire(), platform::SingleInstance::AcquireResult::Failed);
    EXPECT_NE(guard.ErrorText().find("private"), std::string::npos) << guard.ErrorText();
    // SendNotice also refuses such a folder, with Failed.
    EXPECT_EQ(platform::SingleInstance::SendNotice(1, 1000),
              platform::SingleInstance::NoticeResult::Failed);
}

// Even when the folder lets another user reach the socket, the holder takes nothing from them.
TEST_F(SingleInstanceTest, NoticeFromAnotherUserIsIgnored) {
    // Only root can switch the child to another user id.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    std::vector<uint32_t> received;
    platform::SingleInstance holder;
    ASSERT_EQ(holder.Acquire([&](uint32_t v) { received.push_back(v); }),
              platform::SingleInstance::AcquireResult::Acquired);
    const std::string path = platform::SingleInstance::SocketPath(dir_);
    // 0711 lets others pass through the folder and 0777 lets them connect to the socket, so only
    // the holder's own check can refuse the notice.
    ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);
    ASSERT_EQ(chmod(path.c_str(), 0777), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Plain system calls only: the child of a threaded process.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(11);
        const char notice[4] = {0, 0, 0x12, 0x34};
        // The holder may drop the connection before the write: refused too (MSG_NOSIGNAL keeps
        // the broken pipe from killing the child).
        if (send(fd, notice, 4, MSG_NOSIGNAL) != 4) _exit(0);
        pollfd p{fd, POLLIN, 0};
        char ack = 0;
        // Exit 1 only if an acknowledgement byte arrives within 3 s; no byte, a closed socket or a
        // timeout all exit 0.
        if (poll(&p, 1, 3000) == 1 && read(fd, &ack, 1) == 1) _exit(1);  // acknowledged
        _exit(0);
    }
    int status = 0;
    // The child is reaped with WNOHANG inside RunUntil, so the holder's Qt loop keeps running and
    // can handle the connection.
    RunUntil([&] { return waitpid(child, &status, WNOHANG) == child; });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10/11: the child could not even try";
    // An empty list shows that the holder passed nothing from the other user to its handler.
    EXPECT_TRUE(received.empty());
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
    // The QCoreApplication is created first and lives through RUN_ALL_TESTS, so every QEventLoop,
    // QTimer and processEvents call in the tests runs under one application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
