/*
 * Sends mail through MailSender against the fixture's SmtpTestServer and checks what the server
 * recorded: each delivered message is a map with fields such as "subject", "body",
 * "envelope_rcpt", "header_names" and the raw "message.eml", and AuthAttempts() logs one
 * "<mechanism> ok" or "refused" line per login. A message goes out synchronously through
 * SendAndWait, asynchronously through Start followed by Finish, or through Run, which returns a
 * sysexits code and the first output line. StartServer comes first in most tests so that Fill can
 * address the running server. The sendmail fixture swaps the SMTP path for an MTA chosen through
 * $SENDMAIL.
 */
#include <gtest/gtest.h>
#include <sysexits.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ostream>
#include <set>

#include "HeaderLines.h"
#include "MailHostFixture.h"
#include "ParsedMessage.h"
#include "script/ScriptText.h"
#include "tools/mailhost/Message.h"

namespace zentrova {
namespace {

using testing::AtServer;
using testing::CertificateFingerprint;
using testing::ClosedPort;
using testing::Lines;
using testing::MailHost;
using testing::ReadFile;
using testing::ScopedEnv;
using testing::SmtpServerOptions;
using testing::SmtpTestServer;
using testing::TempFolder;

// Subject and body start as CP932 through the _sj literal. The body is script expression text:
// quoted strings joined with & VbCrLf, so the server should see a CRLF where VbCrLf stood, plus a
// CRLF at the end.
TEST_F(MailHost, JapaneseNameSubjectAndBodyArriveDecoded) {
    StartServer({});
    MailSender m;
    Fill(m);
    m.MailSubject = "スケジュール通知　テストメール \"A\""_sj;
    m.MailBody =
        "\"メール送信テストの実施 \" & VbCrLf & \"このメールが受信できたら通信設定は完了です。\""_sj;
    EXPECT_TRUE(m.SendAndWait().Sent()) << m.MailErrorText;
    auto got = server_.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["subject"], "スケジュール通知　テストメール \"A\"");
    EXPECT_EQ(got[0]["from_name"], "山田 太郎");
    EXPECT_EQ(got[0]["from_addr"], "taro@example.jp");
    EXPECT_EQ(got[0]["body"],
              "メール送信テストの実施 \r\nこのメールが受信できたら通信設定は完了です。\r\n");
    // Everything non-ASCII travels encoded.
    const std::string& raw = got[0]["message.eml"];
    // Every byte of the raw message must be below 0x80, so Japanese text can only travel in
    // encoded form.
    EXPECT_TRUE(std::all_of(raw.begin(), raw.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_NE(raw.find("charset=UTF-8"), std::string::npos);
    // The sender adds these headers itself; none of them is set on MailSender.
    for (const char* header : {"Date", "Message-Id", "MIME-Version"}) {
        EXPECT_TRUE(Lines(got[0]["header_names"]).count(header)) << header;
    }
}

TEST_F(MailHost, ToCcAndBccAllReceiveButBccIsNoHeader) {
    StartServer({});
    MailSender m;
    Fill(m);
    // A ';' list, and a ',' with nothing after it: separators and empty entries add no recipients,
    // so the envelope holds exactly four addresses.
    m.MailTo = "a@example.jp; b@example.jp";
    m.MailCc = "c@example.jp,";
    m.MailBcc = "hidden@example.jp";
    // Start must report Running before Finish waits for the end; EndedQuietly means no error text
    // was produced.
    ASSERT_EQ(m.Start().kind, MailSendResult::Kind::Running);
    EXPECT_EQ(Finish(m), MailProgress::EndedQuietly) << m.MailErrorText;
    auto got = server_.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Lines(got[0]["envelope_rcpt"]),
              (std::set<std::string>{"a@example.jp", "b@example.jp", "c@example.jp",
                                     "hidden@example.jp"}));
    // The To header is read back with one address per line, in the order given.
    EXPECT_EQ(got[0]["to"], "a@example.jp\nb@example.jp");
    EXPECT_EQ(got[0]["cc"], "c@example.jp");
    EXPECT_EQ(Lines(got[0]["header_names"]).count("Bcc"), 0u);
    // Bcc reaches the server only through the envelope; the address appears nowhere in the message
    // text.
    EXPECT_EQ(got[0]["message.eml"].find("hidden@"), std::string::npos);
}

struct LoginCase {
    const char* name;
    // PrintTo shows the case name in place of the struct's bytes when gtest prints a parameter.
    friend void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }
    const char* mechanism;
    const char* password;
    bool accepted;
};

// The right password contains a quote and a space, so it must survive quoting on its way to the
// server. Each mechanism is tried once with it and once with a wrong one.
const LoginCase kLogins[] = {
    {"plain_right", "PLAIN", "pa\"ss word", true},
    {"plain_wrong", "PLAIN", "wrong-secret", false},
    {"login_right", "LOGIN", "pa\"ss word", true},
    {"login_wrong", "LOGIN", "wrong-secret", false},
};

class MailHostLogin : public MailHost, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(MailHostLogin, SendsOnlyWithTheRightPasswordAndNeverShowsIt) {
    const auto& c = GetParam();
    // The server offers only c.mechanism, so the auth log names exactly that mechanism, followed
    // by ok or refused.
    StartServer({.user = "taro", .password = "pa\"ss word", .mechanisms = c.mechanism});
    MailSender m;
    Fill(m);
    Authenticate(m, c.password);
    Result r = Run(m);
    EXPECT_EQ(server_.AuthAttempts(),
              std::string(c.mechanism) + (c.accepted ? " ok\n" : " refused\n"));
    if (c.accepted) {
        EXPECT_EQ(r.code, EX_OK) << r.firstLine;
        EXPECT_EQ(server_.Messages().size(), 1u);
    } else {
        // A refused login maps to EX_NOPERM, and the server's 535 reply must appear in the error
        // line. The password itself must never appear there.
        EXPECT_EQ(r.code, EX_NOPERM);
        EXPECT_NE(r.firstLine.find("535"), std::string::npos) << r.firstLine;
        EXPECT_EQ(r.firstLine.find(c.password), std::string::npos);
        EXPECT_TRUE(server_.Messages().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MailHostLogin, ::testing::ValuesIn(kLogins),
                         [](const auto& info) { return std::string(info.param.name); });

// The asynchronous path end to end: the error comes back as the log's first line, and the
// script with the password is gone afterwards.
TEST_F(MailHost, RefusedLoginComesBackAsTheErrorText) {
    StartServer({.user = "taro", .password = "right"});
    MailSender m;
    Fill(m);
    Authenticate(m, "wrong-secret");
    ASSERT_EQ(m.Start().kind, MailSendResult::Kind::Running);
    EXPECT_EQ(Finish(m), MailProgress::EndedWithError);
    // MailErrorText is CP932; it is converted only for the failure message.
    EXPECT_NE(m.MailErrorText.find("535"), std::string::npos) << text::Cp932ToUtf8(m.MailErrorText);
    EXPECT_EQ(m.MailErrorText.find("wrong-secret"), std::string::npos);
    // The control script holding the password, named with the sender's FileTag, is removed from
    // work_ even when the send fails.
    EXPECT_FALSE(testing::Exists(work_ / ("$$$_MailCtrl_" + m.FileTag + ".vbs")));
    EXPECT_TRUE(server_.Messages().empty());
}

TEST_F(MailHost, StartTlsWithAVerifiedCertificateCarriesTheLogin) {
    StartServer({.user = "taro", .password = "right", .starttls = true});
    // Pointing the CA file variable at the test certificate lets verification succeed for both the
    // IP address and the host name.
    ScopedEnv ca("ZENTROVA_MAILHOST_CAFILE", SmtpTestServer::CertificateFile());
    for (const char* host : {"127.0.0.1", "localhost"}) {
        MailSender m;
        Fill(m, host);
        Authenticate(m, "right");
        Result r = Run(m);
        EXPECT_EQ(r.code, EX_OK) << host << ": " << r.firstLine;
    }
    EXPECT_EQ(server_.Messages().size(), 2u);
}

// The test certificate is in no system store. Without credentials STARTTLS still encrypts
// (opportunistic); with them the certificate must verify, match the pinned fingerprint or come
// from the chosen CA file, and a refusal shows the fingerprint so that the user can pin it.
TEST_F(MailHost, SelfSignedStartTlsDeliversWithoutCredentialsAndOnlyPinnedWithThem) {
    SmtpServerOptions tls;
    tls.starttls = true;
    // No login is configured, so the untrusted certificate alone does not stop delivery.
    StartServer(tls);
    MailSender open;
    Fill(open);
    Result r = Run(open);
    EXPECT_EQ(r.code, EX_OK) << r.firstLine;
    EXPECT_EQ(server_.Messages().size(), 1u);
}

TEST_F(MailHost, CredentialsGoOnlyToAVerifiedPinnedOrChosenCertificate) {
    StartServer({.user = "taro", .password = "right", .starttls = true});
    const std::string fingerprint = CertificateFingerprint();
    // A SHA-256 digest is 32 bytes, written as hex pairs with colons: 32×2 + 31 = 95 characters.
    ASSERT_EQ(fingerprint.size(), 95u) << fingerprint;
    std::string lowerBare;
    // Builds the same pin without colons and in lower case (64 characters), to show the pin's
    // format is not strict.
    for (char c : fingerprint) {
        if (c != ':') lowerBare += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string wrong = fingerprint;
    // Changes only the first character, so the pin has the right form but the wrong value.
    wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
    const struct {
        const char* name;
        std::string pin;
        std::string caFile;
        int code;
    } cases[] = {
        {"nothing_trusted", "", "", EX_TEMPFAIL},
        {"wrong_pin", wrong, "", EX_TEMPFAIL},
        {"pinned", fingerprint, "", EX_OK},
        {"pinned_bare_lower_case", lowerBare, "", EX_OK},
        {"chosen_ca_file", "", SmtpTestServer::CertificateFile(), EX_OK},
    };
    // Counts the cases expected to deliver; only those may show up in the auth log.
    std::size_t delivered = 0;
    for (const auto& c : cases) {
        MailSender m;
        Fill(m);
        Authenticate(m, "right");
        m.Account.TlsFingerprint = c.pin;
        m.Account.TlsCaFile = c.caFile;
        Result r = Run(m);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.firstLine;
        if (c.code == EX_OK) {
            ++delivered;
        } else {
            // A refusal names the STARTTLS step, the host and the port, and then shows the
            // server's fingerprint so that it can be pinned.
            const std::string step = "STARTTLS 127.0.0.1:" + std::to_string(server_.Port()) + ": ";
            EXPECT_EQ(r.firstLine.substr(0, step.size()), step) << c.name;
            EXPECT_NE(r.firstLine.find("SHA-256 " + fingerprint), std::string::npos)
                << c.name << ": " << r.firstLine;
        }
    }
    // Only the trusted connections ever saw the login.
    std::string logins;
    // One "PLAIN ok" per delivered case and nothing else: a rejected certificate leads to no login
    // attempt at all.
    for (std::size_t i = 0; i < delivered; ++i) logins += "PLAIN ok\n";
    EXPECT_EQ(server_.AuthAttempts(), logins);
    EXPECT_EQ(server_.Messages().size(), delivered);
}

TEST_F(MailHost, MalformedPinIsAConfigurationError) {
    StartServer({.user = "taro", .password = "right", .starttls = true});
    MailSender m;
    Fill(m);
    Authenticate(m, "right");
    // Three bytes instead of 32 makes the pin malformed. This is reported as EX_CONFIG before any
    // connection tries to log in.
    m.Account.TlsFingerprint = "AB:CD:EF";
    Result r = Run(m);
    EXPECT_EQ(r.code, EX_CONFIG) << r.firstLine;
    EXPECT_EQ(server_.AuthAttempts(), "");
}

TEST_F(MailHost, Port465IsTlsFromTheStart) {
    SmtpServerOptions tls;
    tls.port = 465;
    tls.implicitTls = true;
    std::string why;
    // Port 465 may be taken or may need privileges, so the test is skipped when the server cannot
    // bind it.
    if (!server_.Start(tls, &why)) GTEST_SKIP() << "port 465 not available: " << why;
    ScopedEnv ca("ZENTROVA_MAILHOST_CAFILE", SmtpTestServer::CertificateFile());
    MailSender m;
    Fill(m);
    Result r = Run(m);
    EXPECT_EQ(r.code, EX_OK) << r.firstLine;
    EXPECT_EQ(server_.Messages().size(), 1u);
}

// With a non-loopback address and no STARTTLS on offer, sending credentials is refused as a
// configuration error that names STARTTLS, and no login reaches the server.
TEST_F(MailHost, CredentialsNeverGoUnencryptedToAnotherHost) {
    auto address = testing::NonLoopbackAddress();
    if (!address) GTEST_SKIP() << "no non-loopback address on this machine";
    StartServer({.host = *address, .user = "taro", .password = "right"});
    MailSender m;
    Fill(m, *address);
    Authenticate(m, "right");
    Result r = Run(m);
    EXPECT_EQ(r.code, EX_CONFIG) << r.firstLine;
    EXPECT_NE(r.firstLine.find("STARTTLS"), std::string::npos) << r.firstLine;
    EXPECT_EQ(server_.AuthAttempts(), "");
    EXPECT_TRUE(server_.Messages().empty());
}

TEST_F(MailHost, ClosedPortIsAnErrorLine) {
    MailSender m;
    Fill(m);
    // No server is started here. ClosedPort gives a port with no listener, so the connection fails
    // as EX_TEMPFAIL naming host:port.
    m.Account.SmtpServerPort = ClosedPort();
    Result r = Run(m);
    EXPECT_EQ(r.code, EX_TEMPFAIL);
    EXPECT_NE(r.firstLine.find("127.0.0.1:" + std::to_string(m.Account.SmtpServerPort)),
              std::string::npos)
        << r.firstLine;
}

// A server that accepts and never answers ends in an error line, not in the sender's time-out.
TEST_F(MailHost, SilentServerIsAnErrorNotAHang) {
    SmtpServerOptions silent;
    // The silent server accepts the connection and never answers.
    silent.silent = true;
    StartServer(silent);
    MailSender m;
    Fill(m);
    ASSERT_EQ(m.Start().kind, MailSendResult::Kind::Running);
    EXPECT_EQ(Finish(m), MailProgress::EndedWithError);
    EXPECT_NE(m.MailErrorText.find("127.0.0.1"), std::string::npos)
        << text::Cp932ToUtf8(m.MailErrorText);
}

TEST_F(MailHost, SyntaxErrorIsRefusedAndSendsNothing) {
    StartServer({});
    MailSender m;
    Fill(m);
    // Starts from the sender's own generated script and inserts an extra line just before
    // sMail.Send.
    std::string script = mail::ComposeMailScript(m);
    script.insert(script.find("sMail.Send"),
                  "CreateObject(\"WScript.Shell\").Run \"touch pwned\"\r\n");
    Result r = Run(script);
    // The whole script is rejected before it runs: the first line points into s.vbs in work_, and
    // no "pwned" file is created.
    EXPECT_EQ(r.code, EX_DATAERR);
    const std::string where = work_ / "s.vbs(";
    EXPECT_EQ(r.firstLine.substr(0, where.size()), where) << r.firstLine;
    EXPECT_NE(r.firstLine.find(") syntax error: "), std::string::npos) << r.firstLine;
    EXPECT_TRUE(server_.Messages().empty());
    EXPECT_FALSE(testing::Exists("pwned"));
}

TEST_F(MailHost, NoRecipientIsAnError) {
    StartServer({});
    MailSender m;
    Fill(m);
    // Only a separator and blanks, which leaves no recipient. The run fails with EX_DATAERR and a
    // fixed Japanese message.
    m.MailTo = " ; ";
    Result r = Run(m);
    EXPECT_EQ(r.code, EX_DATAERR);
    EXPECT_EQ(r.firstLine, "宛先がありません");
    EXPECT_TRUE(server_.Messages().empty());
}

TEST_F(MailHost, TabsInSubjectAndBodyArriveAsTabs) {
    StartServer({});
    MailSender m;
    Fill(m);
    m.MailSubject = "Plan\tRoom 3";
    // Tabs sit inside the quoted script strings, at the start, middle and end of the body's lines.
    m.MailBody = "\"09:00\t" + "会議"_sj + "\" & vbCrLf & \"\t" + "議題"_sj + "\t\"";
    ASSERT_TRUE(m.SendAndWait().Sent()) << text::Cp932ToUtf8(m.MailErrorText);
    auto got = server_.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["subject"], "Plan\tRoom 3");
    EXPECT_EQ(got[0]["body"], "09:00\t会議\r\n\t議題\t\r\n");
}

TEST_F(MailHost, TabInAJapaneseSubjectSurvivesItsEncoding) {
    StartServer({});
    MailSender m;
    Fill(m);
    // A non-ASCII subject is encoded, and the tab inside it must come back as a tab.
    m.MailSubject = "会議\t議題"_sj;
    ASSERT_TRUE(m.SendAndWait().Sent()) << text::Cp932ToUtf8(m.MailErrorText);
    auto got = server_.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["subject"], "会議\t議題");
}

// Header lines as readers expect them, whatever the subject and the sender's name: a long
// Japanese text in several short encoded words, and a line break in the subject, whichever form
// it comes in, as one blank: never a line of its own, never the script's marker as text.
TEST_F(MailHost, HeadersKeepTheirLimitsAndALineBreakInTheSubjectIsABlank) {
    const struct {
        const char* name;
        // The subject goes in as CP932; mailed is the UTF-8 text the server is expected to decode.
        std::string subject;  // CP932
        std::string mailed;   // UTF-8
    } cases[] = {
        {"long_japanese",
         "スケジュール通知 12/16 09:00-10:00 "
         "とても長い件名の会議についてのお知らせです。関係者は必ず出席してください。"_sj,
         "スケジュール通知 12/16 09:00-10:00 "
         "とても長い件名の会議についてのお知らせです。関係者は必ず出席してください。"},
        {"line_break_marker", "会議"_sj + script::LineBreakMarker + "Bcc: x@evil.example",
         "会議 Bcc: x@evil.example"},
        {"crlf", "二行の\r\n件名"_sj, "二行の 件名"},
        {"lone_line_feed_and_carriage_return", "a\nb\rc", "a b c"},
    };
    StartServer({});
    for (const auto& c : cases) {
        MailSender m;
        Fill(m);
        // A long Japanese display name forces the From header into several encoded words.
        m.Account.Name = "スケジュール通知システム管理者 山田太郎（総務部 施設管理課）"_sj;
        m.MailSubject = c.subject;
        EXPECT_TRUE(m.SendAndWait().Sent()) << c.name << ": " << text::Cp932ToUtf8(m.MailErrorText);
    }
    auto got = server_.Messages();
    ASSERT_EQ(got.size(), std::size(cases));
    // GMime is initialised for ParsedMessage and shut down after the last parse.
    g_mime_init();
    for (std::size_t i = 0; i < got.size(); ++i) {
        const std::string& raw = got[i]["message.eml"];
        // An empty string means no header line breaks a length or form limit.
        EXPECT_EQ(testing::HeaderLimitFaults(raw), "") << cases[i].name;
        EXPECT_EQ(got[i]["subject"], cases[i].mailed) << cases[i].name;
        // The test server's Python puts a blank between adjacent encoded words of a display
        // name, where RFC 2047 drops it: the name is read as GMime reads it.
        testing::ParsedMessage parsed(raw);
        ASSERT_TRUE(parsed.Ok()) << cases[i].name;
        const auto from = parsed.Mailboxes(GMIME_ADDRESS_TYPE_FROM);
        ASSERT_EQ(from.size(), 1u) << cases[i].name;
        EXPECT_EQ(from[0].name, "スケジュール通知システム管理者 山田太郎（総務部 施設管理課）");
        // The envelope holds only the Fill recipient: the "Bcc:" text in a subject adds none.
        EXPECT_EQ(got[i]["envelope_rcpt"], "hanako@example.jp") << cases[i].name;
        EXPECT_EQ(Lines(got[i]["header_names"]).count("Bcc"), 0u) << cases[i].name;
    }
    g_mime_shutdown();
}

// Without a server in the script the message goes to the local MTA. msmtp's own binary stands in
// for it through $SENDMAIL (the machine's MTA is left alone), relaying to the test server with the
// configuration of a private HOME.
class MailHostSendmail : public MailHost {
protected:
    void Configure(int port) {
        // The private HOME's .msmtprc relays to the given port with no auth and no TLS. Mode 0600
        // is used for the configuration file.
        testing::WriteFile(home_ / ".msmtprc",
                           "account default\nhost 127.0.0.1\nport " + std::to_string(port) +
                               "\nfrom taro@example.jp\nauth off\ntls off\n",
                           0600);
    }
    void SetUp() override {
        // Skips, before any test body runs, when the msmtp binary is not installed.
        if (!testing::Exists(kMsmtp)) GTEST_SKIP() << "no " << kMsmtp << " (package msmtp)";
    }
    static constexpr const char* kMsmtp = "/usr/bin/msmtp";
    TempFolder home_;
    // Members initialise in declaration order, so home_ exists before HOME is pointed at it, and
    // SENDMAIL is set as well.
    ScopedEnv homeEnv_{"HOME", home_.Path()};
    ScopedEnv sendmail_{"SENDMAIL", kMsmtp};
};

TEST_F(MailHostSendmail, DeliversWithBccOnlyInTheEnvelope) {
    StartServer({});
    Configure(server_.Port());
    MailSender m;
    Fill(m);
    // Zero selects the local MTA instead of an SMTP server.
    m.Account.UseSmtpServer = 0;
    m.MailBcc = "hidden@example.jp";
    m.MailSubject = "日本語の件名"_sj;
    m.MailBody = "\"一行目\" & vbCrLf & \"二行目\""_sj;
    ASSERT_EQ(m.Start().kind, MailSendResult::Kind::Running);
    EXPECT_EQ(Finish(m), MailProgress::EndedQuietly) << text::Cp932ToUtf8(m.MailErrorText);
    auto got = server_.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Lines(got[0]["envelope_rcpt"]),
              (std::set<std::string>{"hanako@example.jp", "hidden@example.jp"}));
    EXPECT_EQ(got[0]["message.eml"].find("hidden@"), std::string::npos);
    EXPECT_EQ(got[0]["subject"], "日本語の件名");
    EXPECT_EQ(got[0]["body"], "一行目\r\n二行目\r\n");
}

TEST_F(MailHostSendmail, FailuresOfTheMtaComeBackAsALine) {
    // msmtp cannot connect to a closed port; its own tempfail comes back, with a line mentioning
    // sendmail.
    Configure(ClosedPort());
    MailSender m;
    Fill(m);
    m.Account.UseSmtpServer = 0;
    Result r = Run(m);
    EXPECT_EQ(r.code, EX_TEMPFAIL) << r.firstLine;  // msmtp: cannot connect
    EXPECT_NE(r.firstLine.find("sendmail"), std::string::npos) << r.firstLine;

    // A SENDMAIL path that does not exist yields EX_UNAVAILABLE, and the line names that path.
    ScopedEnv missing("SENDMAIL", work_ / "no-sendmail");
    r = Run(m);
    EXPECT_EQ(r.code, EX_UNAVAILABLE);
    EXPECT_NE(r.firstLine.find("no-sendmail"), std::string::npos) << r.firstLine;
}

// A sendmail that had the whole message and then hung or died may have queued it: unknown, not
// "try again". Its own "try again" passes through.
TEST_F(MailHostSendmail, ExitCodeSaysWhetherTheMtaMayHaveTheMessage) {
    const struct {
        const char* name;
        const char* body;
        int code;
    } cases[] = {
        {"own_tempfail", "exit 75", EX_TEMPFAIL},
        {"own_ioerr", "exit 74", EX_IOERR},
        {"not_a_sysexits_code", "exit 1", EX_UNAVAILABLE},
        {"killed", "kill -9 $$", EX_IOERR},
        {"hung", "exec sleep 30", EX_IOERR},
    };
    MailSender m;
    Fill(m);
    m.Account.UseSmtpServer = 0;
    for (const auto& c : cases) {
        const std::string fake = work_ / (std::string(c.name) + ".sh");
        // Each fake MTA reads the whole message first, so its ending comes after it had the full
        // message.
        testing::WriteFile(fake, std::string("#!/bin/sh\ncat >/dev/null\n") + c.body + "\n", 0755);
        ScopedEnv sendmail("SENDMAIL", fake);
        Result r = Run(m);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.firstLine;
        EXPECT_NE(r.firstLine.find("sendmail"), std::string::npos) << c.name << ": " << r.firstLine;
    }
}

}  // namespace
}  // namespace zentrova
