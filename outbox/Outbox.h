#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/FileError.h"
#include "outbox/RetryRule.h"
#include "ports/SendOutcome.h"

// The outbox: every notification and digest mail is queued here before it is sent, one private
// file per mail in the work folder, so that a mail the server did not take is tried again across
// restarts, and a mail that failed stays visible until the user drops it. A file holds only the
// message (recipients, subject, body); the settings, and so the password, go into the mail
// script only when the mail is sent.
//
//   Outbox outbox(nativeWorkFolder);
//   outbox.Load();                                   // mails left by the last run
//   uint32_t id = outbox.Add(mail, now);             // on disk before anything is sent, or 0
//   if (outbox.MarkInFlight(id)) ... send ...        // on disk before the mail host runs
//   outbox.Finish(id, outcome, reason, now, limitHours);
namespace zentrova {

struct OutboxMail {
    enum class State {
        Pending,   // waits for NextTry
        InFlight,  // handed to the mail host; found so at a start, its outcome is unknown
        Failed,    // refused, or retried until the limit: not tried again unless the user asks
        Unknown,   // the server may have taken it: never tried again by itself
    };
    uint32_t Id = 0;
    State MailState = State::Pending;
    std::string Label;  // CP932: the entry's "MM/DD HH:MM subject", or the digest's title
    std::string To, Cc, Bcc, Subject;
    std::string Body;  // the body expression, as the sender takes it
    WallSeconds Queued = 0;
    WallSeconds NextTry = 0;
    int32_t Tries = 0;   // attempts started
    std::string Reason;  // CP932: why the last attempt failed
    // A notification's entry (NotificationKey) and method bit; empty and 0 for a digest. The
    // record is on disk before the entry is marked sent, so a start after a crash between the
    // two finds the mark to complete here.
    std::string EntryKey;
    uint16_t Method = 0;
};

// "送信待ち", "送信中", "送信失敗", "結果不明" (CP932): how the front ends name a state.
const std::string& StateLabel(OutboxMail::State state);

class Outbox {
public:
    // folder: the work folder in its native form.
    explicit Outbox(std::string folder);

    const std::string& Folder() const { return folder_; }

    // Reads the mails the folder holds. With takeOver (the program that sends), a mail still in
    // flight was being sent when the last run ended: it becomes Unknown (and is written so), and
    // its id is returned. Without it (a reader beside a running program) nothing is written.
    std::vector<uint32_t> Load(bool takeOver = true);

    // In id order (the order they were queued).
    const std::vector<OutboxMail>& Mails() const { return mails_; }
    const OutboxMail* Find(uint32_t id) const;
    int CountIn(OutboxMail::State state) const;

    // Queues a mail (its Id, state and times are set here), due at once. Returns its id once
    // its file is on disk; 0, with nothing queued, when the file cannot be written (see
    // LastWriteError).
    [[nodiscard]] uint32_t Add(OutboxMail mail, WallSeconds now);
    // Records a mail that failed before any attempt (no recipient), with its reason: shown as a
    // failure until the user drops it. Its id, or 0 as Add.
    [[nodiscard]] uint32_t AddFailed(OutboxMail mail, const std::string& reason, WallSeconds now);

    // The oldest pending mail whose time has come, or nullptr.
    const OutboxMail* NextDue(WallSeconds now) const;

    // Records that an attempt starts: written before the mail host runs, so that a crash during
    // the send leaves the mail in flight, never pending (which would send it twice). False, with
    // the mail still pending and nothing to be sent, when the file cannot be written.
    [[nodiscard]] bool MarkInFlight(uint32_t id);

    // Records the end of the attempt on the mail in flight (delayScale: see NextTryAfterFailure):
    // Delivered removes it, Unknown and Refused keep it as such, TryAgain makes it pending again
    // at NextTry, or failed when retries are off or past their limit. True when it waits for
    // another try, the one thing the outcome alone does not tell.
    bool Finish(uint32_t id, SendOutcome outcome, const std::string& reason, WallSeconds now,
                int32_t limitHours, double delayScale = 1.0);

    // The user's retry: a pending, failed or unknown mail is due at once. False when no such mail
    // or it is in flight.
    [[nodiscard]] bool RetryNow(uint32_t id, WallSeconds now);
    // The user's drop: the mail leaves the outbox. False when no such mail or it is in flight.
    [[nodiscard]] bool Drop(uint32_t id);

    // True when the last write of a mail's file failed (folder missing, disk full), and the
    // reason (CP932 text for the log, empty when none is known).
    bool WriteFailed() const { return writeFailed_; }
    const std::string& LastWriteError() const { return lastWriteError_; }

    // What the last Load could not read: a mail's file that is there but unreadable, a link or
    // another user's file (id, why), or the folder itself (id 0). Such a mail is neither sent
    // nor written over.
    struct LoadFailure {
        uint32_t Id;
        os::FileError Error;
    };
    const std::vector<LoadFailure>& LoadFailures() const { return loadFailures_; }

private:
    OutboxMail* FindMutable(uint32_t id);
    [[nodiscard]] uint32_t Queue(OutboxMail mail);
    [[nodiscard]] bool Save(const OutboxMail& mail);
    void Remove(uint32_t id);

    std::string folder_;
    std::vector<OutboxMail> mails_;
    std::vector<LoadFailure> loadFailures_;
    uint32_t lastId_ = 0;
    bool writeFailed_ = false;
    std::string lastWriteError_;
};

}  // namespace zentrova
