/*
 * Runs a Python SMTP test server as a child process and reads back what it wrote. Start and
 * StartScripted build the server's own arguments, and Launch adds the interpreter, the mail folder
 * and the ready file, spawns the child and waits for it to report its port. The readers then
 * collect what the server left under dir_/mail: message folders, raw messages, session lines and
 * login attempts. The TLS options share one self-signed certificate made on first use.
 * NonLoopbackAddress looks up a local IPv4 address.
 */
#include "support/SmtpTestServer.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "support/ServerProcess.h"

namespace zentrova::testing {
namespace {

// A poll loop that waits for the child (or its ready file); not a timed test.
bool WaitFor(os::Process& p, const std::string& readyFile, int maxPolls) {
    // The ready file is checked before each 50 ms poll, so 600 polls in Launch allow about 30 s.
    for (int i = 0; i < maxPolls; ++i) {
        if (Exists(readyFile)) return true;
        // A child that exits before writing the ready file fails at once instead of using up the
        // remaining polls.
        if (p.Poll(50).state != os::Process::State::Running) return false;
    }
    return false;
}

struct Certificate {
    TempFolder dir;
    // Members initialize in declaration order, so dir exists before these paths are built from it.
    std::string cert = dir / "cert.pem";
    std::string key = dir / "key.pem";

    Certificate() {
        auto p = os::Process::Spawn(
            {"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
             "-out", cert, "-days", "2", "-subj", "/CN=localhost", "-addext",
             "subjectAltName=DNS:localhost,IP:127.0.0.1"},
            {.inputFd = -1, .outputPath = dir / "openssl.log", .outputFd = -1});
        // A spawn failure, a nonzero exit within 120 s or a missing cert file all count as
        // failure.
        if (!p || p->Poll(120'000).exitCode != 0 || !Exists(cert)) {
            throw std::runtime_error("openssl could not make the test certificate");
        }
    }
};

const Certificate& TestCertificate() {
    // This function-local static is built on the first call only. If its constructor throws, the
    // next call tries again.
    static const Certificate c;
    return c;
}

}  // namespace

const std::string& SmtpTestServer::CertificateFile() { return TestCertificate().cert; }
const std::string& SmtpTestServer::KeyFile() { return TestCertificate().key; }

SmtpTestServer::~SmtpTestServer() { StopServer(process_); }

bool SmtpTestServer::Start(const SmtpServerOptions& o, std::string* why) {
    std::vector<std::string> argv = {
        ZENTROVA_SMTP_TEST_SERVER, "--host",       o.host,      "--port",
        std::to_string(o.port),    "--mechanisms", o.mechanisms};
    if (!o.user.empty()) argv.insert(argv.end(), {"--auth", o.user + ":" + o.password});
    if (o.starttls) argv.insert(argv.end(), {"--starttls", CertificateFile(), KeyFile()});
    if (o.implicitTls) argv.insert(argv.end(), {"--implicit-tls", CertificateFile(), KeyFile()});
    if (o.silent) argv.push_back("--silent");
    return Launch(argv, why);
}

bool SmtpTestServer::StartScripted(const ScriptedReplies& o, std::string* why) {
    // It lies beside the aiosmtpd server.
    const std::string aiosmtpd = ZENTROVA_SMTP_TEST_SERVER;
    // Cutting after the last '/' keeps the directory and its slash. For example,
    // "/x/smtp_test_server.py" becomes "/x/scripted_smtp_server.py".
    std::vector<std::string> argv = {aiosmtpd.substr(0, aiosmtpd.rfind('/') + 1) +
                                     "scripted_smtp_server.py"};
    for (const auto& [step, reply] : o.replies)
        argv.insert(argv.end(), {"--reply", step + "=" + reply});
    if (o.firstOnly) argv.push_back("--first-only");
    if (o.silentAfterData) argv.push_back("--silent-after-data");
    if (!o.hangUp.empty()) argv.insert(argv.end(), {"--hang-up", o.hangUp});
    if (!o.closeAfter.empty()) argv.insert(argv.end(), {"--close-after", o.closeAfter});
    return Launch(argv, why);
}

bool SmtpTestServer::Launch(std::vector<std::string> argv, std::string* why) {
    const std::string ready = dir_ / "ready";
    // The mail folder must exist before the child starts, because the server writes there and the
    // readers iterate it.
    std::filesystem::create_directory(dir_ / "mail");
    argv.insert(argv.begin(), "/usr/bin/python3");
    argv.insert(argv.end(), {"--maildir", dir_ / "mail", "--ready-file", ready});
    int err = 0;
    process_ = os::Process::Spawn(
        argv, {.inputFd = -1, .outputPath = dir_ / "server.log", .outputFd = -1}, &err);
    if (process_ && WaitFor(*process_, ready, 600)) {
        // The ready file holds the port number. An unreadable file falls back to "0", which fails
        // the port_ > 0 check.
        port_ = std::stoi(ReadFile(ready).value_or("0"));
        return port_ > 0;
    }
    // The server's own log is the most useful reason, so it is used when it can be read.
    if (why) *why = ReadFile(dir_ / "server.log").value_or("the server could not be started");
    return false;
}

std::vector<std::string> SmtpTestServer::ScriptedMessages() const {
    std::vector<std::string> bodies;
    // Reads msg-1.eml, msg-2.eml and so on, stopping at the first number with no file.
    for (int n = 1; auto body = ReadFile(dir_ / ("mail/msg-" + std::to_string(n) + ".eml")); ++n)
        bodies.push_back(*body);
    return bodies;
}

std::string SmtpTestServer::Sessions() const {
    return ReadFile(dir_ / "mail/sessions").value_or("");
}

std::vector<ReceivedMessage> SmtpTestServer::Messages() const {
    std::vector<std::string> folders;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "mail")) {
        std::string name = e.path().filename();
        // Only directories named "msg-…" without a dot are kept, which skips the scripted server's
        // .eml files.
        if (e.is_directory() && name.rfind("msg-", 0) == 0 && name.find('.') == std::string::npos) {
            folders.push_back(e.path());
        }
    }
    // Sorted by path text, so the result does not depend on the directory iterator's order.
    std::sort(folders.begin(), folders.end());
    std::vector<ReceivedMessage> messages;
    for (const auto& folder : folders) {
        ReceivedMessage m;
        for (const auto& f : std::filesystem::directory_iterator(folder)) {
            // Each file becomes a field named by its file name; an unreadable file gives an empty
            // value.
            m[f.path().filename()] = ReadFile(f.path()).value_or("");
        }
        messages.push_back(std::move(m));
    }
    return messages;
}

std::string SmtpTestServer::AuthAttempts() const {
    return ReadFile(dir_ / "mail/auth_attempts").value_or("");
}

std::optional<std::string> NonLoopbackAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::optional<std::string> found;
    // The loop stops at the first up, non-loopback IPv4 address, and the list is still freed
    // afterwards.
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK) ||
            !(a->ifa_flags & IFF_UP)) {
            continue;
        }
        char text[INET_ADDRSTRLEN];
        auto* in = reinterpret_cast<sockaddr_in*>(a->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) found = text;
    }
    freeifaddrs(list);
    return found;
}

}  // namespace zentrova::testing
