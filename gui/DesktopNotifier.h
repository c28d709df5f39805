#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>

namespace zentrova::gui {

class TrayIcon;

// Desktop notifications through the freedesktop notification service on the session bus, with
// the tray's balloon where no service runs. A click on a notification ("default" action) calls
// back with the notification's topic, so the window can open what it is about.
class DesktopNotifier final : public QObject {
    Q_OBJECT
public:
    enum class Topic { Outbox, ImportReport };

    explicit DesktopNotifier(TrayIcon* fallback, QObject* parent = nullptr);

    void SetEnabled(bool enabled) { enabled_ = enabled; }
    void SetFallback(TrayIcon* fallback) { fallback_ = fallback; }
    void SetOnClicked(std::function<void(Topic)> onClicked) { onClicked_ = std::move(onClicked); }

    // Sends one notification; false when it went nowhere (turned off, no service, no tray).
    bool Notify(Topic topic, const QString& summary, const QString& body, bool warning);

private slots:
    void OnActionInvoked(uint id, const QString& action);

private:
    TrayIcon* fallback_;
    bool enabled_ = true;
    std::function<void(Topic)> onClicked_;
    std::map<uint, Topic> sent_;
};

}  // namespace zentrova::gui
