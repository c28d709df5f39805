/*
 * Creates and checks folders that only this user may write into, lists folder entries, appends to
 * and removes the program's own files, and scans /proc for a command-line argument.
 * PreparePrivateFolder creates a missing folder through MakePrivateFolder. It then applies the
 * same ownership and mode test that CheckPrivateFolder applies to an open descriptor.
 */
#include "os/Folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "os/FileDescriptor.h"
#include "os/RegularFile.h"
#include "os/SystemCall.h"

namespace zentrova::os {

namespace {

FolderRefusal CheckPrivate(const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return FolderRefusal::NotAFolder;
    // Ownership is compared with the effective user id.
    if (st.st_uid != geteuid()) return FolderRefusal::NotOwned;
    // Group or others with write permission can create and rename entries in it; the sticky
    // bit of a shared folder only keeps them from removing ours, not from planting theirs.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return FolderRefusal::WritableByOthers;
    return FolderRefusal::None;
}

}  // namespace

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

FolderRefusal PreparePrivateFolder(const std::string& nativePath, int* error) {
    struct stat st {};
    // Any stat failure other than a missing path (EACCES, for one) is reported as CannotCreate
    // without trying mkdir. The second stat fills st for the check of a folder just made.
    if (stat(nativePath.c_str(), &st) != 0) {
        if (errno != ENOENT || !MakePrivateFolder(nativePath) ||
            stat(nativePath.c_str(), &st) != 0) {
            if (error) *error = errno;
            return FolderRefusal::CannotCreate;
        }
    }
    return CheckPrivate(st);
}

FolderRefusal CheckPrivateFolder(int folderFd) {
    struct stat st {};
    // A failed fstat is reported as NotAFolder.
    if (fstat(folderFd, &st) != 0) return FolderRefusal::NotAFolder;
    return CheckPrivate(st);
}

std::optional<std::vector<std::string>> RegularFilesIn(const std::string& nativeFolder) {
    DIR* dir = opendir(nativeFolder.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) {
        struct stat st {};
        const std::string path = nativeFolder + "/" + e->d_name;
        // lstat rather than stat, so a symbolic link to a file is left out instead of counted as
        // the file it points to.
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(e->d_name);
    }
    closedir(dir);
    return names;
}

std::optional<std::vector<std::string>> NamesIn(const std::string& nativeFolder) {
    DIR* dir = opendir(nativeFolder.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(dir);
    return names;
}

FileStatus AppendToFile(const std::string& nativePath, std::string_view bytes) {
    FileDescriptor fd(OpenOwnFile(nativePath, O_WRONLY | O_APPEND | O_CREAT, 0600));
    if (!fd.valid()) return OwnFileErrorFromErrno(errno, nativePath);
    // The write's errno is taken before Close, so close cannot overwrite it. The descriptor is
    // closed in either case, and a write failure is reported ahead of a close failure.
    const int err = WriteAll(fd.get(), bytes) ? 0 : errno;
    const int closeErr = fd.Close();
    if (err != 0) return FileErrorFromErrno(err, nativePath);
    if (closeErr != 0) return FileErrorFromErrno(closeErr, nativePath);
    return FileDone();
}

bool RemoveFile(const std::string& nativePath) {
    return unlink(nativePath.c_str()) == 0 || errno == ENOENT;
}

bool AnyProcessHasArgument(const std::string& argument) {
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool found = false;
    while (const dirent* e = readdir(proc)) {
        // Only numeric entries of /proc are processes. A cmdline that cannot be opened reads as
        // empty and is skipped. Each argument ends in a NUL and must equal argument as a whole:
        // "sh\0/w/m.sh\0" matches "/w/m.sh" but not "m.sh".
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
