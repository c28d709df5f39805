#include <gtest/gtest.h>
#include <sysexits.h>

#include <ostream>
#include <string>

#include "MailHostFixture.h"

// The mail host against the scripted server: the replies a real server gives only now and then,
// a server that goes away or falls silent, and one that offers no login.
namespace zentrova {
namespace {

using testing::AtServer;
using testing::ClosedPort;
using testing::Lines;
using testing::MailHost;
using testing::ReadFile;
using testing::ScopedEnv;
using testing::SmtpServerOptions;
using testing::SmtpTestServer;
using testing::TempFolder;

struct OddReply {
    const char* name;
    friend void PrintTo(const OddReply& c, std::ostream* os) { *os << c.name; }
    const char* step;
    const char* reply;
    bool login;
    int code;
    const char* firstLine;  // "{where}" stands for 127.0.0.1:port
};

// The first line names the step and the server's own reply; the exit code says whether a retry
// is safe (75: certainly not taken) or useless.
const OddReply kOddReplies[] = {
    {"rcpt_550", "RCPT", "550 5.1.1 <hanako@example.jp>: Recipient address rejected", false,
     EX_NOUSER,
     "RCPT TO <hanako@example.jp>: 550 5.1.1 <hanako@example.jp>: Recipient address rejected"},
    {"rcpt_450", "RCPT", "450 4.2.0 Greylisted", false, EX_TEMPFAIL,
     "RCPT TO <hanako@example.jp>: 450 4.2.0 Greylisted"},
    {"mail_553", "MAIL", "553 5.7.1 Sender address rejected", false, EX_DATAERR,
     "MAIL FROM: 553 5.7.1 Sender address rejected"},
    {"auth_530", "AUTH", "530 5.7.0 Authentication required", true, EX_NOPERM,
     "AUTH: 530 5.7.0 Authentication required"},
    {"auth_454", "AUTH", "454 4.7.0 Temporary authentication failure", true, EX_TEMPFAIL,
     "AUTH: 454 4.7.0 Temporary authentication failure"},
    {"data_451", "DATA", "451 4.3.0 Try again later", false, EX_TEMPFAIL,
     "DATA: 451 4.3.0 Try again later"},
    {"end_of_data_452", "END", "452 4.3.1 Insufficient system storage", false, EX_TEMPFAIL,
     "DATA: 452 4.3.1 Insufficient system storage"},
    {"end_of_data_554", "END", "554 5.6.0 Message rejected", false, EX_DATAERR,
     "DATA: 554 5.6.0 Message rejected"},
    {"greeting_421", "GREETING", "421 4.3.2 Too busy", false, EX_TEMPFAIL,
     "connect {where}: 421 4.3.2 Too busy"},
    // A reply of several lines: its last line is the one shown.
    {"rcpt_550_several_lines", "RCPT",
     "550-5.1.1 <hanako@example.jp>: Recipient address rejected\r\n550 5.1.1 Try another", false,
     EX_NOUSER, "RCPT TO <hanako@example.jp>: 550 5.1.1 Try another"},
    // A server that knows no EHLO is greeted with HELO (the scripted server answers both alike).
    {"ehlo_and_helo_502", "EHLO", "502 5.5.1 Command not implemented", false, EX_PROTOCOL,
     "HELO: 502 5.5.1 Command not implemented"},
};

class MailHostOddReply : public MailHost, public ::testing::WithParamInterface<OddReply> {};

TEST_P(MailHostOddReply, NamesTheStepAndTheReplyFirst) {
    const auto& c = GetParam();
    std::string why;
    ASSERT_TRUE(server_.StartScripted({.replies = {{c.step, c.reply}}}, &why)) << why;
    MailSender m;
    Fill(m);
    if (c.login) Authenticate(m, "secret-word");
    Result r = Run(m);
    EXPECT_EQ(r.code, c.code) << r.firstLine;
    EXPECT_EQ(r.firstLine, AtServer(c.firstLine, server_.Port()));
    EXPECT_TRUE(server_.ScriptedMessages().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, MailHostOddReply, ::testing::ValuesIn(kOddReplies),
                         [](const auto& info) { return std::string(info.param.name); });

// The mail test and the log show the first line; both have room for the reply after the step.
TEST_F(MailHost, RefusedRecipientComesBackFromTheAsynchronousRun) {
    std::string why;
    ASSERT_TRUE(server_.StartScripted(
        {.replies = {{"RCPT", "550 5.1.1 <hanako@example.jp>: Recipient address rejected"}}}, &why))
        << why;
    MailSender m;
    Fill(m);
    ASSERT_EQ(m.Start().kind, MailSendResult::Kind::Running);
    EXPECT_EQ(Finish(m), MailProgress::EndedWithError);
    EXPECT_EQ(m.MailErrorText,
              "RCPT TO <hanako@example.jp>: 550 5.1.1 <hanako@example.jp>: Recipient address "
              "rejected\n");
}

TEST_F(MailHost, TemporaryRefusalThenAcceptanceDeliversOnce) {
    std::string why;
    ASSERT_TRUE(server_.StartScripted(
        {.replies = {{"END", "451 4.3.0 Queue full"}}, .firstOnly = true}, &why))
        << why;
    MailSender m;
    Fill(m);
    Result first = Run(m);
    EXPECT_EQ(first.code, EX_TEMPFAIL) << first.firstLine;
    EXPECT_TRUE(server_.ScriptedMessages().empty());
    Result second = Run(m);
    EXPECT_EQ(second.code, EX_OK) << second.firstLine;
    EXPECT_EQ(server_.ScriptedMessages().size(), 1u);
}

// After the end of the message only the server knows whether it took it: never "try again".
// Before it, a lost connection is safe to retry.
TEST_F(MailHost, LostOrSilentServerIsRetryableOnlyBeforeTheWholeMessageWasSent) {
    const struct {
        const char* name;
        bool silentAfterData;
        const char* hangUp;
        const char* closeAfter;
        int code;
        const char* step;
    } cases[] = {
        {"silent_after_the_end", true, "", "", EX_IOERR, "DATA: "},
        {"hang_up_after_the_end", false, "END", "", EX_IOERR, "DATA: "},
        {"hang_up_at_rcpt", false, "RCPT", "", EX_TEMPFAIL, "RCPT TO <hanako@example.jp>: "},
        {"hang_up_at_data", false, "DATA", "", EX_TEMPFAIL, "DATA: "},
        // The library took the whole message, but the end of it never reached the server.
        {"closed_after_354", false, "", "DATA", EX_TEMPFAIL, "DATA: "},
    };
    for (const auto& c : cases) {
        SmtpTestServer server;
        testing::ScriptedReplies odd;
        odd.silentAfterData = c.silentAfterData;
        odd.hangUp = c.hangUp;
        odd.closeAfter = c.closeAfter;
        std::string why;
        ASSERT_TRUE(server.StartScripted(odd, &why)) << why;
        MailSender m;
        Fill(m);
        m.Account.SmtpServerPort = server.Port();
        Result r = Run(m);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.firstLine;
        EXPECT_EQ(r.firstLine.rfind(c.step, 0), 0u) << c.name << ": " << r.firstLine;
        EXPECT_TRUE(server.ScriptedMessages().empty()) << c.name;
        // After a failure the host closes the connection: a QUIT would wait once more for a
        // server that has stopped answering, past the host's own time limit.
        EXPECT_EQ(server.Sessions().find("QUIT"), std::string::npos)
            << c.name << ": " << server.Sessions();
    }
}

// Credentials mean the user wants the login: a server that offers none is refused for good,
// never sent to without it (the mail test would report a success that the next change of server
// breaks). Without credentials the same server takes the mail.
TEST_F(MailHost, CredentialsWithAServerThatOffersNoLoginAreRefused) {
    const std::string noAuth = "250-scripted.test\r\n250 8BITMIME";
    const struct {
        const char* name;
        std::string ehlo;
        bool login;
        int code;
        const char* firstLine;  // "{where}" stands for 127.0.0.1:port
    } cases[] = {
        {"credentials_no_auth_offered", noAuth, true, EX_UNAVAILABLE,
         "AUTH {where}: the server does not support authentication"},
        {"no_credentials_no_auth_offered", noAuth, false, EX_OK, ""},
        {"credentials_auth_offered", "", true, EX_OK, ""},
    };
    for (const auto& c : cases) {
        SmtpTestServer server;
        testing::ScriptedReplies replies;
        if (!c.ehlo.empty()) replies.replies = {{"EHLO", c.ehlo}};
        std::string why;
        ASSERT_TRUE(server.StartScripted(replies, &why)) << why;
        MailSender m;
        Fill(m);
        m.Account.SmtpServerPort = server.Port();
        if (c.login) Authenticate(m, "secret-word");
        Result r = Run(m);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.firstLine;
        EXPECT_EQ(r.firstLine, AtServer(c.firstLine, server.Port())) << c.name;
        const bool delivered = c.code == EX_OK;
        EXPECT_EQ(server.ScriptedMessages().size(), delivered ? 1u : 0u) << c.name;
        // Refused before the envelope: the server never saw a sender.
        EXPECT_EQ(server.Sessions().find("MAIL") != std::string::npos, delivered)
            << c.name << ": " << server.Sessions();
    }
}

}  // namespace
}  // namespace zentrova
