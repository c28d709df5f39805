/*
 * Turns SIGTERM, SIGINT and SIGHUP into a quit of the Qt event loop through a pipe. The handler
 * writes one byte, and a socket notifier on the read end drains the pipe and calls
 * QCoreApplication::quit. The pipe's ends live at file scope because they are all the handler can
 * reach.
 */
#include "gui/SignalQuit.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>

namespace zentrova::gui {

namespace {

int pipeFds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t written = write(pipeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

SignalQuit::SignalQuit(QObject* parent) : QObject(parent) {
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [] {
        char buffer[16];
        while (read(pipeFds[0], buffer, sizeof buffer) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

SignalQuit::~SignalQuit() {
    // Default actions come back first, so no handler can write into a pipe end that is being
    // closed.
    for (int signal : kSignals) ::signal(signal, SIG_DFL);
    if (pipeFds[0] >= 0) {
        delete notifier_;
        close(pipeFds[0]);
        close(pipeFds[1]);
        pipeFds[0] = pipeFds[1] = -1;
    }
}

}  // namespace zentrova::gui
