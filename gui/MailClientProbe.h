#pragma once

#include <QObject>
#include <functional>

class QProcess;

namespace zentrova::gui {

// Asks the desktop, without blocking, whether a default program handles mailto: links
// (`xdg-mime query default x-scheme-handler/mailto` prints its desktop entry). The answer comes
// once, on the event loop; a missing xdg-mime or one that hangs counts as none. Destroying the
// probe ends a query still under way without answering it.
class MailClientProbe final : public QObject {
public:
    MailClientProbe() = default;
    ~MailClientProbe() override;

    void Start(std::function<void(bool available)> done);

private:
    void Finish(bool available);

    QProcess* process_ = nullptr;
    std::function<void(bool)> done_;
};

}  // namespace zentrova::gui
