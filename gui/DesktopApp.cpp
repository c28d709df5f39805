#include "gui/DesktopApp.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <QSessionManager>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/Controller.h"
#include "app/Document.h"
#include "app/NotificationEngine.h"
#include "gui/AfterFirstPaint.h"
#include "gui/AppFont.h"
#include "gui/InstanceNotice.h"
#include "gui/MailClientProbe.h"
#include "gui/MainWindow.h"
#include "gui/QtPrompts.h"
#include "gui/TimerDispatch.h"
#include "gui/TrayIcon.h"
#include "gui/dialogs/DialogSupport.h"
#include "platform/KeyringStore.h"
#include "platform/QtEventLoop.h"
#include "platform/QtProfile.h"
#include "platform/SignalPipe.h"
#include "platform/SingleInstance.h"
#include "platform/UserFolders.h"
#include "ports/Clock.h"
#include "sources/SourceService.h"
#include "text/Encoding.h"

namespace zentrova::gui {

namespace {

constexpr int kProbeDelayMs = 1000;

// The per-user data folder is the default work folder; without it the program works in the
// folder it was started from, as it always did, and says so.
std::string DefaultFolder() {
    std::string error;
    if (std::optional<std::string> folder = platform::UserDataFolder(&error)) return *folder;
    std::string current = QDir::currentPath().toStdString();
    QMessageBox::warning(
        nullptr, QStringLiteral("Zentrova"),
        QStringLiteral("データフォルダを作成できませんでした。\n%1\n%2 を使用します。")
            .arg(QString::fromStdString(error), QDir::currentPath()));
    return current;
}

bool IsHeadlessHolder(const std::string& holder) { return holder.rfind("zentrova-cli", 0) == 0; }

// A start from the menu that ends without a word looks like a dead entry. When the headless
// notifier holds the guard the user may not know it runs: say so, and how to stop it.
void TellWhoRuns(const std::string& holder) {
    QMessageBox::information(
        nullptr, QStringLiteral("Zentrova"),
        QStringLiteral("Zentrova はウィンドウなしで動作中です (%1)。\n"
                       "同時に動作できるのは一つだけです。ウィンドウで使うには、先にそれを"
                       "停止してください (systemctl --user stop zentrova)。")
            .arg(QString::fromStdString(holder)));
}

}  // namespace

StartWindow WindowAtStart(bool senderSet, bool hasTray, bool background) {
    if (!senderSet && !background) return StartWindow::Shown;
    return hasTray ? StartWindow::InTray : StartWindow::Minimised;
}

void AskKeyringOnceShown(QWidget& window, Controller& view, StartWindow how) {
    // Asking it logs where the password is, or why the keyring did not answer.
    if (how == StartWindow::Shown) {
        AfterFirstPaint(window, [&view] { view.LogPasswordPlace(); });
    } else {
        view.LogPasswordPlace();
    }
}

int DesktopApp::Run(QApplication& app, bool background) {
    platform::SingleInstance instance;
    Controller* liveView = nullptr;  // notices are taken only while the view exists
    QWidget* liveWindow = nullptr;
    switch (instance.Acquire(InstanceNoticeHandler(liveView, liveWindow), "zentrova")) {
        case platform::SingleInstance::AcquireResult::Acquired:
            break;
        case platform::SingleInstance::AcquireResult::HeldElsewhere:
            // The user started it again because they want the window: a running desktop
            // program shows it; the headless notifier has none, which a message box says.
            // Still with the default signal actions: a logout or a kill ends the message box.
            if (IsHeadlessHolder(platform::SingleInstance::Holder())) {
                TellWhoRuns(platform::SingleInstance::Holder());
            } else {
                platform::SingleInstance::SendNotice(platform::SingleInstance::kShowWindowNotice);
            }
            return 0;
        case platform::SingleInstance::AcquireResult::Failed:
            std::fprintf(stderr, "zentrova: %s\n", instance.ErrorText().c_str());
            return 1;
    }
    // Before anything is loaded, so that a stop request during the start is obeyed too: a
    // session logout or a kill ends the program the way closing the window does (the view, then
    // the document, which writes the working copy). A hang-up re-reads the schedule file.
    bool stopRequested = false;
    bool inMainLoop = false;
    auto requestStop = [&stopRequested, &inMainLoop] {
        stopRequested = true;
        if (inMainLoop) {
            QCoreApplication::quit();
            return;
        }
        // quit() does nothing before the main loop runs, and a message box of the start runs a
        // loop of its own: the box is closed, and the main loop is then never entered.
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else if (modal) {
            modal->close();
        }
    };
    platform::SignalPipe signalPipe([&requestStop](int) { requestStop(); },
                                    [&liveView] {
                                        if (liveView) liveView->OnScheduleChangedNotice(0);
                                    });
    // The session's end before the window is up; once it is, the window's own handling applies.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &signalPipe, [&](QSessionManager&) {
        if (!inMainLoop) requestStop();
    });

    UseJapaneseFont();
    LoadQtTranslations(QLocale());
    platform::QtProfile profile;
    SystemClock clock;
    platform::KeyringStore keyring;
    Document doc(clock, profile, DefaultFolder(), {&keyring, true}, PasswordLookup::Later);
    platform::QtEventLoop loop;
    QtPrompts prompts;
    Controller view(doc, loop, prompts);
    TimerDispatch dispatch(view);
    loop.SetTimerHandler([&dispatch](TimerId id) { dispatch(id); });

    int exitCode = 0;
    {
        MainWindow frame(view, prompts);
        // A work folder others may write is not used: the log and stderr say why and how to
        // mend it, and the basic settings dialog takes another.
        if (const std::string problem = view.CheckWorkFolder(); problem.empty()) {
            view.CleanUpWorkFolder();
            view.KeepLogInWorkFolder();
        } else {
            std::fprintf(stderr, "zentrova: %s\n", text::Cp932ToUtf8(problem).c_str());
        }
        const sources::NotifierSources calendars(doc, view);
        view.Engine().OnInitialUpdate();
        liveView = &view;
        liveWindow = &frame;
        // The desktop is asked a while after the window is first shown, so the query does not
        // compete with the first paint, and not at all by a start in the background until the
        // window is opened; until then the send item is shown disabled.
        MailClientProbe probe;
        probe.StartOnceShown(frame, kProbeDelayMs,
                             [&frame](bool available) { frame.SetMailClientAvailable(available); });
        // Where the desktop has a tray the program lives there; closing the window hides it.
        std::unique_ptr<TrayIcon> tray;
        if (TrayIcon::DesktopHasTray()) {
            tray = std::make_unique<TrayIcon>(frame, view);
            frame.SetTray(tray.get());
            QApplication::setQuitOnLastWindowClosed(false);
        }
        // With the mail account set up, or at the login start (--background), the program works in
        // the background from the start: in the tray, or minimised where there is none.
        // Stopped during the start, the regular end follows at once, without the window shown.
        if (!stopRequested) {
            const StartWindow how =
                WindowAtStart(!doc.mail.FromAddress.empty(), tray != nullptr, background);
            AskKeyringOnceShown(frame, view, how);
            switch (how) {
                case StartWindow::Shown:
                    frame.show();
                    // Embedding the icon in the tray and painting it would come before the
                    // window's own first paint; the window is what the user waits for.
                    if (tray) AfterFirstPaint(frame, [&tray] { tray->Show(); });
                    break;
                case StartWindow::Minimised:
                    frame.showMinimized();
                    break;
                case StartWindow::InTray:
                    tray->Show();
                    break;
            }
            inMainLoop = true;
            exitCode = app.exec();
            inMainLoop = false;
            // As `run` does: a mail the mail host is delivering as the program ends is awaited,
            // so that its outcome is recorded rather than reported unknown at the next start.
            view.Engine().AwaitMailInFlight(NotificationEngine::kStopWaitMs);
        }
        frame.SetTray(nullptr);
        liveView = nullptr;
        liveWindow = nullptr;
    }
    loop.SetTimerHandler({});
    return exitCode;
}

}  // namespace zentrova::gui
