/*
 * Builds, splits and converts native paths, and reads the local clock for SystemClock.
 */
#include "os/Paths.h"

#include "ports/Clock.h"
#include "text/Encoding.h"

namespace zentrova::os {

std::optional<std::string> JoinPath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    // A separator is added only when the folder lacks a trailing one, so "a" and "a/" joined with
    // "b" both give "a/b". The limit is tested on the joined result, so a path of exactly
    // kMaxPathBytes is kept.
    if (path.empty() || path.back() != kPathSeparator) path += kPathSeparator;
    path += name;
    if (path.size() > kMaxPathBytes) return std::nullopt;
    return path;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind(kPathSeparator);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return std::string(1, kPathSeparator);
    return path.substr(0, slash);
}

std::string PathForDisplay(const std::string& path) { return text::Utf8ToCp932(path); }

std::optional<std::string> DomainPath(const std::string& nativePath) {
    std::size_t bad = 0;
    std::string cp932 = text::Utf8ToCp932(nativePath, &bad);
    if (bad != 0) return std::nullopt;
    return cp932;
}

std::optional<std::string> NativePath(const std::string& cp932Path) {
    std::size_t bad = 0;
    std::string native = text::Cp932ToUtf8(cp932Path, &bad);
    // A NUL would end the path early once it reaches open(), so it is refused along with bytes
    // that do not convert.
    if (bad != 0 || native.find('\0') != std::string::npos) return std::nullopt;
    return native;
}

}  // namespace zentrova::os

namespace zentrova {

CalendarTime SystemClock::Now() const {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the local tm instead of shared static storage.
    localtime_r(&t, &tm);
    return FromTm(tm);
}

}  // namespace zentrova
