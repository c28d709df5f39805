#pragma once

#include <sys/types.h>

#include <string>

namespace zentrova::mail {

// A mail script that holds the SMTP password must not outlive the command that wrote it, not even
// when a signal ends that command. While a send runs, the sender notes such a script here (and
// the mail host it waits for), so that the handlers RemoveScriptsOnSignals() installs can remove
// it in the middle of the wait.
//
// A note is made before the script is written and dropped once the sender has removed it (or
// the mail host's wrapper will). Notes are kept in a fixed table that a signal handler can read;
// a send beyond its few slots is simply not noted.
class PendingScript {
public:
    explicit PendingScript(const std::string& nativePath);
    ~PendingScript();
    PendingScript(const PendingScript&) = delete;
    PendingScript& operator=(const PendingScript&) = delete;

    // The mail host that reads the script and that the sender waits for (a child not yet
    // collected): stopped with the command, since nobody would be left to hear its result.
    void SetMailHost(pid_t pid);

private:
    int slot_ = -1;
};

// For a command that sends mail and then ends, and has no event loop of its own that a signal
// could stop (test-mail, digest): SIGINT, SIGTERM and SIGHUP remove the noted scripts, stop the
// noted mail hosts (SIGTERM, our own children only), and end the program by that same signal, so
// that its parent sees the conventional status. False when a handler could not be installed.
[[nodiscard]] bool RemoveScriptsOnSignals();

}  // namespace zentrova::mail
