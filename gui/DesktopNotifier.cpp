#include "gui/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <utility>

#include "gui/TrayIcon.h"

namespace zentrova::gui {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kShowMs = 10000;
// A failure waits for the user: 0 is "never expires" to the notification service.
constexpr int kUntilClosed = 0;
constexpr uchar kUrgencyNormal = 1;
constexpr uchar kUrgencyCritical = 2;
}  // namespace

DesktopNotifier::DesktopNotifier(TrayIcon* fallback, QObject* parent)
    : QObject(parent), fallback_(fallback) {}

// Joining the session bus is a blocking round trip to its daemon; the window is built before
// anything is announced, so it waits for the first notification (clicks are only ever on ours).
void DesktopNotifier::ListenForClicks() {
    if (listening_) return;
    listening_ = true;
    QDBusConnection::sessionBus().connect(kService, kPath, kService,
                                          QStringLiteral("ActionInvoked"), this,
                                          SLOT(OnActionInvoked(uint, QString)));
}

bool DesktopNotifier::Notify(Topic topic, const QString& summary, const QString& body,
                             bool warning) {
    if (!enabled_) return false;
    ListenForClicks();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService)) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
        QVariantMap hints;
        hints.insert(QStringLiteral("urgency"),
                     QVariant::fromValue<uchar>(warning ? kUrgencyCritical : kUrgencyNormal));
        hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("zentrova"));
        call << QStringLiteral("Zentrova") << uint(0) << QStringLiteral("zentrova") << summary
             << body << QStringList{QStringLiteral("default"), QStringLiteral("開く")} << hints
             << (warning ? kUntilClosed : kShowMs);
        // Not waited for: a slow notification daemon must not hold up the program.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, topic](QDBusPendingCallWatcher* w) {
                    const QDBusPendingReply<uint> reply = *w;
                    --repliesPending_;
                    if (reply.isValid()) sent_[reply.value()] = topic;
                    if (repliesPending_ == 0) {
                        // In the order they were clicked; ids that are not ours are dropped.
                        const std::vector<uint> early = std::exchange(earlyClicks_, {});
                        for (const uint id : early) {
                            if (sent_.count(id) != 0) Clicked(id);
                        }
                    }
                    w->deleteLater();
                });
        ++repliesPending_;
        return true;
    }
    if (fallback_ && fallback_->Shown()) {
        fallback_->ShowMessage(summary, body, warning, [this, topic] {
            if (onClicked_) onClicked_(topic);
        });
        return true;
    }
    return false;
}

void DesktopNotifier::OnActionInvoked(uint id, const QString& action) {
    if (action != QStringLiteral("default")) return;
    if (sent_.count(id) == 0) {
        if (repliesPending_ > 0) earlyClicks_.push_back(id);
        return;
    }
    Clicked(id);
}

void DesktopNotifier::Clicked(uint id) {
    if (onClicked_) onClicked_(sent_.at(id));
}

}  // namespace zentrova::gui
