#pragma once

#include <QObject>
#include <functional>

class QProcess;
class QWidget;

namespace zentrova::gui {

// Asks the desktop, without blocking, whether a default program handles mailto: links
// (`xdg-mime query default x-scheme-handler/mailto` prints its desktop entry). The answer comes
// once, on the event loop; a missing xdg-mime or one that hangs counts as none. Destroying the
// probe ends a query still under way without answering it.
//
// The query is a shell script with half a dozen children: StartOnceShown asks only when its
// answer can be seen, delayMs after the window is first shown (so that it does not compete with
// the first paint), and never while the program lives in the background unshown.
class MailClientProbe final : public QObject {
public:
    MailClientProbe() = default;
    ~MailClientProbe() override;

    void Start(std::function<void(bool available)> done);
    void StartOnceShown(QWidget& window, int delayMs, std::function<void(bool available)> done);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Finish(bool available);
    void StartLater();

    QProcess* process_ = nullptr;
    std::function<void(bool)> done_;
    QWidget* window_ = nullptr;  // watched for its first show
    int delayMs_ = 0;
};

}  // namespace zentrova::gui
