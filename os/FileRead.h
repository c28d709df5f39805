#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>

// Reading from an open file descriptor, with one seam that lets a test make the reads fail: a
// disk error in the middle of a file must be told apart from its end, and that path cannot be
// reached on demand with a real file.
namespace zentrova::os {

// Reads up to size bytes; retries when a signal interrupts. The byte count, 0 at the end of the
// file, or -1 with errno set.
ssize_t ReadSome(int fd, char* buffer, std::size_t size);

// While it exists, every ReadSome after the first failAfterBytes bytes (counted over all reads
// from when it was made) fails with error. One at a time; tests only.
class ScopedReadFault {
public:
    ScopedReadFault(std::size_t failAfterBytes, int error);
    ~ScopedReadFault();
    ScopedReadFault(const ScopedReadFault&) = delete;
    ScopedReadFault& operator=(const ScopedReadFault&) = delete;
};

}  // namespace zentrova::os
