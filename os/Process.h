#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "os/FileDescriptor.h"

// Child processes: start, poll with a bounded wait, and release without stopping. A released
// child is remembered and reaped later by ReapReleased(), so that it never stays a zombie; only
// our own released PIDs are ever waited for (never waitpid(-1)), so the status of a child that
// someone else still polls is never taken away.
namespace zentrova::os {

// Where a child's standard streams go. Standard input is /dev/null unless inputFd is given.
// Standard output and standard error both go into outputPath (a new file, created user-only;
// an existing file of that name is replaced, never followed through a symbolic link), or into
// outputFd; with neither they are inherited. The child inherits no other descriptor.
struct SpawnIo {
    int inputFd = -1;
    std::optional<std::string> outputPath;  // native path
    int outputFd = -1;
};

// The path of a program found along $PATH (or the usual folders when it is unset), as a shell
// would run it; nothing when no folder has it executable. A name with a '/' is taken as it is.
std::optional<std::string> FindProgram(const std::string& name);

class Process {
public:
    enum class State {
        Running,  // still running after the wait
        Exited,   // ended; exitCode holds its code (128 + signal number when a signal ended it)
        Lost,     // no longer a child of ours (reaped elsewhere): the exit code is unknown
    };
    struct Status {
        State state;
        int exitCode;
    };

    // Starts argv[0] (a path; no search along PATH) with argv and the program's environment.
    // Nothing on failure, with the errno value in *error (ENOENT for a missing program).
    static std::optional<Process> Spawn(const std::vector<std::string>& argv, const SpawnIo& io,
                                        int* error = nullptr);

    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // Releases a child that is still running (it is not stopped).
    ~Process();

    pid_t Pid() const { return pid_; }

    // Sends `signal` to the child while it is ours; false (and nothing sent) once it has been
    // collected or released. Never kill(Pid(), ...) directly: a collected child's pid is -1, and
    // kill(-1, ...) signals every process the caller may signal.
    [[nodiscard]] bool Signal(int signal);

    // Waits at most maxWaitMs milliseconds (0: only looks) for the child to end and collects it.
    // Once it has ended, every later call returns the same status.
    Status Poll(int maxWaitMs);

    // A descriptor of the caller's own that becomes readable once the child has ended, for an
    // event loop to watch; not valid when the kernel gives none (before pidfd_open) or the child
    // is no longer held. It names this child only, so a reused pid never wakes it.
    FileDescriptor ExitNotice() const;

    // Gives the child up without stopping it; it is reaped by a later ReapReleased().
    void Release();

    // Collects every released child that has ended by now; returns how many are still running.
    static std::size_t ReapReleased();

private:
    explicit Process(pid_t pid);
    void CloseWaitHandle();

    pid_t pid_ = -1;  // -1 once released or collected
    int pidfd_ = -1;  // lets Poll sleep until the child ends; -1 when the kernel has none
    Status final_{State::Running, 0};
};

}  // namespace zentrova::os
