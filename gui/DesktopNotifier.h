#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <vector>

namespace zentrova::gui {

class TrayIcon;

// Desktop notifications through the freedesktop notification service on the session bus, with
// the tray's balloon where no service runs. A click on a notification ("default" action) calls
// back with the notification's topic, so the window can open what it is about.
class DesktopNotifier final : public QObject {
    Q_OBJECT
public:
    enum class Topic { Outbox, ImportReport, Sources };

    explicit DesktopNotifier(TrayIcon* fallback, QObject* parent = nullptr);

    void SetEnabled(bool enabled) { enabled_ = enabled; }
    void SetFallback(TrayIcon* fallback) { fallback_ = fallback; }
    void SetOnClicked(std::function<void(Topic)> onClicked) { onClicked_ = std::move(onClicked); }

    // Sends one notification; false when it went nowhere (turned off, no service, no tray). A
    // warning (a failure) stays until the user closes it, the others go after ten seconds. A
    // click on the tray's balloon counts as a click on the notification.
    bool Notify(Topic topic, const QString& summary, const QString& body, bool warning);

private slots:
    void OnActionInvoked(uint id, const QString& action);

private:
    TrayIcon* fallback_;
    bool enabled_ = true;
    bool listening_ = false;
    void ListenForClicks();
    // Calls a click back once the notification's id and its topic are both known.
    void Clicked(uint id);

    std::function<void(Topic)> onClicked_;
    std::map<uint, Topic> sent_;
    // The service hands out the id in its reply, and its click signal may be read before that
    // reply is: such clicks wait here until the replies of all pending notifications are in,
    // then count in the order they came.
    int repliesPending_ = 0;
    std::vector<uint> earlyClicks_;
};

}  // namespace zentrova::gui
