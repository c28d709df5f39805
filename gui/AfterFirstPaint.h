#pragma once

#include <functional>

class QWidget;

namespace zentrova::gui {

// Runs work once, from the event loop, after the window has painted for the first time (so
// after that paint has gone to the screen), or after the window is hidden without having
// painted. Start-up work that the first picture does not need waits for it this way. Nothing
// runs if the window is destroyed first.
void AfterFirstPaint(QWidget& window, std::function<void()> work);

}  // namespace zentrova::gui
