// The notification engine's clockwork: the start-mode timer, the ten-second tick with the daily
// job and the hourly limit, the start/stop command, the mail wait, and the sending of one
// notification.
#include "app/NotificationEngine.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/MailAccount.h"
#include "app/SetupChecklist.h"
#include "notify/Digest.h"
#include "notify/DueRules.h"
#include "notify/NotificationLog.h"
#include "notify/NotificationMail.h"
#include "outbox/DeliveryCheck.h"
#include "schedule/Calendar.h"
#include "script/ScriptSyntax.h"
#include "text/Format.h"
#include "text/Literal.h"

namespace zentrova {

namespace {

constexpr int kTickMs = 10000;
constexpr int kAskStartMs = 1000;
constexpr int kAutoStartMs = 60000;
constexpr int kMailWaitMs = 1000;
// The mail host ends within this wait by its own limits, so its reason line is kept.
constexpr int kMailWaitPolls = script::kMailHostWaitSeconds * 1000 / kMailWaitMs;

// Reads the fixed layout "%04d/%02d/%02d %02d:%02d". Anything else (a hand-edited or damaged
// value) reads as never, so the job it guards runs once more rather than never again.
bool ParseControlTime(std::string_view text, CalendarTime& out) {
    if (text.size() < 16) return false;
    auto digits = [&](std::size_t from, std::size_t count, int& value) {
        value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    if (!digits(0, 4, year) || text[4] != '/' || !digits(5, 2, month) || text[7] != '/' ||
        !digits(8, 2, day) || text[10] != ' ' || !digits(11, 2, hour) || text[13] != ':' ||
        !digits(14, 2, minute) || text.size() != 16)
        return false;
    if (year < 1900 || !schedule::IsValidDate(year, month, day) || hour > 23 || minute > 59)
        return false;
    out = CalendarTime{};
    out.year = year;
    out.month = month;
    out.day = day;
    out.hour = hour;
    out.minute = minute;
    return true;
}

}  // namespace

NotificationEngine::NotificationEngine(Document& doc, EventLoop& loop, Prompts& prompts,
                                       OperationLog& log, EngineHost& host)
    : doc_(doc), loop_(loop), prompts_(prompts), log_(log), host_(host) {
    // A daily job that a restart interrupted goes on with its next step.
    const int32_t step = doc_.profile.GetInt(kSectionControl, kControlDailyJobStep, 0);
    dailyJobState_ = step >= 0 && step <= 2 ? step : 0;
    LoadHourlySends();
}

NotificationEngine::~NotificationEngine() {
    // The engine's timers end with it; a mail process still running is left to the sender's
    // own release.
    loop_.KillTimer(TimerId::Tick);
    loop_.KillTimer(TimerId::Start);
    loop_.KillTimer(TimerId::MailWait);
    StopWatchingMailHost();
    // A mail host that has already ended is recorded now (a look, not a wait), so that a stop
    // right after a send does not leave the mail to be reported as unknown at the next start.
    if (outboxInFlight_ != 0) {
        if (mailCtrl_.CheckMailResult() != MailProgress::Running)
            FinishQueued(mailCtrl_.Outcome(), mail::WithoutLineEnd(mailCtrl_.MailErrorText));
    }
}

int NotificationEngine::AddLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    log_.AddV(format, args);
    va_end(args);
    return 0;
}

// ---- start-up -------------------------------------------------------------------------------

void NotificationEngine::OnInitialUpdate() {
    GetOutbox();
    switch (doc_.base.AutoStart) {
        case 0:
            loop_.SetTimer(TimerId::Start, kAskStartMs);
            break;
        case 1:
            loop_.SetTimer(TimerId::Start, kAutoStartMs);
            break;
        default:
            break;  // started only by command
    }
}

void NotificationEngine::OnTimer(TimerId id) {
    switch (id) {
        case TimerId::Tick:
            OnTickTimer();
            break;
        case TimerId::Start:
            OnStartTimer();
            break;
        case TimerId::MailWait:
            OnMailWaitTimer();
            break;
    }
}

void NotificationEngine::OnStartTimer() {
    loop_.KillTimer(TimerId::Start);
    if (doc_.notifyRunning == 1) return;
    if (doc_.base.AutoStart == 0) {
        if (!prompts_.AskOkCancel("スケジュール通知を開始しますか？"_sj, Question::Plain)) return;
    } else if (doc_.base.AutoStart != 1) {
        return;
    }
    // The automatic start too: it asks nothing else, but settings that cannot send are told
    // before notification runs on them.
    if (!ConfirmStartDespiteProblem()) return;
    if (doc_.table.Count <= 0) AddLog("%s", "スケジュールデータが有りません"_sj.c_str());
    StartNotification();
}

bool NotificationEngine::ConfirmStartDespiteProblem() {
    const std::string problem = DeliveryProblem();
    if (problem.empty()) return true;
    return prompts_.AskOkCancel(
        problem + "\n"_sj +
            "このままではメールを送信できません。スケジュール通知を開始しますか？"_sj,
        Question::Risky);
}

void NotificationEngine::StartNotification() {
    GetOutbox();
    loop_.SetTimer(TimerId::Tick, kTickMs);
    AddLog("%s", "スケジュール通知を開始しました"_sj.c_str());
    doc_.notifyRunning = 1;
    RequestStatusRefresh(StatusPane::Notify);
    // Logged, not asked: an entry read later may bring its own To, and the start by the start
    // mode must not wait on a dialog for it.
    if (const std::string warning = RecipientWarning(); !warning.empty())
        AddLog("%s", warning.c_str());
}

std::string NotificationEngine::RecipientWarning() const {
    return NoRecipientWarning(doc_.notice, AnyEntryHasTo(doc_.table));
}

void NotificationEngine::OnStartStop() {
    if (doc_.notifyRunning == 1) {
        if (!prompts_.AskOkCancel("スケジュール通知を停止しますか？"_sj, Question::Plain)) return;
        // The mail wait, the daily job's step and the hourly count are left as they are: a mail
        // in flight is still awaited and the job goes on after the next start.
        loop_.KillTimer(TimerId::Start);
        loop_.KillTimer(TimerId::Tick);
        AddLog("%s", "スケジュール通知を停止しました"_sj.c_str());
        doc_.notifyRunning = 0;
        RequestStatusRefresh(StatusPane::Notify);
        return;
    }
    if (!prompts_.AskOkCancel("スケジュール通知を開始しますか？"_sj, Question::Plain)) return;
    if (!ConfirmStartDespiteProblem()) return;
    if (doc_.table.Count == 0)
        prompts_.ShowMessage(Severity::Warning, "スケジュールデータが有りません。"_sj);
    loop_.KillTimer(TimerId::Start);
    StartNotification();
}

// ---- the tick -------------------------------------------------------------------------------

void NotificationEngine::OnTickTimer() {
    // Mail hosts given up by the mail wait are collected here too, so that none stays a zombie
    // while no mail is being sent.
    MailSender::ReapReleasedProcesses();
    if (MailInFlight()) return;
    // The calendars are kept current whether or not mail can go out: a sync marks nothing.
    if (sourceSync_ && schedule::MinuteNumber(doc_.clock.Now()) >= nextSourceSync_) SyncSources();
    // Nothing is marked sent, and no daily job step taken, while no mail can go out: the
    // reason is logged once, and everything waits until the settings are mended.
    if (const std::string problem = DeliveryProblem(); !problem.empty()) {
        if (problem != loggedDeliveryProblem_)
            log_.AddFailure("通知保留 : %s"_sjf, problem.c_str());
        loggedDeliveryProblem_ = problem;
        return;
    }
    loggedDeliveryProblem_.clear();
    const CalendarTime now = doc_.clock.Now();
    switch (dailyJobState_) {
        case 0: {
            const CalendarTime last = ReadControlTime(kControlBatchDateTime);
            if (DailyJobDue(last, doc_.notice.DayScheduleTime, now)) {
                WriteControlTime(kControlBatchDateTime, now);
                // The job counts as begun with the time: its digests are owed from here on.
                SetDailyJobState(1);
                DailyJobFirstStep();
                return;
            }
            break;
        }
        case 1:
            DailyJobWeekStep(now);
            return;
        case 2:
            DailyJobTodayStep();
            return;
        default:
            SetDailyJobState(0);  // never set by this code; start the cycle afresh
            return;
    }

    // Retries do not count towards the hour: they are mails already counted once.
    if (SendDueRetry()) return;

    if (sendsHour_ != now.hour || sendsDay_ != schedule::DayNumber(now)) CountSend(now, 0);
    ScheduleEntry found;
    uint16_t method = 0;
    const int32_t index = FindDueEntry(doc_.table, MakeDueParams(doc_.notice), found, method);
    if (index < 0) return;
    if (sendsThisHour_ >= kNotificationsPerHour) {
        // A notification over the limit is dropped, not postponed: marked, and the log says so.
        MarkSent(index, method);
        AddLog("%s", HourlyLimitLogLine(found).c_str());
        return;
    }
    // Counted (and the count kept) before the mail can start, so that no crash lets an hour
    // send more. A notification without a recipient or whose mail could not be started still
    // counts; one the outbox could not record was not sent and is found again.
    CountSend(now, 1);
    const int r = SendNotification(found, index, method);
    if (r == kNotRecorded) CountSend(now, -1);
    // Only a started mail is waited for.
    if (r == 0) ArmMailWait();
}

// ---- the hourly limit -----------------------------------------------------------------------

void NotificationEngine::LoadHourlySends() {
    // "%04d/%02d/%02d %02d %d": anything else reads as no record, so a damaged value never
    // holds mail back; a record of another hour is reset by the first tick that scans.
    const std::string text = doc_.profile.GetText(kSectionControl, kControlHourlySends, "");
    int year = 0, month = 0, day = 0, hour = 0, count = 0, end = 0;
    if (std::sscanf(text.c_str(), "%4d/%2d/%2d %2d %d%n", &year, &month, &day, &hour, &count,
                    &end) != 5 ||
        static_cast<std::size_t>(end) != text.size() || year < 1900 ||
        !schedule::IsValidDate(year, month, day) || hour < 0 || hour > 23 || count < 0)
        return;
    CalendarTime t{};
    t.year = year;
    t.month = month;
    t.day = day;
    sendsDay_ = schedule::DayNumber(t);
    sendsHour_ = hour;
    sendsThisHour_ = std::min(count, kNotificationsPerHour);
}

void NotificationEngine::CountSend(const CalendarTime& now, int delta) {
    if (sendsHour_ != now.hour || sendsDay_ != schedule::DayNumber(now)) {
        sendsThisHour_ = 0;
        sendsHour_ = now.hour;
        sendsDay_ = schedule::DayNumber(now);
    }
    sendsThisHour_ = std::max(0, sendsThisHour_ + delta);
    doc_.profile.SetText(
        kSectionControl, kControlHourlySends,
        schedule::FormatDate(now) + text::Format(" %02d %d", now.hour, sendsThisHour_));
}

void NotificationEngine::DailyJobFirstStep() {
    AddLog("%s", "日次処理の開始"_sj.c_str());
    const int32_t countBeforePurge = doc_.table.Count;
    doc_.table.PurgeBeforeWeekStart();
    // Saved whenever the purge removed entries, even down to none: the exit writes no empty
    // table, and purged entries back from the old working copy would mail overdue notices.
    bool save = doc_.table.Count != countBeforePurge;
    if (doc_.base.DataAutoRead == 1 && !doc_.base.ScheduleFile.empty()) {
        const ImportReport& read =
            host_.ReadScheduleFile(ScheduleTable::Merge, doc_.base.ScheduleFile);
        // Anything short of the whole file taken is a failure of the automatic read.
        if (!read.ReadToEnd() || read.RanOutOfRoom()) {
            log_.AddFailure("%s", "日次処理　スケジュールファイル自動読み込み失敗"_sj.c_str());
        } else {
            AddLog("%s", "日次処理　スケジュールファイル自動読み込み実行"_sj.c_str());
        }
        host_.LogImportReport(read);
        host_.AnnounceReread(doc_.base.ScheduleFile, read);
        save = true;
    }
    if (save) host_.SaveWorkingCopy();
    // The sources' horizon moves on with the day, as the file's does; the tick that began the
    // job may have synced them already.
    if (sourceSync_ && schedule::MinuteNumber(doc_.clock.Now()) != lastSourceSync_) SyncSources();
    // The purge alone may have emptied the table.
    RequestStatusRefresh(StatusPane::Data);
}

void NotificationEngine::SyncSources() {
    if (!sourceSync_) return;
    lastSourceSync_ = schedule::MinuteNumber(doc_.clock.Now());
    nextSourceSync_ = lastSourceSync_ + std::max(1, doc_.base.SourcePollMinutes);
    sourceSync_();
    RequestStatusRefresh(StatusPane::Data);
}

void NotificationEngine::DailyJobWeekStep(const CalendarTime& now) {
    const CalendarTime last = ReadControlTime(kControlWeekScheduleSend);
    if (const std::optional<DigestKind> kind =
            WeekDigestKind(last, doc_.notice.WeekScheduleSendDay, now)) {
        // Recorded whether or not the digest goes out: the value says when a week digest was
        // last due, so switching the digest on later in the week does not send a stale one.
        WriteControlTime(kControlWeekScheduleSend, now);
        if (doc_.notice.SendNextWeekSchedule == 1) SendDailyJobDigest(*kind);
    }
    // Only now, with the digest in the outbox: a restart before this line takes the step again,
    // and the value written above keeps it from sending twice.
    SetDailyJobState(2);
}

void NotificationEngine::DailyJobTodayStep() {
    // Today's digest goes out once a day: a job that caught up a missed day before the daily
    // time has sent it already when the daily time comes.
    const CalendarTime now = doc_.clock.Now();
    const CalendarTime last = ReadControlTime("DayScheduleSend");
    const bool sentToday = last.year == now.year && last.month == now.month && last.day == now.day;
    if (doc_.notice.SendNowDaySchedule == 1 && !sentToday) {
        WriteControlTime("DayScheduleSend", now);
        SendDailyJobDigest(DigestKind::Today);
    }
    SetDailyJobState(0);
    AddLog("%s", "日次処理の終了"_sj.c_str());
}

void NotificationEngine::SetDailyJobState(int32_t state) {
    dailyJobState_ = state;
    // Kept in the profile so that a restart between the steps goes on with the next one
    // instead of losing the day's digests.
    doc_.profile.SetInt(kSectionControl, kControlDailyJobStep, state);
}

void NotificationEngine::SendDailyJobDigest(DigestKind kind) {
    const DigestKindInfo* info = FindDigestKind(kind);
    if (!info) return;
    if (SendDigest(kind, true) == 0) {
        ArmMailWait();
        AddLog("%s", info->LogText.c_str());
    } else {
        log_.AddFailure("%s", info->FailureLogText.c_str());
    }
}

// ---- ScheduleControl ------------------------------------------------------------------------

CalendarTime NotificationEngine::ReadControlTime(std::string_view name) {
    const std::string text = doc_.profile.GetText(kSectionControl, name, kControlTimeNever);
    CalendarTime t{};
    if (!ParseControlTime(text, t)) ParseControlTime(kControlTimeNever, t);
    const CalendarTime now = doc_.clock.Now();
    const int32_t day = schedule::DayNumber(t);
    // A time in the future (the clock was set back, or the value was edited) would hold the
    // job off until then; it counts as now.
    if (day > schedule::DayNumber(now)) return now;
    t.weekday = schedule::Weekday(day);
    return t;
}

void NotificationEngine::WriteControlTime(std::string_view name, const CalendarTime& t) {
    doc_.profile.SetText(kSectionControl, name, schedule::FormatDateTime(t));
}

// ---- sending --------------------------------------------------------------------------------

MailSendResult NotificationEngine::StartMail(const std::string& to, const std::string& cc,
                                             const std::string& bcc, const std::string& subject,
                                             const std::string& body) {
    doc_.EnsurePassword();
    UseMailAccount(mailCtrl_, doc_.mail, doc_.base);
    mailCtrl_.MailTo = to;
    mailCtrl_.MailCc = cc;
    mailCtrl_.MailBcc = bcc;
    mailCtrl_.MailSubject = subject;
    mailCtrl_.MailBody = body;
    return mailCtrl_.Start();
}

void LogMailError(OperationLog& log, const std::string& errorText) {
    log.AddContinuedFailure("メール送信エラー : "_sj, mail::WithoutLineEnd(errorText));
}

void NotificationEngine::LogMailStartError() {
    if (!mailCtrl_.MailErrorText.empty()) LogMailError(log_, mailCtrl_.MailErrorText);
}

int NotificationEngine::SendNotification(const ScheduleEntry& entry, int32_t index,
                                         uint16_t method) {
    const NotificationMail mail = ComposeNotification(entry, doc_.notice);
    OutboxMail queued;
    queued.Label = EntryLabel(entry);
    queued.To = mail.To;
    queued.Cc = mail.Cc;
    queued.Bcc = mail.Bcc;
    queued.Subject = mail.Subject;
    queued.Body = mail.Body;
    queued.EntryKey = NotificationKey(entry);
    queued.Method = method;
    Outbox& outbox = GetOutbox();
    const WallSeconds now = ToWallSeconds(doc_.clock.Now());
    if (!mail.HasRecipient()) {
        // A reminder that cannot go anywhere is a failure the outbox shows until it is dropped,
        // not a line that scrolls away.
        const std::string label = queued.Label;
        if (outbox.AddFailed(std::move(queued), NoAddressReason(), now) == 0) {
            ReportUnrecorded(label);
            return kNotRecorded;
        }
        outboxUnrecorded_ = false;
        MarkSent(index, method);
        log_.AddFailure("%s", NoAddressLogLine(entry).c_str());
        RequestStatusRefresh(StatusPane::Outbox);
        if (mailTroubleListener_) mailTroubleListener_(/*willRetry=*/false, label);
        return -1;
    }
    const std::string label = queued.Label;
    const uint32_t id = outbox.Add(std::move(queued), now);
    if (id == 0) {
        ReportUnrecorded(label);
        return kNotRecorded;
    }
    outboxUnrecorded_ = false;
    MarkSent(index, method);
    const int r = SendQueued(id);
    AddLog("%s", MethodLogLine(entry, method).c_str());
    if (r == kStillQueued) return -2;  // reported; sent by a later tick
    if (r < 0) {
        log_.AddFailure("%s", "スケジュール通知メールの送信に失敗しました。"_sj.c_str());
        LogMailStartError();
        return -2;
    }
    return 0;
}

void NotificationEngine::MarkSent(int32_t index, uint16_t method) {
    // The outbox holds the mail by now: a mark that misses the disk is completed from there at
    // the next start (CompleteSentMarks), so it is logged and the send goes on.
    if (const os::FileStatus marked = MarkNotified(doc_.table, index, method); !marked) {
        AddLog("送信済みの記録を保存できません %s"_sjf,
               EntryLabel(doc_.table.Entries[index]).c_str());
    }
}

// ---- the mail wait --------------------------------------------------------------------------

void NotificationEngine::ArmMailWait() {
    sendCountdown_ = kMailWaitPolls;
    doc_.mailBusyCount = kMailWaitPolls;
    loop_.SetTimer(TimerId::MailWait, kMailWaitMs);
    // The mail host's end wakes the wait as it happens; the timer only counts down the seconds
    // (the status pane shows them) and gives up. Where the kernel cannot tell the end, the
    // timer's look finds it, up to a second late.
    StopWatchingMailHost();
    mailHostExit_ = mailCtrl_.MailHostExitNotice();
    if (mailHostExit_.valid())
        loop_.WatchReadable(mailHostExit_.get(), [this] { OnMailHostExit(); });
    RequestStatusRefresh(StatusPane::Mail);
}

void NotificationEngine::StopWatchingMailHost() {
    if (!mailHostExit_.valid()) return;
    loop_.StopWatching(mailHostExit_.get());
    mailHostExit_.reset();
}

void NotificationEngine::AwaitMailInFlight(int maxWaitMs) {
    if (!MailInFlight()) return;
    // One look that sleeps until the mail host ends or the time is up. Beyond it the mail stays
    // in flight, and the next start reports it as unknown.
    if (const MailProgress progress = CheckSendResult(maxWaitMs); progress != MailProgress::Running)
        EndMailWait(progress);
}

MailProgress NotificationEngine::CheckSendResult(int maxWaitMs) {
    const MailProgress progress = mailCtrl_.CheckMailResult(maxWaitMs);
    if (progress == MailProgress::EndedWithError) LogMailError(log_, mailCtrl_.MailErrorText);
    return progress;
}

void NotificationEngine::OnMailHostExit() {
    // The descriptor stays readable: watched no longer, whatever the look finds.
    StopWatchingMailHost();
    if (!MailInFlight()) return;
    MailSender::ReapReleasedProcesses();
    // Readable means ended; should the look still find it running, the timer goes on.
    if (const MailProgress progress = CheckSendResult(); progress != MailProgress::Running)
        EndMailWaitAndGoOn(progress);
}

void NotificationEngine::OnMailWaitTimer() {
    MailSender::ReapReleasedProcesses();
    if (const MailProgress progress = CheckSendResult(); progress != MailProgress::Running) {
        EndMailWaitAndGoOn(progress);
    } else if (--sendCountdown_ <= 0) {
        // Given up, not stopped: the mail host may still deliver; it is reaped when it ends.
        mailCtrl_.ReleaseMailProcess();
        log_.AddFailure("%s", "スケジュールデータ送信タイムアウト"_sj.c_str());
        EndMailWait(MailProgress::Running);
    } else {
        doc_.mailBusyCount = sendCountdown_;
    }
}

SendOutcome NotificationEngine::EndMailWait(MailProgress progress) {
    const bool timedOut = progress == MailProgress::Running;
    sendCountdown_ = 0;
    lastMailWaitResult_ = timedOut                                   ? MailWaitResult::TimedOut
                          : progress == MailProgress::EndedWithError ? MailWaitResult::Failed
                                                                     : MailWaitResult::Clean;
    const SendOutcome outcome = timedOut ? SendOutcome::Unknown : mailCtrl_.Outcome();
    FinishQueued(outcome, timedOut ? "スケジュールデータ送信タイムアウト"_sj
                                   : mail::WithoutLineEnd(mailCtrl_.MailErrorText));
    // The pane reads mailBusyCount, so it changes before the refresh is asked for.
    doc_.mailBusyCount = 0;
    loop_.KillTimer(TimerId::MailWait);
    StopWatchingMailHost();
    RequestStatusRefresh(StatusPane::Mail);
    return outcome;
}

void NotificationEngine::EndMailWaitAndGoOn(MailProgress progress) {
    if (EndMailWait(progress) != SendOutcome::Delivered) return;
    // The server takes mail again: a queue that built up while it was away drains back to
    // back. Only what the tick itself would send now: notification runs, the settings can send,
    // no daily job step waits (it goes first at the tick). A mail the server does not take ends
    // the run; it is rescheduled by the retry rule and the rest wait for the tick. New
    // notifications keep their one a tick, and retries do not count towards the hour.
    if (doc_.notifyRunning != 1 || dailyJobState_ != 0 || !DeliveryProblem().empty()) return;
    (void)SendDueRetry();  // started, failed or none due: each is logged, and the tick goes on
}

}  // namespace zentrova
