#pragma once

#include <cstdint>
#include <functional>

class QWidget;

namespace zentrova {
class Controller;
}

namespace zentrova::gui {

// Brings the main window to the front wherever it is: hidden (in the tray), minimised or behind
// other windows.
void BringToFront(QWidget& window);

// What the running copy does with a notice on its socket: a second start asks for the window
// (SingleInstance::kShowWindowNotice), anything else is a schedule-changed notice for the
// controller. The pointers are read at each notice; null while there is no view or window.
std::function<void(uint32_t)> InstanceNoticeHandler(Controller* const& view,
                                                    QWidget* const& window);

}  // namespace zentrova::gui
