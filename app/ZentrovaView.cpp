#include "app/ZentrovaView.h"

#include <cstdarg>

#include "text/Literal.h"

namespace zentrova {

CZentrovaView::CZentrovaView(CZentrovaDoc& doc, EventLoop& loop, Prompts& prompts)
    : doc_(doc), loop_(loop), prompts_(prompts), log_(doc.clock), logFile_(doc.clock) {
    // A daily job that a restart interrupted goes on with its next step.
    const int32_t step = doc_.profile.GetInt(kSectionControl, kControlDailyJobStep, 0);
    dailyJobState = step >= 0 && step <= 2 ? step : 0;
}

CZentrovaView::~CZentrovaView() {
    if (logFileListener_ != 0) log_.RemoveListener(logFileListener_);
    // The view's timers end with it; a mail process still running is left to the sender's
    // own release.
    loop_.KillTimer(kTimerTick);
    loop_.KillTimer(kTimerStart);
    loop_.KillTimer(kTimerMailWait);
    // A mail host that has already ended is recorded now (a look, not a wait), so that a stop
    // right after a send does not leave the mail to be reported as unknown at the next start.
    if (outboxInFlight_ != 0) {
        if (const int r = mailCtrl.CheckMailResult(); r <= 0)
            FinishQueued(OutcomeOfMailWait(r, false), mail::WithoutLineEnd(mailCtrl.MailErrorText));
    }
}

int CZentrovaView::AddLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    log_.AddV(format, args);
    va_end(args);
    return 0;
}

void CZentrovaView::KeepLogInWorkFolder() {
    logFile_.SetFolder(doc_.base.TempDir, doc_.base.LogKeepDays);
    logFile_.Prune();
    if (logFileListener_ == 0)
        logFileListener_ =
            log_.AddListener([this](std::string_view line) { logFile_.Append(line); });
}

void CZentrovaView::OnBaseSettingsChanged() {
    if (logFile_.Enabled()) KeepLogInWorkFolder();
}

std::string CZentrovaView::StatusText(int pane) const {
    switch (pane) {
        case kPaneData:
            return doc_.table.Count > 0 ? "予定データ有り"_sj : "予定データ無し"_sj;
        case kPaneMail:
            return doc_.mailBusyCount != 0 ? "メール送信中"_sj : std::string();
        case kPaneNotify:
            return doc_.notifyRunning == 1 ? "スケジュール動作中"_sj : "スケジュール停止中"_sj;
        case kPaneOutbox:
            return OutboxStatusText();
        default:
            return {};
    }
}

void CZentrovaView::RequestStatusRefresh(int pane) {
    // The original posted the pane's number only to wake the loop for its idle-time status
    // update; telling the front end directly re-evaluates the panes just as promptly.
    if (statusListener_) statusListener_(pane);
}

}  // namespace zentrova
