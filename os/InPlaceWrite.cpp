#include "os/InPlaceWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "os/CrashPoint.h"
#include "os/FileDescriptor.h"
#include "os/RegularFile.h"

namespace zentrova::os {

FileStatus OverwriteInPlace(const std::string& nativePath, uint64_t offset, const char* data,
                            std::size_t size) {
    // No O_CREAT: a record line belongs to a file that exists; a missing one is a failure. The
    // record is one of our own files: a link planted in its place must not send the line into
    // a file elsewhere.
    FileDescriptor fd(OpenOwnFile(nativePath, O_WRONLY));
    if (fd.get() < 0) return OwnFileErrorFromErrno(errno, nativePath);
    CrashPoint(DurableStep::Write, nativePath);
    const ssize_t written = pwrite(fd.get(), data, size, static_cast<off_t>(offset));
    // A short write of a few bytes means the disk is full.
    if (written != static_cast<ssize_t>(size))
        return FileErrorFromErrno(written < 0 ? errno : ENOSPC, nativePath);
    CrashPoint(DurableStep::Fsync, nativePath);
    if (fdatasync(fd.get()) != 0) return FileErrorFromErrno(errno, nativePath);
    if (const int err = fd.Close(); err != 0) return FileErrorFromErrno(err, nativePath);
    return FileDone();
}

}  // namespace zentrova::os
