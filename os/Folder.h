#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/FileError.h"

namespace zentrova::os {

// Why a folder cannot hold the program's own files. The work folder must be the user's alone:
// anyone else who may write into it can plant a mail in the outbox, which the user's run then
// sends through the user's account, or a link at one of our file names.
enum class FolderRefusal {
    None,
    CannotCreate,      // missing, and it could not be made (errno tells why)
    NotAFolder,        // something else has its name
    NotOwned,          // another user owns it
    WritableByOthers,  // its group or everyone may write into it
};

// Creates the folder and any missing parent with mode 0700 (folders that exist keep their mode).
// false with errno set when a folder cannot be created or the path names no folder.
[[nodiscard]] bool MakePrivateFolder(const std::string& nativePath);

// Makes the folder 0700 when it is missing, then checks that it is a folder of this user that
// neither its group nor others may write. *error (if given) holds errno for CannotCreate.
[[nodiscard]] FolderRefusal PreparePrivateFolder(const std::string& nativePath,
                                                 int* error = nullptr);

// The same check on a folder that is already open (or stat'ed).
[[nodiscard]] FolderRefusal CheckPrivateFolder(int folderFd);

// The names of the regular files (not links, folders or others) in a folder (native path);
// nothing when it cannot be read.
std::optional<std::vector<std::string>> RegularFilesIn(const std::string& nativeFolder);

// The names of all entries of a folder but "." and "..", whatever they are; nothing when it
// cannot be read.
std::optional<std::vector<std::string>> NamesIn(const std::string& nativeFolder);

// Appends bytes to one of the program's own files (os::OpenOwnFile's rules), creating it (owner
// only) when missing; or why not: a symbolic link in its place, another user's file, a folder
// others may write (NoPermission), or what the system said.
FileStatus AppendToFile(const std::string& nativePath, std::string_view bytes);

// Removes a file; true when it is gone (also when it was gone already).
[[nodiscard]] bool RemoveFile(const std::string& nativePath);

// Whether a running process that this user may inspect has argument among its command-line
// arguments: a mail script is still in use while a mail host named it.
bool AnyProcessHasArgument(const std::string& argument);

}  // namespace zentrova::os
