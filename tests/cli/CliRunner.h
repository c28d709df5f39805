#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace zentrova::testing {

struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program with arguments, standard input and extra environment variables, and collects
// its exit code and both output streams.
// A started program: its pid and the read ends of its standard output and error.
struct Started {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    std::string spawnError;
};

// With heldInput the standard input stays open after input: *heldInput is its write end, which
// the caller closes to end the program's input.
inline Started StartProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env,
                            const std::string& input = {}, int* heldInput = nullptr) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!env.count(name)) envStrings.push_back(entry);
    }
    for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int in[2], out[2], err[2];
    Started started;
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        started.spawnError = "pipe failed";
        return started;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const int spawned =
        posix_spawn(&started.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        started.spawnError = std::string("spawn failed: ") + std::strerror(spawned);
        return started;
    }
    // Input is small; a child that does not read it gets EPIPE, which is ignored.
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty()) {
        [[maybe_unused]] ssize_t w = write(in[1], input.data(), input.size());
    }
    if (heldInput) {
        *heldInput = in[1];
    } else {
        close(in[1]);
    }
    started.out = out[0];
    started.err = err[0];
    return started;
}

// Reads both streams into result until both end, or, with a stop condition, until it holds or
// timeoutMs passes without it (false). The ends are closed when the streams end.
template <typename Until>
bool ReadStreams(Started& p, CliResult& result, Until until, int timeoutMs) {
    pollfd fds[2] = {{p.out, POLLIN, 0}, {p.err, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int* ends[2] = {&p.out, &p.err};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (until(result)) return true;
        const int ready = poll(fds, 2, timeoutMs);
        if (ready == 0) return false;
        if (ready < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                *ends[i] = -1;
            }
        }
    }
    return until(result);
}

// Waits for a started program's end after its streams ended, and fills in its exit code.
inline void Reap(Started& p, CliResult& result) {
    ReadStreams(
        p, result, [](const CliResult&) { return false; }, -1);
    int status = 0;
    if (p.pid <= 0 || waitpid(p.pid, &status, 0) != p.pid) return;
    p.pid = -1;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Signals a started program that has not been reaped; a pid of 0 or -1 would signal a group or
// every process, so a program that never started or was reaped is left alone.
inline bool SignalProgram(const Started& p, int signal) {
    return p.pid > 0 && kill(p.pid, signal) == 0;
}

// Runs a program with arguments, standard input and extra environment variables, and collects
// its exit code and both output streams.
inline CliResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env,
                            const std::string& input = {}) {
    CliResult result;
    Started p = StartProgram(program, args, env, input);
    if (p.pid < 0) {
        result.err = p.spawnError;
        return result;
    }
    Reap(p, result);
    return result;
}

}  // namespace zentrova::testing
