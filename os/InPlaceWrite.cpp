#include "os/InPlaceWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include "os/CrashPoint.h"

namespace zentrova::os {

bool OverwriteInPlace(const std::string& nativePath, uint64_t offset, const char* data,
                      std::size_t size) {
    // No O_CREAT: a record line belongs to a file that exists; a missing one is a failure.
    const int fd = open(nativePath.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    CrashPoint(DurableStep::Write, nativePath);
    bool ok = pwrite(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
    CrashPoint(DurableStep::Fsync, nativePath);
    ok = ok && fdatasync(fd) == 0;
    return (close(fd) == 0) && ok;
}

}  // namespace zentrova::os
