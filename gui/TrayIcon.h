#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>

class QMenu;
class QSystemTrayIcon;

namespace zentrova {
class Controller;
}

namespace zentrova::gui {

class MainWindow;

// The program at a glance in the desktop's tray: the picture in colour while notification runs and
// grey while it is stopped, and over it a dot for what else is true, failures first (mails
// waiting after a failure or failed for good), else a mail being sent. Both show at once: a
// stopped notifier with failed mails is grey with the red dot.
enum class TrayMark { None, Sending, Failures };
struct TrayState {
    bool running = false;
    TrayMark mark = TrayMark::None;
    bool operator==(const TrayState&) const = default;
};
TrayState TrayStateOf(const Controller& view);

// The tray icon where the desktop has a tray: its picture and tip follow the state, its menu
// shows the window, starts or stops notification, sends the five digests and quits (the main
// window's own actions), and a click shows or hides the window.
class TrayIcon final : public QObject {
    Q_OBJECT
public:
    TrayIcon(MainWindow& frame, Controller& view);
    ~TrayIcon() override;

    static bool DesktopHasTray();

    QMenu* Menu() const { return menu_; }
    TrayState State() const { return state_; }
    QString ToolTip() const;
    // Re-reads the state; called whenever a status pane changes.
    void Refresh();
    void Show();
    // Shown and still in a tray: a tray that has gone (its panel quit or crashed) leaves the
    // icon "visible" to Qt but nowhere on the screen.
    bool Shown() const;
    // Tests stand in for the desktop's tray; the program asks the desktop each time.
    void SetTrayAvailability(std::function<bool()> available) {
        trayAvailable_ = std::move(available);
    }
    // A balloon from the icon (the fallback for desktop notifications). A click on it runs
    // onClick, which opens what it announced; a later balloon replaces it.
    void ShowMessage(const QString& title, const QString& text, bool warning,
                     std::function<void()> onClick = {});
    QSystemTrayIcon* Icon() const { return icon_; }

    // Shows a hidden or minimised window, hides a shown one.
    static void ToggleWindow(QWidget& window);

private:
    QIcon IconFor(TrayState state) const;

    MainWindow& frame_;
    Controller& view_;
    QSystemTrayIcon* icon_;
    QMenu* menu_;
    TrayState state_;
    std::function<bool()> trayAvailable_ = &TrayIcon::DesktopHasTray;
    // What a click on the last balloon opens: the tray tells only that a balloon was clicked.
    std::function<void()> balloonClicked_;
};

}  // namespace zentrova::gui
