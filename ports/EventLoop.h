#pragma once

#include <functional>

namespace zentrova {

// The notification engine's timers. The numbers are the window timer ids the design names them
// by (docs/architecture.md); nothing outside the process sees them.
enum class TimerId : int {
    Tick = 106,      // notification tick, 10 s
    Start = 107,     // start-mode timer, once
    MailWait = 109,  // mail wait poll, 1 s
};

// The one user-interface loop the controller runs on: periodic timers, posted work and watched
// descriptors. The shell calls the engine's OnTimer(id) each time a timer fires; setting a
// running id again restarts it with the new period. Post() queues work to run after the current
// event, in order, on the same thread (the original's posted window messages). WatchReadable()
// calls onReadable from the loop whenever fd is readable (again and again while it stays so),
// until StopWatching(fd); the caller keeps fd open while it is watched.
class EventLoop {
public:
    virtual ~EventLoop() = default;
    virtual void SetTimer(TimerId id, int periodMs) = 0;
    virtual void KillTimer(TimerId id) = 0;
    virtual void Post(std::function<void()> work) = 0;
    virtual void WatchReadable(int fd, std::function<void()> onReadable) = 0;
    virtual void StopWatching(int fd) = 0;
};

}  // namespace zentrova
