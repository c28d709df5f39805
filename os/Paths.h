#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "text/ByteLimits.h"

// The platform's file-system paths. A path is held as the system's own bytes (UTF-8 here) from
// where it enters (profile, command line, file chooser, environment) to open(); it is not domain
// text. It becomes CP932 only where it is shown in CP932 text (a log line, a message, a mail).
namespace zentrova::os {

// Path buffers of the original design held 520 bytes; longer paths (in the system's bytes) are
// refused, never cut.
inline constexpr std::size_t kMaxPathBytes = text::kPathBytes;

inline constexpr char kPathSeparator = '/';

// folder + separator + name, or nothing when the result would exceed kMaxPathBytes.
std::optional<std::string> JoinPath(const std::string& folder, const std::string& name);

// The folder part of a path ("." for a bare name, "/" for a file in the root).
std::string FolderOf(const std::string& path);

// A path as CP932 text, for a log line, a message or a mail: a character CP932 cannot hold
// becomes '?', the rest is kept. Never fails; the result never names a file.
std::string PathForDisplay(const std::string& path);

// For a path that travels inside a CP932 file and is read back as a path (the mail script's CA
// file): the CP932 form of a native path, nothing when CP932 cannot hold it; and back.
std::optional<std::string> DomainPath(const std::string& nativePath);
std::optional<std::string> NativePath(const std::string& cp932Path);

}  // namespace zentrova::os
