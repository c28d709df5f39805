#pragma once

#include <QObject>
#include <functional>
#include <map>

#include "ports/EventLoop.h"

class QSocketNotifier;
class QTimer;

namespace zentrova::platform {

// The controller's timers, posted work and watched descriptors on the Qt event loop of the
// current thread: one QTimer per timer id, queued invocations for Post(), one QSocketNotifier
// per watched descriptor. The owner gives the function that a
// firing timer calls (normally the notification engine's OnTimer).
class QtEventLoop final : public EventLoop {
public:
    explicit QtEventLoop(std::function<void(TimerId id)> onTimer = {});
    ~QtEventLoop() override;
    QtEventLoop(const QtEventLoop&) = delete;
    QtEventLoop& operator=(const QtEventLoop&) = delete;

    // The handler may be given after construction (the controller needs the loop first).
    void SetTimerHandler(std::function<void(TimerId id)> onTimer) { onTimer_ = std::move(onTimer); }

    void SetTimer(TimerId id, int periodMs) override;
    void KillTimer(TimerId id) override;
    void Post(std::function<void()> work) override;
    void WatchReadable(int fd, std::function<void()> onReadable) override;
    void StopWatching(int fd) override;

    bool IsTimerActive(TimerId id) const;
    int TimerInterval(TimerId id) const;  // -1 when the id was never set

private:
    QObject context_;  // parent of the timers and target of the queued calls
    std::map<TimerId, QTimer*> timers_;
    std::map<int, QSocketNotifier*> watches_;
    std::function<void(TimerId)> onTimer_;
};

}  // namespace zentrova::platform
