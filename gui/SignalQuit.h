#pragma once

#include <QObject>

class QSocketNotifier;

namespace zentrova::gui {

// Ends the event loop on SIGTERM, SIGINT or SIGHUP, so that a session logout or a kill ends the
// program the way closing the window does: the view, then the document, which writes the
// working copy. The handler only writes a byte into a pipe; the loop does the rest.
class SignalQuit final : public QObject {
public:
    explicit SignalQuit(QObject* parent = nullptr);
    ~SignalQuit() override;

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace zentrova::gui
