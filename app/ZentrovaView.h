#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/DailyLogFile.h"
#include "app/ZentrovaDoc.h"
#include "app/log/OperationLog.h"
#include "mail/MailCtrl.h"
#include "outbox/Outbox.h"
#include "ports/EventLoop.h"
#include "ports/Prompts.h"
#include "schedule/ImportReport.h"

namespace zentrova {

// The controller behind the main window and the command line: it owns the operation log, the
// mail sender and the engine's timer state, and carries out every command. It knows nothing of
// Qt: timers and posted work go through EventLoop, questions through Prompts.
class CZentrovaView {
public:
    static constexpr int kTimerTick = 106;      // notification tick, 10 s
    static constexpr int kTimerStart = 107;     // start-mode timer, once
    static constexpr int kTimerMailWait = 109;  // mail wait poll, 1 s
    static constexpr int kPaneData = 105;
    static constexpr int kPaneMail = 129;
    static constexpr int kPaneNotify = 101;
    static constexpr int kPaneOutbox = 130;  // "送信待ち N" / "送信失敗 N", empty when neither

    CZentrovaView(CZentrovaDoc& doc, EventLoop& loop, Prompts& prompts);
    ~CZentrovaView();
    CZentrovaView(const CZentrovaView&) = delete;
    CZentrovaView& operator=(const CZentrovaView&) = delete;

    CZentrovaDoc& GetDocument() { return doc_; }

    // ---- operation log --------------------------------------------------------------------
    // Appends one time-stamped line; the format is a fixed CP932 text, variable text goes in
    // through %s. Always returns 0.
    int AddLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
    OperationLog& Log() { return log_; }
    // From now on every log line is also appended to the day's file in the work folder, and the
    // files older than LogKeepDays are removed. Once at start, after CleanUpWorkFolder.
    void KeepLogInWorkFolder();
    // The basic settings were changed: a log kept in the work folder follows it there, with
    // the new days to keep. A log that is not kept stays so.
    void OnBaseSettingsChanged();
    const DailyLogFile& LogFile() const { return logFile_; }

    // ---- start-up, timers, status ---------------------------------------------------------
    // Loads the outbox and starts the start-mode timer 107 according to AutoStart.
    void OnInitialUpdate();
    // Removes from the work folder what a killed earlier run left there (temporary files,
    // stale mail scripts) and logs one line when there was any. Once at start, while this
    // process holds the single-instance guard.
    void CleanUpWorkFolder();
    // Timers 106, 107 and 109; other ids are ignored.
    void OnTimer(int id);
    // The text of status pane 105, 129 or 101 (CP932).
    std::string StatusText(int pane) const;
    // Called after the schedule table (105) or the mail state (129) changed, and when
    // notification starts or stops; the front end re-reads StatusText then.
    void SetStatusListener(std::function<void(int pane)> listener) {
        statusListener_ = std::move(listener);
    }
    void RequestStatusRefresh(int pane);

    // ---- commands ---------------------------------------------------------------------------
    // Carries out a command of app/Commands.h that needs no dialog of its own; false when the
    // id is not one of the controller's (dialog commands are the front end's).
    bool OnCommand(int id);

    // Schedule file commands. The reads return ReadScheduleCsv's result (negative: the read
    // failed), or kNotDone when nothing was read (chooser cancelled, path refused); the saves
    // return WriteScheduleCsv's result, or kNotDone when nothing was written.
    static constexpr int32_t kNotDone = INT32_MIN;
    int32_t OnFileNew();
    int32_t OnFileUpdate();
    int32_t OnFileAdd();
    int32_t OnFileSave();
    int32_t OnFileSaveAs();
    // Re-reads the configured schedule file like an update; returns 0.
    int OnReloadSchedule();
    // Another program announced a changed schedule file: logs the notice and queues the re-read.
    void OnScheduleChangedNotice(uint32_t wparam);
    // The open schedule display dialog's rebuild, called after a reload (empty when none).
    void SetListingRebuilder(std::function<void()> rebuild) {
        listingRebuilder_ = std::move(rebuild);
    }
    // Called after a read command that took the file but left rows out, replaced characters or
    // stopped early, with the file's path (native) and the report; the desktop program shows the
    // rows in a dialog. Reads that failed get a message box instead.
    // Told when a mail did not go: it waits for a retry, or failed for good. The label is the
    // outbox's (CP932).
    enum class MailTrouble { WillRetry, Failed };
    void SetMailTroubleListener(std::function<void(MailTrouble, const std::string& label)> l) {
        mailTroubleListener_ = std::move(l);
    }
    using ImportReportListener = std::function<void(const std::string& path, const ImportReport&)>;
    void SetImportReportListener(ImportReportListener listener) {
        importReportListener_ = std::move(listener);
    }
    // The report of the latest read of a schedule file (command, reload or daily job).
    const ImportReport& LastImportReport() const { return lastImportReport_; }
    std::string CurrentScheduleFile;  // a native path
    // The encoding "上書き保存" writes CurrentScheduleFile in: the one it was read in.
    CsvEncoding CurrentScheduleEncoding = CsvEncoding::Cp932;

    // Notification start/stop (command 32779) and the start itself.
    void OnStartStop();
    void StartNotification();

    // Digests: kind 1 this week, 2 next week, 4 today, 5 tomorrow, 6 the day after.
    // SendDigest: 0 when the mail was started; -1 when nothing was sent (cancelled, no address,
    // another mail in flight); -2 when the mail could not be started (the reason is logged).
    int SendDigest(int kind, bool automatic);
    void OnDigestCommand(int kind);

    // One notification mail for an entry copy and its due method: 0 when the mail was started,
    // -1 without a To address, -2 when the mail could not be started (each logged).
    int SendNotification(const ScheduleEntry& entry, uint16_t method);
    // The daily job's times in ScheduleControl (kControlBatchDateTime, kControlWeekScheduleSend).
    CalendarTime ReadControlTime(std::string_view name);
    void WriteControlTime(std::string_view name, const CalendarTime& t);

    // Mail wait: one mail in flight at a time.
    void ArmMailWait();
    bool MailInFlight() const { return sendCountdown != 0; }
    int CheckSendResult();

    // The communication settings dialog's mail test, split so that a front end can run the
    // blocking send away from its user-interface thread: Prepare logs the start and returns a
    // sender filled from the dialog's values (work folder from the saved settings); the front
    // end calls SendMail(1) on it; Finish logs the result (and the sender's MailErrorText, when
    // the send failed) and shows the message. RunMailTest does all three in turn. Both return
    // the send's result.
    std::unique_ptr<CMailCtrl> PrepareMailTest(const MailSettings& dialogValues);
    int FinishMailTest(int sendResult, const std::string& errorText = std::string());
    // "0x%08x " and the mail host's first line: the result as the log and the dialog show it.
    static std::string MailTestResultText(int sendResult, const std::string& errorText);
    int RunMailTest(const MailSettings& dialogValues);

    // ---- the outbox (ZentrovaViewOutbox.cpp) ------------------------------------------------
    // The outbox of the current work folder, read on first use by a front end that may send
    // (a mail the last run left in flight is then logged as unknown).
    Outbox& GetOutbox();
    // The user's retry now / drop of one outbox mail; false when there is no such mail or it is
    // being sent. Logged.
    bool RetryOutboxMail(uint32_t id);
    bool DropOutboxMail(uint32_t id);
    // Why the current mail settings cannot send anything (CP932), or empty.
    std::string DeliveryProblem() const;
    // Shortens the waits between retries by this factor (0 to 1): for tests of whole processes
    // on the real clock only (zentrova-cli run reads it from ZENTROVA_RETRY_DELAY_SCALE).
    void SetRetryDelayScale(double scale) { retryDelayScale_ = scale; }

    // Engine state (read by tests and the status panes).
    int32_t sendCountdown = 0;
    int32_t dailyJobState = 0;
    int32_t sendsThisHour = 0;
    int32_t sendsHour = -1;
    // How the last mail wait ended: 0 sent (no error reported), -1 error reported, 1 timed out.
    int32_t lastMailWaitResult = 0;
    CMailCtrl mailCtrl;

private:
    CZentrovaDoc& doc_;
    EventLoop& loop_;
    Prompts& prompts_;
    OperationLog log_;
    DailyLogFile logFile_;
    int logFileListener_ = 0;
    std::function<void(int)> statusListener_;
    std::function<void()> listingRebuilder_;
    ImportReportListener importReportListener_;
    std::function<void(MailTrouble, const std::string&)> mailTroubleListener_;
    ImportReport lastImportReport_;
    // Work posted to the loop holds a weak reference, so it does nothing once the view is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    struct ReadCommand;
    int32_t RunReadCommand(const ReadCommand& command);
    // Reads a schedule file into the table, keeps its report and logs it.
    int32_t ReadScheduleFile(int mode, const std::string& path);
    // The report's summary, outcome and rows (up to a cap) as log lines.
    void LogImportReport(const ImportReport& report);
    void BackupTable();
    void SaveWorkingCopy();

    // The engine (ZentrovaViewEngine.cpp, ZentrovaViewDigest.cpp).
    void OnStartTimer();
    void OnTickTimer();
    void OnMailWaitTimer();
    void DailyJobFirstStep();
    void DailyJobWeekStep(const CalendarTime& now);
    void DailyJobTodayStep();
    void SendDailyJobDigest(int kind);
    int StartMail(const std::string& to, const std::string& cc, const std::string& bcc,
                  const std::string& subject, const std::string& body);
    void LogMailStartError();
    void LogMailError(const std::string& errorText);
    bool ConfirmStartDespiteProblem();
    std::string OutboxStatusText() const;
    void SetDailyJobState(int32_t state);

    // Every notification and digest goes through the outbox: queued, then sent; the mail wait's
    // end records the outcome.
    std::unique_ptr<Outbox> outbox_;
    uint32_t outboxInFlight_ = 0;
    double retryDelayScale_ = 1.0;
    std::string loggedDeliveryProblem_;
    // 0 when the mail was started (the caller arms the mail wait); -2 when it could not be
    // (logged, and the mail marked failed).
    int QueueAndSend(OutboxMail mail);
    int SendQueued(uint32_t id);
    // Starts the oldest retry that is due; true when one was started.
    bool SendDueRetry();
    void FinishQueued(SendOutcome outcome, const std::string& reason, bool logLine = true);
    SendOutcome OutcomeOfMailWait(int checkResult, bool timedOut) const;
};

}  // namespace zentrova
