#pragma once

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/MainWindow.h"
#include "gui/QtPrompts.h"
#include "gui/TimerDispatch.h"
#include "settings/Settings.h"
#include "support/QtDialogs.h"
#include "support/ScheduleFiles.h"
#include "support/TempFolder.h"
#include "support/ViewHarness.h"
#include "text/Encoding.h"

namespace zentrova::testing {

// Takes the URLs the program hands to the desktop instead of opening them.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// The main window on a memory profile, a fake clock and a fake event loop, with the work folder
// and the XDG folders in a temporary directory and a mail host that sends nothing. Message boxes
// are recorded unless a test asks for the real ones.
class GuiFixture : public ViewHarness {
public:
    struct Message {
        QString text;
        bool question;
    };

    explicit GuiFixture(bool realMessageBoxes = false) {
        const QString root = QString::fromStdString(dir_.Path());
        for (const char* name : {"config", "data", "runtime", "work"}) QDir(root).mkpath(name);
        qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
        qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
        qputenv("ZENTROVA_MAILHOST", SucceedingProgram(root + "/mailhost.sh").toUtf8());
        // The delivery check looks for a local transport before notification may start: the
        // fixture brings its own, so the tests pass on a machine without a mail transport.
        qputenv("SENDMAIL", SucceedingProgram(root + "/sendmail").toUtf8());

        profile.SetText(kSectionBase, "TempDir", Work());
        profile.SetInt(kSectionBase, "PastDataCancel", 0);
        profile.SetInt(kSectionBase, "TempFileDelete", 0);
        profile.SetText(kSectionMail, "FromAddress", "me@example.com");
        profile.SetInt(kSectionMail, "UseSmtpServer", 0);
        profile.SetText(kSectionNotice, "SubjectHed", "");
        realMessageBoxes_ = realMessageBoxes;
    }

    ~GuiFixture() { Close(); }

    // Writes a user-only script at `path` that takes anything and succeeds; returns the path.
    static QString SucceedingProgram(const QString& path) {
        QFile script(path);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\nexit 0\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Builds document, controller and window as the program does; tests set the profile first.
    void Open() {
        ViewHarness::Open(Work(), prompts);
        // The tests fire timers outside any event loop: that is the main loop's level here.
        dispatch = std::make_unique<gui::TimerDispatch>(*view, /*mainLoopLevel=*/0);
        loop.SetTimerHandler([this](TimerId id) { (*dispatch)(id); });
        prompts.SetFileChooser([this](const gui::QtPrompts::FileRequest& request, QWidget*) {
            fileRequests.push_back(request);
            std::optional<QString> answer =
                chooserAnswers.empty() ? std::nullopt : chooserAnswers.front();
            if (!chooserAnswers.empty()) chooserAnswers.erase(chooserAnswers.begin());
            return answer;
        });
        if (!realMessageBoxes_) {
            gui::DialogMessages recorder;
            recorder.message = [this](QWidget*, const QString& text, Severity) {
                messages.push_back({text, false});
            };
            recorder.askOkCancel = [this](QWidget*, const QString& text, Question) {
                messages.push_back({text, true});
                bool ok = okAnswers.empty() ? false : okAnswers.front();
                if (!okAnswers.empty()) okAnswers.erase(okAnswers.begin());
                return ok;
            };
            prompts.SetMessages(recorder);
        }
        frame = std::make_unique<gui::MainWindow>(*view, prompts);
        view->Engine().OnInitialUpdate();
        frame->show();
    }

    // Window first, then controller, then document, as at the program's end.
    void Close() {
        frame.reset();
        dispatch.reset();
        ViewHarness::Close();
    }

    std::string Work() const { return dir_ / "work"; }
    QString Path(const QString& name) const {
        return QString::fromStdString(dir_ / name.toStdString());
    }

    // A schedule file (rows UTF-8, stored as CP932 with CR LF); returns its path.
    QString WriteSchedule(const QString& name, const std::vector<std::string>& rows) const {
        return QString::fromStdString(WriteScheduleFile(Path(name).toStdString(), rows));
    }
    QString PaneText(StatusPane pane) const { return frame->Pane(pane)->text(); }
    // The log lines' messages (UTF-8, without time stamps), oldest first.
    QStringList LogMessages() const {
        QStringList out;
        for (const std::string& m : ViewHarness::LogMessages()) out << QString::fromStdString(m);
        return out;
    }

    gui::QtPrompts prompts;
    std::unique_ptr<gui::TimerDispatch> dispatch;
    std::unique_ptr<gui::MainWindow> frame;

    std::vector<gui::QtPrompts::FileRequest> fileRequests;
    std::vector<std::optional<QString>> chooserAnswers;
    std::vector<Message> messages;
    std::vector<bool> okAnswers;

private:
    TempFolder dir_;
    bool realMessageBoxes_ = false;
};

}  // namespace zentrova::testing
