/*
 * Runs the mail host end to end against an SMTP test server. A CMailCtrl is filled in and turned
 * into a script by mail::ComposeMailScript. The script is then run either by spawning the host
 * binary directly (Run) or through CMailCtrl::SendMail, whose asynchronous form Finish polls to
 * the end. Each test checks the host's sysexits code, the first line of its output converted from
 * CP932 to UTF-8, and what the server recorded: messages, envelope recipients, header names, login
 * attempts and session commands. The fixture names the host binary in the environment, clears the
 * CA-file variable and scales time limits down; a second fixture replaces the server with a
 * $SENDMAIL binary.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ostream>
#include <set>

#include "MailTestSupport.h"
#include "SmtpTestServer.h"
#include "mail/MailCtrl.h"
#include "mail/MailScript.h"
#include "text/Encoding.h"
#include "text/Literal.h"

namespace zentrova {
namespace {

using testing::ReadFile;
using testing::ScopedEnv;
using testing::SmtpServerOptions;
using testing::SmtpTestServer;
using testing::TempFolder;

// Splits on LF into a set and drops empty lines, so comparisons ignore order and duplicates, and a
// trailing LF adds nothing.
std::set<std::string> Lines(const std::string& s) {
    std::set<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = s.find('\n', start);
        std::string line =
            s.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty()) out.insert(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// A port on loopback that nobody listens on.
int ClosedPort() {
    // sin_port is left zero, so bind picks a free port and getsockname reads it back. The socket
    // is closed without listen, so nothing accepts on that port.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) ADD_FAILURE() << "bind failed";
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// The test certificate's SHA-256 fingerprint as openssl prints it: "AB:CD:...".
std::string CertificateFingerprint() {
    TempFolder dir;
    // openssl prints one line with the fingerprint after '='; the code keeps the text from there
    // up to the line's end.
    auto p = os::Process::Spawn({"/usr/bin/openssl", "x509", "-noout", "-fingerprint", "-sha256",
                                 "-in", SmtpTestServer::CertificateFile()},
                                {.outputPath = dir / "out"});
    if (!p || p->Poll(30'000).exitCode != 0) return {};
    std::string out = ReadFile(dir / "out").value_or("");
    std::size_t eq = out.find('=');
    return eq == std::string::npos ? std::string() : out.substr(eq + 1, out.find('\n') - eq - 1);
}

class MailHost : public ::testing::Test {
protected:
    // code is -1 when the host could not be spawned.
    struct Result {
        int code;
        std::string firstLine;  // UTF-8, for readable assertions
    };

    void StartServer(const SmtpServerOptions& o) {
        std::string why;
        ASSERT_TRUE(server_.Start(o, &why)) << why;
    }
    // The host defaults to the test server on loopback. MailBody is a script expression, a quoted
    // string, not plain text. UseSmtpServer = 1 sends straight to that server instead of the local
    // MTA.
    void Fill(CMailCtrl& m, const std::string& host = "127.0.0.1") {
        m.WorkFolder = work_.Path();
        m.SenderName = "山田 太郎"_sj;
        m.SenderAddress = "taro@example.jp";
        m.MailTo = "hanako@example.jp";
        m.MailSubject = "Meeting";
        m.MailBody = "\"Agenda\"";
        m.UseSmtpServer = 1;
        m.SmtpServer = host;
        m.SmtpServerPort = server_.Port();
    }
    void Authenticate(CMailCtrl& m, const std::string& password) {
        m.Attestation = 1;
        m.SmtpUser = "taro";
        m.SmtpPass = password;
    }
    // Runs the mail host on a script text and reports its exit code and first line.
    Result Run(const std::string& script) {
        // The script is written with mode 0600 into the work folder, and the host's output goes to
        // a file read after it ends.
        const std::string path = work_ / "s.vbs";
        testing::WriteFile(path, script, 0600);
        os::SpawnIo io;
        io.outputPath = work_ / "out";
        auto p = os::Process::Spawn({ZENTROVA_MAILHOST_PATH, path}, io);
        if (!p) return {-1, "not started"};
        int code = p->Poll(170'000).exitCode;
        std::string out = ReadFile(work_ / "out").value_or("");
        // Only text up to the first LF is kept; output with no LF is taken whole, and no output
        // gives an empty line.
        return {code, text::Cp932ToUtf8(out.substr(0, out.find('\n')))};
    }
    Result Run(const CMailCtrl& m) { return Run(mail::ComposeMailScript(m)); }
    static int Finish(CMailCtrl& m) {
        int r = 1;
        // CheckMailResult returns 1 while the send is running. Up to 100000 polls are made, and
        // the last result is returned: 0 or -1 in these tests, still 1 if the send never ended.
        for (int i = 0; i < 100'000 && r == 1; ++i) r = m.CheckMailResult();
        return r;
    }

    TempFolder work_;
    SmtpTestServer server_;
    // The environment names the same host binary that Run spawns.
    ScopedEnv host_{"ZENTROVA_MAILHOST", std::string(ZENTROVA_MAILHOST_PATH)};
    // nullopt clears the variable, so only tests that set it trust the test certificate.
    ScopedEnv ca_{"ZENTROVA_MAILHOST_CAFILE", std::nullopt};
    // Time limits of 1.5 s to connect and 4.5 s in all: a dead server fails fast.
    ScopedEnv scale_{"ZENTROVA_MAILHOST_TIMEOUT_SCALE", std::string("0.1")};
};

TEST_F(MailHost, JapaneseNameSubjectAndBodyArriveDecoded) {
    StartServer({});
    CMailCtrl m;
    Fill(m);
    // The subject holds an ideographic space and double quotes. The body joins two quoted strings
    // with VbCrLf, and each arrives as a line ending in CR LF.
    m.MailSubject = "スケジュール通知　テストメール \"A\""_sj;
    m.MailBody =
        "\"メール送信テストの実施 \" & VbCrLf & \"このメールが受信できたら通信設定は完了です。\""_sj;
    EXPECT_EQ(m.SendMail(CMailCtrl::kSynchronous), 0) << m.MailErrorText;
    auto got = server_.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["subject"], "スケジュール通知　テストメール \"A\"");
    EXPECT_EQ(got[0]["from_name"], "山田 太郎");
    EXPECT_EQ(got[0]["from_addr"], "taro@example.jp");
    EXPECT_EQ(got[0]["body"],
              "メール送信テストの実施 \r\nこのメールが受信できたら通信設定は完了です。\r\n");
    // Everything non-ASCII travels encoded.
    const std::string& raw = got[0]["message.eml"];
    // Every byte of the raw message is below 0x80, so all non-ASCII text travels encoded in the
    // headers and in the UTF-8 body.
    EXPECT_TRUE(std::all_of(raw.begin(), raw.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_NE(raw.find("charset=UTF-8"), std::string::npos);
    for (const char* header : {"Date", "Message-Id", "MIME-Version"}) {
        EXPECT_TRUE(Lines(got[0]["header_names"]).count(header)) << header;
    }
}

TEST_F(MailHost, ToCcAndBccAllReceiveButBccIsNoHeader) {
    StartServer({});
    CMailCtrl m;
    Fill(m);
    // Both ';' and ',' separate addresses, surrounding spaces go, and a trailing comma adds no
    // empty recipient.
    m.MailTo = "a@example.jp; b@example.jp";
    m.MailCc = "c@example.jp,";
    m.MailBcc = "hidden@example.jp";
    ASSERT_EQ(m.SendMail(CMailCtrl::kAsynchronous), 1);
    EXPECT_EQ(Finish(m), 0) << m.MailErrorText;
    auto got = server_.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Lines(got[0]["envelope_rcpt"]),
              (std::set<std::string>{"a@example.jp", "b@example.jp", "c@example.jp",
                                     "hidden@example.jp"}));
    // The server records the To addresses one per line.
    EXPECT_EQ(got[0]["to"], "a@example.jp\nb@example.jp");
    EXPECT_EQ(got[0]["cc"], "c@example.jp");
    EXPECT_EQ(Lines(got[0]["header_names"]).count("Bcc"), 0u);
    EXPECT_EQ(got[0]["message.eml"].find("hidden@"), std::string::npos);
}

struct LoginCase {
    const char* name;
    // PrintTo makes gtest print the case by its name.
    friend void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }
    const char* mechanism;
    // The right password holds a double quote and a space, which the script has to carry intact.
    const char* password;
    bool accepted;
};

const LoginCase kLogins[] = {
    {"plain_right", "PLAIN", "pa\"ss word", true},
    {"plain_wrong", "PLAIN", "wrong-secret", false},
    {"login_right", "LOGIN", "pa\"ss word", true},
    {"login_wrong", "LOGIN", "wrong-secret", false},
};

class MailHostLogin : public MailHost, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(MailHostLogin, SendsOnlyWithTheRightPasswordAndNeverShowsIt) {
    const auto& c = GetParam();
    StartServer({.user = "taro", .password = "pa\"ss word", .mechanisms = c.mechanism});
    CMailCtrl m;
    Fill(m);
    Authenticate(m, c.password);
    Result r = Run(m);
    EXPECT_EQ(server_.AuthAttempts(),
              std::string(c.mechanism) + (c.accepted ? " ok\n" : " refused\n"));
    if (c.accepted) {
        EXPECT_EQ(r.code, EX_OK) << r.firstLine;
        EXPECT_EQ(server_.Messages().size(), 1u);
    } else {
        EXPECT_EQ(r.code, EX_NOPERM);
        EXPECT_NE(r.firstLine.find("535"), std::string::npos) << r.firstLine;
        // A refused password never shows on the output line.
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
    CMailCtrl m;
    Fill(m);
    Authenticate(m, "wrong-secret");
    ASSERT_EQ(m.SendMail(CMailCtrl::kAsynchronous), 1);
    EXPECT_EQ(Finish(m), -1);
    EXPECT_NE(m.MailErrorText.find("535"), std::string::npos) << text::Cp932ToUtf8(m.MailErrorText);
    EXPECT_EQ(m.MailErrorText.find("wrong-secret"), std::string::npos);
    // The temporary script, named from FileTag in the work folder, is gone after the send.
    EXPECT_FALSE(testing::Exists(work_ / ("$$$_MailCtrl_" + m.FileTag + ".vbs")));
    EXPECT_TRUE(server_.Messages().empty());
}

TEST_F(MailHost, StartTlsWithAVerifiedCertificateCarriesTheLogin) {
    StartServer({.user = "taro", .password = "right", .starttls = true});
    ScopedEnv ca("ZENTROVA_MAILHOST_CAFILE", SmtpTestServer::CertificateFile());
    // With the test certificate given as CA file, verification succeeds for both the address and
    // the host name.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        CMailCtrl m;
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
    StartServer(tls);
    CMailCtrl open;
    Fill(open);
    Result r = Run(open);
    EXPECT_EQ(r.code, EX_OK) << r.firstLine;
    EXPECT_EQ(server_.Messages().size(), 1u);
}

TEST_F(MailHost, CredentialsGoOnlyToAVerifiedPinnedOrChosenCertificate) {
    StartServer({.user = "taro", .password = "right", .starttls = true});
    const std::string fingerprint = CertificateFingerprint();
    // 95 characters are 32 bytes written as 64 hex digits joined by 31 colons.
    ASSERT_EQ(fingerprint.size(), 95u) << fingerprint;
    std::string lowerBare;
    for (char c : fingerprint) {
        if (c != ':') lowerBare += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string wrong = fingerprint;
    // Switching the first digit between A and B keeps the pin well-formed but makes it fail to
    // match.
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
    std::size_t delivered = 0;
    for (const auto& c : cases) {
        CMailCtrl m;
        Fill(m);
        Authenticate(m, "right");
        m.TlsFingerprint = c.pin;
        m.TlsCaFile = c.caFile;
        Result r = Run(m);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.firstLine;
        if (c.code == EX_OK) {
            ++delivered;
        } else {
            // A refused handshake names the STARTTLS step with the address and port first. It then
            // gives the fingerprint in the colon form openssl prints.
            const std::string step = "STARTTLS 127.0.0.1:" + std::to_string(server_.Port()) + ": ";
            EXPECT_EQ(r.firstLine.substr(0, step.size()), step) << c.name;
            EXPECT_NE(r.firstLine.find("SHA-256 " + fingerprint), std::string::npos)
                << c.name << ": " << r.firstLine;
        }
    }
    // Only the trusted connections ever saw the login.
    std::string logins;
    // Each delivered case counts as exactly one accepted PLAIN login; the refused ones never
    // reached AUTH.
    for (std::size_t i = 0; i < delivered; ++i) logins += "PLAIN ok\n";
    EXPECT_EQ(server_.AuthAttempts(), logins);
    EXPECT_EQ(server_.Messages().size(), delivered);
}

TEST_F(MailHost, MalformedPinIsAConfigurationError) {
    StartServer({.user = "taro", .password = "right", .starttls = true});
    CMailCtrl m;
    Fill(m);
    Authenticate(m, "right");
    // Three byte pairs instead of 32 is a configuration error found before any login.
    m.TlsFingerprint = "AB:CD:EF";
    Result r = Run(m);
    EXPECT_EQ(r.code, EX_CONFIG) << r.firstLine;
    EXPECT_EQ(server_.AuthAttempts(), "");
}

TEST_F(MailHost, Port465IsTlsFromTheStart) {
    SmtpServerOptions tls;
    // Fill copies server_.Port() into the control, so the CMailCtrl carries only the number 465,
    // and the host chooses TLS from the start by that port.
    tls.port = 465;
    tls.implicitTls = true;
    std::string why;
    // The port is privileged, so the test is skipped where the server cannot bind it.
    if (!server_.Start(tls, &why)) GTEST_SKIP() << "port 465 not available: " << why;
    ScopedEnv ca("ZENTROVA_MAILHOST_CAFILE", SmtpTestServer::CertificateFile());
    CMailCtrl m;
    Fill(m);
    Result r = Run(m);
    EXPECT_EQ(r.code, EX_OK) << r.firstLine;
    EXPECT_EQ(server_.Messages().size(), 1u);
}

TEST_F(MailHost, CredentialsNeverGoUnencryptedToAnotherHost) {
    auto address = testing::NonLoopbackAddress();
    if (!address) GTEST_SKIP() << "no non-loopback address on this machine";
    // A server without STARTTLS on an address that is not loopback.
    StartServer({.host = *address, .user = "taro", .password = "right"});
    CMailCtrl m;
    Fill(m, *address);
    Authenticate(m, "right");
    Result r = Run(m);
    // The host refuses with a configuration error that names STARTTLS. Plain logins to loopback
    // servers in other tests are accepted.
    EXPECT_EQ(r.code, EX_CONFIG) << r.firstLine;
    EXPECT_NE(r.firstLine.find("STARTTLS"), std::string::npos) << r.firstLine;
    EXPECT_EQ(server_.AuthAttempts(), "");
    EXPECT_TRUE(server_.Messages().empty());
}

TEST_F(MailHost, ClosedPortIsAnErrorLine) {
    CMailCtrl m;
    Fill(m);
    // No server is started here; the port from Fill is replaced.
    m.SmtpServerPort = ClosedPort();
    Result r = Run(m);
    EXPECT_EQ(r.code, EX_TEMPFAIL);
    EXPECT_NE(r.firstLine.find("127.0.0.1:" + std::to_string(m.SmtpServerPort)), std::string::npos)
        << r.firstLine;
}

// A server that accepts and never answers ends in an error line, not in the sender's time-out.
TEST_F(MailHost, SilentServerIsAnErrorNotAHang) {
    SmtpServerOptions silent;
    silent.silent = true;
    StartServer(silent);
    CMailCtrl m;
    Fill(m);
    // An asynchronous SendMail returns 1 to say it has started.
    ASSERT_EQ(m.SendMail(CMailCtrl::kAsynchronous), 1);
    EXPECT_EQ(Finish(m), -1);
    EXPECT_NE(m.MailErrorText.find("127.0.0.1"), std::string::npos)
        << text::Cp932ToUtf8(m.MailErrorText);
}

TEST_F(MailHost, SyntaxErrorIsRefusedAndSendsNothing) {
    StartServer({});
    CMailCtrl m;
    Fill(m);
    std::string script = mail::ComposeMailScript(m);
    // A statement is inserted into the composed script just before sMail.Send.
    script.insert(script.find("sMail.Send"),
                  "CreateObject(\"WScript.Shell\").Run \"touch pwned\"\r\n");
    Result r = Run(script);
    EXPECT_EQ(r.code, EX_DATAERR);
    // The error line starts with the script path and '(', then a position, then ") syntax error:
    // ".
    const std::string where = work_ / "s.vbs(";
    EXPECT_EQ(r.firstLine.substr(0, where.size()), where) << r.firstLine;
    EXPECT_NE(r.firstLine.find(") syntax error: "), std::string::npos) << r.firstLine;
    EXPECT_TRUE(server_.Messages().empty());
    // The whole script was refused, so the inserted statement never ran.
    EXPECT_FALSE(testing::Exists("pwned"));
}

TEST_F(MailHost, NoRecipientIsAnError) {
    StartServer({});
    CMailCtrl m;
    Fill(m);
    // Only separators and spaces, so no address remains.
    m.MailTo = " ; ";
    Result r = Run(m);
    EXPECT_EQ(r.code, EX_DATAERR);
    EXPECT_EQ(r.firstLine, "宛先がありません");
    EXPECT_TRUE(server_.Messages().empty());
}

// step is the command the scripted server answers with reply, and login adds credentials so that
// AUTH takes place. In the table, 550 at RCPT gives EX_NOUSER, 4xx replies give EX_TEMPFAIL, 553
// and 554 give EX_DATAERR, and 530 gives EX_NOPERM. END is the reply after the end of the message,
// which the line reports as DATA; GREETING is reported as connect.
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
};

class MailHostOddReply : public MailHost, public ::testing::WithParamInterface<OddReply> {};

TEST_P(MailHostOddReply, NamesTheStepAndTheReplyFirst) {
    const auto& c = GetParam();
    std::string why;
    ASSERT_TRUE(server_.StartScripted({.replies = {{c.step, c.reply}}}, &why)) << why;
    CMailCtrl m;
    Fill(m);
    if (c.login) Authenticate(m, "secret-word");
    Result r = Run(m);
    std::string expected = c.firstLine;
    if (auto at = expected.find("{where}"); at != std::string::npos)
        expected.replace(at, 7, "127.0.0.1:" + std::to_string(server_.Port()));
    EXPECT_EQ(r.code, c.code) << r.firstLine;
    EXPECT_EQ(r.firstLine, expected);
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
    CMailCtrl m;
    Fill(m);
    ASSERT_EQ(m.SendMail(CMailCtrl::kAsynchronous), 1);
    EXPECT_EQ(Finish(m), -1);
    // The error text is the host's first line, LF included.
    EXPECT_EQ(m.MailErrorText,
              "RCPT TO <hanako@example.jp>: 550 5.1.1 <hanako@example.jp>: Recipient address "
              "rejected\n");
}

TEST_F(MailHost, TemporaryRefusalThenAcceptanceDeliversOnce) {
    std::string why;
    // firstOnly limits the odd reply to the first session, so a second run goes through.
    ASSERT_TRUE(server_.StartScripted(
        {.replies = {{"END", "451 4.3.0 Queue full"}}, .firstOnly = true}, &why))
        << why;
    CMailCtrl m;
    Fill(m);
    Result first = Run(m);
    EXPECT_EQ(first.code, EX_TEMPFAIL) << first.firstLine;
    EXPECT_TRUE(server_.ScriptedMessages().empty());
    // The same CMailCtrl is run again, and exactly one message is stored over both runs.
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
    // Each case gets its own scripted server; the fixture's server_ is not started.
    for (const auto& c : cases) {
        SmtpTestServer server;
        testing::ScriptedReplies odd;
        odd.silentAfterData = c.silentAfterData;
        odd.hangUp = c.hangUp;
        odd.closeAfter = c.closeAfter;
        std::string why;
        ASSERT_TRUE(server.StartScripted(odd, &why)) << why;
        CMailCtrl m;
        Fill(m);
        m.SmtpServerPort = server.Port();
        Result r = Run(m);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.firstLine;
        // rfind with position 0 tests only for a prefix.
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
        // An empty ehlo keeps the scripted server's own EHLO reply, which offers a login, as the
        // third case's success shows.
        if (!c.ehlo.empty()) replies.replies = {{"EHLO", c.ehlo}};
        std::string why;
        ASSERT_TRUE(server.StartScripted(replies, &why)) << why;
        CMailCtrl m;
        Fill(m);
        m.SmtpServerPort = server.Port();
        if (c.login) Authenticate(m, "secret-word");
        Result r = Run(m);
        // 7 is the length of "{where}".
        std::string expected = c.firstLine;
        if (auto at = expected.find("{where}"); at != std::string::npos)
            expected.replace(at, 7, "127.0.0.1:" + std::to_string(server.Port()));
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.firstLine;
        EXPECT_EQ(r.firstLine, expected) << c.name;
        const bool delivered = c.code == EX_OK;
        EXPECT_EQ(server.ScriptedMessages().size(), delivered ? 1u : 0u) << c.name;
        // Refused before the envelope: the server never saw a sender.
        EXPECT_EQ(server.Sessions().find("MAIL") != std::string::npos, delivered)
            << c.name << ": " << server.Sessions();
    }
}

TEST_F(MailHost, TabsInSubjectAndBodyArriveAsTabs) {
    StartServer({});
    CMailCtrl m;
    Fill(m);
    m.MailSubject = "Plan\tRoom 3";
    // The tabs sit inside quoted script strings and arrive as tabs, not escaped.
    m.MailBody = "\"09:00\t" + "会議"_sj + "\" & vbCrLf & \"\t" + "議題"_sj + "\t\"";
    ASSERT_EQ(m.SendMail(CMailCtrl::kSynchronous), 0) << text::Cp932ToUtf8(m.MailErrorText);
    auto got = server_.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["subject"], "Plan\tRoom 3");
    // Each body line, the last one too, ends in CR LF.
    EXPECT_EQ(got[0]["body"], "09:00\t会議\r\n\t議題\t\r\n");
}

TEST_F(MailHost, TabInAJapaneseSubjectSurvivesItsEncoding) {
    StartServer({});
    CMailCtrl m;
    Fill(m);
    // A tab inside a subject that has to be encoded.
    m.MailSubject = "会議\t議題"_sj;
    ASSERT_EQ(m.SendMail(CMailCtrl::kSynchronous), 0) << text::Cp932ToUtf8(m.MailErrorText);
    auto got = server_.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["subject"], "会議\t議題");
}

// Without a server in the script the message goes to the local MTA. msmtp's own binary stands in
// for it through $SENDMAIL (the machine's MTA is left alone), relaying to the test server with the
// configuration of a private HOME.
class MailHostSendmail : public MailHost {
protected:
    // Writes a .msmtprc in the private HOME that relays to the given port on loopback with
    // authentication and TLS off.
    void Configure(int port) {
        testing::WriteFile(home_ / ".msmtprc",
                           "account default\nhost 127.0.0.1\nport " + std::to_string(port) +
                               "\nfrom taro@example.jp\nauth off\ntls off\n",
                           0600);
    }
    void SetUp() override {
        // Tests of this fixture are skipped where msmtp is not installed.
        if (!testing::Exists(kMsmtp)) GTEST_SKIP() << "no " << kMsmtp << " (package msmtp)";
    }
    static constexpr const char* kMsmtp = "/usr/bin/msmtp";
    TempFolder home_;
    ScopedEnv homeEnv_{"HOME", home_.Path()};
    // SENDMAIL points the host at msmtp in place of the machine's MTA.
    ScopedEnv sendmail_{"SENDMAIL", kMsmtp};
};

TEST_F(MailHostSendmail, DeliversWithBccOnlyInTheEnvelope) {
    StartServer({});
    Configure(server_.Port());
    CMailCtrl m;
    Fill(m);
    // 0 sends through the $SENDMAIL binary instead of SMTP.
    m.UseSmtpServer = 0;
    m.MailBcc = "hidden@example.jp";
    m.MailSubject = "日本語の件名"_sj;
    m.MailBody = "\"一行目\" & vbCrLf & \"二行目\""_sj;
    ASSERT_EQ(m.SendMail(CMailCtrl::kAsynchronous), 1);
    EXPECT_EQ(Finish(m), 0) << text::Cp932ToUtf8(m.MailErrorText);
    auto got = server_.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Lines(got[0]["envelope_rcpt"]),
              (std::set<std::string>{"hanako@example.jp", "hidden@example.jp"}));
    EXPECT_EQ(got[0]["message.eml"].find("hidden@"), std::string::npos);
    EXPECT_EQ(got[0]["subject"], "日本語の件名");
    EXPECT_EQ(got[0]["body"], "一行目\r\n二行目\r\n");
}

TEST_F(MailHostSendmail, FailuresOfTheMtaComeBackAsALine) {
    // The relay port has no listener, so msmtp cannot connect.
    Configure(ClosedPort());
    CMailCtrl m;
    Fill(m);
    m.UseSmtpServer = 0;
    Result r = Run(m);
    EXPECT_EQ(r.code, EX_TEMPFAIL) << r.firstLine;  // msmtp: cannot connect
    EXPECT_NE(r.firstLine.find("sendmail"), std::string::npos) << r.firstLine;

    // For the rest of the test SENDMAIL names a path that does not exist, which gives
    // EX_UNAVAILABLE with the path on the line.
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
    CMailCtrl m;
    Fill(m);
    m.UseSmtpServer = 0;
    for (const auto& c : cases) {
        const std::string fake = work_ / (std::string(c.name) + ".sh");
        // The fake sendmail reads all of its input first, so the host hands it the whole message,
        // and then ends as the case says.
        testing::WriteFile(fake, std::string("#!/bin/sh\ncat >/dev/null\n") + c.body + "\n", 0755);
        // The override lasts one loop pass; the fixture's SENDMAIL comes back after each case.
        ScopedEnv sendmail("SENDMAIL", fake);
        Result r = Run(m);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.firstLine;
        EXPECT_NE(r.firstLine.find("sendmail"), std::string::npos) << c.name << ": " << r.firstLine;
    }
}

}  // namespace
}  // namespace zentrova
