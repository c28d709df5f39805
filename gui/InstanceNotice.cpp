/*
 * Turns notices from another start into actions: the show-window value brings the main window
 * forward, and any other value reaches the controller as a schedule-changed notice.
 */
#include "gui/InstanceNotice.h"

#include <QWidget>

#include "app/Controller.h"
#include "platform/SingleInstance.h"

namespace zentrova::gui {

void BringToFront(QWidget& window) {
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

std::function<void(uint32_t)> InstanceNoticeHandler(Controller* const& view,
                                                    QWidget* const& window) {
    // The caller's pointer variables are captured by reference, so each notice sees them as later
    // set or cleared; those variables must outlive the handler.
    return [&view, &window](uint32_t value) {
        if (value == platform::SingleInstance::kShowWindowNotice) {
            if (window) BringToFront(*window);
        } else if (view) {
            view->OnScheduleChangedNotice(value);
        }
    };
}

}  // namespace zentrova::gui
