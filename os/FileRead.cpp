/*
 * Reads through a descriptor, using one process-wide fault record. ScopedReadFault sets and clears
 * it, and ReadSome consults and counts it down on every call.
 */
#include "os/FileRead.h"

#include <unistd.h>

#include <cerrno>

#include "os/SystemCall.h"

namespace zentrova::os {
namespace {

struct ReadFault {
    bool active = false;
    std::size_t bytesLeft = 0;
    int error = 0;
};

ReadFault& Fault() {
    static ReadFault fault;
    return fault;
}

}  // namespace

ssize_t ReadSome(int fd, char* buffer, std::size_t size) {
    ReadFault& fault = Fault();
    if (fault.active) {
        if (fault.bytesLeft == 0) {
            errno = fault.error;
            return -1;
        }
        // Capping the request makes the failure start at exactly the given byte. With 10 bytes
        // left, a 4096-byte read returns at most 10, and the next read fails.
        if (size > fault.bytesLeft) size = fault.bytesLeft;
    }
    const ssize_t got = RetryOnInterrupt([&] { return read(fd, buffer, size); });
    if (fault.active && got > 0) fault.bytesLeft -= static_cast<std::size_t>(got);
    return got;
}

ScopedReadFault::ScopedReadFault(std::size_t failAfterBytes, int error) {
    Fault() = ReadFault{true, failAfterBytes, error};
}

ScopedReadFault::~ScopedReadFault() { Fault() = ReadFault{}; }

}  // namespace zentrova::os
