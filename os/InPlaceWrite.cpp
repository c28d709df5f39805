#include "os/InPlaceWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include "os/CrashPoint.h"
#include "os/RegularFile.h"

namespace zentrova::os {

bool OverwriteInPlace(const std::string& nativePath, uint64_t offset, const char* data,
                      std::size_t size) {
    // No O_CREAT: a record line belongs to a file that exists; a missing one is a failure. The
    // record is one of our own files: a link planted in its place must not send the line into
    // a file elsewhere.
    const int fd = OpenOwnFile(nativePath, O_WRONLY);
    if (fd < 0) return false;
    CrashPoint(DurableStep::Write, nativePath);
    bool ok = pwrite(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
    CrashPoint(DurableStep::Fsync, nativePath);
    ok = ok && fdatasync(fd) == 0;
    return (close(fd) == 0) && ok;
}

}  // namespace zentrova::os
