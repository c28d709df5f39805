#include "os/Folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>

namespace zentrova::os {

std::optional<std::vector<std::string>> RegularFilesIn(const std::string& nativeFolder) {
    DIR* dir = opendir(nativeFolder.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) {
        struct stat st {};
        const std::string path = nativeFolder + "/" + e->d_name;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(e->d_name);
    }
    closedir(dir);
    return names;
}

bool AppendToFile(const std::string& nativePath, std::string_view bytes) {
    const int fd =
        open(nativePath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return close(fd) == 0 && bytes.empty();
}

bool RemoveFile(const std::string& nativePath) {
    return unlink(nativePath.c_str()) == 0 || errno == ENOENT;
}

bool AnyProcessHasArgument(const std::string& argument) {
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool found = false;
    while (const dirent* e = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
        const std::string cmdline(std::istreambuf_iterator<char>(in), {});
        std::size_t start = 0;
        while (!found && start < cmdline.size()) {
            std::size_t end = cmdline.find('\0', start);
            if (end == std::string::npos) end = cmdline.size();
            found = cmdline.compare(start, end - start, argument) == 0;
            start = end + 1;
        }
        if (found) break;
    }
    closedir(proc);
    return found;
}

}  // namespace zentrova::os
