// The outbox in the engine: every notification and digest is queued before it is sent, retries
// are started by the tick, and the mail wait's end records each attempt's outcome.
#include <string>

#include "app/NotificationEngine.h"
#include "notify/NotificationLog.h"
#include "os/FileError.h"
#include "os/Paths.h"
#include "outbox/DeliveryCheck.h"
#include "outbox/OutboxFile.h"
#include "schedule/Calendar.h"
#include "text/Format.h"
#include "text/Literal.h"

namespace zentrova {

Outbox& NotificationEngine::GetOutbox() {
    const std::string& folder = doc_.base.TempDir;
    if (outbox_ && outbox_->Folder() == folder) return *outbox_;
    outbox_ = std::make_unique<Outbox>(folder);
    // A mail in flight belongs to the outbox it was sent from.
    outboxInFlight_ = 0;
    for (uint32_t id : outbox_->Load()) {
        log_.AddFailure("送信結果不明(送信中に終了) %s"_sjf, outbox_->Find(id)->Label.c_str());
    }
    for (const Outbox::LoadFailure& failure : outbox_->LoadFailures()) {
        const std::string name =
            failure.Id != 0 ? outbox::FileName(failure.Id) : os::PathForDisplay(folder);
        AddLog("送信待ちメールを読み込めません %s (%s)"_sjf, name.c_str(),
               os::ReasonText(failure.Error).c_str());
    }
    CompleteSentMarks();
    RequestStatusRefresh(StatusPane::Outbox);
    return *outbox_;
}

void NotificationEngine::CompleteSentMarks() {
    // A notification's mail is on disk before its entry is marked sent; a run that ended
    // between the two left the mark to be made here, or the entry would be mailed again.
    // Only a mail never tried can be such a mail: its first try is marked in flight after the
    // entry's mark, so a mail tried once proves the mark was made.
    for (const OutboxMail& mail : outbox_->Mails()) {
        if (mail.Method == 0 || mail.Tries != 0) continue;
        for (int32_t i = 0; i < doc_.table.Count; ++i) {
            const ScheduleEntry& entry = doc_.table.Entries[i];
            if ((entry.SentState & mail.Method) == mail.Method ||
                NotificationKey(entry) != mail.EntryKey)
                continue;
            MarkSent(i, mail.Method);
        }
    }
}

void NotificationEngine::ReportUnrecorded(const std::string& label) {
    // The tick finds the entry again every ten seconds until the folder has room: said once.
    if (outboxUnrecorded_) return;
    outboxUnrecorded_ = true;
    log_.AddFailure("送信待ちメールを作業フォルダに保存できません %s"_sjf, label.c_str());
    if (const std::string& why = outbox_->LastWriteError(); !why.empty())
        log_.AddContinuedFailure("  ", why);
    if (mailTroubleListener_) mailTroubleListener_(/*willRetry=*/false, label);
}

std::string NotificationEngine::OutboxStatusText() const {
    if (!outbox_) return {};
    const int waiting = outbox_->CountIn(OutboxMail::State::Pending);
    const int failed =
        outbox_->CountIn(OutboxMail::State::Failed) + outbox_->CountIn(OutboxMail::State::Unknown);
    std::string out;
    if (waiting > 0) out = text::Format("送信待ち %d"_sjf, waiting);
    if (failed > 0) {
        if (!out.empty()) out += "  ";
        out += text::Format("送信失敗 %d"_sjf, failed);
    }
    return out;
}

std::string NotificationEngine::DeliveryProblem() const {
    // Nothing is sent from a work folder others may write: a mail there may be theirs.
    if (std::string problem = doc_.WorkFolderProblem(); !problem.empty()) return problem;
    return DeliveryConfigProblem(doc_.mail);
}

int NotificationEngine::QueueAndSend(OutboxMail mail) {
    Outbox& outbox = GetOutbox();
    const std::string label = mail.Label;
    const uint32_t id = outbox.Add(std::move(mail), ToWallSeconds(doc_.clock.Now()));
    // Not sent from memory alone: a mail the outbox does not hold could be lost unreported.
    if (id == 0) {
        ReportUnrecorded(label);
        return -2;
    }
    outboxUnrecorded_ = false;
    const int r = SendQueued(id);
    return r == kStillQueued ? -2 : r;
}

int NotificationEngine::SendQueued(uint32_t id) {
    Outbox& outbox = GetOutbox();
    const OutboxMail* found = outbox.Find(id);
    if (!found) return -2;
    const OutboxMail mail = *found;
    if (!outbox.MarkInFlight(id)) {
        // Its file still says pending: a crash during the send would send it again. It waits
        // for a tick at which the folder takes the mark.
        ReportUnrecorded(mail.Label);
        return kStillQueued;
    }
    outboxUnrecorded_ = false;
    // The script, with the password, is written now from the current settings; the outbox
    // file never holds them.
    if (StartMail(mail.To, mail.Cc, mail.Bcc, mail.Subject, mail.Body).kind !=
        MailSendResult::Kind::Running) {
        // The sender refused the fields (a control character in an address, subject or body),
        // could not write the script or could not start the mail host: its text says which.
        // The caller logs it with the entry or the digest.
        outboxInFlight_ = id;
        FinishQueued(SendOutcome::Refused, mail::WithoutLineEnd(mailCtrl_.MailErrorText), false);
        return -2;
    }
    outboxInFlight_ = id;
    RequestStatusRefresh(StatusPane::Outbox);
    return 0;
}

bool NotificationEngine::SendDueRetry() {
    Outbox& outbox = GetOutbox();
    const OutboxMail* due = outbox.NextDue(ToWallSeconds(doc_.clock.Now()));
    if (!due) return false;
    const std::string label = due->Label;
    const int tries = due->Tries + 1;
    const int r = SendQueued(due->Id);
    // A retry that could not be marked in flight was not tried: reported once, not logged as
    // a try on every tick.
    if (r == kStillQueued) return true;
    AddLog("メール再送(%d回目) %s"_sjf, tries, label.c_str());
    if (r == 0) {
        ArmMailWait();
    } else {
        LogMailStartError();
        log_.AddFailure("送信失敗(再送しません) %s"_sjf, label.c_str());
    }
    return true;
}

void NotificationEngine::FinishQueued(SendOutcome outcome, const std::string& reason,
                                      bool logLine) {
    const uint32_t id = outboxInFlight_;
    outboxInFlight_ = 0;
    if (id == 0 || !outbox_) return;
    const OutboxMail* mail = outbox_->Find(id);
    if (!mail) return;
    const std::string label = mail->Label;
    const CalendarTime now = doc_.clock.Now();
    const bool willRetry = outbox_->Finish(id, outcome, reason, ToWallSeconds(now),
                                           doc_.base.MailRetryHours, retryDelayScale_);
    RequestStatusRefresh(StatusPane::Outbox);
    if (mailTroubleListener_ && outcome != SendOutcome::Delivered)
        mailTroubleListener_(willRetry, label);
    if (!logLine) return;
    switch (outcome) {
        case SendOutcome::Delivered:
            break;
        case SendOutcome::TryAgain:
            if (willRetry) {
                const CalendarTime next = FromWallSeconds(outbox_->Find(id)->NextTry);
                AddLog("再送予定 %s %s"_sjf, schedule::FormatTime(next).c_str(), label.c_str());
            } else {
                log_.AddFailure("送信失敗(再送を打ち切りました) %s"_sjf, label.c_str());
            }
            break;
        case SendOutcome::Refused:
            log_.AddFailure("送信失敗(再送しません) %s"_sjf, label.c_str());
            break;
        case SendOutcome::Unknown:
            log_.AddFailure("送信結果不明(再送しません) %s"_sjf, label.c_str());
            break;
    }
}

bool NotificationEngine::RetryOutboxMail(uint32_t id) {
    Outbox& outbox = GetOutbox();
    if (!outbox.RetryNow(id, ToWallSeconds(doc_.clock.Now()))) return false;
    AddLog("再送を指示しました %s"_sjf, outbox.Find(id)->Label.c_str());
    RequestStatusRefresh(StatusPane::Outbox);
    return true;
}

bool NotificationEngine::DropOutboxMail(uint32_t id) {
    Outbox& outbox = GetOutbox();
    const OutboxMail* mail = outbox.Find(id);
    const std::string label = mail ? mail->Label : std::string();
    if (!outbox.Drop(id)) return false;
    AddLog("送信待ちから削除しました %s"_sjf, label.c_str());
    RequestStatusRefresh(StatusPane::Outbox);
    return true;
}

}  // namespace zentrova
