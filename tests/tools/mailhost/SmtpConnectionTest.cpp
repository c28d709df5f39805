#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "os/FileDescriptor.h"
#include "os/SystemCall.h"
#include "tools/mailhost/SmtpConnection.h"

// The connection against a listening socket of the test's own: a connection completes from the
// listen queue, so the test plays the server without a thread, writing what it says before the
// client reads it.
namespace zentrova::mailhost {
namespace {

class SmtpConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        listener_.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_TRUE(listener_.valid());
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        ASSERT_EQ(bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), size), 0);
        ASSERT_EQ(listen(listener_.get(), 1), 0);
        getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
    }
    // The client connected and the server's end of it.
    void Connect() {
        IoStatus opened = client_.Open("127.0.0.1", port_, Soon());
        ASSERT_TRUE(opened.Ok()) << opened.detail;
        server_.reset(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_TRUE(server_.valid());
    }
    void Say(const std::string& bytes) { ASSERT_TRUE(os::WriteAll(server_.get(), bytes)); }
    static Deadline Soon() { return std::chrono::steady_clock::now() + std::chrono::seconds(30); }

    os::FileDescriptor listener_;
    os::FileDescriptor server_;
    SmtpConnection client_;
    int port_ = 0;
};

// Lines come whole however the server's writes cut them; what follows stays for the next read.
TEST_F(SmtpConnectionTest, LinesComeWholeWhateverThePieces) {
    Connect();
    for (const char* piece : {"25", "0-fir", "st\r\n250", " ok\r\n354 go on\n", "221 b", "ye\r\n"})
        Say(piece);
    std::vector<std::string> lines;
    for (int i = 0; i < 4; ++i) {
        std::string line;
        IoStatus status = client_.ReadLine(&line, Soon());
        ASSERT_TRUE(status.Ok()) << status.detail;
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"250-first", "250 ok", "354 go on", "221 bye"}));
}

TEST_F(SmtpConnectionTest, WhatEndsAReadIsToldApart) {
    const struct {
        const char* name;
        std::string said;
        bool reset;  // the server drops the connection with what it was sent unread
        bool close;
        IoStatus::Kind kind;
        int error;
    } cases[] = {
        {"close_inside_a_line", "250 par", false, true, IoStatus::Kind::Closed, 0},
        {"reset", "", true, true, IoStatus::Kind::Failed, ECONNRESET},
        {"silence", "250 par", false, false, IoStatus::Kind::TimedOut, 0},
        {"endless_line", std::string(70 * 1024, 'x'), false, false, IoStatus::Kind::BadReply, 0},
    };
    for (const auto& c : cases) {
        SmtpConnection client;
        ASSERT_TRUE(client.Open("127.0.0.1", port_, Soon()).Ok()) << c.name;
        os::FileDescriptor server(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_TRUE(server.valid()) << c.name;
        ASSERT_TRUE(os::WriteAll(server.get(), c.said)) << c.name;
        if (c.reset) {
            ASSERT_TRUE(client.Send("QUIT\r\n", Soon()).Ok()) << c.name;
            const linger now{1, 0};
            setsockopt(server.get(), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        }
        if (c.close) server.reset();
        std::string line;
        // A deadline already passed: silence ends the read at once.
        const Deadline deadline = c.close || c.kind == IoStatus::Kind::BadReply
                                      ? Soon()
                                      : std::chrono::steady_clock::now();
        IoStatus status = client.ReadLine(&line, deadline);
        EXPECT_EQ(status.kind, c.kind) << c.name << ": " << status.detail;
        EXPECT_EQ(status.error, c.error) << c.name;
    }
}

TEST_F(SmtpConnectionTest, RefusedConnectionSaysWhy) {
    listener_.reset();  // nobody listens on the port any more
    SmtpConnection client;
    IoStatus status = client.Open("127.0.0.1", port_, Soon());
    EXPECT_EQ(status.kind, IoStatus::Kind::Failed);
    EXPECT_EQ(status.error, ECONNREFUSED);
    EXPECT_EQ(status.detail, std::strerror(ECONNREFUSED));
}

// What the client sends reaches the server byte for byte; a server that takes nothing more ends
// the send at its deadline instead of holding it forever.
TEST_F(SmtpConnectionTest, SendsEveryByteOrGivesUpAtTheDeadline) {
    Connect();
    const std::string small = "EHLO client.example\r\n";
    ASSERT_TRUE(client_.Send(small, Soon()).Ok());
    // More than the socket buffers of both ends hold while nobody reads.
    const std::string huge(32 * 1024 * 1024, 'x');
    EXPECT_EQ(client_.Send(huge, std::chrono::steady_clock::now()).kind, IoStatus::Kind::TimedOut);
    client_.Close();
    std::string got;
    char buffer[65536];
    while (got.size() < small.size()) {
        const ssize_t n =
            os::RetryOnInterrupt([&] { return read(server_.get(), buffer, sizeof buffer); });
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got.substr(0, small.size()), small);
    EXPECT_EQ(got.find_first_not_of('x', small.size()), std::string::npos);
}

}  // namespace
}  // namespace zentrova::mailhost
