#include "gui/ModalGate.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace zentrova::gui {

namespace {

constexpr int kWoken = 1;  // our own wake-up; anything else means the application is quitting

// Ends the wait once the watched dialog hides or goes away. The wake-up is queued: the dialog
// stops being the active modal widget only after its hide event has been handled.
class HideWatcher final : public QObject {
public:
    HideWatcher(QWidget* dialog, QEventLoop& loop) : loop_(loop) {
        dialog->installEventFilter(this);
        connect(dialog, &QObject::destroyed, this, [this] { Wake(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) Wake();
        return QObject::eventFilter(watched, event);
    }

private:
    void Wake() {
        QTimer::singleShot(0, this, [this] { loop_.exit(kWoken); });
    }
    QEventLoop& loop_;
};

}  // namespace

bool ModalGate::ModalOpen() { return QApplication::activeModalWidget() != nullptr; }

bool ModalGate::WaitUntilNoModal() {
    while (QWidget* dialog = QApplication::activeModalWidget()) {
        QEventLoop loop;
        QPointer<QWidget> guard(dialog);
        HideWatcher watcher(dialog, loop);
        if (loop.exec() != kWoken) return false;
        if (guard) guard->removeEventFilter(&watcher);
    }
    return true;
}

}  // namespace zentrova::gui
