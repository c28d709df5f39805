/*
 * Starts the windowed program. A help or version question is answered on the terminal and exits
 * before any Qt object exists. Otherwise a QApplication is built and given its style, names,
 * desktop file name and icon, and all further work goes to DesktopApp::Run, which is told whether
 * the background flag was given.
 */
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "app/AutostartEntry.h"
#include "gui/DeferredIconStyle.h"
#include "gui/DesktopApp.h"
#include "gui/ProgramIcon.h"
#include "version/Version.h"

namespace {

constexpr char kHelp[] =
    "usage: zentrova [--background] [--help] [--version]\n"
    "\n"
    "Starts Zentrova, the schedule-notification mailer, with its window: it loads the\n"
    "appointments of a schedule file and mails each one at the moments chosen for it, and daily\n"
    "and weekly digests. Only one copy runs per user, counting 'zentrova-cli run'.\n"
    "\n"
    "SIGTERM and SIGINT end it as closing the window does; SIGHUP re-reads the schedule file.\n"
    "Qt's own options (-platform, -display, ...) are taken too.\n"
    "\n"
    "  --background  start with the window hidden in the tray (minimised where the desktop\n"
    "                has no tray), as the start at login does; notification starts as the\n"
    "                basic settings' start mode says\n"
    "  --help        print this text and exit\n"
    "  --version     print the version and exit\n"
    "\n"
    "See zentrova-cli(1) for the same work without a window.\n";

// Answered before QApplication exists: it needs a display, and a question about the program
// must be answered on a terminal without one.
bool AnsweredOnTheTerminal(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Arguments are scanned in order, and the first --help, -h or --version met decides the
        // answer, so "--background --help" still prints the help text.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zentrova %s\n", zentrova::kVersion);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Both answers end with status 0 without opening a display.
    if (AnsweredOnTheTerminal(argc, argv)) return 0;
    QApplication app(argc, argv);
    // The new style is built from the name of the style Qt picked for this platform.
    QApplication::setStyle(new zentrova::gui::DeferredIconStyle(QApplication::style()->name()));
    QApplication::setApplicationName(QStringLiteral("Zentrova"));
    QApplication::setOrganizationName(QStringLiteral("Brindleco"));
    QApplication::setApplicationVersion(QString::fromLatin1(zentrova::kVersion));
    QApplication::setDesktopFileName(QStringLiteral("zentrova"));
    QApplication::setWindowIcon(zentrova::gui::ProgramIcon(QStringLiteral("zentrova")));
    // This reads QApplication::arguments(), so only a whole argument equal to kBackgroundFlag
    // counts.
    const bool background = QApplication::arguments().contains(
        QString::fromLatin1(zentrova::kBackgroundFlag.data(), zentrova::kBackgroundFlag.size()));
    return zentrova::gui::DesktopApp::Run(app, background);
}
