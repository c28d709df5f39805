#include "gui/StatusMessagePane.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QSizePolicy>
#include <utility>

namespace zentrova::gui {

StatusMessagePane::StatusMessagePane(QString idleText, QWidget* parent)
    : QLabel(parent), idle_(std::move(idleText)), full_(idle_) {
    // The field takes the room the panes leave; its text never asks for more.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(1);
    // Fitted once the field has its width (its first resize comes as it is shown); fitted now,
    // the text would be measured against a width it never has, before the window's first paint.
    setText(full_);
}

void StatusMessagePane::ShowPrompt(const QString& prompt) {
    full_ = prompt.isEmpty() ? idle_ : prompt;
    Fit();
}

void StatusMessagePane::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Fit();
}

void StatusMessagePane::Fit() {
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, contentsRect().width());
    setText(shown);
    setToolTip(shown == full_ ? QString() : full_);
}

}  // namespace zentrova::gui
