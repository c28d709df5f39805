#include "os/ChildRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "os/FileDescriptor.h"
#include "os/SystemCall.h"

namespace zentrova::os {
namespace {

std::atomic<int> stopNotice{-1};

// A limit on the address space would fail every allocation of a sanitizer build.
constexpr bool kLimitAddressSpace = !kAddressSanitizerBuild;

// What the child tells through its exit code when it can still tell it.
constexpr int kChildOutOfMemory = 101;
constexpr int kChildFailed = 102;

// How often the parent looks at the child's memory while it waits.
constexpr int kMemoryLookMs = 20;
// The address space the child may reach, in budgets beyond its own: a bound on a growth too
// fast for the parent's looks. Libraries may take a failed allocation silently (libical drops
// what it could not allocate), so the resident budget, not this, is the limit meant to hold.
constexpr std::size_t kAddressSpaceBudgets = 4;

// The signals whose handlers the parent may have set: in the child they must not run, because
// they write into the parent's own pipes.
constexpr int kCaughtSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD};

// Field `field` (0: address space, 1: resident) of a /proc/<pid>/statm, in bytes; 0 when it
// cannot be read.
std::size_t StatmBytes(const char* path, int field) {
    const FileDescriptor fd(open(path, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return 0;
    char buffer[128] = {};
    const ssize_t got = RetryOnInterrupt([&] { return read(fd.get(), buffer, sizeof buffer - 1); });
    if (got <= 0) return 0;
    char* at = buffer;
    unsigned long long pages = std::strtoull(at, &at, 10);
    for (int i = 0; i < field; ++i) pages = std::strtoull(at, &at, 10);
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

[[noreturn]] void BeChild(int out, const std::function<std::string()>& work,
                          const ChildLimits& limits, pid_t parent, const sigset_t& parentMask) {
    // A child left behind by a program that was killed would run on until its CPU time ran out.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(kChildFailed);
    for (int signal : kCaughtSignals) ::signal(signal, SIG_DFL);
    sigset_t mask = parentMask;
    sigdelset(&mask, SIGXCPU);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    // A core file of a child stopped for its CPU time would be as large as its memory.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // SIGXCPU at the soft limit, SIGKILL a second later should the first be ignored.
    const auto cpu = static_cast<rlim_t>(limits.cpuSeconds);
    const rlimit cpuLimit{cpu, cpu + 1};
    setrlimit(RLIMIT_CPU, &cpuLimit);
    if (kLimitAddressSpace) {
        const auto space = static_cast<rlim_t>(StatmBytes("/proc/self/statm", 0) +
                                               kAddressSpaceBudgets * limits.extraMemory);
        const rlimit spaceLimit{space, space};
        setrlimit(RLIMIT_AS, &spaceLimit);
    }
    // The parent measures the child's growth from here: the fork copied the parent's pages.
    const uint64_t start = StatmBytes("/proc/self/statm", 1);
    if (!WriteAll(out, std::string_view(reinterpret_cast<const char*>(&start), sizeof start)))
        _exit(kChildFailed);
    std::string output;
    try {
        output = work();
    } catch (const std::bad_alloc&) {
        _exit(kChildOutOfMemory);
    } catch (...) {
        _exit(kChildFailed);
    }
    // _exit: the parent's atexit handlers and buffered output are not the child's to run.
    _exit(WriteAll(out, output) ? 0 : kChildFailed);
}

ChildEnd EndOf(int status) {
    if (WIFSIGNALED(status)) {
        // SIGKILL is the hard CPU limit (the parent's own kill is told apart before this).
        const int signal = WTERMSIG(status);
        return signal == SIGXCPU || signal == SIGKILL ? ChildEnd::TimeLimit : ChildEnd::Crashed;
    }
    if (!WIFEXITED(status)) return ChildEnd::Crashed;
    switch (WEXITSTATUS(status)) {
        case 0:
            return ChildEnd::Done;
        case kChildOutOfMemory:
            return ChildEnd::MemoryLimit;
        default:
            return ChildEnd::Crashed;
    }
}

// The parent's side: the child's output, its memory, and when to give up on it.
class Watch {
public:
    Watch(pid_t pid, int fd, const ChildLimits& limits)
        : pid_(pid),
          fd_(fd),
          extra_(limits.extraMemory),
          deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(limits.waitSeconds)) {
        std::snprintf(statm_, sizeof statm_, "/proc/%d/statm", static_cast<int>(pid));
    }

    ChildResult Run() {
        ChildResult result;
        ChildEnd end = Wait(result.output);
        if (end != ChildEnd::Done) kill(pid_, SIGKILL);  // our own child: never 0 or -1
        int status = 0;
        rusage usage{};
        RetryOnInterrupt([&] { return wait4(pid_, &status, 0, &usage); });
        if (end == ChildEnd::Done) end = EndOf(status);
        // A peak between two looks, or in a child that ended before the first.
        if (end == ChildEnd::Done && OverBudget(static_cast<std::size_t>(usage.ru_maxrss) * 1024)) {
            end = ChildEnd::MemoryLimit;
        }
        if (end == ChildEnd::Done && result.output.size() >= sizeof start_) {
            result.output.erase(0, sizeof start_);
        } else if (end == ChildEnd::Done) {
            end = ChildEnd::Crashed;
        }
        result.end = end;
        if (end != ChildEnd::Done) result.output.clear();
        return result;
    }

private:
    // Done when the child closed its end; anything else is why the parent gave up.
    ChildEnd Wait(std::string& output) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline_ - std::chrono::steady_clock::now());
            if (left.count() <= 0) return ChildEnd::TimeLimit;
            pollfd watched[2] = {{fd_, POLLIN, 0}, {stopNotice.load(), POLLIN, 0}};
            const int ready =
                poll(watched, 2, static_cast<int>(std::min<int64_t>(left.count(), kMemoryLookMs)));
            if (ready < 0 && errno != EINTR) return ChildEnd::Crashed;
            if (watched[1].revents & POLLIN) return ChildEnd::Stopped;
            if (ready > 0 && (watched[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[64 * 1024];
                const ssize_t got = read(fd_, buffer, sizeof buffer);
                if (got == 0) return ChildEnd::Done;
                if (got < 0 && errno != EINTR) return ChildEnd::Crashed;
                if (got > 0) output.append(buffer, static_cast<std::size_t>(got));
                if (!haveStart_ && output.size() >= sizeof start_) {
                    std::memcpy(&start_, output.data(), sizeof start_);
                    haveStart_ = true;
                }
            }
            if (OverBudget(StatmBytes(statm_, 1))) return ChildEnd::MemoryLimit;
        }
    }

    bool OverBudget(std::size_t resident) const {
        return haveStart_ && resident > start_ && resident - start_ > extra_;
    }

    pid_t pid_;
    int fd_;
    std::size_t extra_;
    std::chrono::steady_clock::time_point deadline_;
    char statm_[32] = {};
    uint64_t start_ = 0;
    bool haveStart_ = false;
};

}  // namespace

void SetStopNotice(int fd) { stopNotice.store(fd); }

ChildResult RunInChild(const std::function<std::string()>& work, const ChildLimits& limits) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    // No handler of the parent may run in the child between the fork and their reset.
    sigset_t all, parentMask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &parentMask);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        BeChild(fds[1], work, limits, parent, parentMask);
    }
    pthread_sigmask(SIG_SETMASK, &parentMask, nullptr);
    close(fds[1]);
    const FileDescriptor fromChild(fds[0]);
    if (pid < 0) return {};
    return Watch(pid, fromChild.get(), limits).Run();
}

}  // namespace zentrova::os
