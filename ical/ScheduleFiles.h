#pragma once

#include <cstdint>
#include <string>

#include "ical/IcsRead.h"
#include "os/FileError.h"
#include "schedule/ImportReport.h"
#include "schedule/ScheduleTable.h"

// The one place that decides whether a schedule file is CSV or iCalendar, for every read and
// write of a schedule file the user names.
namespace zentrova {

// Whether the file's content is a calendar: its first line is BEGIN:VCALENDAR (after a
// byte-order mark and blank lines), whatever its name.
bool IsICalendarFile(const std::string& path);
// Whether a file to be written is named as a calendar (".ics", any case).
bool HasICalendarName(const std::string& path);

// ReadScheduleIcs for a calendar, ReadScheduleCsv otherwise; the report tells what happened.
[[nodiscard]] ImportReport ReadScheduleFile(ScheduleTable& table, ScheduleTable::ReadMode mode,
                                            const std::string& path, int discardPast,
                                            const IcsReadOptions& options);
// WriteScheduleIcs for ICalendar, WriteScheduleCsv in that encoding otherwise.
[[nodiscard]] os::FileStatus WriteScheduleFile(ScheduleTable& table, const std::string& path,
                                               CsvEncoding encoding);

}  // namespace zentrova
