#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>

#include "mail/MailScript.h"
#include "mail/MailSender.h"
#include "support/EnvAndFiles.h"
#include "support/SmtpTestServer.h"
#include "text/Encoding.h"
#include "text/Literal.h"

// The mail host's tests run the real program: a sender filled as the program fills it, a test
// server, and the program's exit code and first line. Shared by the test files of the mail host.
namespace zentrova::testing {

inline std::set<std::string> Lines(const std::string& s) {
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

// An expected first line with "{where}" standing for the server's 127.0.0.1:port.
inline std::string AtServer(std::string line, int port) {
    if (auto at = line.find("{where}"); at != std::string::npos)
        line.replace(at, 7, "127.0.0.1:" + std::to_string(port));
    return line;
}

// A port on loopback that nobody listens on.
inline int ClosedPort() {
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
inline std::string CertificateFingerprint() {
    TempFolder dir;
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
    struct Result {
        int code;
        std::string firstLine;  // UTF-8, for readable assertions
    };

    void StartServer(const SmtpServerOptions& o) {
        std::string why;
        ASSERT_TRUE(server_.Start(o, &why)) << why;
    }
    void Fill(MailSender& m, const std::string& host = "127.0.0.1") {
        m.WorkFolder = work_.Path();
        m.Account.Name = "山田 太郎"_sj;
        m.Account.FromAddress = "taro@example.jp";
        m.MailTo = "hanako@example.jp";
        m.MailSubject = "Meeting";
        m.MailBody = "\"Agenda\"";
        m.Account.UseSmtpServer = 1;
        m.Account.SmtpServer = host;
        m.Account.SmtpServerPort = server_.Port();
    }
    void Authenticate(MailSender& m, const std::string& password) {
        m.Account.Attestation = 1;
        m.Account.SmtpUser = "taro";
        m.Account.SmtpPass = password;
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
    Result Run(const MailSender& m) { return Run(mail::ComposeMailScript(m)); }
    static MailProgress Finish(MailSender& m) {
        MailProgress r = MailProgress::Running;
        for (int i = 0; i < 100'000 && r == MailProgress::Running; ++i) r = m.CheckMailResult();
        return r;
    }

    TempFolder work_;
    SmtpTestServer server_;
    ScopedEnv host_{"ZENTROVA_MAILHOST", std::string(ZENTROVA_MAILHOST_PATH)};
    ScopedEnv ca_{"ZENTROVA_MAILHOST_CAFILE", std::nullopt};
    // Time limits of 1.5 s to connect and 4.5 s in all: a dead server fails fast.
    ScopedEnv scale_{"ZENTROVA_MAILHOST_TIMEOUT_SCALE", std::string("0.1")};
};

}  // namespace zentrova::testing
