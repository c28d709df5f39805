#include "platform/UserFolders.h"

#include <sys/stat.h>

#include <QStandardPaths>
#include <cerrno>
#include <cstring>

namespace zentrova::platform {

namespace {

constexpr char kCompany[] = "Brindleco";
constexpr char kApplication[] = "Zentrova";

std::string Location(QStandardPaths::StandardLocation which) {
    return QStandardPaths::writableLocation(which).toStdString();
}

}  // namespace

std::string ConfigFolder() {
    std::string base = Location(QStandardPaths::GenericConfigLocation);
    return base.empty() ? std::string() : base + '/' + kCompany;
}

std::optional<std::string> UserDataFolder(std::string* error, bool create) {
    std::string base = Location(QStandardPaths::GenericDataLocation);
    if (base.empty()) {
        if (error) *error = "no home folder for the user's data";
        return std::nullopt;
    }
    std::string folder = base + '/' + kCompany + '/' + kApplication;
    if (create && !MakePrivateFolder(folder)) {
        if (error) *error = "cannot create " + folder + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return folder;
}

bool MakePrivateFolder(const std::string& nativePath) {
    if (nativePath.empty()) {
        errno = ENOENT;
        return false;
    }
    // Each level in turn, so that every folder this creates is private, not only the last.
    for (std::size_t end = nativePath.find('/', 1);; end = nativePath.find('/', end + 1)) {
        std::string prefix = nativePath.substr(0, end);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (end == std::string::npos) break;
    }
    struct stat st {};
    if (stat(nativePath.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

}  // namespace zentrova::platform
