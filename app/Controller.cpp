#include "app/Controller.h"

#include <cstdarg>

#include "os/FileError.h"
#include "os/Paths.h"
#include "text/Literal.h"

namespace zentrova {

Controller::Controller(Document& doc, EventLoop& loop, Prompts& prompts)
    : doc_(doc),
      loop_(loop),
      prompts_(prompts),
      log_(doc.clock),
      logFile_(doc.clock),
      engine_(doc, loop, prompts, log_, *this) {
    // The first line a front end shows: the table is empty for this reason, not for want of
    // appointments.
    if (doc.workingCopyUnreadable) {
        log_.AddContinuedFailure("作業用スケジュールデータを読み込めません。"_sj,
                                 os::FileErrorText(*doc.workingCopyUnreadable));
    }
}

Controller::~Controller() {
    if (logFileListener_ != 0) log_.RemoveListener(logFileListener_);
}

int Controller::AddLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    log_.AddV(format, args);
    va_end(args);
    return 0;
}

void Controller::KeepLogInWorkFolder() {
    logFile_.SetFolder(doc_.base.TempDir, doc_.base.LogKeepDays);
    logFile_.Prune();
    if (logFileListener_ == 0)
        logFileListener_ = log_.AddListener([this](std::string_view line) {
            const os::FileStatus appended = logFile_.Append(line);
            const int error = appended ? 0 : appended.error().error;
            // Said once, not on every line: the note is itself a line the file does not take.
            if (error == 0 || error == logFileError_) {
                logFileError_ = error;
                return;
            }
            logFileError_ = error;
            AddLog("ログファイルに書き込めません %s (%s)"_sjf,
                   os::PathForDisplay(logFile_.TodayPath()).c_str(),
                   os::ReasonText(appended.error()).c_str());
        });
}

std::string Controller::CheckWorkFolder() {
    std::string problem = doc_.WorkFolderProblem(WhenMissing::Make);
    if (!problem.empty()) log_.AddContinued("作業用フォルダは使用出来ません。"_sj, problem);
    return problem;
}

void Controller::OnBaseSettingsChanged() {
    if (logFile_.Enabled()) KeepLogInWorkFolder();
}

std::string Controller::StatusText(StatusPane pane) const {
    switch (pane) {
        case StatusPane::Data:
            return doc_.table.Count > 0 ? "予定データ有り"_sj : "予定データ無し"_sj;
        case StatusPane::Mail:
            return doc_.mailBusyCount != 0 ? "メール送信中"_sj : std::string();
        case StatusPane::Notify:
            return doc_.notifyRunning == 1 ? "スケジュール動作中"_sj : "スケジュール停止中"_sj;
        case StatusPane::Outbox:
            return engine_.OutboxStatusText();
        case StatusPane::Sources:
            return sourcesStatus_;
    }
    return {};
}

void Controller::RequestStatusRefresh(StatusPane pane) {
    // The original posted the pane's number only to wake the loop for its idle-time status
    // update; telling the front end directly re-evaluates the panes just as promptly.
    if (statusListener_) statusListener_(pane);
}

}  // namespace zentrova
