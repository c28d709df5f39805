#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>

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

// A loopback port nobody listens on now, for a server that must be told its port (or a client
// that must find no server). It lies below the kernel's ephemeral range: the tests run in
// parallel, and a server another test starts on port 0 could otherwise be given this very port
// between our check and its use. -1 when none was found.
inline int UnusedLoopbackPort() {
    int ephemeralLow = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> below(std::max(1024, ephemeralLow - 10000),
                                             ephemeralLow - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int port = below(random);
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (free) return port;
    }
    return -1;
}

}  // namespace zentrova::testing
