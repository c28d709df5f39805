#pragma once

// How one attempt to send a mail ended. The sender reads it from the mail host's exit status
// (OutcomeOfExitCode, mail/MailSender.h), the outbox decides on a retry from it and the engine
// logs it. It lives beside the ports because the sender and the outbox do not link each other.
namespace zentrova {

enum class SendOutcome {
    Delivered,  // the server took the message
    TryAgain,   // the server certainly did not take it: a retry is safe
    Unknown,    // the whole message may have reached the server: never retried
    Refused,    // a permanent failure: reported, never retried
};

}  // namespace zentrova
