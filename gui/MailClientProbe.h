#pragma once

#include <functional>

class QObject;

namespace zentrova::gui {

// Asks the desktop, without blocking, whether a default program handles mailto: links
// (`xdg-mime query default x-scheme-handler/mailto` prints its desktop entry). `done` runs once,
// on the event loop, with the answer; a missing xdg-mime or one that hangs counts as none.
void ProbeMailClient(QObject* context, std::function<void(bool available)> done);

}  // namespace zentrova::gui
