#pragma once

// Questions raised by timers must not pile up on top of a dialog the user is working in. The
// main window's timer handler marks its dispatch with a TimerScope; a question asked inside one
// while a modal dialog is open waits (the event loop keeps running, so other timers go on)
// until no modal dialog is open any more, and is then shown on its own.
namespace zentrova::gui {

class ModalGate {
public:
    // Marks the running code as started by a timer, not by the user.
    class TimerScope {
    public:
        TimerScope() { ++timerDepth_; }
        ~TimerScope() { --timerDepth_; }
        TimerScope(const TimerScope&) = delete;
        TimerScope& operator=(const TimerScope&) = delete;
    };

    static bool InTimer() { return timerDepth_ > 0; }
    static bool ModalOpen();

    // Returns at once when no modal dialog is open; otherwise runs the event loop until none is.
    // False when the application is quitting meanwhile: the caller must not ask then.
    static bool WaitUntilNoModal();

    // A question about to be shown: true when it may be shown now (after waiting if it comes
    // from a timer and a modal dialog is open), false when the application is quitting.
    static bool ClearForQuestion() { return !InTimer() || WaitUntilNoModal(); }

private:
    static inline int timerDepth_ = 0;
};

}  // namespace zentrova::gui
