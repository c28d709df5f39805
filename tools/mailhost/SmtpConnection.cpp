/*
 * Carries one SMTP session's bytes over a non-blocking socket, with every wait bounded by a
 * caller's steady-clock deadline. Open resolves the host on a background lookup and tries each
 * address in turn, StartTls then puts an SSL object over the same descriptor, and Send and
 * ReadLine go through TLS whenever ssl_ is set and through the plain socket otherwise. Every wait
 * for the socket goes through WaitFor's poll, and TLS results are turned into IoStatus by
 * TlsStatus. buffer_ holds bytes read past the last returned line. Calls go Open, then optionally
 * StartTls, then Send and ReadLine, and Close releases TLS state, socket and buffer in that order.
 */
#include "tools/mailhost/SmtpConnection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "os/SystemCall.h"

namespace zentrova::mailhost {
namespace {

// A reply line is at most 512 bytes (RFC 5321); far beyond that the peer is no SMTP server.
constexpr std::size_t kMaxLine = 64 * 1024;

// The detail is the C library's text for the errno, so the error line reads like the system's own
// message.
IoStatus SystemFailure(int error) { return {IoStatus::Kind::Failed, error, std::strerror(error)}; }

// OpenSSL's own reason for the last failure, for the error line.
std::string TlsReason() {
    // Peeks without popping, so the queue stays as it is; an empty queue yields the generic text.
    const unsigned long code = ERR_peek_last_error();
    if (code == 0) return "TLS handshake failed";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

bool IsAddressLiteral(const std::string& host) {
    // An in6_addr is large enough for either family's parsed form, so one buffer serves both
    // tests.
    in6_addr any{};
    return inet_pton(AF_INET, host.c_str(), &any) == 1 ||
           inet_pton(AF_INET6, host.c_str(), &any) == 1;
}

// Deleter for the resolver's result list, so Open frees it on every return path.
struct AddressListFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// One name to resolve, kept together for as long as the resolver may write into it.
struct Lookup {
    // Heap-held because the resolver thread keeps pointers to name, service, hints and request
    // until it finishes; they must not move or die before then.
    std::string name;
    std::string service;
    addrinfo hints{};
    gaicb request{};
};

// The name's addresses, waited for no longer than the deadline: a resolver that does not answer
// must not hold the mail host past its limits, as a plain getaddrinfo would. EAI_AGAIN with
// *timedOut when the deadline came first.
int Resolve(const std::string& host, long port, Deadline deadline, addrinfo** found,
            bool* timedOut) {
    auto lookup = std::make_unique<Lookup>();
    lookup->name = host;
    lookup->service = std::to_string(port);
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->request.ar_name = lookup->name.c_str();
    lookup->request.ar_service = lookup->service.c_str();
    lookup->request.ar_request = &lookup->hints;
    gaicb* list[] = {&lookup->request};
    // GAI_NOWAIT starts the lookup and returns at once; a failure to start is passed straight
    // back.
    if (const int rc = getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr); rc != 0) return rc;
    int rc = EAI_INPROGRESS;
    for (;;) {
        rc = gai_error(&lookup->request);
        const auto left = deadline - std::chrono::steady_clock::now();
        // Leaves once the lookup is finished (any result but EAI_INPROGRESS) or the deadline has
        // passed.
        if (rc != EAI_INPROGRESS || left <= std::chrono::steady_clock::duration::zero()) break;
        const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
        // The remaining time split into whole seconds and nanoseconds, e.g. 1.25 s left gives {1,
        // 250000000}.
        const timespec wait{static_cast<time_t>(seconds.count()),
                            static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
        // gai_suspend may return early (a signal, or the time ran out); the loop then asks
        // gai_error again and recomputes the time left.
        gai_suspend(list, 1, &wait);
    }
    if (rc == EAI_INPROGRESS) {
        *timedOut = true;
        // Still running: its thread writes into the lookup when it ends, so it is left to it.
        if (gai_cancel(&lookup->request) != EAI_CANCELED) (void)lookup.release();
        return EAI_AGAIN;
    }
    *found = lookup->request.ar_result;
    return rc;
}

}  // namespace

// Close frees the SSL object before the context it was made from.
SmtpConnection::~SmtpConnection() { Close(); }

void SmtpConnection::Close() {
    if (ssl_) SSL_free(std::exchange(ssl_, nullptr));
    if (context_) SSL_CTX_free(std::exchange(context_, nullptr));
    socket_.reset();
    buffer_.clear();
}

IoStatus SmtpConnection::WaitFor(short events, Deadline deadline) const {
    for (;;) {
        // Rounded up, so 0.3 ms left waits 1 ms instead of spinning with a zero timeout.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {IoStatus::Kind::TimedOut, 0, {}};
        pollfd p{socket_.get(), events, 0};
        // Clamped because poll takes an int of milliseconds.
        const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        if (ready > 0) return {};
        // A poll that timed out (0) or was interrupted loops, and the next pass returns TimedOut
        // once the deadline has gone.
        if (ready < 0 && errno != EINTR) return SystemFailure(errno);
    }
}

IoStatus SmtpConnection::Open(const std::string& host, long port, Deadline deadline) {
    addrinfo* found = nullptr;
    bool timedOut = false;
    const int rc = Resolve(host, port, deadline, &found, &timedOut);
    if (timedOut) return {IoStatus::Kind::TimedOut, 0, {}};
    if (rc != 0) {
        // errno only means something when the resolver reports EAI_SYSTEM.
        return {IoStatus::Kind::NotFound, rc == EAI_SYSTEM ? errno : 0, gai_strerror(rc)};
    }
    const std::unique_ptr<addrinfo, AddressListFree> list(found);
    // Returned as is when the name resolves to no address at all.
    IoStatus last = SystemFailure(ECONNREFUSED);
    for (const addrinfo* a = list.get(); a; a = a->ai_next) {
        // Each reset closes the previous attempt's socket.
        socket_.reset(
            socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (!socket_.valid()) {
            last = SystemFailure(errno);
            continue;
        }
        if (connect(socket_.get(), a->ai_addr, a->ai_addrlen) != 0) {
            // EINTR is treated like EINPROGRESS: the connection attempt goes on and its result is
            // read below.
            if (errno != EINPROGRESS && errno != EINTR) {
                last = SystemFailure(errno);
                continue;
            }
            // An address that never answers (a route that drops IPv6, say) leaves half of the
            // time to the next one.
            const Deadline until = a->ai_next
                                       ? std::chrono::steady_clock::now() +
                                             (deadline - std::chrono::steady_clock::now()) / 2
                                       : deadline;
            if (IoStatus waited = WaitFor(POLLOUT, until); !waited.Ok()) {
                last = waited;
                continue;
            }
            int error = 0;
            socklen_t size = sizeof error;
            // Once the socket is writable, SO_ERROR holds the outcome of the non-blocking connect.
            getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &error, &size);
            if (error != 0) {
                last = SystemFailure(error);
                continue;
            }
        }
        // Each command waits for its reply: nothing is gained by holding a small write back.
        const int on = 1;
        setsockopt(socket_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return {};
    }
    // No address connected: the descriptor is closed so the connection reads as not open.
    socket_.reset();
    return last;
}

// What a TLS call's result means: *again when it only has to wait for the socket (and has
// waited), else the outcome.
IoStatus SmtpConnection::TlsStatus(int result, Deadline deadline, bool* again) {
    *again = false;
    // Saved first, since SSL_get_error may itself change errno.
    const int saved = errno;
    switch (SSL_get_error(ssl_, result)) {
        case SSL_ERROR_NONE:
            return {};
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE: {
            // The handshake, a read or a write may each want either direction; the wait is for the
            // one OpenSSL asked for.
            const short events =
                SSL_get_error(ssl_, result) == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
            IoStatus waited = WaitFor(events, deadline);
            *again = waited.Ok();
            return waited;
        }
        case SSL_ERROR_ZERO_RETURN:
            return {IoStatus::Kind::Closed, 0, "connection closed by the server"};
        case SSL_ERROR_SYSCALL:
            // An empty error queue means the failure came from the socket: errno 0 is an end of
            // stream, anything else a system error.
            if (ERR_peek_last_error() == 0) {
                return saved == 0
                           ? IoStatus{IoStatus::Kind::Closed, 0, "connection closed by the server"}
                           : SystemFailure(saved);
            }
            [[fallthrough]];
        default:
            return {IoStatus::Kind::Tls, 0, TlsReason()};
    }
}

IoStatus SmtpConnection::StartTls(SSL_CTX* context, const std::string& host, Deadline deadline) {
    // The connection keeps its own reference, which Close gives back with SSL_CTX_free.
    SSL_CTX_up_ref(context);
    context_ = context;
    ssl_ = SSL_new(context);
    if (!ssl_ || SSL_set_fd(ssl_, socket_.get()) != 1) return {IoStatus::Kind::Tls, 0, TlsReason()};
    // A server that closes without TLS's own goodbye has still ended the connection.
    SSL_set_options(ssl_, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // Server name indication carries host names only, so an address literal is not sent.
    if (!IsAddressLiteral(host)) SSL_set_tlsext_host_name(ssl_, host.c_str());
    buffer_.clear();  // nothing read in the clear may pass for protected data
    for (;;) {
        // Queue and errno are cleared before every attempt so that TlsStatus reads only this
        // call's errors.
        ERR_clear_error();
        errno = 0;
        const int result = SSL_connect(ssl_);
        bool again = false;
        IoStatus status = TlsStatus(result, deadline, &again);
        // A server that hangs up during the handshake is reported as a TLS failure rather than as
        // a plain close.
        if (!again)
            return status.kind == IoStatus::Kind::Closed
                       ? IoStatus{IoStatus::Kind::Tls, 0, status.detail}
                       : status;
    }
}

IoStatus SmtpConnection::Send(std::string_view bytes, Deadline deadline) {
    while (!bytes.empty()) {
        std::size_t sent = 0;
        if (ssl_) {
            ERR_clear_error();
            errno = 0;
            // When OpenSSL wants to wait, sent stays 0 and the loop repeats the write with the
            // same bytes, as OpenSSL requires.
            const int result = SSL_write_ex(ssl_, bytes.data(), bytes.size(), &sent);
            bool again = false;
            IoStatus status = TlsStatus(result, deadline, &again);
            if (!again && !status.Ok()) return status;
        } else {
            // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of SIGPIPE.
            const ssize_t n = send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n >= 0) {
                sent = static_cast<std::size_t>(n);
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (IoStatus waited = WaitFor(POLLOUT, deadline); !waited.Ok()) return waited;
            } else if (errno != EINTR) {
                return SystemFailure(errno);
            }
        }
        // Partial writes are normal on a non-blocking socket; only what was taken is dropped.
        bytes.remove_prefix(sent);
    }
    return {};
}

// Appends one chunk, whatever its size, and returns; ReadLine calls it again until a line is
// complete.
IoStatus SmtpConnection::Fill(Deadline deadline) {
    char chunk[4096];
    for (;;) {
        std::size_t got = 0;
        if (ssl_) {
            ERR_clear_error();
            errno = 0;
            const int result = SSL_read_ex(ssl_, chunk, sizeof chunk, &got);
            bool again = false;
            IoStatus status = TlsStatus(result, deadline, &again);
            if (again) continue;
            if (!status.Ok()) return status;
        } else {
            const ssize_t n = recv(socket_.get(), chunk, sizeof chunk, 0);
            // recv returning 0 is the peer's end of stream.
            if (n == 0) return {IoStatus::Kind::Closed, 0, "connection closed by the server"};
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) return SystemFailure(errno);
                if (IoStatus waited = WaitFor(POLLIN, deadline); !waited.Ok()) return waited;
                continue;
            }
            got = static_cast<std::size_t>(n);
        }
        buffer_.append(chunk, got);
        return {};
    }
}

IoStatus SmtpConnection::ReadLine(std::string* line, Deadline deadline) {
    for (;;) {
        const std::size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            // CR LF and a bare LF both end a line: "250 OK\r\n" gives "250 OK".
            const std::size_t length = end > 0 && buffer_[end - 1] == '\r' ? end - 1 : end;
            line->assign(buffer_, 0, length);
            buffer_.erase(0, end + 1);
            return {};
        }
        // Checked only while no newline is buffered, so the buffer can pass kMaxLine by up to one
        // chunk before the reply is rejected.
        if (buffer_.size() > kMaxLine) return {IoStatus::Kind::BadReply, 0, "reply line too long"};
        if (IoStatus status = Fill(deadline); !status.Ok()) return status;
    }
}

}  // namespace zentrova::mailhost
