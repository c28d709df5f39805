// Digest mails sent by the daily job and by the five digest commands.
#include <string>

#include "app/NotificationEngine.h"
#include "notify/Digest.h"
#include "notify/EntryText.h"
#include "text/Literal.h"

namespace zentrova {

namespace {

const std::string& BusyMessage() {
    return "メール送信中です。\n暫く待って操作を行ってください。"_sj;
}

}  // namespace

int NotificationEngine::SendDigest(DigestKind kind, bool automatic) {
    const DigestKindInfo* info = FindDigestKind(kind);
    if (!info) return -1;
    const CalendarTime now = doc_.clock.Now();
    Digest digest = BuildDigest(doc_.table, kind, now);
    std::string to = doc_.notice.*(info->ToAddress);
    if (!automatic) {
        if (!prompts_.ConfirmDigest(digest.Title, to)) return -1;
        CutAddressList(to, kAddressListRoom);
        // The table may have changed while the confirmation was open (a reload, say): the mail
        // lists it as it is now, under the title the user confirmed.
        digest = BuildDigest(doc_.table, kind, now);
    }
    // The confirmation runs its own loop, and the tick may have started a notification mail
    // meanwhile; the sender holds one mail at a time, so this one is refused, not queued.
    if (MailInFlight()) {
        if (!automatic) prompts_.ShowMessage(Severity::Information, BusyMessage());
        return -1;
    }
    if (to.empty()) {
        if (automatic) {
            log_.AddFailure("送信先アドレスが有りません %s"_sjf, digest.Title.c_str());
        } else {
            prompts_.ShowMessage(Severity::Error, "送信先アドレスが有りません。"_sj);
        }
        return -1;
    }
    OutboxMail mail;
    mail.Label = digest.Title;
    mail.To = to;
    mail.Subject = DigestSubject(doc_.notice, digest.Title);
    mail.Body = DigestMailBody(digest);
    if (QueueAndSend(std::move(mail)) < 0) {
        LogMailStartError();
        return -2;
    }
    return 0;
}

void NotificationEngine::OnDigestCommand(DigestKind kind) {
    if (MailInFlight()) {
        prompts_.ShowMessage(Severity::Information, BusyMessage());
        return;
    }
    const DigestKindInfo* info = FindDigestKind(kind);
    if (!info) return;
    const int r = SendDigest(kind, false);
    if (r == 0) {
        ArmMailWait();
        AddLog("%s", info->LogText.c_str());
    } else if (r < -1) {
        // The mail could not be started: never reported as sent.
        log_.AddFailure("%s失敗"_sjf, info->LogText.c_str());
    }
}

}  // namespace zentrova
