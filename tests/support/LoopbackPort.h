#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zentrova::testing {

// A loopback port this test holds, bound, for its whole life, so that no server another test
// starts in parallel is given the same port. Not listening, a connection to it is refused at
// once: a server that is down. Listening, it takes connections into its backlog and never says
// a word: a server that hangs. Port() is 0 when the socket could not be made.
class LoopbackPort {
public:
    enum class Mode { Refusing, Silent };

    explicit LoopbackPort(Mode mode) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            (mode == Mode::Silent && listen(fd_, 4) != 0) ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
    }
    ~LoopbackPort() {
        if (fd_ >= 0) close(fd_);
    }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;

    int Port() const { return port_; }
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace zentrova::testing
