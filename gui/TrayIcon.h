#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace zentrova {
class Controller;
}

namespace zentrova::gui {

class MainWindow;

// The program at a glance in the desktop's tray, failures first: mails waiting after a failure or
// failed for good, a mail being sent, notification running, stopped.
enum class TrayState { Stopped, Running, Sending, Failures };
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
    bool Shown() const;
    // A balloon from the icon (the fallback for desktop notifications).
    void ShowMessage(const QString& title, const QString& text, bool warning);
    QSystemTrayIcon* Icon() const { return icon_; }

    // Shows a hidden or minimised window, hides a shown one.
    static void ToggleWindow(QWidget& window);

private:
    QIcon IconFor(TrayState state) const;

    MainWindow& frame_;
    Controller& view_;
    QSystemTrayIcon* icon_;
    QMenu* menu_;
    TrayState state_ = TrayState::Stopped;
};

}  // namespace zentrova::gui
