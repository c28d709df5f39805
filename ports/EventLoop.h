#pragma once

#include <functional>

namespace zentrova {

// The one user-interface loop the controller runs on: numbered periodic timers and posted
// work. The shell calls the controller's OnTimer(id) each time a timer fires; setting a running
// id again restarts it with the new period. Post() queues work to run after the current event,
// in order, on the same thread (the original's posted window messages).
class EventLoop {
public:
    virtual ~EventLoop() = default;
    virtual void SetTimer(int id, int periodMs) = 0;
    virtual void KillTimer(int id) = 0;
    virtual void Post(std::function<void()> work) = 0;
};

}  // namespace zentrova
