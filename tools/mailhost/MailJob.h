#pragma once

#include <optional>
#include <string>

// What one mail script asks for, as the script gives it (texts CP932), and how a run fails.
namespace zentrova::mailhost {

struct MailJob {
    std::string from;
    std::string to;
    std::string cc;
    std::string bcc;
    std::string subject;
    std::string body;         // the evaluated body expression: CR LF line breaks
    bool configured = false;  // the configuration block set at least one field
    std::optional<long long> sendUsing;
    std::string server;
    std::optional<long long> port;
    std::optional<long long> authenticate;
    std::string user;
    std::string password;
    std::string tlsFingerprint;  // SHA-256 of a server certificate the user trusts
    std::string tlsCaFile;       // a CA certificate file the user chose (CP932 path)
};

// A failed run: one line for the user (CP932) and the sysexits.h code that tells its kind
// (EX_TEMPFAIL: the server certainly did not take the message; EX_IOERR: it was sent whole but
// no final reply came, so the outcome is unknown).
struct Failure {
    int exitCode;
    std::string message;
};

}  // namespace zentrova::mailhost
