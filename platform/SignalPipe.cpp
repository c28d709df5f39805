#include "platform/SignalPipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

#include "os/ChildRun.h"

namespace zentrova::platform {

namespace {

int pipeFds[2] = {-1, -1};
// Never drained: once readable it tells every later wait outside the Qt loop (a calendar read in
// its child process) that the program is ending, while the byte in pipeFds still ends the loop.
int stopFds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnSignal(int signo) {
    const int saved = errno;
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] ssize_t written = write(pipeFds[1], &byte, 1);
    if (signo != SIGHUP) written = write(stopFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

SignalPipe::SignalPipe(std::function<void(int)> onStop, std::function<void()> onHangup,
                       QObject* parent)
    : QObject(parent), onStop_(std::move(onStop)), onHangup_(std::move(onHangup)) {
    if (pipeFds[0] >= 0 || pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    if (pipe2(stopFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }
    os::SetStopNotice(stopFds[0]);
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalPipe::Drain);
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ok_ = true;
    for (int signal : kSignals) ok_ = sigaction(signal, &action, nullptr) == 0 && ok_;
}

SignalPipe::~SignalPipe() {
    if (!notifier_) return;
    for (int signal : kSignals) ::signal(signal, SIG_DFL);
    delete notifier_;
    os::SetStopNotice(-1);
    for (int* fds : {pipeFds, stopFds}) {
        close(fds[0]);
        close(fds[1]);
        fds[0] = fds[1] = -1;
    }
}

void SignalPipe::Drain() {
    // Every hang-up is one re-read; a stop ends the loop, so whatever follows it is moot.
    char signo = 0;
    while (read(pipeFds[0], &signo, 1) == 1) {
        if (signo == SIGHUP) {
            if (onHangup_) onHangup_();
        } else if (onStop_) {
            onStop_(signo);
            return;
        }
    }
}

}  // namespace zentrova::platform
