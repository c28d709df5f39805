/*
 * Runs xdg-mime as a child process to learn whether a mailto handler is set, and answers once
 * through a stored callback. StartOnceShown waits for the window's first Show event, then the
 * delay, before Start. Finish empties the callback, so whichever comes first (exit, error or
 * timeout) answers alone.
 */
#include "gui/MailClientProbe.h"

#include <QEvent>
#include <QProcess>
#include <QTimer>
#include <QWidget>

namespace zentrova::gui {

namespace {
constexpr int kProbeTimeoutMs = 5000;
}

MailClientProbe::~MailClientProbe() {
    if (window_) window_->removeEventFilter(this);
    if (!process_) return;
    // No answer to a window that is going away.
    process_->disconnect(this);
    process_->kill();
    process_->waitForFinished(1000);
}

void MailClientProbe::Start(std::function<void(bool available)> done) {
    done_ = std::move(done);
    process_ = new QProcess(this);
    connect(process_, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        // Available only on a normal exit with code 0 and a non-empty desktop entry printed on
        // stdout.
        Finish(status == QProcess::NormalExit && exitCode == 0 &&
               !process_->readAllStandardOutput().trimmed().isEmpty());
    });
    connect(process_, &QProcess::errorOccurred, this,
            [this](QProcess::ProcessError) { Finish(false); });
    // Firing after an answer does nothing, since Finish finds done_ already empty.
    QTimer::singleShot(kProbeTimeoutMs, this, [this] { Finish(false); });
    process_->setStandardErrorFile(QProcess::nullDevice());
    process_->start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                 QStringLiteral("x-scheme-handler/mailto")});
}

void MailClientProbe::StartOnceShown(QWidget& window, int delayMs,
                                     std::function<void(bool available)> done) {
    done_ = std::move(done);
    delayMs_ = delayMs;
    if (window.isVisible()) {
        StartLater();
        return;
    }
    window_ = &window;
    window.installEventFilter(this);
}

bool MailClientProbe::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Show) {
        window_->removeEventFilter(this);
        window_ = nullptr;
        StartLater();
    }
    return false;
}

void MailClientProbe::StartLater() {
    QTimer::singleShot(delayMs_, this, [this] {
        // With no callback there is nobody to answer, so no process is started.
        if (done_) Start(std::move(done_));
    });
}

void MailClientProbe::Finish(bool available) {
    if (!done_) return;
    auto done = std::move(done_);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly to make
    // every later Finish return early.
    done_ = nullptr;
    done(available);
}

}  // namespace zentrova::gui
