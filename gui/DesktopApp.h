#pragma once

class QApplication;
class QWidget;

namespace zentrova {
class Controller;
}

namespace zentrova::gui {

// The program's start and end. In order: the single-instance guard (a second copy asks the first to
// show its window and ends), the profile and the per-user data folder, the document
// with the settings and the working copy, the controller, the main window, the controller's
// initial update (the start-mode timer), and the window shown minimised when a sender address
// is set; the tray icon once the window has painted, or at once for a start in the tray.
// At the end the window goes first, then the controller, then the document, which
// writes the working copy when the table holds an entry.
// How the window comes up: shown, minimised, or hidden in the tray.
enum class StartWindow { Shown, Minimised, InTray };
// Shown until the mail account has a sender address, unless started in the background; then
// in the tray where there is one, else minimised.
StartWindow WindowAtStart(bool senderSet, bool hasTray, bool background);
// The keyring is asked for the SMTP password after the window's first paint (see
// gui/AfterFirstPaint.h), or at once when the window is not shown: nothing the first picture
// shows needs it. Whatever reads the password before that asks on its own
// (Document::EnsurePassword).
void AskKeyringOnceShown(QWidget& window, Controller& view, StartWindow how);

class DesktopApp {
public:
    // Runs the program on the application object; returns the process's exit code. background
    // (--background, the login start): the window starts in the tray, or minimised without one,
    // even before the mail account is set up.
    static int Run(QApplication& app, bool background = false);
};

}  // namespace zentrova::gui
