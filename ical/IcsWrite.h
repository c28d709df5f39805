#pragma once

#include <cstdint>
#include <string>

#include "os/FileError.h"
#include "schedule/ScheduleTable.h"

namespace zentrova {

// Writes the table as an iCalendar file (a native path), replacing it atomically: one VEVENT per
// entry that is not Excluded, in start order, with a UID that stays the same for the same
// appointment, local times with the local zone's VTIMEZONE (floating when the zone has no name)
// and one VALARM per method. The reason when it cannot be written (the old file, the marks and
// the profile stay as they were).
[[nodiscard]] os::FileStatus WriteScheduleIcs(ScheduleTable& table, const std::string& path);

// The local zone's name ("Asia/Tokyo") from TZ or /etc/localtime; empty when it has none.
std::string LocalZoneName();

}  // namespace zentrova
