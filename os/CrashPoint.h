#pragma once

#include <string_view>

// Deliberate crashes at the durable steps of file writes, so that tests can kill the program at
// every write, fsync, rename and unlink in turn and check what the next start finds.
//
// Disarmed unless a test arms it, or unless ZENTROVA_CRASH_AT is set when the process starts
// ("N" counts every step, "rename:N" only renames, and so on; "rename:N:TEXT" only renames of
// files whose path holds TEXT): then the N-th such step raises SIGKILL just before it happens,
// as a power cut or `kill -9` would. Crash tests of whole processes (the CLI's run) use the
// variable; in-process tests arm it in a forked child.
namespace zentrova::os {

enum class DurableStep { Write, Fsync, Rename, Unlink };

// Called just before each durable step on the file at path; kills the process when this is
// the armed step.
void CrashPoint(DurableStep step, std::string_view path);

// Arms the crash for the n-th step from now (n >= 1) of any kind; n = 0 disarms.
void ArmCrashPoint(int n);

}  // namespace zentrova::os
