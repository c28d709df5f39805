#pragma once

#include <QLabel>
#include <QString>

class QResizeEvent;

namespace zentrova::gui {

// The status bar's message field: the idle text, or the prompt of the command under the pointer.
// A prompt longer than the room left beside the panes (less while the outbox pane shows) ends in
// "…" with the whole prompt in the field's tooltip; the status bar's own message would be cut
// off where the panes begin.
class StatusMessagePane final : public QLabel {
public:
    StatusMessagePane(QString idleText, QWidget* parent);

    // Shows a command's prompt; an empty one brings the idle text back.
    void ShowPrompt(const QString& prompt);
    // What the field stands for, whole, however much of it fits.
    const QString& FullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit();

    QString idle_;
    QString full_;
};

}  // namespace zentrova::gui
