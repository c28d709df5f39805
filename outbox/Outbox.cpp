#include "outbox/Outbox.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "os/FileError.h"
#include "os/Folder.h"
#include "outbox/OutboxFile.h"
#include "text/Literal.h"

namespace zentrova {

const std::string& StateLabel(OutboxMail::State state) {
    switch (state) {
        case OutboxMail::State::Pending:
            return "送信待ち"_sj;
        case OutboxMail::State::InFlight:
            return "送信中"_sj;
        case OutboxMail::State::Failed:
            return "送信失敗"_sj;
        case OutboxMail::State::Unknown:
            break;
    }
    return "結果不明"_sj;
}

Outbox::Outbox(std::string folder) : folder_(std::move(folder)) {}

std::vector<uint32_t> Outbox::Load(bool takeOver) {
    mails_.clear();
    loadFailures_.clear();
    std::vector<uint32_t> wereInFlight;
    // Every entry, not only regular files: a link at a mail's name is a failure to report.
    const auto names = os::NamesIn(folder_);
    if (!names) {
        // A folder that is not there holds no mail; one that is there but cannot be listed may.
        if (errno != ENOENT) loadFailures_.push_back({0, os::FileErrorFromErrno(errno, folder_)});
        return wereInFlight;
    }
    for (const std::string& name : *names) {
        const auto id = outbox::IdOfFileName(name);
        if (!id) continue;
        // A file that cannot be read keeps its number, so that no new mail is written over it.
        lastId_ = std::max(lastId_, *id);
        const os::FileResult<std::string> file = outbox::ReadMailFile(folder_, *id);
        if (!file) {
            loadFailures_.push_back({*id, file.error()});
            continue;
        }
        auto mail = outbox::Parse(file.value());
        // A file whose name and content disagree is not ours to act on.
        if (mail && mail->Id == *id) mails_.push_back(std::move(*mail));
    }
    std::sort(mails_.begin(), mails_.end(),
              [](const OutboxMail& a, const OutboxMail& b) { return a.Id < b.Id; });
    for (OutboxMail& m : mails_) {
        lastId_ = std::max(lastId_, m.Id);
        if (!takeOver || m.MailState != OutboxMail::State::InFlight) continue;
        m.MailState = OutboxMail::State::Unknown;
        // A retry's last reply would read as the reason; what is known is where it stopped.
        m.Reason = "送信中に終了"_sj;
        // Reported through WriteFailed; the mail is unknown in memory either way and never sent.
        (void)Save(m);
        wereInFlight.push_back(m.Id);
    }
    return wereInFlight;
}

const OutboxMail* Outbox::Find(uint32_t id) const {
    for (const OutboxMail& m : mails_)
        if (m.Id == id) return &m;
    return nullptr;
}

OutboxMail* Outbox::FindMutable(uint32_t id) {
    return const_cast<OutboxMail*>(std::as_const(*this).Find(id));
}

int Outbox::CountIn(OutboxMail::State state) const {
    return static_cast<int>(
        std::count_if(mails_.begin(), mails_.end(),
                      [state](const OutboxMail& m) { return m.MailState == state; }));
}

uint32_t Outbox::Add(OutboxMail mail, WallSeconds now) {
    mail.MailState = OutboxMail::State::Pending;
    mail.Queued = now;
    mail.NextTry = now;
    mail.Reason.clear();
    return Queue(std::move(mail));
}

uint32_t Outbox::AddFailed(OutboxMail mail, const std::string& reason, WallSeconds now) {
    mail.MailState = OutboxMail::State::Failed;
    mail.Queued = now;
    mail.NextTry = now;
    mail.Reason = reason;
    return Queue(std::move(mail));
}

uint32_t Outbox::Queue(OutboxMail mail) {
    mail.Id = lastId_ + 1;
    mail.Tries = 0;
    // Only a mail whose file is on disk is queued: the caller marks its entry sent on the
    // strength of it.
    if (!Save(mail)) return 0;
    lastId_ = mail.Id;
    mails_.push_back(std::move(mail));
    return lastId_;
}

const OutboxMail* Outbox::NextDue(WallSeconds now) const {
    for (const OutboxMail& m : mails_)
        if (m.MailState == OutboxMail::State::Pending && m.NextTry <= now) return &m;
    return nullptr;
}

bool Outbox::MarkInFlight(uint32_t id) {
    OutboxMail* m = FindMutable(id);
    if (!m) return false;
    const OutboxMail before = *m;
    m->MailState = OutboxMail::State::InFlight;
    ++m->Tries;
    if (Save(*m)) return true;
    // The file still says pending: sending now could send twice after a crash.
    *m = before;
    return false;
}

bool Outbox::Finish(uint32_t id, SendOutcome outcome, const std::string& reason, WallSeconds now,
                    int32_t limitHours, double delayScale) {
    OutboxMail* m = FindMutable(id);
    if (!m) return false;
    switch (outcome) {
        case SendOutcome::Delivered:
            Remove(id);
            return false;
        case SendOutcome::TryAgain:
            m->NextTry = NextTryAfterFailure(m->Queued, now, m->Tries, limitHours, delayScale);
            m->MailState = m->NextTry != 0 ? OutboxMail::State::Pending : OutboxMail::State::Failed;
            break;
        case SendOutcome::Unknown:
            m->MailState = OutboxMail::State::Unknown;
            break;
        case SendOutcome::Refused:
            m->MailState = OutboxMail::State::Failed;
            break;
    }
    m->Reason = reason;
    // Reported through WriteFailed; the outcome stands in memory either way.
    (void)Save(*m);
    return m->MailState == OutboxMail::State::Pending;
}

bool Outbox::RetryNow(uint32_t id, WallSeconds now) {
    OutboxMail* m = FindMutable(id);
    if (!m || m->MailState == OutboxMail::State::InFlight) return false;
    m->MailState = OutboxMail::State::Pending;
    m->NextTry = now;
    // The limit and the backoff count afresh from the user's decision.
    m->Queued = now;
    m->Tries = 0;
    return Save(*m);
}

bool Outbox::Drop(uint32_t id) {
    const OutboxMail* m = Find(id);
    if (!m || m->MailState == OutboxMail::State::InFlight) return false;
    Remove(id);
    return true;
}

bool Outbox::Save(const OutboxMail& mail) {
    const os::FileStatus written = outbox::WriteMailFile(folder_, mail);
    writeFailed_ = !written;
    // errno 0: the system said nothing, so there is no reason to give.
    lastWriteError_ =
        writeFailed_ && written.error().error != 0 ? os::ReasonText(written.error()) : "";
    return !writeFailed_;
}

void Outbox::Remove(uint32_t id) {
    // Nothing here can do better with a file that stays: the next load reads it back as it was.
    (void)os::RemoveFile(folder_ + "/" + outbox::FileName(id));
    mails_.erase(std::remove_if(mails_.begin(), mails_.end(),
                                [id](const OutboxMail& m) { return m.Id == id; }),
                 mails_.end());
}

}  // namespace zentrova
