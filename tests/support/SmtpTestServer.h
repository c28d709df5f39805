#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "os/Process.h"
#include "support/EnvAndFiles.h"

// The SMTP server of the mail tests (smtp_test_server.py run by Debian's /usr/bin/python3 with
// aiosmtpd), started on a free port and stopped by the destructor.
namespace zentrova::testing {

struct SmtpServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;      // 0: any free port
    std::string user;  // non-empty: login required with user / password
    std::string password;
    std::string mechanisms = "PLAIN,LOGIN";
    bool starttls = false;     // STARTTLS required, login offered only after it
    bool implicitTls = false;  // TLS from the first byte
    bool silent = false;       // accepts connections and never answers
};

// The scripted server (scripted_smtp_server.py): ordinary replies except the ones chosen here,
// by step: GREETING, EHLO, AUTH, MAIL, RCPT, DATA, END (the end of the message).
struct ScriptedReplies {
    std::vector<std::pair<std::string, std::string>> replies;
    bool firstOnly = false;        // the chosen replies hold for the first connection only
    bool silentAfterData = false;  // takes the whole message, then never answers
    std::string hangUp = {};       // a step at which it closes the connection instead
    std::string closeAfter = {};   // a step after whose reply it closes the connection
};

// One received message: the files the server wrote (envelope_rcpt, subject, from_name, body...).
using ReceivedMessage = std::map<std::string, std::string>;

class SmtpTestServer {
public:
    SmtpTestServer() = default;
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    // False (and *why filled) when the server did not come up.
    bool Start(const SmtpServerOptions& options, std::string* why);
    bool StartScripted(const ScriptedReplies& options, std::string* why);
    int Port() const { return port_; }
    std::vector<ReceivedMessage> Messages() const;
    // The login attempts, "MECHANISM ok" or "MECHANISM refused", one per line.
    std::string AuthAttempts() const;
    // The scripted server's accepted messages (raw, after DATA) and its sessions, one line of
    // verbs per connection.
    std::vector<std::string> ScriptedMessages() const;
    std::string Sessions() const;

    // A certificate for localhost and 127.0.0.1 made for this test run, and its key.
    static const std::string& CertificateFile();
    static const std::string& KeyFile();

private:
    bool Launch(std::vector<std::string> argv, std::string* why);

    TempFolder dir_;
    std::optional<os::Process> process_;
    int port_ = 0;
};

// The first non-loopback IPv4 address of this machine, if any: a host for which credentials
// must not go out unencrypted, reachable without a network.
std::optional<std::string> NonLoopbackAddress();

}  // namespace zentrova::testing
