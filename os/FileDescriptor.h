#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

// An open file descriptor that is closed when its owner goes away, on every way out.
//   os::FileDescriptor fd(open(path, O_RDONLY | O_CLOEXEC));
//   if (fd.get() < 0) return errno;
//   ...
//   return fd.Close();  // where a failed close means lost data
namespace zentrova::os {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Hands the descriptor over to another owner (a FILE*, for example).
    int release() { return std::exchange(fd_, -1); }
    // Closes the one held and takes fd.
    void reset(int fd = -1) {
        Close();
        fd_ = fd;
    }
    // Closes it now: 0, or the errno of a failed close, which can be the first report of a
    // failed write. Never retried after EINTR: Linux has released the descriptor by then, and
    // a second close could hit one that another thread has just opened.
    int Close() {
        if (fd_ < 0) return 0;
        const int err = close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
        return err;
    }

private:
    int fd_ = -1;
};

}  // namespace zentrova::os
