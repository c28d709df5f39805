#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "support/TempFolder.h"

// Small helpers of the mail tests: environment changes that undo themselves,
// whole-file reads and writes, and a look at our own child processes through /proc.
namespace zentrova::testing {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

std::optional<std::string> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content, unsigned mode = 0644);
bool Exists(const std::string& path);
unsigned FileMode(const std::string& path);

// Children of this process (from /proc), and one process's state letter ('Z' for a zombie;
// 0 when the process is gone).
std::vector<pid_t> ChildProcesses();
char ProcessState(pid_t pid);

}  // namespace zentrova::testing
