/*
 * Writes a whole buffer with repeated write() calls, each retried on EINTR, dropping from the
 * front whatever each call took.
 */
#include "os/SystemCall.h"

#include <unistd.h>

namespace zentrova::os {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = RetryOnInterrupt([&] { return write(fd, bytes.data(), bytes.size()); });
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace zentrova::os
