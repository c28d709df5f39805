#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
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
using testing::TempDir;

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

class MailHost : public ::testing::Test {
protected:
    struct Result {
        int code;
        std::string firstLine;  // UTF-8, for readable assertions
    };

    void StartServer(const SmtpServerOptions& o) {
        std::string why;
        ASSERT_TRUE(server_.Start(o, &why)) << why;
    }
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
        const std::string path = work_ / "s.vbs";
        testing::WriteFile(path, script, 0600);
        os::SpawnIo io;
        io.outputPath = work_ / "out";
        auto p = os::Process::Spawn({ZENTROVA_MAILHOST_PATH, path}, io);
        if (!p) return {-1, "not started"};
        int code = p->Poll(170'000).exitCode;
        std::string out = ReadFile(work_ / "out").value_or("");
        return {code, text::Cp932ToUtf8(out.substr(0, out.find('\n')))};
    }
    Result Run(const CMailCtrl& m) { return Run(mail::ComposeMailScript(m)); }
    static int Finish(CMailCtrl& m) {
        int r = 1;
        for (int i = 0; i < 100'000 && r == 1; ++i) r = m.CheckMailResult();
        return r;
    }

    TempDir work_;
    SmtpTestServer server_;
    ScopedEnv host_{"ZENTROVA_MAILHOST", std::string(ZENTROVA_MAILHOST_PATH)};
    ScopedEnv ca_{"ZENTROVA_MAILHOST_CAFILE", std::nullopt};
    // Time limits of 1.5 s to connect and 4.5 s in all: a dead server fails fast.
    ScopedEnv scale_{"ZENTROVA_MAILHOST_TIMEOUT_SCALE", std::string("0.1")};
};

TEST_F(MailHost, JapaneseNameSubjectAndBodyArriveDecoded) {
    StartServer({});
    CMailCtrl m;
    Fill(m);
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
    EXPECT_EQ(got[0]["to"], "a@example.jp\nb@example.jp");
    EXPECT_EQ(got[0]["cc"], "c@example.jp");
    EXPECT_EQ(Lines(got[0]["header_names"]).count("Bcc"), 0u);
    EXPECT_EQ(got[0]["message.eml"].find("hidden@"), std::string::npos);
}

struct LoginCase {
    const char* name;
    friend void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }
    const char* mechanism;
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
    EXPECT_FALSE(testing::Exists(work_ / ("$$$_MailCtrl_" + m.FileTag + ".vbs")));
    EXPECT_TRUE(server_.Messages().empty());
}

TEST_F(MailHost, StartTlsWithAVerifiedCertificateCarriesTheLogin) {
    StartServer({.user = "taro", .password = "right", .starttls = true});
    ScopedEnv ca("ZENTROVA_MAILHOST_CAFILE", SmtpTestServer::CertificateFile());
    for (const char* host : {"127.0.0.1", "localhost"}) {
        CMailCtrl m;
        Fill(m, host);
        Authenticate(m, "right");
        Result r = Run(m);
        EXPECT_EQ(r.code, EX_OK) << host << ": " << r.firstLine;
    }
    EXPECT_EQ(server_.Messages().size(), 2u);
}

TEST_F(MailHost, UntrustedCertificateIsATlsFailureBeforeAnyLogin) {
    StartServer({.user = "taro", .password = "right", .starttls = true});
    CMailCtrl m;
    Fill(m);
    Authenticate(m, "right");
    Result r = Run(m);  // the test certificate is in no system store
    EXPECT_EQ(r.code, EX_UNAVAILABLE) << r.firstLine;
    EXPECT_NE(r.firstLine.find("TLS"), std::string::npos) << r.firstLine;
    EXPECT_EQ(server_.AuthAttempts(), "");
    EXPECT_TRUE(server_.Messages().empty());
}

TEST_F(MailHost, Port465IsTlsFromTheStart) {
    SmtpServerOptions tls;
    tls.port = 465;
    tls.implicitTls = true;
    std::string why;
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
    StartServer({.host = *address, .user = "taro", .password = "right"});
    CMailCtrl m;
    Fill(m, *address);
    Authenticate(m, "right");
    Result r = Run(m);
    EXPECT_EQ(r.code, EX_CONFIG) << r.firstLine;
    EXPECT_NE(r.firstLine.find("STARTTLS"), std::string::npos) << r.firstLine;
    EXPECT_EQ(server_.AuthAttempts(), "");
    EXPECT_TRUE(server_.Messages().empty());
}

TEST_F(MailHost, ClosedPortIsAnErrorLine) {
    CMailCtrl m;
    Fill(m);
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
    script.insert(script.find("sMail.Send"),
                  "CreateObject(\"WScript.Shell\").Run \"touch pwned\"\r\n");
    Result r = Run(script);
    EXPECT_EQ(r.code, EX_DATAERR);
    const std::string where = work_ / "s.vbs(";
    EXPECT_EQ(r.firstLine.substr(0, where.size()), where) << r.firstLine;
    EXPECT_NE(r.firstLine.find(") syntax error: "), std::string::npos) << r.firstLine;
    EXPECT_TRUE(server_.Messages().empty());
    EXPECT_FALSE(testing::Exists("pwned"));
}

TEST_F(MailHost, NoRecipientIsAnError) {
    StartServer({});
    CMailCtrl m;
    Fill(m);
    m.MailTo = " ; ";
    Result r = Run(m);
    EXPECT_EQ(r.code, EX_DATAERR);
    EXPECT_EQ(r.firstLine, "宛先がありません");
    EXPECT_TRUE(server_.Messages().empty());
}

// Without a server in the script the message goes to the local MTA: msmtp-mta's sendmail,
// relaying to the test server with the configuration of a private HOME.
class MailHostSendmail : public MailHost {
protected:
    void Configure(int port) {
        testing::WriteFile(home_ / ".msmtprc",
                           "account default\nhost 127.0.0.1\nport " + std::to_string(port) +
                               "\nfrom taro@example.jp\nauth off\ntls off\n",
                           0600);
    }
    void SetUp() override {
        if (!testing::Exists("/usr/sbin/sendmail")) GTEST_SKIP() << "no /usr/sbin/sendmail";
    }
    TempDir home_;
    ScopedEnv homeEnv_{"HOME", home_.Path()};
    ScopedEnv sendmail_{"SENDMAIL", std::nullopt};
};

TEST_F(MailHostSendmail, DeliversWithBccOnlyInTheEnvelope) {
    StartServer({});
    Configure(server_.Port());
    CMailCtrl m;
    Fill(m);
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
    Configure(ClosedPort());
    CMailCtrl m;
    Fill(m);
    m.UseSmtpServer = 0;
    Result r = Run(m);
    EXPECT_EQ(r.code, EX_TEMPFAIL) << r.firstLine;  // msmtp: cannot connect
    EXPECT_NE(r.firstLine.find("sendmail"), std::string::npos) << r.firstLine;

    ScopedEnv missing("SENDMAIL", work_ / "no-sendmail");
    r = Run(m);
    EXPECT_EQ(r.code, EX_UNAVAILABLE);
    EXPECT_NE(r.firstLine.find("no-sendmail"), std::string::npos) << r.firstLine;
}

}  // namespace
}  // namespace zentrova
