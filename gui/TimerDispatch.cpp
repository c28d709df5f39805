/*
 * Forwards timer expiries to the controller's engine and filters only the start-mode timer.
 */
#include "gui/TimerDispatch.h"

#include <QApplication>
#include <QThread>

#include "app/Controller.h"

namespace zentrova::gui {

TimerDispatch::TimerDispatch(Controller& view, int mainLoopLevel)
    : view_(view), mainLoopLevel_(mainLoopLevel) {}

void TimerDispatch::operator()(TimerId id) {
    // Inside a dialog's exec the loop level is 2, against the main loop's 1, so Start is skipped.
    if (id == TimerId::Start && (QApplication::activeModalWidget() ||
                                 QThread::currentThread()->loopLevel() > mainLoopLevel_)) {
        return;
    }
    view_.Engine().OnTimer(id);
}

}  // namespace zentrova::gui
