#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "FakeEventLoop.h"
#include "ScheduleFiles.h"
#include "app/ZentrovaDoc.h"
#include "app/ZentrovaView.h"
#include "app/log/OperationLog.h"
#include "gui/MainFrame.h"
#include "gui/QtPrompts.h"
#include "gui/TimerDispatch.h"
#include "ports/Profile.h"
#include "settings/Settings.h"
#include "text/Encoding.h"

namespace zentrova::testing {

// Acts on the next modal dialog of type W once it is open: polls the active modal widget, so it
// works whichever nested loop shows the dialog, and does not depend on focus.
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

inline QStringList ButtonTexts(QWidget* dialog) {
    QStringList texts;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        texts << button->text();
    texts.sort();
    return texts;
}

// The main window on a memory profile, a fake clock and a fake event loop, with the work folder
// and the XDG folders in a temporary directory and a mail host that sends nothing. Message boxes
// are recorded unless a test asks for the real ones.
class GuiFixture {
public:
    struct Message {
        QString text;
        bool question;
    };

    explicit GuiFixture(bool realMessageBoxes = false) {
        const QString root = dir_.path();
        for (const char* name : {"config", "data", "runtime", "work"}) QDir(root).mkpath(name);
        qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
        qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
        const QString host = root + "/mailhost.sh";
        QFile script(host);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\nexit 0\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("ZENTROVA_MAILHOST", host.toUtf8());

        profile.SetText(kSectionBase, "TempDir", Work());
        profile.SetInt(kSectionBase, "PastDataCancel", 0);
        profile.SetInt(kSectionBase, "TempFileDelete", 0);
        profile.SetText(kSectionMail, "FromAddress", "me@example.com");
        profile.SetInt(kSectionMail, "UseSmtpServer", 0);
        profile.SetText(kSectionNotice, "SubjectHed", "");
        realMessageBoxes_ = realMessageBoxes;
    }

    ~GuiFixture() { Close(); }

    // Builds document, controller and window as the program does; tests set the profile first.
    void Open() {
        doc = std::make_unique<CZentrovaDoc>(clock, profile, Work());
        view = std::make_unique<CZentrovaView>(*doc, loop, prompts);
        // The tests fire timers outside any event loop: that is the main loop's level here.
        dispatch = std::make_unique<gui::TimerDispatch>(*view, /*mainLoopLevel=*/0);
        loop.SetTimerHandler([this](int id) { (*dispatch)(id); });
        prompts.SetFileChooser([this](const gui::QtPrompts::FileRequest& request, QWidget*) {
            fileRequests.push_back(request);
            std::optional<QString> answer =
                chooserAnswers.empty() ? std::nullopt : chooserAnswers.front();
            if (!chooserAnswers.empty()) chooserAnswers.erase(chooserAnswers.begin());
            return answer;
        });
        if (!realMessageBoxes_) {
            DialogMessages recorder;
            recorder.message = [this](QWidget*, const QString& text, Severity) {
                messages.push_back({text, false});
            };
            recorder.askOkCancel = [this](QWidget*, const QString& text) {
                messages.push_back({text, true});
                bool ok = okAnswers.empty() ? false : okAnswers.front();
                if (!okAnswers.empty()) okAnswers.erase(okAnswers.begin());
                return ok;
            };
            prompts.SetMessages(recorder);
        }
        frame = std::make_unique<gui::CMainFrame>(*view, prompts);
        view->OnInitialUpdate();
        frame->show();
    }

    // Window first, then controller, then document, as at the program's end.
    void Close() {
        frame.reset();
        dispatch.reset();
        view.reset();
        doc.reset();
    }

    std::string Work() const { return (dir_.path() + "/work").toStdString(); }
    QString Path(const QString& name) const { return dir_.path() + "/" + name; }

    // A schedule file (rows UTF-8, stored as CP932 with CR LF); returns its path.
    QString WriteSchedule(const QString& name, const std::vector<std::string>& rows) const {
        return QString::fromStdString(WriteScheduleFile(Path(name).toStdString(), rows));
    }
    static std::string Row(const std::string& date, const std::string& start,
                           const std::string& subject) {
        return date + "," + start + ",," + subject + ",body,1,0,0,0,0,0,0,,,0,,,,";
    }

    QString PaneText(int id) const { return frame->Pane(id)->text(); }
    // The log lines' messages (UTF-8, without time stamps), oldest first.
    QStringList LogMessages() const {
        QStringList out;
        const QString all = QString::fromStdString(
            text::Cp932ToUtf8(view->Log().NewestLines(OperationLog::kSlots)));
        for (const QString& line : all.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            out << line.mid(OperationLog::kStampBytes);
        }
        return out;
    }

    FakeClock clock{2008, 4, 2, 9, 0};
    MemoryProfile profile;
    FakeEventLoop loop;
    gui::QtPrompts prompts;
    std::unique_ptr<CZentrovaDoc> doc;
    std::unique_ptr<CZentrovaView> view;
    std::unique_ptr<gui::TimerDispatch> dispatch;
    std::unique_ptr<gui::CMainFrame> frame;

    std::vector<gui::QtPrompts::FileRequest> fileRequests;
    std::vector<std::optional<QString>> chooserAnswers;
    std::vector<Message> messages;
    std::vector<bool> okAnswers;

private:
    QTemporaryDir dir_;
    bool realMessageBoxes_ = false;
};

}  // namespace zentrova::testing
