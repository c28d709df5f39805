#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentrova::os {

// The names of the regular files (not links, folders or others) in a folder (native path);
// nothing when it cannot be read.
std::optional<std::vector<std::string>> RegularFilesIn(const std::string& nativeFolder);

// Appends bytes to a file, creating it (owner only) when missing; a symbolic link in its place is
// refused. False when the bytes could not all be written.
bool AppendToFile(const std::string& nativePath, std::string_view bytes);

// Removes a file; true when it is gone (also when it was gone already).
bool RemoveFile(const std::string& nativePath);

// Whether a running process that this user may inspect has argument among its command-line
// arguments: a mail script is still in use while a mail host named it.
bool AnyProcessHasArgument(const std::string& argument);

}  // namespace zentrova::os
