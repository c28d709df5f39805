#include "platform/QtEventLoop.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

namespace zentrova::platform {

QtEventLoop::QtEventLoop(std::function<void(TimerId id)> onTimer) : onTimer_(std::move(onTimer)) {}

// The timers are children of context_ and go with it; a queued call whose context is gone is
// dropped by Qt, so nothing runs against a destroyed loop.
QtEventLoop::~QtEventLoop() = default;

void QtEventLoop::SetTimer(TimerId id, int periodMs) {
    auto it = timers_.find(id);
    QTimer* timer = nullptr;
    if (it == timers_.end()) {
        timer = new QTimer(&context_);
        // A window timer never fires sooner than asked; a coarse timer may, by up to 5 %.
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, &context_, [this, id] {
            if (onTimer_) onTimer_(id);
        });
        timers_.emplace(id, timer);
    } else {
        timer = it->second;
    }
    // Setting a running id again restarts it with the new period.
    timer->start(periodMs < 0 ? 0 : periodMs);
}

void QtEventLoop::KillTimer(TimerId id) {
    // Stopped, not deleted: the handler that kills a timer may be running inside its own
    // timeout signal.
    auto it = timers_.find(id);
    if (it != timers_.end()) it->second->stop();
}

void QtEventLoop::Post(std::function<void()> work) {
    QMetaObject::invokeMethod(&context_, std::move(work), Qt::QueuedConnection);
}

void QtEventLoop::WatchReadable(int fd, std::function<void()> onReadable) {
    StopWatching(fd);
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &context_);
    QObject::connect(notifier, &QSocketNotifier::activated, &context_,
                     [ready = std::move(onReadable)] { ready(); });
    watches_.emplace(fd, notifier);
}

void QtEventLoop::StopWatching(int fd) {
    auto it = watches_.find(fd);
    if (it == watches_.end()) return;
    // Disabled at once, so that the loop no longer looks at a descriptor its owner is about to
    // close; deleted later, as the handler that stops it may be running inside its signal.
    it->second->setEnabled(false);
    it->second->deleteLater();
    watches_.erase(it);
}

bool QtEventLoop::IsTimerActive(TimerId id) const {
    auto it = timers_.find(id);
    return it != timers_.end() && it->second->isActive();
}

int QtEventLoop::TimerInterval(TimerId id) const {
    auto it = timers_.find(id);
    return it == timers_.end() ? -1 : it->second->interval();
}

}  // namespace zentrova::platform
