#include "os/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string_view>

#include "os/SystemCall.h"

extern char** environ;

namespace zentrova::os {
namespace {

std::mutex releasedMutex;
std::vector<pid_t>& Released() {
    static std::vector<pid_t> pids;
    return pids;
}

// A descriptor that becomes readable when the child ends, so a bounded wait sleeps instead of
// spinning. Called through syscall(): glibc 2.36's <sys/pidfd.h> is not usable from C++.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    long fd = syscall(SYS_pidfd_open, pid, 0);
    return fd < 0 ? -1 : static_cast<int>(fd);
#else
    (void)pid;
    return -1;
#endif
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
};

// Builds the child's streams and signal state; returns 0 or an errno value.
int Prepare(SpawnSetup& s, const SpawnIo& io) {
    int rc =
        io.inputFd >= 0
            ? posix_spawn_file_actions_adddup2(&s.actions, io.inputFd, STDIN_FILENO)
            : posix_spawn_file_actions_addopen(&s.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (rc != 0) return rc;
    if (io.outputPath) {
        // A fresh file each time: whatever still writes into an earlier file of this name (a
        // released child) keeps its own copy, and a planted link or foreign file is refused.
        if (unlink(io.outputPath->c_str()) != 0 && errno != ENOENT) return errno;
        rc = posix_spawn_file_actions_addopen(&s.actions, STDOUT_FILENO, io.outputPath->c_str(),
                                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (rc == 0)
            rc = posix_spawn_file_actions_adddup2(&s.actions, STDOUT_FILENO, STDERR_FILENO);
    } else if (io.outputFd >= 0) {
        rc = posix_spawn_file_actions_adddup2(&s.actions, io.outputFd, STDOUT_FILENO);
        if (rc == 0) rc = posix_spawn_file_actions_adddup2(&s.actions, io.outputFd, STDERR_FILENO);
    }
    if (rc != 0) return rc;
    // No inherited descriptors beyond the three streams.
    rc = posix_spawn_file_actions_addclosefrom_np(&s.actions, STDERR_FILENO + 1);
    if (rc != 0) return rc;

    // The caller may block or ignore signals (a GUI ignores SIGPIPE); the child starts clean.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    rc = posix_spawnattr_setsigmask(&s.attr, &none);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&s.attr, &all);
    if (rc == 0)
        rc = posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    return rc;
}

}  // namespace

std::optional<std::string> FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* env = std::getenv("PATH");
    const std::string_view path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(':', start);
        if (end == std::string_view::npos) end = path.size();
        // An empty entry is the current directory, as the shell takes it.
        std::string folder(path.substr(start, end - start));
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<Process> Process::Spawn(const std::vector<std::string>& argv, const SpawnIo& io,
                                      int* error) {
    int dummy = 0;
    int& err = error ? *error : dummy;
    err = 0;
    if (argv.empty() || argv[0].empty()) {
        err = EINVAL;
        return std::nullopt;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    SpawnSetup setup;
    if ((err = Prepare(setup, io)) != 0) return std::nullopt;
    pid_t pid = -1;
    err = posix_spawn(&pid, args[0], &setup.actions, &setup.attr, args.data(), environ);
    if (err != 0) return std::nullopt;
    return Process(pid);
}

Process::Process(pid_t pid) : pid_(pid), pidfd_(OpenPidFd(pid)) {}

Process::Process(Process&& other) noexcept
    : pid_(other.pid_), pidfd_(other.pidfd_), final_(other.final_) {
    other.pid_ = -1;
    other.pidfd_ = -1;
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        Release();
        pid_ = other.pid_;
        pidfd_ = other.pidfd_;
        final_ = other.final_;
        other.pid_ = -1;
        other.pidfd_ = -1;
    }
    return *this;
}

Process::~Process() { Release(); }

void Process::CloseWaitHandle() {
    if (pidfd_ >= 0) {
        close(pidfd_);
        pidfd_ = -1;
    }
}

bool Process::Signal(int signal) {
    // A pid of 0 or below names a process group or every process: never ours to signal.
    if (pid_ <= 0) return false;
    return kill(pid_, signal) == 0;
}

Process::Status Process::Poll(int maxWaitMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(maxWaitMs, 0));
    while (pid_ >= 0) {
        int status = 0;
        const pid_t r = RetryOnInterrupt([&] { return waitpid(pid_, &status, WNOHANG); });
        if (r == pid_) {
            final_ = {State::Exited, ExitCodeOf(status)};
        } else if (r < 0) {
            final_ = {State::Lost, -1};
        } else {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return {State::Running, 0};
            if (pidfd_ >= 0) {
                pollfd p{pidfd_, POLLIN, 0};
                int timeout = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
                if (poll(&p, 1, timeout) < 0 && errno != EINTR) CloseWaitHandle();
            } else {
                timespec step{0, 1'000'000};  // 1 ms: no descriptor to sleep on
                nanosleep(&step, nullptr);
            }
            continue;
        }
        CloseWaitHandle();
        pid_ = -1;
    }
    return final_;
}

FileDescriptor Process::ExitNotice() const {
    return FileDescriptor(pidfd_ >= 0 ? fcntl(pidfd_, F_DUPFD_CLOEXEC, 0) : -1);
}

void Process::Release() {
    if (pid_ < 0) return;
    {
        std::lock_guard<std::mutex> lock(releasedMutex);
        Released().push_back(pid_);
    }
    CloseWaitHandle();
    pid_ = -1;
}

std::size_t Process::ReapReleased() {
    std::lock_guard<std::mutex> lock(releasedMutex);
    auto& pids = Released();
    std::erase_if(pids, [](pid_t pid) {
        const pid_t r = RetryOnInterrupt([&] { return waitpid(pid, nullptr, WNOHANG); });
        return r == pid || r < 0;  // collected, or not ours any more
    });
    return pids.size();
}

}  // namespace zentrova::os
