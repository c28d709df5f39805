// zentrova-cli test-mail against real failures: the mail host talks to the SMTP test server (or
// to a port where none listens), and the command says in words what kind of failure it met, with
// the server's reply beneath, on stderr; a mail that went out is told on stdout.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "CliRunFixture.h"
#include "CliRunner.h"

namespace zentrova::testing {
namespace {

constexpr char kUser[] = "taro";
constexpr char kPassword[] = "s3cret-pa55";

// A loopback port bound but never listened on: a connection to it is refused at once.
class RefusingPort {
public:
    RefusingPort() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
    }
    ~RefusingPort() {
        if (fd_ >= 0) close(fd_);
    }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

class CliMailTest : public CliRunFixture {
protected:
    // The fixture's profile for the server at `port`, with a login when `password` is given.
    void UseServer(int port, const std::string& password = {}) {
        WriteProfile(port);
        if (password.empty()) return;
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"config", "set", "MailComSet", "Attestation", "1"},
                 {"config", "set", "MailComSet", "SmtpUser", kUser}}) {
            const CliResult set = RunProgram(ZENTROVA_CLI_PATH, args, {});
            ASSERT_EQ(set.exitCode, 0) << set.err;
        }
        const CliResult set =
            RunProgram(ZENTROVA_CLI_PATH, {"config", "set-password"}, {}, password + "\n");
        ASSERT_EQ(set.exitCode, 0) << set.err;
    }
};

TEST_F(CliMailTest, EachFailureIsToldInWordsWithTheServersReply) {
    SmtpTestServer login, recipient;
    RefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    struct Case {
        const char* name;
        std::function<void()> setUp;
        const char* headline;  // the first line on stderr after the lead
        const char* reply;     // what of the server's reply the next lines show
    } cases[] = {
        {"login refused",
         [&] {
             std::string why;
             ASSERT_TRUE(login.Start({.user = kUser, .password = kPassword}, &why)) << why;
             UseServer(login.Port(), "wrong-password");
         },
         "認証に失敗しました", "535 5.7.8 Authentication credentials invalid"},
        {"recipient refused",
         [&] {
             std::string why;
             ASSERT_TRUE(recipient.StartScripted(
                 {.replies = {{"RCPT", "550 5.1.1 <me@example.com>: no such user"}}}, &why))
                 << why;
             UseServer(recipient.Port());
         },
         "宛先が拒否されました", "550 5.1.1 <me@example.com>: no such user"},
        {"nobody listens", [&] { UseServer(refusing.Port()); }, "サーバーに接続できません",
         "Connection refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        const CliResult r = RunProgram(ZENTROVA_CLI_PATH, {"test-mail"}, {});
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(std::string("zentrova-cli: ") + c.headline + "\n\n"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(c.reply), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("テストが終わりました"), std::string::npos) << r.out;
        // The log line names the kind too, with the exit code in words, never bare.
        EXPECT_NE(r.out.find(std::string("テストメール送信結果：") + c.headline + "（終了コード "),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("0x000000"), std::string::npos) << r.out;
    }
}

TEST_F(CliMailTest, AMailThatWentOutIsToldOnStdout) {
    const CliResult r = RunProgram(ZENTROVA_CLI_PATH, {"test-mail"}, {});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("テストが終わりました。\n\nテストにエラーが無ければ"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.err.find("テストが終わりました"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("テストメール送信結果：送信しました\n"), std::string::npos) << r.out;
    EXPECT_EQ(server_.Messages().size(), 1u);
}

}  // namespace
}  // namespace zentrova::testing
