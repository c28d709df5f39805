/*
 * Opens, reads and writes single files through raw descriptors, judging each one by fstat on what
 * was actually opened rather than by its path. OpenRegularFileForReading and OpenOwnFile open
 * without blocking, refuse anything that is not a regular file, then clear O_NONBLOCK before
 * releasing the descriptor to the caller. The readers build on those two functions and share
 * ReadToEnd, which takes an error mapper so each reader reports failures in its own terms.
 */
#include "os/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "os/FileDescriptor.h"
#include "os/FileRead.h"
#include "os/Folder.h"
#include "os/Paths.h"
#include "os/SystemCall.h"

namespace zentrova::os {

int OpenRegularFileForReading(const std::string& nativePath) {
    // O_NONBLOCK makes open() of a FIFO without a writer return at once (a device may block
    // likewise); the type is then checked on what was really opened, not on the name.
    FileDescriptor fd(open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // open() failed; errno is left as open() set it.
    if (fd.get() < 0) return -1;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) return -1;
    // A FIFO, socket, device or folder stops here; EINVAL lets callers tell this case apart from
    // open()'s own errors.
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    const int flags = fcntl(fd.get(), F_GETFL);
    // Clearing O_NONBLOCK makes later reads block normally; if either fcntl call fails, no
    // descriptor is returned.
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return -1;
    // release() hands ownership to the caller, so only the early returns above leave the
    // descriptor with fd.
    return fd.release();
}

namespace {

// The rest of an opened file, through ReadSome: it retries interrupted reads, and tests can make
// it fail halfway.
FileResult<std::string> ReadToEnd(int fd, const std::string& nativePath,
                                  FileError (*errorOf)(int, std::string)) {
    // Reads in 4096-byte pieces until ReadSome returns 0. A negative result discards everything
    // read so far, so a partial read never passes for the whole file.
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ReadSome(fd, buf, sizeof buf);
        if (n < 0) return errorOf(errno, nativePath);
        if (n == 0) return text;
        text.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

FileResult<std::string> ReadFileContents(const std::string& nativePath) {
    const FileDescriptor fd(OpenRegularFileForReading(nativePath));
    if (fd.get() < 0) return FileErrorFromErrno(errno, nativePath);
    return ReadToEnd(fd.get(), nativePath, FileErrorFromErrno);
}

int OpenOwnFile(const std::string& nativePath, int flags, unsigned mode) {
    // The folder is checked on what was opened, and the file opened relative to it, so that no
    // rename between the check and the open can put another folder in its place.
    FileDescriptor folder(open(FolderOf(nativePath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return -1;
    if (CheckPrivateFolder(folder.get()) != FolderRefusal::None) {
        errno = EACCES;
        return -1;
    }
    // Only the last component is opened, relative to the checked folder descriptor; a path with no
    // slash is taken whole as the name.
    const std::size_t slash = nativePath.rfind('/');
    const std::string name = slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
    // O_NOFOLLOW makes openat fail (ELOOP) when the name is a symbolic link, and O_NONBLOCK keeps
    // a FIFO placed there from blocking.
    FileDescriptor fd(openat(folder.get(), name.c_str(),
                             flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                             static_cast<mode_t>(mode)));
    if (fd.get() < 0) return -1;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    // A regular file owned by another user is refused even when it is readable.
    if (st.st_uid != geteuid()) {
        errno = EPERM;
        return -1;
    }
    const int fileFlags = fcntl(fd.get(), F_GETFL);
    if (fileFlags < 0 || fcntl(fd.get(), F_SETFL, fileFlags & ~O_NONBLOCK) != 0) return -1;
    return fd.release();
}

FileResult<std::string> ReadOwnFile(const std::string& nativePath) {
    const FileDescriptor fd(OpenOwnFile(nativePath, O_RDONLY));
    if (fd.get() < 0) return OwnFileErrorFromErrno(errno, nativePath);
    return ReadToEnd(fd.get(), nativePath, OwnFileErrorFromErrno);
}

std::optional<std::string> ReadFileStart(const std::string& nativePath, std::size_t maxBytes) {
    const FileDescriptor fd(OpenRegularFileForReading(nativePath));
    if (fd.get() < 0) return std::nullopt;
    // The buffer starts at maxBytes and is trimmed afterwards. For example, maxBytes 100 on a
    // 30-byte file ends with got 30 once ReadSome returns 0. maxBytes 0 gives an empty string.
    std::string bytes(maxBytes, '\0');
    std::size_t got = 0;
    while (got < maxBytes) {
        const ssize_t n = ReadSome(fd.get(), bytes.data() + got, maxBytes - got);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

FileStatus WritePrivateFile(const std::string& nativePath, std::string_view content) {
    // Removing the old file first lets O_EXCL below succeed; a name that is not there (ENOENT) is
    // no error.
    if (unlink(nativePath.c_str()) != 0 && errno != ENOENT)
        return FileErrorFromErrno(errno, nativePath);
    FileDescriptor fd(
        open(nativePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return FileErrorFromErrno(errno, nativePath);
    int err = WriteAll(fd.get(), content) ? 0 : errno;
    // The close error is kept only when the write succeeded, so the first failure is the one
    // reported.
    if (const int closeErr = fd.Close(); err == 0) err = closeErr;
    if (err == 0) return FileDone();
    // A partly written file is removed, so a failure leaves no file.
    unlink(nativePath.c_str());
    return FileErrorFromErrno(err, nativePath);
}

std::optional<std::string> ReadSymbolicLink(const std::string& nativePath) {
    // readlink adds no terminator and truncates silently, so a result that fills the whole
    // PATH_MAX buffer is rejected as possibly cut short.
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlink(nativePath.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    return target;
}

bool DescriptorIsFile(int fd, unsigned long long device, unsigned long long inode) {
    struct stat st {};
    // Device and inode must both match; a failed fstat, such as on a closed descriptor, answers
    // false.
    return fstat(fd, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

// access() checks against the real user and group ids, not the effective ones.
bool IsExecutable(const std::string& nativePath) { return access(nativePath.c_str(), X_OK) == 0; }

}  // namespace zentrova::os
