#pragma once

#include "ports/EventLoop.h"

namespace zentrova {
class Controller;
}

namespace zentrova::gui {

// Hands the event loop's timer expiries to the controller. The start-mode timer, whose handler
// may ask the user, runs only from the program's main loop, never from inside a dialog's loop:
// while a dialog is open (or still unwinding) its expiry is passed over and the timer stays set,
// so its next expiry asks, once, on its own, against the state that the dialog's command left
// (the user may have started notification meanwhile, which ends the timer). The notification
// tick and the mail wait run during dialogs, as they always did.
class TimerDispatch {
public:
    // mainLoopLevel: the event-loop nesting level of the program's main loop (1 under
    // QApplication::exec; a test that fires timers outside any loop gives 0).
    explicit TimerDispatch(Controller& view, int mainLoopLevel = 1);

    void operator()(TimerId id);

private:
    Controller& view_;
    int mainLoopLevel_;
};

}  // namespace zentrova::gui
