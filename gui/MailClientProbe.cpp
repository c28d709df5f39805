#include "gui/MailClientProbe.h"

#include <QProcess>
#include <QTimer>
#include <memory>

namespace zentrova::gui {

namespace {
constexpr int kProbeTimeoutMs = 5000;
}

void ProbeMailClient(QObject* context, std::function<void(bool available)> done) {
    auto* process = new QProcess(context);
    auto* deadline = new QTimer(process);
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
    // Exactly one answer, whichever of finish, failure or time-out comes first.
    auto finish = [process, answer](bool available) {
        if (*answer) {
            auto callback = std::move(*answer);
            *answer = nullptr;
            callback(available);
        }
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, process,
                     [process, finish](int exitCode, QProcess::ExitStatus status) {
                         bool found = status == QProcess::NormalExit && exitCode == 0 &&
                                      !process->readAllStandardOutput().trimmed().isEmpty();
                         finish(found);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [finish](QProcess::ProcessError) { finish(false); });
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, process, [process, finish] {
        process->kill();
        finish(false);
    });
    deadline->start(kProbeTimeoutMs);
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                QStringLiteral("x-scheme-handler/mailto")});
}

}  // namespace zentrova::gui
