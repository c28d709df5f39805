/*
 * Tests how MailSender runs the external mail host, using a shell script in its place. The fixture
 * writes that script to one temporary folder and points ZENTROVA_MAILHOST and FAKE_DIR at it. Each
 * test then prepares a small sender whose WorkFolder is a second temporary folder, sets the output
 * and exit status the script will give, and sends with Start and CheckMailResult polling or with
 * SendAndWait. The checks cover the script file's name, mode and handling of a link, how the first
 * output line becomes MailErrorText, how exit codes map to SendOutcome and MailFailure, when the
 * script is deleted, paths with shell characters, start failures, field refusals and reaping a
 * released process.
 */
#include <gtest/gtest.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <ostream>

#include "mail/MailScript.h"
#include "mail/MailSender.h"
#include "support/EnvAndFiles.h"
#include "text/Literal.h"

namespace zentrova {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::ScopedEnv;
using testing::TempFolder;
using testing::WriteFile;

// Stands in for the mail host: records the path and mode of the script it was given and the
// script itself, prints the prepared output and exits with the prepared status.
const char* kFakeHost = R"sh(#!/bin/sh
printf '%s' "$1" > "$FAKE_DIR/arg"
stat -c %a "$1" > "$FAKE_DIR/mode"
cat "$1" > "$FAKE_DIR/script"
cat "$FAKE_DIR/output" 2>/dev/null
status="$(cat "$FAKE_DIR/status" 2>/dev/null || echo 0)"
[ "$status" = kill ] && kill -9 $$
exit "$status"
)sh";

// The constructor writes the host script with mode 0755 so it can run. fake_ is declared before
// host_ and fakeDir_, so its folder exists when they read its path.
class MailSenderRun : public ::testing::Test {
protected:
    MailSenderRun() { WriteFile(fake_ / "host.sh", kFakeHost, 0755); }

    // Sets only the fields a send needs: no server, no name, no Cc, Bcc or body. Tests that reuse
    // a sender call it again to restore them.
    void Prepare(MailSender& m) {
        m.WorkFolder = work_.Path();
        m.Account.UseSmtpServer = 0;
        m.Account.FromAddress = "taro@example.jp";
        m.MailTo = "hanako@example.jp";
        m.MailSubject = "Meeting";
    }
    // The status is written as decimal text for the host script to read with cat; with no status
    // file it exits 0.
    void WillPrint(const std::string& output, int status = 0) {
        WriteFile(fake_ / "output", output);
        WriteFile(fake_ / "status", std::to_string(status));
    }
    // Polls until the mail host has ended (each poll waits at most 10 ms).
    static MailProgress Finish(MailSender& m) {
        MailProgress r = MailProgress::Running;
        // Stops at the first result other than Running. If the bound is reached, Running is
        // returned and the test's comparison fails.
        for (int i = 0; i < 100'000 && r == MailProgress::Running; ++i) r = m.CheckMailResult();
        return r;
    }
    std::string WorkFile(const MailSender& m, const char* ext) const {
        // The work files are named "$$$_MailCtrl_" followed by the sender's tag and the extension,
        // inside the work folder.
        return work_ / ("$$$_MailCtrl_" + m.FileTag + ext);
    }
    // The host script's first step writes the arg file, so the file's presence shows the host was
    // run.
    bool HostRan() const { return Exists(fake_ / "arg"); }

    TempFolder work_;
    TempFolder fake_;
    // These point the sender at the host script and tell the host script where to record what it
    // saw.
    ScopedEnv host_{"ZENTROVA_MAILHOST", fake_ / "host.sh"};
    ScopedEnv fakeDir_{"FAKE_DIR", fake_.Path()};
};

TEST(MailSender, TagsAreEightUpperHexDigitsAndDifferWhileSendersLive) {
    MailSender a;
    MailSender b;
    for (const auto* m : {&a, &b}) {
        // Eight upper-case hex digits; two senders alive together must get different tags.
        EXPECT_EQ(m->FileTag.size(), 8u);
        EXPECT_EQ(m->FileTag.find_first_not_of("0123456789ABCDEF"), std::string::npos)
            << m->FileTag;
    }
    EXPECT_NE(a.FileTag, b.FileTag);
    // A sender that has started nothing reports EndedQuietly.
    EXPECT_EQ(a.CheckMailResult(), MailProgress::EndedQuietly);  // nothing sent yet
}

TEST_F(MailSenderRun, ScriptIsWrittenUserOnlyAndReplacesALinkNeverFollowingIt) {
    MailSender m;
    Prepare(m);
    WriteFile(work_ / "victim", "keep");
    // A link to another file is planted at the exact path the script will be written to.
    ASSERT_EQ(symlink((work_ / "victim").c_str(), WorkFile(m, ".vbs").c_str()), 0);
    EXPECT_TRUE(m.SendAndWait().Sent());
    EXPECT_EQ(ReadFile(fake_ / "arg"), WorkFile(m, ".vbs"));
    // stat prints the octal permission bits followed by a line feed, so "600\n" means read and
    // write for the owner only.
    EXPECT_EQ(ReadFile(fake_ / "mode"), "600\n");
    EXPECT_EQ(ReadFile(fake_ / "script"), mail::ComposeMailScript(m));
    // The target is unchanged, so the link was replaced by the script rather than written through.
    EXPECT_EQ(ReadFile(work_ / "victim"), "keep");
    // The log file also gets mode 0600.
    EXPECT_EQ(testing::FileMode(WorkFile(m, ".log")), 0600u);
}

struct LogCase {
    const char* name;
    friend void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }
    std::string output;
    int status;
    MailProgress result;
    std::string errorText;
};

constexpr MailProgress kQuiet = MailProgress::EndedQuietly;
constexpr MailProgress kError = MailProgress::EndedWithError;

// Only the first line up to CR LF counts: the CR is dropped and the LF kept. An empty first line
// means success, even when later lines follow. The result is at most 255 bytes: 254 bytes plus LF
// fits, 300 bytes are cut to 255 with no LF, and a 2-byte character at bytes 255 to 256 is dropped
// whole, leaving 254.
const LogCase kLogs[] = {
    {"no_output_is_success", "", 0, kQuiet, ""},
    {"first_line_is_the_error_with_its_line_feed", "refused\r\nsecond\r\n", 0, kError, "refused\n"},
    {"empty_first_line_is_success", "\r\nsecond line\r\n", 0, kQuiet, ""},
    {"line_without_line_end", "no end", 0, kError, "no end"},
    {"long_line_cut_to_255_bytes", std::string(300, 'x') + "\r\n", 0, kError,
     std::string(255, 'x')},
    {"254_bytes_keep_their_line_feed", std::string(254, 'x') + "\r\n", 0, kError,
     std::string(254, 'x') + "\n"},
    {"cut_never_splits_a_character", std::string(254, 'x') + "\x82\xa0\r\n", 0, kError,
     std::string(254, 'x')},
    // A mail host that dies without a word must not pass for a sent mail.
    {"silent_failure_is_an_error", "", 3, kError,
     "メール送信プログラムが異常終了しました (終了コード 3)"_sj},
};

class MailSenderLog : public MailSenderRun, public ::testing::WithParamInterface<LogCase> {};

TEST_P(MailSenderLog, FirstLineBecomesTheResult) {
    MailSender m;
    Prepare(m);
    WillPrint(GetParam().output, GetParam().status);
    // Start returns as soon as the host is running; Finish then polls until it ends.
    ASSERT_EQ(m.Start().kind, MailSendResult::Kind::Running);
    EXPECT_EQ(Finish(m), GetParam().result);
    EXPECT_EQ(m.MailErrorText, GetParam().errorText);
    // Once the end has been reported, the sender holds no process and reports EndedQuietly again.
    EXPECT_EQ(m.CheckMailResult(), kQuiet);  // nothing held any more
}

INSTANTIATE_TEST_SUITE_P(Cases, MailSenderLog, ::testing::ValuesIn(kLogs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MailSenderRun, SynchronousSendReturnsTheExitCodeAndTheFirstLine) {
    MailSender m;
    Prepare(m);
    // Exit status 5 with a line of output: SendAndWait reports Ended with that code, the mail
    // counts as not sent, and the line becomes MailErrorText.
    WillPrint("server said no\r\n", 5);
    const MailSendResult refused = m.SendAndWait();
    EXPECT_EQ(refused.kind, MailSendResult::Kind::Ended);
    EXPECT_EQ(refused.code, 5);
    EXPECT_FALSE(refused.Sent());
    EXPECT_EQ(m.MailErrorText, "server said no\n");
    // A second send on the same sender clears the previous MailErrorText.
    WillPrint("", 0);
    const MailSendResult sent = m.SendAndWait();
    EXPECT_EQ(sent.kind, MailSendResult::Kind::Ended);
    EXPECT_EQ(sent.code, 0);
    EXPECT_TRUE(sent.Sent());
    EXPECT_EQ(m.MailErrorText, "");
}

struct OutcomeCase {
    const char* name;
    friend void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }
    // Killed by SIGKILL, the host ends with the code 128 + 9 = 137.
    const char* status;  // the stand-in's exit status, or "kill" for death by SIGKILL
    int exitCode;
    SendOutcome outcome;
};

// Whoever retries a mail reads its outcome from the mail host's exit code, in both modes.
const OutcomeCase kOutcomes[] = {
    {"sent", "0", 0, SendOutcome::Delivered},
    {"tempfail_is_safe_to_retry", "75", 75, SendOutcome::TryAgain},
    {"ioerr_is_unknown", "74", 74, SendOutcome::Unknown},
    {"refused_recipient_is_permanent", "67", 67, SendOutcome::Refused},
    {"killed_is_unknown", "kill", 128 + 9, SendOutcome::Unknown},
};

class MailSenderOutcome : public MailSenderRun,
                          public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(MailSenderOutcome, ComesFromTheMailHostsExitCode) {
    const auto& c = GetParam();
    // The status file is written once and serves the background runs as well as the synchronous
    // one.
    WriteFile(fake_ / "status", c.status);
    for (int temp : {0, 1}) {  // the mail host alone, or under the shell that deletes the script
        MailSender m;
        Prepare(m);
        m.TempFileDelete = temp;
        ASSERT_EQ(m.Start().kind, MailSendResult::Kind::Running);
        // MailHostExitCode stays -1 until the end of the process has been seen.
        EXPECT_EQ(m.MailHostExitCode, -1) << "not known while it runs";
        Finish(m);
        EXPECT_EQ(m.MailHostExitCode, c.exitCode) << temp;
        EXPECT_EQ(m.Outcome(), c.outcome) << temp;
    }
    MailSender m;
    Prepare(m);
    const MailSendResult r = m.SendAndWait();
    EXPECT_EQ(r.kind, MailSendResult::Kind::Ended);
    EXPECT_EQ(r.code, c.exitCode);
    EXPECT_EQ(m.MailHostExitCode, c.exitCode);
    EXPECT_EQ(m.Outcome(), c.outcome);
}

INSTANTIATE_TEST_SUITE_P(Cases, MailSenderOutcome, ::testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return std::string(info.param.name); });

// The contract with the outbox: only 75 is retried, and whatever may have delivered the whole
// message is unknown, never retried.
TEST(SendOutcome, FollowsTheExitCodeContract) {
    // The exit code alone decides the outcome. 75 is TryAgain. Codes after which the message may
    // already have gone out (74, -1, kStillRunning, deaths by signal) are Unknown. Any other
    // nonzero code is Refused, including 128 itself and kStartFailed.
    const struct {
        int exitCode;
        SendOutcome outcome;
    } cases[] = {
        {0, SendOutcome::Delivered},
        {EX_TEMPFAIL, SendOutcome::TryAgain},
        {EX_IOERR, SendOutcome::Unknown},  // sent, no final reply
        {-1, SendOutcome::Unknown},        // no status
        {MailSender::kStillRunning, SendOutcome::Unknown},
        {128 + 9, SendOutcome::Unknown},   // SIGKILL
        {128 + 15, SendOutcome::Unknown},  // SIGTERM
        {1, SendOutcome::Refused},
        {EX_DATAERR, SendOutcome::Refused},
        {EX_NOUSER, SendOutcome::Refused},  // 550 on RCPT
        {EX_UNAVAILABLE, SendOutcome::Refused},
        {EX_PROTOCOL, SendOutcome::Refused},
        {EX_NOPERM, SendOutcome::Refused},
        {EX_CONFIG, SendOutcome::Refused},
        {MailSender::kStartFailed, SendOutcome::Refused},
        {128, SendOutcome::Refused},
    };
    for (const auto& c : cases) EXPECT_EQ(OutcomeOfExitCode(c.exitCode), c.outcome) << c.exitCode;
}

// The kind of failure the user is told: the exit codes that name one, else the step the mail
// host's line starts with (tools/mailhost/README.md), for a temporary refusal as for a permanent
// one. Whatever a word further on says, only the step counts.
TEST(MailFailureKind, FollowsTheExitCodeAndTheStep) {
    using Kind = MailSendResult::Kind;
    // The exit code decides first: 0, or StatusLost with code 0, is None, and StillRunning is
    // Connection. Otherwise the step the line starts with picks the kind: AUTH means Login, RCPT
    // TO means Recipient, and connect, TLS or STARTTLS mean Connection. A line starting with DATA
    // is Other even when later words name another step. NotStarted, AddressRefused and NotPrepared
    // are always Other, whatever the line says.
    const struct {
        MailSendResult result;
        const char* line;
        MailFailure kind;
    } cases[] = {
        {{Kind::Ended, 0}, "", MailFailure::None},
        {{Kind::StatusLost, 0}, "", MailFailure::None},
        {{Kind::Ended, EX_NOPERM},
         "AUTH: 535 5.7.8 Authentication credentials invalid",
         MailFailure::Login},
        {{Kind::Ended, EX_TEMPFAIL},
         "AUTH: 454 4.7.0 Temporary authentication failure",
         MailFailure::Login},
        {{Kind::Ended, EX_UNAVAILABLE},
         "AUTH 127.0.0.1:25: the server does not support authentication",
         MailFailure::Login},
        {{Kind::Ended, EX_NOUSER}, "RCPT TO <a@b>: 550 5.1.1 User unknown", MailFailure::Recipient},
        {{Kind::Ended, EX_NOUSER}, "sendmail: user unknown", MailFailure::Recipient},
        {{Kind::Ended, EX_TEMPFAIL},
         "RCPT TO <a@b>: 450 4.2.0 Mailbox busy",
         MailFailure::Recipient},
        {{Kind::Ended, EX_NOHOST}, "connect mail.invalid:25: not found", MailFailure::Connection},
        {{Kind::Ended, EX_TEMPFAIL},
         "connect 127.0.0.1:2525: Connection refused",
         MailFailure::Connection},
        {{Kind::Ended, EX_TEMPFAIL},
         "TLS 127.0.0.1:465: handshake failed",
         MailFailure::Connection},
        {{Kind::Ended, EX_TEMPFAIL}, "STARTTLS 127.0.0.1:25: certificate", MailFailure::Connection},
        {{Kind::StatusLost, 1},
         "connect 127.0.0.1:2525: Connection refused",
         MailFailure::Connection},
        {{Kind::StillRunning, MailSender::kStillRunning}, "", MailFailure::Connection},
        {{Kind::Ended, EX_TEMPFAIL}, "DATA: 451 4.3.0 AUTH RCPT TO connect", MailFailure::Other},
        {{Kind::Ended, EX_DATAERR},
         "MAIL FROM: 553 5.7.1 Sender address rejected",
         MailFailure::Other},
        {{Kind::Ended, EX_IOERR}, "DATA: no final reply", MailFailure::Other},
        {{Kind::Ended, 1}, "", MailFailure::Other},
        {{Kind::NotStarted, MailSender::kStartFailed}, "connect x", MailFailure::Other},
        {{Kind::AddressRefused, -2}, "AUTH", MailFailure::Other},
        {{Kind::NotPrepared, -1}, "", MailFailure::Other},
    };
    for (const auto& c : cases) {
        // A line feed is added because MailErrorText keeps the LF of the first line.
        EXPECT_EQ(ClassifyMailFailure(c.result, std::string(c.line) + "\n"), c.kind)
            << static_cast<int>(c.result.kind) << " " << c.result.code << " " << c.line;
    }
}

struct DeleteCase {
    const char* name;
    friend void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }
    bool inBackground;  // Start, else SendAndWait
    int tempFileDelete;
    int attestation;
    bool deleted;
};

// In the background, the script is deleted when TempFileDelete asks for it or when it holds a
// password. SendAndWait keeps the script despite TempFileDelete 1 and deletes it only when it
// holds a password.
const DeleteCase kDeletes[] = {
    {"async_asked_to_delete", true, 1, 0, true},
    {"async_kept", true, 0, 0, false},
    {"async_password_always_deleted", true, 0, 1, true},
    {"sync_keeps_without_password", false, 1, 0, false},
    {"sync_password_deleted", false, 0, 1, true},
};

class MailSenderScriptDeletion : public MailSenderRun,
                                 public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(MailSenderScriptDeletion, FollowsTempFileDeleteAndThePassword) {
    MailSender m;
    Prepare(m);
    m.Account.UseSmtpServer = 1;
    // The host script connects to nothing; the server only makes the script hold the login, and
    // with attestation 1 the password.
    m.Account.SmtpServer = "127.0.0.1";
    m.Account.Attestation = GetParam().attestation;
    m.Account.SmtpUser = "taro";
    m.Account.SmtpPass = "secret";
    m.TempFileDelete = GetParam().tempFileDelete;
    if (GetParam().inBackground) {
        ASSERT_EQ(m.Start().kind, MailSendResult::Kind::Running);
        EXPECT_EQ(Finish(m), kQuiet) << m.MailErrorText;
    } else {
        EXPECT_TRUE(m.SendAndWait().Sent());
    }
    EXPECT_TRUE(HostRan());
    EXPECT_EQ(Exists(WorkFile(m, ".vbs")), !GetParam().deleted);
}

INSTANTIATE_TEST_SUITE_P(Cases, MailSenderScriptDeletion, ::testing::ValuesIn(kDeletes),
                         [](const auto& info) { return std::string(info.param.name); });

// Quotes, $(...), backquotes and a line break in the folder name are only bytes of a path.
TEST_F(MailSenderRun, NoCharacterOfAPathChangesTheCommand) {
    // The folder name holds quotes, $(...), backquotes, a line feed and "-rf x"; all of it must
    // reach the host as plain path bytes.
    const std::string folder = work_ / "a'b \"c\" $(touch pwned1) `touch pwned2` \n-rf x";
    std::filesystem::create_directory(folder);
    MailSender m;
    Prepare(m);
    m.WorkFolder = folder;
    // TempFileDelete 1 also sends the path through the shell that deletes the script.
    m.TempFileDelete = 1;
    ASSERT_EQ(m.Start().kind, MailSendResult::Kind::Running);
    EXPECT_EQ(Finish(m), kQuiet) << m.MailErrorText;
    const std::string script = folder + "/$$$_MailCtrl_" + m.FileTag + ".vbs";
    // The host received the path byte for byte as a single argument.
    EXPECT_EQ(ReadFile(fake_ / "arg"), script);
    // The script was deleted and the log kept, so the deleting step worked on the unusual path
    // too.
    EXPECT_FALSE(Exists(script));
    EXPECT_TRUE(Exists(folder + "/$$$_MailCtrl_" + m.FileTag + ".log"));
    // Neither command substitution ran, in the current folder or in the work folder.
    for (const char* planted : {"pwned1", "pwned2"}) {
        EXPECT_FALSE(Exists(planted));
        EXPECT_FALSE(Exists(work_ / planted));
    }
}

TEST_F(MailSenderRun, MailHostThatCannotStartIsAFailureNotASilentSuccess) {
    // Overrides the fixture's host for this test only, with a path that does not exist.
    ScopedEnv missing("ZENTROVA_MAILHOST", fake_ / "no-such-host");
    MailSender m;
    Prepare(m);
    m.Account.UseSmtpServer = 1;
    // Attestation 1 with a password makes the script hold the password, so the test can check that
    // it is not left behind.
    m.Account.Attestation = 1;
    m.Account.SmtpPass = "secret";
    EXPECT_EQ(m.Start().kind, MailSendResult::Kind::NotStarted);
    EXPECT_NE(m.MailErrorText, "");
    // Nothing is running after a failed start.
    EXPECT_EQ(m.CheckMailResult(), kQuiet);     // nothing is held
    EXPECT_FALSE(Exists(WorkFile(m, ".vbs")));  // the password does not stay behind
    const MailSendResult waited = m.SendAndWait();
    EXPECT_EQ(waited.kind, MailSendResult::Kind::NotStarted);
    EXPECT_EQ(waited.code, MailSender::kStartFailed);
    EXPECT_FALSE(waited.Sent());
    // The error text names the host path that could not be started.
    EXPECT_NE(m.MailErrorText.find("no-such-host"), std::string::npos);
    EXPECT_FALSE(Exists(WorkFile(m, ".vbs")));
}

TEST_F(MailSenderRun, MissingWorkFolderStartsNothing) {
    MailSender m;
    Prepare(m);
    m.WorkFolder = work_ / "missing";
    // A missing work folder gives NotPrepared with code -1 in both modes, and the host is never
    // run.
    EXPECT_EQ(m.Start().kind, MailSendResult::Kind::NotPrepared);
    const MailSendResult waited = m.SendAndWait();
    EXPECT_EQ(waited.kind, MailSendResult::Kind::NotPrepared);
    EXPECT_EQ(waited.code, -1);
    EXPECT_FALSE(HostRan());
    EXPECT_EQ(m.CheckMailResult(), kQuiet);
}

struct Refusal {
    const char* name;
    friend void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }
    std::function<void(MailSender&)> spoil;
    MailSendResult result;
    mail::MailField field;
};

// A control character in an address could add a recipient: that refusal has a result of its
// own, so the engine can say the entry's address was refused. Other fields are not prepared.
constexpr MailSendResult kOtherField{MailSendResult::Kind::NotPrepared, -1};
constexpr MailSendResult kAddress{MailSendResult::Kind::AddressRefused, -2};

// Tabs are refused here in the sender name and To, though a subject may hold them.
const Refusal kRefusals[] = {
    {"subject_bell", [](MailSender& m) { m.MailSubject = "two\alines"; }, kOtherField,
     mail::MailField::Subject},
    {"name_tab", [](MailSender& m) { m.Account.Name = "Ta\tro"; }, kOtherField,
     mail::MailField::SenderName},
    {"to_line_break", [](MailSender& m) { m.MailTo = "a@example.jp\nBcc: x@evil"; }, kAddress,
     mail::MailField::To},
    {"to_tab", [](MailSender& m) { m.MailTo = "a@example.jp\tb@example.jp"; }, kAddress,
     mail::MailField::To},
    {"cc_escape", [](MailSender& m) { m.MailCc = "c@example.jp\x1b"; }, kAddress,
     mail::MailField::Cc},
    {"bcc_carriage_return", [](MailSender& m) { m.MailBcc = "\rd@example.jp"; }, kAddress,
     mail::MailField::Bcc},
    {"sender_delete", [](MailSender& m) { m.Account.FromAddress = "taro@example.jp\x7f"; },
     kAddress, mail::MailField::SenderAddress},
};

class MailSenderRefusal : public MailSenderRun, public ::testing::WithParamInterface<Refusal> {};

TEST_P(MailSenderRefusal, WritesAndStartsNothingAndNamesTheField) {
    MailSender m;
    Prepare(m);
    GetParam().spoil(m);
    // The same spoiled sender is tried in both modes, and each attempt must set RefusedField and
    // the control-character message.
    for (bool inBackground : {false, true}) {
        const MailSendResult r = inBackground ? m.Start() : m.SendAndWait();
        EXPECT_EQ(r.kind, GetParam().result.kind) << inBackground;
        EXPECT_EQ(r.code, GetParam().result.code) << inBackground;
        EXPECT_EQ(m.RefusedField, GetParam().field);
        EXPECT_NE(m.MailErrorText.find("制御文字"_sj), std::string::npos);
    }
    // The work folder is still empty: a refusal writes neither script nor log.
    EXPECT_TRUE(std::filesystem::is_empty(work_.Path()));
    EXPECT_FALSE(HostRan());
    // The next send starts clean.
    Prepare(m);
    // Prepare does not touch Cc, Bcc or Name, so the values the spoil may have set are cleared
    // here.
    m.MailCc.reset();
    m.MailBcc.reset();
    m.Account.Name.clear();
    EXPECT_TRUE(m.SendAndWait().Sent());
    // A successful send resets RefusedField to None.
    EXPECT_EQ(m.RefusedField, mail::MailField::None);
}

INSTANTIATE_TEST_SUITE_P(Cases, MailSenderRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MailSenderRun, ReleasedMailHostIsReapedNotLeftAZombie) {
    MailSender m;
    Prepare(m);
    const auto before = testing::ChildProcesses();
    ASSERT_EQ(m.Start().kind, MailSendResult::Kind::Running);
    // Child processes that exist after Start but not before it; exactly one new child must be the
    // host.
    auto after = testing::ChildProcesses();
    std::erase_if(
        after, [&](pid_t p) { return std::find(before.begin(), before.end(), p) != before.end(); });
    ASSERT_EQ(after.size(), 1u);
    const pid_t pid = after[0];
    // Releasing gives up the process without waiting for it, so the host can become a zombie.
    m.ReleaseMailProcess();
    // Waits up to 60,000 polls of 1 ms each for the host to exit and become a zombie.
    for (int i = 0; i < 60'000 && testing::ProcessState(pid) != 'Z'; ++i) {
        timespec ms{0, 1'000'000};
        nanosleep(&ms, nullptr);
    }
    ASSERT_EQ(testing::ProcessState(pid), 'Z');
    // Collects released processes that have exited; a state of 0 means the process no longer
    // exists.
    MailSender::ReapReleasedProcesses();
    EXPECT_EQ(testing::ProcessState(pid), 0);
    EXPECT_EQ(m.CheckMailResult(), kQuiet);  // released: nothing held
}

}  // namespace
}  // namespace zentrova
