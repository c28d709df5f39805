#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace zentrova::platform {

// Turns the signals a service manager or a session sends into calls on the Qt loop: SIGINT and
// SIGTERM call onStop (with the signal's number), SIGHUP calls onHangup, as a daemon re-reads its
// files on a hang-up. The handler only writes the signal's number into a pipe, so no Qt code ever
// runs inside a handler. SIGINT and SIGTERM also raise the stop notice (os/ChildRun.h), which
// ends a read that keeps the loop waiting. One per process; the handlers are put back to the
// default at its end.
class SignalPipe final : public QObject {
public:
    SignalPipe(std::function<void(int)> onStop, std::function<void()> onHangup,
               QObject* parent = nullptr);
    ~SignalPipe() override;
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    // False when the pipe or a handler could not be set up.
    bool Ok() const { return ok_; }

private:
    void Drain();

    std::function<void(int)> onStop_;
    std::function<void()> onHangup_;
    QSocketNotifier* notifier_ = nullptr;
    bool ok_ = false;
};

}  // namespace zentrova::platform
