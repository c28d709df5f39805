#include "os/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace zentrova::os {

AtomicFile::AtomicFile(std::string nativePath, unsigned mode)
    : path_(std::move(nativePath)), mode_(mode) {}

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open() {
    Discard();
    std::string pattern = path_ + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd < 0) return false;
    tempPath_ = buf.data();
    // An existing target keeps its permissions; a new one gets the requested mode.
    struct stat st {};
    mode_t mode =
        (stat(path_.c_str(), &st) == 0) ? (st.st_mode & 07777) : static_cast<mode_t>(mode_);
    if (fchmod(fd, mode) != 0) {
        close(fd);
        unlink(tempPath_.c_str());
        tempPath_.clear();
        return false;
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
        close(fd);
        unlink(tempPath_.c_str());
        tempPath_.clear();
        return false;
    }
    failed_ = false;
    return true;
}

bool AtomicFile::Write(const char* data, std::size_t size) {
    if (!file_) return false;
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) failed_ = true;
    return !failed_;
}

bool AtomicFile::Commit() {
    if (!file_) return false;
    bool ok =
        !failed_ && std::fflush(file_) == 0 && !std::ferror(file_) && fsync(fileno(file_)) == 0;
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    if (ok && std::rename(tempPath_.c_str(), path_.c_str()) == 0) {
        tempPath_.clear();
        return true;
    }
    Discard();
    return false;
}

void AtomicFile::Discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

}  // namespace zentrova::os
