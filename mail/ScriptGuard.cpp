#include "mail/ScriptGuard.h"

#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace zentrova::mail {
namespace {

// One mail test and the controller's own sender are the most a process runs at once.
constexpr int kSlots = 8;

struct Slot {
    volatile sig_atomic_t used;
    // A pidfd rather than the pid: once the sender has collected the mail host its pid may name
    // another process, while the pidfd still names the one that has ended.
    int mailHost;
    char path[PATH_MAX];
};

Slot slots[kSlots];
// Senders on other threads (the desktop program's mail test) take slots too; the handler only
// reads, so it needs no lock.
std::mutex slotsMutex;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The table changes only with every signal blocked on the changing thread, so a handler that runs
// there never reads a half-written slot.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t saved_;
};

// Only async-signal-safe calls: the pidfd signal, unlink, signal, raise.
void OnEndingSignal(int signo) {
    for (Slot& s : slots) {
        if (!s.used) continue;
        if (s.mailHost >= 0) syscall(SYS_pidfd_send_signal, s.mailHost, SIGTERM, nullptr, 0);
        unlink(s.path);
    }
    // Delivered again, with the default action, as soon as the handler returns.
    signal(signo, SIG_DFL);
    raise(signo);
}

}  // namespace

PendingScript::PendingScript(const std::string& nativePath) {
    if (nativePath.empty() || nativePath.size() >= PATH_MAX) return;
    std::lock_guard<std::mutex> lock(slotsMutex);
    SignalsBlocked blocked;
    for (int i = 0; i < kSlots; ++i) {
        if (slots[i].used) continue;
        std::memcpy(slots[i].path, nativePath.c_str(), nativePath.size() + 1);
        slots[i].mailHost = -1;
        slots[i].used = 1;
        slot_ = i;
        return;
    }
}

PendingScript::~PendingScript() {
    if (slot_ < 0) return;
    std::lock_guard<std::mutex> lock(slotsMutex);
    SignalsBlocked blocked;
    slots[slot_].used = 0;
    if (slots[slot_].mailHost >= 0) close(slots[slot_].mailHost);
    slots[slot_].mailHost = -1;
}

void PendingScript::SetMailHost(pid_t pid) {
    // A pid of 0 or below would name a group or every process. The child is ours and not yet
    // collected, so the pid still names it here.
    if (slot_ < 0 || pid <= 0) return;
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return;  // an old kernel: the mail host is left to end by itself
    std::lock_guard<std::mutex> lock(slotsMutex);
    SignalsBlocked blocked;
    if (slots[slot_].mailHost >= 0) close(slots[slot_].mailHost);
    slots[slot_].mailHost = fd;
}

bool RemoveScriptsOnSignals() {
    struct sigaction action {};
    action.sa_handler = &OnEndingSignal;
    sigfillset(&action.sa_mask);
    bool ok = true;
    for (int signo : kSignals) ok = sigaction(signo, &action, nullptr) == 0 && ok;
    return ok;
}

}  // namespace zentrova::mail
