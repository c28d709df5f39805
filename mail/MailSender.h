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

// How a send went, as MailSender::SendAndWait and MailSender::Start report it. The code is the
// mail host's exit code where it ended, else the number given for the kind below.
struct MailSendResult {
    enum class Kind {
        // The sender's address or a recipient list holds a line break or another control
        // character; nothing is written, RefusedField names the field. Code −2.
        AddressRefused,
        // Another field is refused, or the script cannot be written. Code −1.
        NotPrepared,
        // The mail host cannot be started; MailErrorText says why. Code MailSender::kStartFailed.
        NotStarted,
        // Start: the mail host runs and is held for CheckMailResult. Code 1.
        Running,
        // SendAndWait: the mail host has ended; the code is its exit code (0 = sent).
        Ended,
        // SendAndWait: the mail host has ended but its status went elsewhere, so its output is
        // the only witness. Code 1 when it said something, else 0.
        StatusLost,
        // SendAndWait: the mail host still ran after the wait and was released. Code
        // MailSender::kStillRunning.
        StillRunning,
    };
    Kind kind = Kind::NotPrepared;
    int code = -1;

    // The mail went out, as far as the sender can tell: a clean exit, or an end without a status
    // and without a word.
    bool Sent() const { return (kind == Kind::Ended || kind == Kind::StatusLost) && code == 0; }
};

// What kind of trouble a send that did not go out met, as the user is told it. Read from the
// mail host's exit code and the step its error line starts with (tools/mailhost/README.md):
// Login, a refused or impossible login (5xx or 4xx to AUTH, credentials but no AUTH offered);
// Connection, no conversation with the server (a name that does not resolve, a refused or
// silent connection, TLS, a mail host still running after the wait); Recipient, RCPT TO refused;
// Other, everything else (nothing to tell apart, or a failure before the mail host ran).
enum class MailFailure { None, Login, Connection, Recipient, Other };
MailFailure ClassifyMailFailure(const MailSendResult& result, const std::string& errorText);

// How the held mail host stands when CheckMailResult looks.
enum class MailProgress {
    Running,
    // It has ended without output, or none is held.
    EndedQuietly,
    // It has ended with output, whose first line (at most text::kShortTextBytes) is now in
    // MailErrorText, or it failed without a word (killed, crashed).
    EndedWithError,
};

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

    // The code of MailSendResult::Kind::StillRunning, and MailHostExitCode then.
    static constexpr int kStillRunning = 259;
    // The code of MailSendResult::Kind::NotStarted (a shell's "cannot execute").
    static constexpr int kStartFailed = 127;
    // The longest CheckMailResult waits for the mail host to end by default, in milliseconds.
    static constexpr int kPollWaitMs = 10;

    MailSender();
    // Removes no file and does not stop a running mail host (it is reaped later).
    virtual ~MailSender();
    MailSender(const MailSender&) = delete;
    MailSender& operator=(const MailSender&) = delete;

    // Sends and waits for the mail host (the mail test): AddressRefused, NotPrepared, NotStarted,
    // Ended, StatusLost or StillRunning. MailErrorText holds the first line of its output, if
    // any.
    [[nodiscard]] MailSendResult SendAndWait();
    // Starts the mail host in the background (notifications, digests): AddressRefused,
    // NotPrepared, NotStarted (nothing is held then, and MailErrorText says why) or Running.
    [[nodiscard]] MailSendResult Start();

    // Waits at most maxWaitMs for the held mail host to end (it wakes at the end itself).
    [[nodiscard]] MailProgress CheckMailResult(int maxWaitMs = kPollWaitMs);
    // Becomes readable once the held mail host has ended, for an event loop to watch instead of
    // looking every so often; not valid when none is held or the kernel cannot tell.
    os::FileDescriptor MailHostExitNotice() const;

    // Gives up the held mail host without stopping it.
    void ReleaseMailProcess();

    // Collects released mail hosts that have ended, so none stays a zombie. Called by every
    // send and CheckMailResult; the controller may also call it from a timer.
    static void ReapReleasedProcesses();

    // The sender and the SMTP account, as the settings hold them (texts CP932, TlsCaFile a
    // native path); SmtpPass goes into the script only with UseSmtpServer not 0 and Attestation 1.
    // Set by the caller before each send, with the message fields below.
    MailSettings Account;
    // Message fields, CP932.
    std::string MailTo;
    std::optional<std::string> MailCc;
    std::optional<std::string> MailBcc;
    std::string MailSubject;
    std::string MailBody;  // a string expression of the script language, written unchanged
    std::string WorkFolder;
    int TempFileDelete = 0;  // 1: Start's script is deleted once the mail host has ended

    std::string MailErrorText;  // CP932; empty after construction and at the start of a send
    // The mail host's exit code once the last send has ended (SendAndWait returned,
    // CheckMailResult said it ended): 128 + N when signal N ended it, kStillRunning after
    // SendAndWait's wait, −1 when none is known (nothing ran, released, status lost).
    int MailHostExitCode = -1;
    // How the last send ended, once it has (as for MailHostExitCode): read from the exit code;
    // without one, only the mail host's output tells, and a word from it leaves the outcome
    // unknown.
    SendOutcome Outcome() const;
    // The field the last send refused (None when none was), so that a caller can name it.
    mail::MailField RefusedField = mail::MailField::None;
    const std::string FileTag;  // 8 upper-case hex digits, unique among living senders

private:
    // The files of a send whose script is written.
    struct ScriptFiles {
        std::string script;
        std::string log;
        bool deleteScript = false;  // once the mail host has ended
    };
    // Starts a send: refuses the fields or writes the script into files. Nothing when the
    // script is written, else why not. TempFileDelete counts only for a run in the background.
    [[nodiscard]] std::optional<MailSendResult> PrepareScript(bool inBackground,
                                                              ScriptFiles& files);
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
