#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/Document.h"
#include "app/StatusPanes.h"
#include "log/OperationLog.h"
#include "mail/MailSender.h"
#include "notify/Digest.h"
#include "os/FileDescriptor.h"
#include "outbox/Outbox.h"
#include "ports/EventLoop.h"
#include "ports/Prompts.h"
#include "schedule/ImportReport.h"

namespace zentrova {

// What the engine asks of the controller that owns it: the status panes to re-read, and the
// daily job's re-read of the schedule file, which is the controller's file command.
class EngineHost {
public:
    virtual void RequestStatusRefresh(StatusPane pane) = 0;
    // Reads a schedule file into the table and returns its report.
    virtual const ImportReport& ReadScheduleFile(ScheduleTable::ReadMode mode,
                                                 const std::string& path) = 0;
    // The report's summary, outcome and rows (up to a cap) as log lines.
    virtual void LogImportReport(const ImportReport& report) = 0;
    // Tells the front end of a re-read that left rows out (the daily job's).
    virtual void AnnounceReread(const std::string& path, const ImportReport& report) = 0;
    virtual void SaveWorkingCopy() = 0;

protected:
    ~EngineHost() = default;
};

// How the last mail wait ended.
enum class MailWaitResult {
    Clean,     // the mail host ended without reporting an error
    Failed,    // it reported an error
    TimedOut,  // the wait gave up while it ran
};

// The notification engine: the start-mode timer, the ten-second tick with the daily job and the
// hourly limit, the mail wait (TimerId::Start, Tick, MailWait), the sending of notifications and
// digests through the outbox, and its retries. Its state is its own; the controller, the front ends
// and the tests reach it only through the functions below.
class NotificationEngine {
public:
    NotificationEngine(Document& doc, EventLoop& loop, Prompts& prompts, OperationLog& log,
                       EngineHost& host);
    // Kills the timers; a mail host that has already ended is recorded.
    ~NotificationEngine();
    NotificationEngine(const NotificationEngine&) = delete;
    NotificationEngine& operator=(const NotificationEngine&) = delete;

    // ---- start-up, timers -------------------------------------------------------------------
    // Loads the outbox and starts the start-mode timer according to AutoStart.
    void OnInitialUpdate();
    // The event loop's timer handler.
    void OnTimer(TimerId id);

    // ---- notification start/stop (command 32779) and the start itself ----------------------
    void OnStartStop();
    void StartNotification();

    // ---- digests ----------------------------------------------------------------------------
    // The digest command: asks for confirmation, then sends and awaits the mail.
    void OnDigestCommand(DigestKind kind);

    // ---- the mail wait: one mail in flight at a time ---------------------------------------
    bool MailInFlight() const { return sendCountdown_ != 0; }
    // Awaits the mail the sender has just started: its end is watched on the loop where the
    // kernel can tell it, and TimerId::MailWait counts the seconds down to the time-out (and
    // looks itself where the end cannot be watched).
    void ArmMailWait();
    // Seconds (polls of the timer) left before the wait gives up.
    int32_t MailWaitPollsLeft() const { return sendCountdown_; }
    MailWaitResult LastMailWaitResult() const { return lastMailWaitResult_; }
    // Awaits the end of the mail in flight for at most maxWaitMs and records its outcome: a stop
    // calls it, so that a mail delivered as the program ends is not reported unknown later.
    void AwaitMailInFlight(int maxWaitMs);
    // How long a program that ends waits for the mail in flight: well beyond a delivery that is
    // under way, well within a service manager's time to stop.
    static constexpr int kStopWaitMs = 20'000;
    // The sender of notifications and digests, as the last mail left it.
    const MailSender& Sender() const { return mailCtrl_; }

    // ---- the daily job and the hourly limit -------------------------------------------------
    // The step the daily job goes on with: 0 waits for the daily time, 1 the week digest,
    // 2 today's digest.
    int32_t DailyJobState() const { return dailyJobState_; }
    // Notifications sent in the hour SendsHour() (-1 before the first tick that scanned and
    // without a record of an earlier run's hour). The count is kept in ScheduleControl
    // (kControlHourlySends), so that a restart does not allow another six.
    int32_t SendsThisHour() const { return sendsThisHour_; }
    int32_t SendsHour() const { return sendsHour_; }
    // The daily job's times in ScheduleControl (kControlBatchDateTime, kControlWeekScheduleSend).
    CalendarTime ReadControlTime(std::string_view name);
    void WriteControlTime(std::string_view name, const CalendarTime& t);

    // ---- the outbox (NotificationEngineOutbox.cpp) -----------------------------------------
    // The outbox of the current work folder, read on first use by a front end that may send
    // (a mail the last run left in flight is then logged as unknown).
    Outbox& GetOutbox();
    // The user's retry now / drop of one outbox mail; false when there is no such mail or it is
    // being sent. Logged.
    [[nodiscard]] bool RetryOutboxMail(uint32_t id);
    [[nodiscard]] bool DropOutboxMail(uint32_t id);
    // Why the current mail settings cannot send anything (CP932), or empty.
    std::string DeliveryProblem() const;
    // Shortens the waits between retries by this factor (0 to 1): for tests of whole processes
    // on the real clock only (zentrova-cli run reads it from ZENTROVA_RETRY_DELAY_SCALE).
    void SetRetryDelayScale(double scale) { retryDelayScale_ = scale; }
    // The text of the outbox's status pane: "送信待ち N" / "送信失敗 N", empty when neither
    // (CP932).
    std::string OutboxStatusText() const;
    // Told when a mail did not go: willRetry when it waits for a retry, else it failed for good.
    // The label is the outbox's (CP932).
    using MailTroubleListener = std::function<void(bool willRetry, const std::string& label)>;
    void SetMailTroubleListener(MailTroubleListener l) { mailTroubleListener_ = std::move(l); }

    // ---- calendar sources -------------------------------------------------------------------
    // What syncs the calendar sources: the front end's, which links them (the core does not).
    // It runs on this thread, within the time budget of its HTTP client. Without one there is
    // nothing to sync.
    void SetSourceSync(std::function<void()> sync) { sourceSync_ = std::move(sync); }
    // Syncs now and starts the period of BaseSet/SourcePollMinutes afresh; the tick syncs again
    // when it is over. The daily job and the reload notice call it too.
    void SyncSources();

private:
    Document& doc_;
    EventLoop& loop_;
    Prompts& prompts_;
    OperationLog& log_;
    EngineHost& host_;

    int32_t sendCountdown_ = 0;
    int32_t dailyJobState_ = 0;
    int32_t sendsThisHour_ = 0;
    int32_t sendsHour_ = -1;
    int32_t sendsDay_ = -1;  // the day number of sendsHour_
    MailWaitResult lastMailWaitResult_ = MailWaitResult::Clean;
    MailSender mailCtrl_;
    os::FileDescriptor mailHostExit_;  // readable once the mail host in flight has ended

    int AddLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
    template <typename... Args>
    int AddLog(text::CheckedFormat<std::type_identity_t<Args>...> format, Args... args) {
        return log_.Add(format, args...);
    }
    void RequestStatusRefresh(StatusPane pane) { host_.RequestStatusRefresh(pane); }

    // The clockwork (NotificationEngine.cpp) and the digests (NotificationEngineDigest.cpp).
    void OnStartTimer();
    void OnTickTimer();
    void OnMailWaitTimer();
    void OnMailHostExit();
    void StopWatchingMailHost();
    void DailyJobFirstStep();
    void DailyJobWeekStep(const CalendarTime& now);
    void DailyJobTodayStep();
    void SendDailyJobDigest(DigestKind kind);
    // 0 when the mail was started; -1 when nothing was sent (cancelled, no address, another
    // mail in flight); -2 when the mail could not be started (the reason is logged).
    [[nodiscard]] int SendDigest(DigestKind kind, bool automatic);
    // One notification mail for the entry found at index (entry is its copy) and its due
    // method. The mail goes into the outbox first, then the entry is marked sent, then the mail
    // is started, so that a start after a crash finds every marked entry's mail. 0 when the
    // mail was started; -1 without a To address (recorded as a failure); -2 when the mail could
    // not be started, or waits in the outbox (each logged); kNotRecorded when the outbox could
    // not record it: the entry is not marked and is found again by a later tick.
    static constexpr int kNotRecorded = -3;
    [[nodiscard]] int SendNotification(const ScheduleEntry& entry, int32_t index, uint16_t method);
    void MarkSent(int32_t index, uint16_t method);
    // The outbox could not record a mail: told once (log, the trouble listener) until it can.
    void ReportUnrecorded(const std::string& label);
    // Brings the outbox's notifications and the entries' sent marks together after a start: a
    // mail queued just before a crash has its entry's mark completed.
    void CompleteSentMarks();
    void LoadHourlySends();
    void CountSend(const CalendarTime& now, int delta);
    // Why notification will fail for every entry: no To in the settings nor in any entry.
    std::string RecipientWarning() const;
    // The end of the mail wait, with the mail host as the last poll found it: ended, or still
    // running when the wait gives up. Returns the outcome it recorded.
    SendOutcome EndMailWait(MailProgress progress);
    // The same for an end the loop found (the mail host's exit, the timer): after a mail the
    // server took, the next due retry goes out at once rather than at the next tick.
    void EndMailWaitAndGoOn(MailProgress progress);
    // Looks at the mail host, waiting at most maxWaitMs for its end; an error it reported is
    // logged.
    [[nodiscard]] MailProgress CheckSendResult(int maxWaitMs = MailSender::kPollWaitMs);
    [[nodiscard]] MailSendResult StartMail(const std::string& to, const std::string& cc,
                                           const std::string& bcc, const std::string& subject,
                                           const std::string& body);
    void LogMailStartError();
    [[nodiscard]] bool ConfirmStartDespiteProblem();
    void SetDailyJobState(int32_t state);

    // Every notification and digest goes through the outbox: queued, then sent; the mail wait's
    // end records the outcome.
    std::unique_ptr<Outbox> outbox_;
    uint32_t outboxInFlight_ = 0;
    double retryDelayScale_ = 1.0;
    std::string loggedDeliveryProblem_;
    MailTroubleListener mailTroubleListener_;
    bool outboxUnrecorded_ = false;  // the last record the outbox tried failed (reported)
    std::function<void()> sourceSync_;
    int32_t lastSourceSync_ = -1;  // minute number (schedule/Calendar.h)
    int32_t nextSourceSync_ = -1;  // due from this minute on
    // 0 when the mail was started (the caller arms the mail wait); -2 when it could not be
    // (logged, and the mail marked failed) or could not be queued (reported).
    [[nodiscard]] int QueueAndSend(OutboxMail mail);
    // 0 started; -2 refused by the sender (the mail is marked failed); kStillQueued when its
    // in-flight mark could not be written: it waits, pending, for a later tick.
    static constexpr int kStillQueued = 1;
    [[nodiscard]] int SendQueued(uint32_t id);
    // Starts the oldest retry that is due; true when one was started.
    [[nodiscard]] bool SendDueRetry();
    void FinishQueued(SendOutcome outcome, const std::string& reason, bool logLine = true);
};

// A mail error as log lines: the server's reply comes after the step that failed and continues
// on the next lines rather than being cut at the end of the first.
void LogMailError(OperationLog& log, const std::string& errorText);

}  // namespace zentrova
