// The SMTP password as whole commands handle it: the mail script that carries it never outlives
// the command that wrote it, and the desktop's keyring keeps it where one runs. The keyring is a
// real gnome-keyring-daemon on a private session bus that the test starts; every other test
// points the programs at a bus that does not exist, so none ever reaches the user's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "os/Process.h"
#include "support/LoopbackPort.h"
#include "support/SmtpTestServer.h"
#include "support/TempFolder.h"

namespace zentrova::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kUser[] = "taro";
constexpr char kPassword[] = "s3cret-pa55";
constexpr int kConnectWaitMs = 30'000;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A port on loopback that takes connections into its backlog and never says a word: a mail host
// sent there waits for the greeting for as long as the test likes.
class SilentServer {
public:
    SilentServer() : socket_(LoopbackPort::Mode::Silent) {}
    ~SilentServer() {
        if (peer_ >= 0) close(peer_);
    }
    int Port() const { return socket_.Port(); }
    // Takes the next connection; false when none came within the wait.
    bool Accept() {
        pollfd p{socket_.Descriptor(), POLLIN, 0};
        if (poll(&p, 1, kConnectWaitMs) != 1) return false;
        peer_ = accept4(socket_.Descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
        return peer_ >= 0;
    }
    // True once the client of the accepted connection has closed it (it ended).
    bool PeerClosed() {
        pollfd p{peer_, POLLIN, 0};
        if (poll(&p, 1, kConnectWaitMs) != 1) return false;
        char byte;
        return read(peer_, &byte, 1) == 0;
    }

private:
    LoopbackPort socket_;
    int peer_ = -1;
};

// A Secret Service of its own: dbus-run-session with an unlocked gnome-keyring-daemon, which lives
// until the test closes the shell's standard input. Its data lives in the test's private home.
class PrivateKeyring {
public:
    static std::string MissingTool() {
        for (const char* tool : {"dbus-run-session", "gnome-keyring-daemon"})
            if (!os::FindProgram(tool)) return tool;
        return {};
    }

    bool Start(const std::map<std::string, std::string>& env, std::string* why) {
        // The shell prints the private bus's address, then waits for the end of its input.
        const std::string shell =
            "echo -n unlock | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "
            "echo \"$DBUS_SESSION_BUS_ADDRESS\" && exec cat >/dev/null";
        p_ = StartProgram(*os::FindProgram("dbus-run-session"), {"--", "sh", "-c", shell}, env, {},
                          &input_);
        if (p_.pid <= 0) {
            *why = p_.spawnError;
            return false;
        }
        CliResult out;
        ReadStreams(
            p_, out, [](const CliResult& r) { return r.out.find('\n') != std::string::npos; },
            kConnectWaitMs);
        address_ = out.out.substr(0, out.out.find('\n'));
        *why = out.err;
        return address_.rfind("unix:", 0) == 0;
    }
    // The end of the shell's input ends the session: dbus-run-session then stops its bus, and
    // the keyring daemon goes with the bus.
    ~PrivateKeyring() {
        if (input_ >= 0) close(input_);
        CliResult ignored;
        Reap(p_, ignored);
    }
    const std::string& Address() const { return address_; }

private:
    Started p_;
    int input_ = -1;
    std::string address_;
};

class CliPassword : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root_.empty());
        for (const char* sub : {"home", "config/Brindleco", "data", "run", "work"})
            std::filesystem::create_directories(root_ + "/" + sub);
        std::filesystem::permissions(root_ + "/run", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        env_ = {{"HOME", root_ + "/home"},
                {"XDG_CONFIG_HOME", root_ + "/config"},
                {"XDG_DATA_HOME", root_ + "/data"},
                {"XDG_RUNTIME_DIR", root_ + "/run"},
                {"ZENTROVA_MAILHOST", ZENTROVA_MAILHOST_PATH},
                // No keyring answers: a bus that is not there, never the user's own.
                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root_ + "/no-bus"}};
    }

    void WriteProfile(int port) {
        std::ofstream(root_ + "/config/Brindleco/Zentrova.conf")
            << "[BaseSet]\nTempDir=" << Work() << "\nAutoStart=2\n"
            << "[MailComSet]\nFromAddress=me@example.com\nUseSmtpServer=1\n"
            << "SmtpServer=127.0.0.1\nSmtpServerPort=" << port << "\nAttestation=1\n"
            << "SmtpUser=" << kUser << "\n"
            << "[NoticeMathod]\nDaySendMailToAddress=day@example.com\n";
    }

    CliResult Run(const std::vector<std::string>& args, const std::string& input = {}) {
        return RunProgram(ZENTROVA_CLI_PATH, args, env_, input);
    }
    std::string Work() const { return root_ + "/work"; }
    std::string ProfileText() const { return ReadAll(root_ + "/config/Brindleco/Zentrova.conf"); }
    std::vector<std::string> MailScripts() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Work())) {
            const std::string name = e.path().filename();
            if (name.rfind("$$$_MailCtrl_", 0) == 0 && name.size() > 4 &&
                name.substr(name.size() - 4) == ".vbs")
                names.push_back(name);
        }
        return names;
    }

    TempFolder folder_;
    const std::string root_ = folder_.Path();
    std::map<std::string, std::string> env_;
};

// A stop while a mail is on its way: the command ends at once by that signal and the script that
// carries the password is gone. The mail test's own mail host ends with it; a digest's is left to
// finish, as `run` leaves it.
TEST_F(CliPassword, SignalledSendLeavesNoScriptAndEndsByTheSignal) {
    struct Case {
        std::vector<std::string> args;
        int signo;
        bool mailHostStopped;
    } cases[] = {
        {{"test-mail"}, SIGTERM, true},
        {{"test-mail"}, SIGINT, true},
        {{"digest", "today"}, SIGTERM, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + strsignal(c.signo));
        SilentServer server;
        ASSERT_GT(server.Port(), 0);
        WriteProfile(server.Port());
        ASSERT_EQ(Run({"config", "set-password"}, std::string(kPassword) + "\n").exitCode, 0);

        Started p = StartProgram(ZENTROVA_CLI_PATH, c.args, env_);
        ASSERT_GT(p.pid, 0) << p.spawnError;
        // The mail host connects only once it has read the script, which is there now.
        ASSERT_TRUE(server.Accept());
        ASSERT_EQ(MailScripts().size(), 1u);
        EXPECT_THAT(ReadAll(Work() + "/" + MailScripts()[0]), HasSubstr(kPassword));
        ASSERT_TRUE(SignalProgram(p, c.signo));
        CliResult r;
        Reap(p, r);
        EXPECT_EQ(r.exitCode, 128 + c.signo) << r.out << r.err;
        EXPECT_THAT(MailScripts(), ::testing::IsEmpty());
        if (c.mailHostStopped) {
            EXPECT_TRUE(server.PeerClosed()) << "the mail host outlived the command";
        }
    }
}

// Every command that sends first removes the scripts that a killed command left behind.
TEST_F(CliPassword, SendingCommandsRemoveStaleScriptsFirst) {
    const char* const kStale = "$$$_MailCtrl_0BADF00D.vbs";
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"test-mail"}, {"digest", "today"}}) {
        SCOPED_TRACE(args[0]);
        // A port nobody listens on: the mail fails at once, after the clean-up.
        int port = 0;
        {
            SilentServer closed;
            port = closed.Port();
        }
        WriteProfile(port);
        std::ofstream(Work() + "/" + kStale) << "sendpassword = \"" << kPassword << "\"\r\n";
        const CliResult r = Run(args);
        EXPECT_FALSE(std::filesystem::exists(Work() + "/" + kStale)) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr("前回の異常終了で残ったファイルを削除しました。(1件)"));
        // A login without a password is told before the mail fails on it.
        EXPECT_THAT(r.out,
                    HasSubstr("SMTPパスワードが設定されていません（キーリングを使用できません："));
    }
}

// Without a keyring the password stays scrambled in the profile, the log says so and why, and the
// mail host still gets it.
TEST_F(CliPassword, WithoutAKeyringThePasswordStaysScrambledInTheProfile) {
    std::string why;
    SmtpTestServer server;
    ASSERT_TRUE(server.Start({.user = kUser, .password = kPassword}, &why)) << why;
    WriteProfile(server.Port());
    const CliResult set = Run({"config", "set-password"}, std::string(kPassword) + "\n");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_THAT(set.out, HasSubstr("scrambled in the settings file"));
    EXPECT_TRUE(std::regex_search(ProfileText(), std::regex("SmtpPass=[0-9A-F]{128}")));

    const CliResult mail = Run({"test-mail"});
    EXPECT_EQ(mail.exitCode, 0) << mail.out << mail.err;
    EXPECT_THAT(mail.out,
                HasSubstr("SMTPパスワードは設定ファイルに保管されています（キーリングを使用"
                          "できません："));
    EXPECT_THAT(server.AuthAttempts(), HasSubstr("ok"));
    EXPECT_THAT(mail.out + mail.err, Not(HasSubstr(kPassword)));
}

class CliKeyring : public CliPassword {
protected:
    void SetUp() override {
        CliPassword::SetUp();
        if (const std::string missing = PrivateKeyring::MissingTool(); !missing.empty())
            GTEST_SKIP() << missing << " is not installed (scripts/install-deps.sh --tests)";
        std::string why;
        ASSERT_TRUE(keyring_.Start(env_, &why)) << why;
        withKeyring_ = env_;
        withKeyring_["DBUS_SESSION_BUS_ADDRESS"] = keyring_.Address();
        ASSERT_TRUE(server_.Start({.user = kUser, .password = kPassword}, &why)) << why;
        WriteProfile(server_.Port());
    }
    CliResult RunWithKeyring(const std::vector<std::string>& args, const std::string& input = {}) {
        return RunProgram(ZENTROVA_CLI_PATH, args, withKeyring_, input);
    }
    // The keyring's items of the application, as an independent reader (python3-secretstorage)
    // lists them: one line per item, its label, attributes and secret.
    std::string KeyringItems() {
        const char* script =
            "import secretstorage\n"
            "c = secretstorage.dbus_init()\n"
            "for i in secretstorage.get_default_collection(c).search_items("
            "{'application': 'zentrova'}):\n"
            "    a = i.get_attributes()\n"
            "    print('label=%s|service=%s|account=%s|secret=%s' % (i.get_label(), "
            "a.get('service'), a.get('account'), i.get_secret().decode()))\n";
        const CliResult r = RunProgram("/usr/bin/python3", {"-c", script}, withKeyring_);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }

    PrivateKeyring keyring_;
    SmtpTestServer server_;
    std::map<std::string, std::string> withKeyring_;
};

TEST_F(CliKeyring, SetPasswordStoresItInTheKeyringAndTheMailHostGetsItFromThere) {
    const CliResult set = RunWithKeyring({"config", "set-password"}, std::string(kPassword) + "\n");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_THAT(set.out, HasSubstr("stored in the desktop's keyring"));
    EXPECT_EQ(KeyringItems(),
              "label=Zentrova: SMTP password for taro on 127.0.0.1|service=smtp|"
              "account=taro|secret=" +
                  std::string(kPassword) + "\n");
    EXPECT_THAT(ProfileText(), Not(HasSubstr(kPassword)));
    EXPECT_FALSE(std::regex_search(ProfileText(), std::regex("SmtpPass=[0-9A-F]")));
    EXPECT_EQ(RunWithKeyring({"config", "get", "MailComSet", "SmtpPass"}).out, "(set)\n");

    const CliResult mail = RunWithKeyring({"test-mail"});
    EXPECT_EQ(mail.exitCode, 0) << mail.out << mail.err;
    EXPECT_THAT(mail.out, HasSubstr("SMTPパスワードはデスクトップのキーリングに保管されています"));
    EXPECT_THAT(server_.AuthAttempts(), HasSubstr("ok"));
    EXPECT_THAT(server_.AuthAttempts(), Not(HasSubstr("refused")));
    EXPECT_EQ(server_.Messages().size(), 1u);
    EXPECT_THAT(mail.out + mail.err, Not(HasSubstr(kPassword)));

    // An empty line clears it: no item is left behind.
    ASSERT_EQ(RunWithKeyring({"config", "set-password"}, "\n").exitCode, 0);
    EXPECT_EQ(KeyringItems(), "");
}

// A password that was scrambled into the profile where no keyring ran moves into the keyring at
// the first command that finds one, and the mail host gets it on the way.
TEST_F(CliKeyring, AScrambledPasswordMovesIntoTheKeyringAtTheFirstStartThatFindsOne) {
    ASSERT_EQ(Run({"config", "set-password"}, std::string(kPassword) + "\n").exitCode, 0);
    ASSERT_TRUE(std::regex_search(ProfileText(), std::regex("SmtpPass=[0-9A-F]{128}")));
    EXPECT_EQ(KeyringItems(), "");

    const CliResult mail = RunWithKeyring({"test-mail"});
    EXPECT_EQ(mail.exitCode, 0) << mail.out << mail.err;
    EXPECT_THAT(mail.out,
                HasSubstr("SMTPパスワードを設定ファイルからデスクトップのキーリングへ移しました"));
    EXPECT_THAT(server_.AuthAttempts(), HasSubstr("ok"));
    EXPECT_THAT(KeyringItems(), HasSubstr("|account=taro|secret=" + std::string(kPassword) + "\n"));
    EXPECT_FALSE(std::regex_search(ProfileText(), std::regex("SmtpPass=[0-9A-F]")));
}

}  // namespace
}  // namespace zentrova::testing
