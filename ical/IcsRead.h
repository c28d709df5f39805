#pragma once

#include <cstdint>
#include <string>

#include "ical/IcsLimits.h"
#include "schedule/ImportReport.h"
#include "schedule/ScheduleTable.h"

// Reading an iCalendar (RFC 5545) file into the schedule table, with the same modes, matching,
// marks and report as the CSV reader.
namespace zentrova {

struct IcsReadOptions {
    // Recurring events are expanded from today 00:00 up to this many weeks ahead.
    int32_t horizonWeeks = 8;
    IcsLimits limits = kIcsLimits;
};

// An all-day event is an appointment of its day that starts at 09:00, so its reminders come in
// working hours: at the start would otherwise be midnight, mailed before anyone reads it.
inline constexpr int kAllDayStartMinute = 9 * 60;
// Reads the calendar at path (native) in mode Replace or Merge. Results as ReadScheduleCsv: 0
// read; -1 nothing read and nothing changed (not opened, not a calendar, over one of the
// limits, read error, stopped); 1000 when new entries found no room. report receives every event or
// occurrence not taken, with its UID.
int32_t ReadScheduleIcs(ScheduleTable& table, ScheduleTable::ReadMode mode, const std::string& path,
                        int discardPast, const IcsReadOptions& options,
                        ImportReport* report = nullptr);

}  // namespace zentrova
