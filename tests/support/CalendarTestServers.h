#pragma once

#include <optional>
#include <string>
#include <vector>

#include "os/Process.h"
#include "support/TempFolder.h"

// Calendar servers for the source tests, each on a free loopback port with its files in a
// private folder, stopped by their destructors through the process handle they started.
namespace zentrova::testing {

// Debian's radicale, a real CalDAV server: one user (htpasswd, plain), owner-only rights.
class RadicaleServer {
public:
    RadicaleServer() = default;
    ~RadicaleServer();
    RadicaleServer(const RadicaleServer&) = delete;
    RadicaleServer& operator=(const RadicaleServer&) = delete;

    // False (and *why filled) when it did not come up.
    bool Start(const std::string& user, const std::string& password, std::string* why);
    // The same over https, with that certificate (for 127.0.0.1) and its key.
    bool StartTls(const std::string& user, const std::string& password,
                  const std::string& certificate, const std::string& key, std::string* why);
    // Stops it; its storage stays, so that Start again serves the same calendars.
    void Stop();
    int Port() const { return port_; }
    std::string Root() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    TempFolder dir_;
    std::optional<os::Process> process_;
    int port_ = 0;
    std::string scheme_ = "http";
    std::string tlsLines_;  // of its configuration's [server]
};

// ics_feed_server.py: GET /feed.ics serves feed (a file the test rewrites) with ETag and 304.
class IcsFeedServer {
public:
    IcsFeedServer() = default;
    ~IcsFeedServer();
    IcsFeedServer(const IcsFeedServer&) = delete;
    IcsFeedServer& operator=(const IcsFeedServer&) = delete;

    bool Start(std::string* why);
    // The same over https, with that certificate (for 127.0.0.1) and its key.
    bool StartTls(const std::string& certificate, const std::string& key, std::string* why);
    std::string Url(const std::string& path) const {
        return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The file /feed.ics serves.
    std::string FeedFile() const { return dir_ / "feed.ics"; }
    // "METHOD PATH STATUS" per request so far.
    std::string Requests() const;

private:
    bool Launch(std::vector<std::string> extra, std::string* why);

    TempFolder dir_;
    std::optional<os::Process> process_;
    int port_ = 0;
    std::string scheme_ = "http";
};

// A PEM certificate's SHA-256 as a failed check shows it ("AB:CD:..."); empty when it cannot be
// read.
std::string CertificateFingerprint(const std::string& pemFile);

}  // namespace zentrova::testing
