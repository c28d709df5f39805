#include "os/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zentrova::os {

int OpenRegularFileForReading(const std::string& nativePath) {
    // O_NONBLOCK makes open() of a FIFO without a writer return at once (a device may block
    // likewise); the type is then checked on what was really opened, not on the name.
    const int fd = open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

std::optional<std::string> ReadRegularFile(const std::string& nativePath) {
    const int fd = open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        text.emplace();
        char buf[4096];
        ssize_t n = 0;
        while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) text->append(buf, static_cast<std::size_t>(n));
        if (n < 0) text.reset();
    }
    close(fd);
    return text;
}

bool IsExecutable(const std::string& nativePath) { return access(nativePath.c_str(), X_OK) == 0; }

}  // namespace zentrova::os
