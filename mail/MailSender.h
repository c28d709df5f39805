#pragma once

#include <optional>
#include <string>

#include "mail/MailScript.h"
#include "mail/ScriptGuard.h"
#include "os/Process.h"
#include "ports/SendOutcome.h"
#include "settings/Settings.h"

namespace zentrova {

// What the mail host's exit code says about the message: the contract between the mail host and
// whoever decides on a retry (tools/mailhost/README.md). 0 is Delivered; 75 (EX_TEMPFAIL)
// TryAgain; 74 (EX_IOERR), a mail host killed by a signal or still running, and no status (−1)
// Unknown; every other code Refused.
SendOutcome OutcomeOfExitCode(int exitCode);

// The mail sender. For each message it writes a mail script into the work folder and runs the
// mail host (zentrova-mailhost) on it, either waiting for it (the mail test) or in the background
// with its output captured in a log whose first line is the error text (notifications, digests).
//
// Files in the work folder, named with the sender's tag: "$$$_MailCtrl_<tag>.vbs" (the script,
// user-only) and "$$$_MailCtrl_<tag>.log" (the mail host's output). The mail host is the one
// beside the running program, or the one that ZENTROVA_MAILHOST names.
class MailSender {
public:
    // The script's file name: kScriptPrefix, the sender's tag, kScriptExtension.
    static constexpr char kScriptPrefix[] = "$$$_MailCtrl_";
    static constexpr char kScriptExtension[] = ".vbs";

    static constexpr int kSynchronous = 1;
    static constexpr int kAsynchronous = 2;
    // Synchronous result when the mail host was still running after the 60-second wait.
    static constexpr int kStillRunning = 259;
    // Synchronous result when the mail host could not be started (a shell's "cannot execute").
    static constexpr int kStartFailed = 127;
    // Either mode: the sender's address or a recipient list holds a line break or another
    // control character; nothing is written. RefusedField names the field.
    static constexpr int kAddressRefused = -2;
    // The longest CheckMailResult waits for the mail host to end, in milliseconds.
    static constexpr int kPollWaitMs = 10;

    MailSender();
    // Removes no file and does not stop a running mail host (it is reaped later).
    virtual ~MailSender();
    MailSender(const MailSender&) = delete;
    MailSender& operator=(const MailSender&) = delete;

    // Mode 1 (synchronous): kAddressRefused as above; −1 when the other fields are refused or the
    // script cannot be written; kStartFailed when the mail host cannot be started; else the mail
    // host's exit code (0 = sent) or kStillRunning. MailErrorText holds the first line of its
    // output, if any. Mode 2 (asynchronous): kAddressRefused; −1 when the other fields are refused,
    // the script cannot be written or the mail host cannot be started (nothing is held then, and
    // MailErrorText says why); 1 when the mail host runs and is held for CheckMailResult.
    [[nodiscard]] int SendMail(int mode);

    // 1 while the held mail host runs; 0 when it has ended without output (or none is held);
    // −1 when it has ended with output, whose first line (at most text::kShortTextBytes) is now in
    // MailErrorText, or when it failed without a word (killed, crashed).
    [[nodiscard]] int CheckMailResult();

    // Gives up the held mail host without stopping it.
    void ReleaseMailProcess();

    // Collects released mail hosts that have ended, so none stays a zombie. Called by every
    // SendMail and CheckMailResult; the controller may also call it from a timer.
    static void ReapReleasedProcesses();

    // The sender and the SMTP account, as the settings hold them (texts CP932, TlsCaFile a
    // native path); SmtpPass goes into the script only with UseSmtpServer not 0 and Attestation 1.
    // Set by the caller before each SendMail, with the message fields below.
    MailSettings Account;
    // Message fields, CP932.
    std::string MailTo;
    std::optional<std::string> MailCc;
    std::optional<std::string> MailBcc;
    std::string MailSubject;
    std::string MailBody;  // a string expression of the script language, written unchanged
    std::string WorkFolder;
    int TempFileDelete = 0;  // 1: the script is deleted once the mail host has ended

    std::string MailErrorText;  // CP932; empty after construction and at the start of a send
    // The mail host's exit code once the last send has ended (a synchronous SendMail returned,
    // CheckMailResult returned 0 or −1): 128 + N when signal N ended it, kStillRunning after the
    // synchronous wait, −1 when none is known (nothing ran, released, status lost).
    int MailHostExitCode = -1;
    // How the last send ended, once it has (as for MailHostExitCode): read from the exit code;
    // without one, only the mail host's output tells, and a word from it leaves the outcome
    // unknown.
    SendOutcome Outcome() const;
    // The field the last SendMail refused (None when none was), so that a caller can name it.
    mail::MailField RefusedField = mail::MailField::None;
    const std::string FileTag;  // 8 upper-case hex digits, unique among living senders

private:
    [[nodiscard]] int SendSynchronous(const std::string& script, const std::string& log,
                                      bool carriesPassword);
    [[nodiscard]] int SendAsynchronous(const std::string& script, const std::string& log,
                                       bool deleteScript);
    // Sets MailErrorText from the log's first line; true when there was one.
    [[nodiscard]] bool TakeFirstLogLine(const std::string& nativeLogPath);

    std::optional<os::Process> process_;
    std::string workFolder_;  // the folder of the last send, for its log
    // The script of the send in progress, while it is to be removed after the run: a signal that
    // ends the program meanwhile removes it (mail::RemoveScriptsOnSignals).
    std::optional<mail::PendingScript> pending_;
};

}  // namespace zentrova

namespace zentrova::mail {

// MailErrorText keeps the line feed of the log's first line; in a log line or a label it would
// start a line of its own.
std::string WithoutLineEnd(std::string text);

}  // namespace zentrova::mail
