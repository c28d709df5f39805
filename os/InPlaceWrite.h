#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/FileError.h"

namespace zentrova::os {

// Overwrites size bytes at offset of an existing file and syncs them to disk before returning.
// For records of fixed width that are small enough to land in one disk sector, where the old or
// the new bytes survive a crash whole. The file is one of the program's own (os::OpenOwnFile: no
// symbolic link, the user's own file). The reason when it cannot be opened, written or synced.
[[nodiscard]] FileStatus OverwriteInPlace(const std::string& nativePath, uint64_t offset,
                                          const char* data, std::size_t size);

}  // namespace zentrova::os
