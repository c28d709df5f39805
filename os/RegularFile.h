#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "os/FileError.h"

namespace zentrova::os {

// Opens a file for reading only when it is a regular file (a symbolic link to one is fine),
// without ever blocking: a FIFO, device, socket or folder named where a file is expected would
// otherwise stop the program in open() or read() for good. The descriptor is blocking again once
// returned. -1 (errno set; EINVAL when it is not a regular file) when it cannot be opened.
[[nodiscard]] int OpenRegularFileForReading(const std::string& nativePath);

// The whole content of a regular file (a symbolic link to one is fine), read through ReadSome,
// or why it cannot be opened or read to its end: an unreadable file never reads as empty.
FileResult<std::string> ReadFileContents(const std::string& nativePath);

// Opens one of the program's own files in its work folder (open() flags: O_RDONLY, O_WRONLY,
// O_RDWR, O_CREAT, O_APPEND; mode for a file O_CREAT makes). Unlike a file the user names, it
// is never reached through a symbolic link, so a link planted at one of our names cannot make
// us read or rewrite a file elsewhere. -1 with errno: ELOOP for a symbolic link, EPERM for a file
// of another user, EINVAL for what is not a regular file, EACCES when the folder is not the
// user's alone (os::CheckPrivateFolder); otherwise open()'s own errno (ENOENT: no such file).
// Never blocks in open(), as OpenRegularFileForReading.
[[nodiscard]] int OpenOwnFile(const std::string& nativePath, int flags, unsigned mode = 0600);

// The whole content of one of the program's own files, or why it could not be read
// (OwnFileErrorFromErrno of OpenOwnFile's or read()'s errno): a file that is there but cannot be
// read is a failure with its reason, never the same as a missing one (NotFound).
FileResult<std::string> ReadOwnFile(const std::string& nativePath);

// At most maxBytes from the start of a regular file; nothing when it cannot be opened or read.
[[nodiscard]] std::optional<std::string> ReadFileStart(const std::string& nativePath,
                                                       std::size_t maxBytes);

// Writes content into a new file readable by the user only. An old file of the same name (or a
// link planted there) is removed first; a file that cannot be replaced, or a write that fails,
// leaves no file.
[[nodiscard]] FileStatus WritePrivateFile(const std::string& nativePath, std::string_view content);

// The target of a symbolic link; nothing when path is no link or cannot be read.
std::optional<std::string> ReadSymbolicLink(const std::string& nativePath);

// Whether the open descriptor fd is the file with this device and inode number (as a parent
// process names a stream it connected, systemd's $JOURNAL_STREAM for one).
bool DescriptorIsFile(int fd, unsigned long long device, unsigned long long inode);

// Whether the file at nativePath may be run by this user.
bool IsExecutable(const std::string& nativePath);

}  // namespace zentrova::os
