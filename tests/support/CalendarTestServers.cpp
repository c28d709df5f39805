/*
 * Starts local calendar servers as child processes for tests. RadicaleServer writes its own
 * configuration and user file into its folder, and IcsFeedServer runs a Python feed server that
 * reports its port through a ready file. Both wait for readiness with WaitUntil and keep the
 * process handle, so Stop or the destructor can end the child. CertificateFingerprint gives the
 * SHA-256 fingerprint of a PEM certificate in colon-separated hex.
 */
#include "support/CalendarTestServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "support/EnvAndFiles.h"
#include "support/LoopbackPort.h"
#include "support/ServerProcess.h"

namespace zentrova::testing {
namespace {

// A plain TCP connect to the loopback port; success means something is listening there. The socket
// is closed either way.
bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// Waits, a poll of the child at a time, until ready() or the child ends; not a timed test.
template <typename Ready>
bool WaitUntil(os::Process& p, Ready ready) {
    // The loop gives up after 600 rounds, or at once when the child stops running, so a server
    // that dies is not waited on.
    for (int i = 0; i < 600; ++i) {
        if (ready()) return true;
        if (p.Poll(50).state != os::Process::State::Running) return false;
    }
    return false;
}

}  // namespace

RadicaleServer::~RadicaleServer() { Stop(); }

bool RadicaleServer::Start(const std::string& user, const std::string& password, std::string* why) {
    // Radicale takes its port from its configuration, so it cannot be told "any free port" as the
    // Python servers are; a restart keeps the port.
    if (port_ == 0) port_ = UnusedLoopbackPort();
    // The users file and config are written with mode 0600. tlsLines_ is empty unless StartTls set
    // it, and it lands in the [server] section right after the hosts line.
    std::filesystem::create_directories(dir_ / "storage");
    WriteFile(dir_ / "users", user + ":" + password + "\n", 0600);
    WriteFile(
        dir_ / "config",
        "[server]\nhosts = 127.0.0.1:" + std::to_string(port_) + "\n" + tlsLines_ +
            "[auth]\ntype = htpasswd\nhtpasswd_filename = " + (dir_ / "users") +
            "\nhtpasswd_encryption = plain\n[storage]\nfilesystem_folder = " + (dir_ / "storage") +
            "\n[rights]\ntype = owner_only\n[logging]\nlevel = warning\n",
        0600);
    process_ =
        os::Process::Spawn({"/usr/bin/radicale", "--config", dir_ / "config"},
                           {.inputFd = -1, .outputPath = dir_ / "radicale.log", .outputFd = -1});
    // The server counts as ready once its port accepts a connection. On failure, the log text, or
    // a fallback message, goes to why, and the child is stopped.
    if (process_ && WaitUntil(*process_, [this] { return Accepts(port_); })) return true;
    if (why) *why = ReadFile(dir_ / "radicale.log").value_or("radicale could not be started");
    StopServer(process_);
    return false;
}

bool RadicaleServer::StartTls(const std::string& user, const std::string& password,
                              const std::string& certificate, const std::string& key,
                              std::string* why) {
    scheme_ = "https";
    // These lines only take effect through the Start call below, which writes them into the
    // config.
    tlsLines_ = "ssl = True\ncertificate = " + certificate + "\nkey = " + key + "\n";
    return Start(user, password, why);
}

void RadicaleServer::Stop() { StopServer(process_); }

IcsFeedServer::~IcsFeedServer() { StopServer(process_); }

bool IcsFeedServer::Start(std::string* why) { return Launch({}, why); }

bool IcsFeedServer::StartTls(const std::string& certificate, const std::string& key,
                             std::string* why) {
    scheme_ = "https";
    return Launch({"--tls", certificate, key}, why);
}

bool IcsFeedServer::Launch(std::vector<std::string> extra, std::string* why) {
    const std::string ready = dir_ / "ready";
    // The feed file must exist before the server starts, so an empty one is created if needed.
    if (!Exists(FeedFile())) WriteFile(FeedFile(), "");
    std::vector<std::string> argv{
        "/usr/bin/python3", ZENTROVA_ICS_FEED_SERVER, "--feed", FeedFile(), "--log",
        dir_ / "requests",  "--ready-file",           ready};
    argv.insert(argv.end(), extra.begin(), extra.end());
    process_ = os::Process::Spawn(
        argv, {.inputFd = -1, .outputPath = dir_ / "server.log", .outputFd = -1});
    if (process_ && WaitUntil(*process_, [&ready] { return Exists(ready); })) {
        // The ready file holds the port number; an unreadable file reads as "0", and the port_ > 0
        // check then reports failure.
        port_ = std::stoi(ReadFile(ready).value_or("0"));
        return port_ > 0;
    }
    if (why) *why = ReadFile(dir_ / "server.log").value_or("the feed server could not be started");
    return false;
}

std::string CertificateFingerprint(const std::string& pemFile) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(pemFile.c_str(), "r"),
                                                               &std::fclose);
    if (!file) return {};
    const std::unique_ptr<X509, void (*)(X509*)> certificate(
        PEM_read_X509(file.get(), nullptr, nullptr, nullptr), &X509_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || X509_digest(certificate.get(), EVP_sha256(), digest, &length) != 1)
        return {};
    std::string out;
    char hex[4];
    for (unsigned int i = 0; i < length; ++i) {
        // hex has room for ":%02X", three characters plus the terminator. The first byte gets no
        // colon, so bytes 0x0A, 0xFF become "0A:FF".
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : ":%02X", digest[i]);
        out += hex;
    }
    return out;
}

// Returns the request log the feed server writes, or an empty string if it has not written one.
std::string IcsFeedServer::Requests() const { return ReadFile(dir_ / "requests").value_or(""); }

}  // namespace zentrova::testing
