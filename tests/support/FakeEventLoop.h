#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "ports/EventLoop.h"

namespace zentrova::testing {

// An event loop that runs nothing by itself: it records the timers that are set and the work
// that is posted, and the test fires a timer or runs the posted work by hand. Timer handling
// goes to the handler given with SetTimerHandler (usually the notification engine's OnTimer).
class FakeEventLoop final : public EventLoop {
public:
    struct TimerCall {
        TimerId id;
        int periodMs;  // -1 for KillTimer
    };

    void SetTimer(TimerId id, int periodMs) override {
        timers_[id] = periodMs;
        calls_.push_back({id, periodMs});
    }
    void KillTimer(TimerId id) override {
        timers_.erase(id);
        calls_.push_back({id, -1});
    }
    void Post(std::function<void()> work) override { posted_.push_back(std::move(work)); }

    void SetTimerHandler(std::function<void(TimerId)> handler) { handler_ = std::move(handler); }

    bool IsRunning(TimerId id) const { return timers_.count(id) != 0; }
    // The period of a running timer, or -1 when it is not running.
    int Period(TimerId id) const {
        auto it = timers_.find(id);
        return it == timers_.end() ? -1 : it->second;
    }
    // Every SetTimer / KillTimer in order, for tests about restarts and periods.
    const std::vector<TimerCall>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

    // Delivers one expiry of a running timer to the handler; false (nothing called) when the
    // timer is not running, so a test cannot fire a timer the code never set.
    bool Fire(TimerId id) {
        if (!IsRunning(id) || !handler_) return false;
        handler_(id);
        return true;
    }

    std::size_t PostedCount() const { return posted_.size(); }
    // Runs the posted work in order, including work posted while it runs; returns how many ran.
    std::size_t RunPosted() {
        std::size_t ran = 0;
        while (!posted_.empty()) {
            auto work = std::move(posted_.front());
            posted_.pop_front();
            work();
            ++ran;
        }
        return ran;
    }
    // Runs only the oldest posted item; false when there is none.
    bool RunOnePosted() {
        if (posted_.empty()) return false;
        auto work = std::move(posted_.front());
        posted_.pop_front();
        work();
        return true;
    }

private:
    std::map<TimerId, int> timers_;
    std::vector<TimerCall> calls_;
    std::deque<std::function<void()>> posted_;
    std::function<void(TimerId)> handler_;
};

}  // namespace zentrova::testing
