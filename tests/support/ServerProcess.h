#pragma once

#include <signal.h>

#include <optional>

#include "os/Process.h"

namespace zentrova::testing {

// Stops a test server we started, through its process handle (never a bare pid): SIGTERM, then
// SIGKILL when it lingers. One that has ended already needs no signal: the poll tells either way.
inline void StopServer(std::optional<os::Process>& process) {
    if (!process) return;
    (void)process->Signal(SIGTERM);
    if (process->Poll(10'000).state == os::Process::State::Running) {
        (void)process->Signal(SIGKILL);
        process->Poll(10'000);
    }
    process.reset();
}

}  // namespace zentrova::testing
