#include "gui/TimerDispatch.h"

#include <QThread>

#include "app/ZentrovaView.h"
#include "gui/ModalGate.h"

namespace zentrova::gui {

TimerDispatch::TimerDispatch(CZentrovaView& view, int mainLoopLevel)
    : view_(view), mainLoopLevel_(mainLoopLevel) {}

void TimerDispatch::operator()(int id) {
    if (id == CZentrovaView::kTimerStart &&
        (ModalGate::ModalOpen() || QThread::currentThread()->loopLevel() > mainLoopLevel_)) {
        return;
    }
    if (!running_.insert(id).second) return;
    struct Done {
        std::set<int>& running;
        int id;
        ~Done() { running.erase(id); }
    } done{running_, id};

    ModalGate::TimerScope scope;
    view_.OnTimer(id);
}

}  // namespace zentrova::gui
