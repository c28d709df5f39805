#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "text/ByteLimits.h"

// The platform's file-system paths. Paths are held as CP932 like all domain text (they appear in
// settings and log lines) and become native (UTF-8) only when a file is opened.
namespace zentrova::os {

// Longer paths are refused, never cut.
inline constexpr std::size_t kMaxPathBytes = text::kPathBytes;

inline constexpr char kPathSeparator = '/';

// folder + separator + name, or nothing when the result would exceed kMaxPathBytes.
std::optional<std::string> JoinPath(const std::string& folder, const std::string& name);

// The folder part of a path ("." for a bare name, "/" for a file in the root). '/' is never a
// trail byte of CP932, so this serves CP932 and native paths alike.
std::string FolderOf(const std::string& path);

// The native (UTF-8) form of a CP932 path; nothing when it does not convert cleanly.
std::optional<std::string> NativePath(const std::string& cp932Path);

// The CP932 form of a native path; nothing when CP932 cannot hold it.
std::optional<std::string> DomainPath(const std::string& nativePath);

// The process's current directory as a CP932 path (empty when it cannot be held).
std::string CurrentDirectory();

}  // namespace zentrova::os
