#pragma once

#include <optional>
#include <string>

namespace zentrova::os {

// Opens a file for reading only when it is a regular file (a symbolic link to one is fine),
// without ever blocking: a FIFO, device, socket or folder named where a file is expected would
// otherwise stop the program in open() or read() for good. The descriptor is blocking again once
// returned. -1 (errno set; EINVAL when it is not a regular file) when it cannot be opened.
int OpenRegularFileForReading(const std::string& nativePath);

// The whole content of a regular file that is not a symbolic link; nothing when there is no
// such file or it cannot be read to its end.
std::optional<std::string> ReadRegularFile(const std::string& nativePath);

// Whether the file at nativePath may be run by this user.
bool IsExecutable(const std::string& nativePath);

}  // namespace zentrova::os
