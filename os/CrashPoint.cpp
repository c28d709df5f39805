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
    std::string pathPart;  // only steps on paths that hold it count (empty: all)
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
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        armed.pathPart = std::string(text.substr(colon + 1));
        text = text.substr(0, colon);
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

void CrashPoint(DurableStep step, std::string_view path) {
    Armed& armed = State();
    if (armed.remaining == 0 || (!armed.anyKind && armed.kind != step)) return;
    if (!armed.pathPart.empty() && path.find(armed.pathPart) == std::string_view::npos) return;
    if (--armed.remaining == 0) {
        // Not abort(): no handler, no core dump, no flush of stdio buffers, exactly as a kill.
        kill(getpid(), SIGKILL);
        _exit(137);
    }
}

void ArmCrashPoint(int n) { State() = Armed{n > 0 ? n : 0, true, DurableStep::Write, {}}; }

}  // namespace zentrova::os
