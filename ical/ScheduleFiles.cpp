/*
 * Picks the iCalendar or CSV reader and writer for a schedule file. Reading decides by content:
 * IsICalendarFile looks for BEGIN:VCALENDAR at the start of the file, whatever its name. Writing
 * follows the requested encoding alone.
 */
#include "ical/ScheduleFiles.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "ical/IcsWrite.h"
#include "os/FileDescriptor.h"
#include "os/FileRead.h"
#include "os/Paths.h"
#include "os/RegularFile.h"

namespace zentrova {
namespace {

// Each byte goes through unsigned char before toupper, since a CP932 byte above 0x7F would be
// negative as a plain char.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) ==
                      std::toupper(static_cast<unsigned char>(b));
           });
}

}  // namespace

bool IsICalendarFile(const std::string& path) {
    const os::FileDescriptor fd(os::OpenRegularFileForReading(path));
    if (fd.get() < 0) return false;
    char buffer[512];
    // Only what one read returns is examined, at most 512 bytes.
    const ssize_t got = os::ReadSome(fd.get(), buffer, sizeof buffer);
    if (got <= 0) return false;
    std::string_view head(buffer, static_cast<std::size_t>(got));
    if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
    // When the head is all blanks, find_first_not_of gives npos; min clamps it to the size, so
    // head becomes empty and the check fails.
    head.remove_prefix(std::min(head.find_first_not_of(" \t\r\n"), head.size()));
    return StartsWithNoCase(head, "BEGIN:VCALENDAR");
}

bool HasICalendarName(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    // For "plan.ICS" the dot is at 4 and the size is 8, so 8 - 4 == 4 holds; "plan.icsx" fails
    // this length test.
    return dot != std::string::npos &&
           StartsWithNoCase(std::string_view(path).substr(dot), ".ICS") && path.size() - dot == 4;
}

ImportReport ReadScheduleFile(ScheduleTable& table, ScheduleTable::ReadMode mode,
                              const std::string& path, int discardPast,
                              const IcsReadOptions& options) {
    if (IsICalendarFile(path)) return ReadScheduleIcs(table, mode, path, discardPast, options);
    return table.ReadScheduleCsv(mode, path, discardPast);
}

os::FileStatus WriteScheduleFile(ScheduleTable& table, const std::string& path,
                                 CsvEncoding encoding) {
    if (encoding == CsvEncoding::ICalendar) return WriteScheduleIcs(table, path);
    return table.WriteScheduleCsv(path, encoding);
}

}  // namespace zentrova
