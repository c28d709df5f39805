/*
 * Keeps the operation log as one file per day in a folder. Append adds a line to the file named
 * for today's clock date, and Prune deletes the files whose name date is at least keepDays before
 * today. FileName and DateOfFileName build and read back those names, and any other name is
 * ignored. SetFolder must come first: with no folder, Append fails and Prune does nothing.
 */
#include "app/DailyLogFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "os/Folder.h"
#include "os/Paths.h"

namespace zentrova {

namespace {

constexpr std::string_view kPrefix = "zentrova-";
constexpr std::string_view kSuffix = ".log";

// Days since 1970-01-01 of a civil date (proleptic Gregorian); a day past the month's end counts
// on into the next month.
long DaysFromCivil(int y, int m, int d) {
    namespace chr = std::chrono;
    // Counts from the first of the month and adds d-1 days, so day 32 of January lands on February
    // 1.
    const chr::sys_days date = chr::year{y} / chr::month{static_cast<unsigned>(m)} / 1;
    return (date + chr::days{d - 1}).time_since_epoch().count();
}

// 20240305 splits into 2024, 3 and 5.
long DaysOf(int yyyymmdd) {
    return DaysFromCivil(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
}

}  // namespace

void DailyLogFile::SetFolder(std::string folder, int keepDays) {
    folder_ = std::move(folder);
    // A value below 1 is raised to 1, so today's file is never pruned.
    keepDays_ = std::max(1, keepDays);
}

std::string DailyLogFile::FileName(int year, int month, int day) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", year, month, day);
    return std::string(kPrefix) + date + std::string(kSuffix);
}

int DailyLogFile::DateOfFileName(std::string_view name) {
    // The prefix, 8 digits and the suffix together are 21 bytes, e.g. "zentrova-20240305.log".
    if (name.size() != kPrefix.size() + 8 + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix))
        return 0;
    int date = 0;
    for (char c : name.substr(kPrefix.size(), 8)) {
        if (c < '0' || c > '9') return 0;
        date = date * 10 + (c - '0');
    }
    const int month = date / 100 % 100, day = date % 100;
    // Any day up to 31 passes in every month, so 20240231 is accepted and DaysOf counts it as
    // March 2.
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 ? date : 0;
}

std::string DailyLogFile::TodayPath() const {
    if (folder_.empty()) return {};
    const CalendarTime now = clock_.Now();
    return os::JoinPath(folder_, FileName(now.year, now.month, now.day)).value_or(std::string());
}

os::FileStatus DailyLogFile::Append(std::string_view line) {
    if (folder_.empty()) return os::FileErrorFromErrno(ENOENT, folder_);
    const std::string path = TodayPath();
    // TodayPath is empty only when JoinPath fails, which is reported as a name too long for the
    // folder.
    if (path.empty()) return os::FileErrorFromErrno(ENAMETOOLONG, folder_);
    std::string bytes(line);
    bytes += "\r\n";
    return os::AppendToFile(path, bytes);
}

int DailyLogFile::Prune() const {
    if (folder_.empty()) return 0;
    const CalendarTime now = clock_.Now();
    const long today = DaysFromCivil(now.year, now.month, now.day);
    int removed = 0;
    for (const std::string& name :
         os::RegularFilesIn(folder_).value_or(std::vector<std::string>{})) {
        const int date = DateOfFileName(name);
        // With keepDays 30, a file 30 days old goes and one 29 days old stays; only a successful
        // removal is counted.
        if (date != 0 && today - DaysOf(date) >= keepDays_ && os::RemoveFile(folder_ + "/" + name))
            ++removed;
    }
    return removed;
}

}  // namespace zentrova
