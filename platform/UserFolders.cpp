/*
 * Builds the user's configuration and data folder paths from Qt's writable generic locations plus
 * the company and application names; only the data folder may be created, privately, through the
 * os layer.
 */
#include "platform/UserFolders.h"

#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include "os/Folder.h"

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
    // An empty base gives an empty result, not a bare "/Brindleco", so callers can tell that no
    // location exists.
    return base.empty() ? std::string() : base + '/' + kCompany;
}

std::optional<std::string> UserDataFolder(std::string* error, bool create) {
    std::string base = Location(QStandardPaths::GenericDataLocation);
    if (base.empty()) {
        if (error) *error = "no home folder for the user's data";
        return std::nullopt;
    }
    std::string folder = base + '/' + kCompany + '/' + kApplication;
    // With create false the path is returned without touching the disk.
    if (create && !MakePrivateFolder(folder)) {
        // errno still holds MakePrivateFolder's failure here.
        if (error) *error = "cannot create " + folder + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return folder;
}

bool MakePrivateFolder(const std::string& nativePath) { return os::MakePrivateFolder(nativePath); }

}  // namespace zentrova::platform
