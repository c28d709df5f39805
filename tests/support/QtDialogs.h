#pragma once

// Modal dialogs in Qt tests: answered while the code under test runs them. Qt only, so the
// headless build never includes it.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace zentrova::testing {

// Acts on the next modal dialog of type W once it is open: polls the active modal widget, so it
// works whichever nested loop (exec() of the dialog, or of a command that builds and runs it)
// shows the dialog, and does not depend on focus.
template <typename W>
void WhenShown(std::function<void(W*)> act) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (W* dialog = qobject_cast<W*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start();
}

// Acts on the next modal QDialog.
inline void WhenModal(std::function<void(QDialog*)> act) { WhenShown<QDialog>(std::move(act)); }

// Clicks the button of a dialog whose text is `text`; false when there is none.
inline bool ClickButton(QWidget* dialog, const QString& text) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->text() == text) {
            button->click();
            return true;
        }
    }
    return false;
}

// The texts of a dialog's buttons, sorted.
inline QStringList ButtonTexts(QWidget* dialog) {
    QStringList texts;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        texts << button->text();
    texts.sort();
    return texts;
}

}  // namespace zentrova::testing
