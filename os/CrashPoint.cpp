#include "os/CrashPoint.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace zentrova::os {
namespace {

struct Armed {
    int remaining = 0;  // 0: disarmed
    bool anyKind = true;
    DurableStep kind = DurableStep::Write;
};

// Read once from the environment, so that a child process of a test can be armed too.
Armed FromEnvironment() {
    Armed armed;
    const char* spec = std::getenv("ZENTROVA_CRASH_AT");
    if (!spec || !*spec) return armed;
    std::string_view text(spec);
    static constexpr std::pair<std::string_view, DurableStep> kKinds[] = {
        {"write:", DurableStep::Write},
        {"fsync:", DurableStep::Fsync},
        {"rename:", DurableStep::Rename},
        {"unlink:", DurableStep::Unlink},
    };
    for (const auto& [prefix, kind] : kKinds) {
        if (text.substr(0, prefix.size()) == prefix) {
            armed.anyKind = false;
            armed.kind = kind;
            text.remove_prefix(prefix.size());
        }
    }
    const int n = std::atoi(std::string(text).c_str());
    armed.remaining = n > 0 ? n : 0;
    return armed;
}

Armed& State() {
    static Armed armed = FromEnvironment();
    return armed;
}

}  // namespace

void CrashPoint(DurableStep step) {
    Armed& armed = State();
    if (armed.remaining == 0 || (!armed.anyKind && armed.kind != step)) return;
    if (--armed.remaining == 0) {
        // Not abort(): no handler, no core dump, no flush of stdio buffers, exactly as a kill.
        kill(getpid(), SIGKILL);
        _exit(137);
    }
}

void ArmCrashPoint(int n, bool anyKind, DurableStep kind) {
    State() = Armed{n > 0 ? n : 0, anyKind, kind};
}

}  // namespace zentrova::os
