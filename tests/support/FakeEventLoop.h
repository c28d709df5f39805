#pragma once

#include <poll.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "ports/EventLoop.h"

namespace zentrova::testing {

// An event loop that runs nothing by itself: it records the timers that are set, the work that
// is posted and the descriptors that are watched, and the test fires a timer, runs the posted
// work or lets the watched descriptors that are readable be handled, by hand. Timer handling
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

    void WatchReadable(int fd, std::function<void()> onReadable) override {
        watches_[fd] = std::move(onReadable);
    }
    void StopWatching(int fd) override { watches_.erase(fd); }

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

    bool IsWatching(int fd) const { return watches_.count(fd) != 0; }
    std::size_t WatchCount() const { return watches_.size(); }
    // Waits at most maxWaitMs for a watched descriptor to become readable (a real child's end,
    // never the code's own timing), then calls the handler of each one that is, as the real
    // loop would; returns how many were called (0 when none became readable in time).
    std::size_t RunReadable(int maxWaitMs) {
        std::vector<pollfd> fds;
        for (const auto& [fd, handler] : watches_) fds.push_back({fd, POLLIN, 0});
        if (fds.empty() || poll(fds.data(), fds.size(), maxWaitMs) <= 0) return 0;
        std::size_t ran = 0;
        for (const pollfd& p : fds) {
            // A handler may stop watching another descriptor, or this one, before its turn.
            auto it = watches_.find(p.fd);
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)) || it == watches_.end()) continue;
            auto handler = it->second;
            handler();
            ++ran;
        }
        return ran;
    }

private:
    std::map<TimerId, int> timers_;
    std::vector<TimerCall> calls_;
    std::deque<std::function<void()>> posted_;
    std::map<int, std::function<void()>> watches_;
    std::function<void(TimerId)> handler_;
};

}  // namespace zentrova::testing
