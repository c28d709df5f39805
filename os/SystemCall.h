#pragma once

#include <cerrno>
#include <string_view>

// System calls that a signal can interrupt. The programs install their handlers with SA_RESTART,
// but a handler installed by a library, or a call the kernel never restarts (poll, a pipe's
// read after a stop), can still return EINTR; the call is then simply made again.
namespace zentrova::os {

// call() again for as long as it fails with EINTR; its last result, errno as it left it.
//   const ssize_t n = os::RetryOnInterrupt([&] { return read(fd, buffer, size); });
template <typename Call>
auto RetryOnInterrupt(Call&& call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

// Writes all of bytes to fd. False with errno set when a write fails, EIO when one writes
// nothing.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace zentrova::os
