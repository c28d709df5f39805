/*
 * Environment changes that undo themselves, whole-file reads and writes, and a look at this
 * process's children through /proc; ScopedEnv takes the old value before setting the new one and
 * restores it, or unsets the name, when destroyed, and ChildProcesses and ProcessState both rest
 * on ReadStat's parse of /proc/PID/stat.
 */
#include "support/EnvAndFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zentrova::testing {

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (old_) {
        setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& content, unsigned mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    chmod(path.c_str(), mode);
}

bool Exists(const std::string& path) {
    // lstat looks at a link itself, so a dangling link counts as existing and FileMode gives the
    // link's own bits.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

unsigned FileMode(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

namespace {

// Fields after the command name in /proc/PID/stat: state, then the parent's PID.
bool ReadStat(pid_t pid, char* state, pid_t* parent) {
    auto text = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    if (!text) return false;
    // The last ')' ends the command name, which may itself hold ')' or spaces: in "42 (a) b) S 1",
    // state is 'S' and parent 1.
    std::size_t close = text->rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(text->substr(close + 1));
    long ppid = 0;
    rest >> *state >> ppid;
    *parent = static_cast<pid_t>(ppid);
    return true;
}

}  // namespace

std::vector<pid_t> ChildProcesses() {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t pid = static_cast<pid_t>(std::stol(name));
        char state = 0;
        pid_t parent = 0;
        // A process that exits between the listing and the read fails ReadStat and is skipped.
        if (ReadStat(pid, &state, &parent) && parent == getpid()) children.push_back(pid);
    }
    return children;
}

char ProcessState(pid_t pid) {
    char state = 0;
    pid_t parent = 0;
    return ReadStat(pid, &state, &parent) ? state : '\0';
}

}  // namespace zentrova::testing
