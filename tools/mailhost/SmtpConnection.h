#pragma once

#include <openssl/types.h>

#include <chrono>
#include <string>
#include <string_view>

#include "os/FileDescriptor.h"

// One connection to an SMTP server: a non-blocking socket, TLS over it once asked for, and
// reads and writes that give up at a deadline. It knows nothing of SMTP but its lines.
namespace zentrova::mailhost {

using Deadline = std::chrono::steady_clock::time_point;

// How an operation on the connection ended; on failure, what the error line says of it.
struct IoStatus {
    enum class Kind {
        Ok,
        NotFound,  // the name does not resolve
        TimedOut,
        Closed,    // the server ended the connection (end of stream)
        Failed,    // a system call failed: error is its errno
        Tls,       // the TLS handshake or a TLS record failed
        BadReply,  // a line longer than any server writes
    };
    Kind kind = Kind::Ok;
    int error = 0;
    std::string detail;
    bool Ok() const { return kind == Kind::Ok; }
};

class SmtpConnection {
public:
    SmtpConnection() = default;
    ~SmtpConnection();
    SmtpConnection(const SmtpConnection&) = delete;
    SmtpConnection& operator=(const SmtpConnection&) = delete;

    // Resolves host and connects to its addresses in turn until one answers.
    IoStatus Open(const std::string& host, long port, Deadline deadline);
    // TLS from here on: the handshake, with the context's verification and host for SNI.
    // Takes a reference to the context.
    IoStatus StartTls(SSL_CTX* context, const std::string& host, Deadline deadline);
    // All of bytes, or the reason they did not all reach the socket.
    IoStatus Send(std::string_view bytes, Deadline deadline);
    // One line without its CR LF (or bare LF).
    IoStatus ReadLine(std::string* line, Deadline deadline);
    // Drops the connection at once, without a word to the server.
    void Close();

private:
    IoStatus WaitFor(short events, Deadline deadline) const;
    IoStatus TlsStatus(int result, Deadline deadline, bool* again);
    IoStatus Fill(Deadline deadline);

    os::FileDescriptor socket_;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    std::string buffer_;  // read but not yet taken as lines
};

}  // namespace zentrova::mailhost
