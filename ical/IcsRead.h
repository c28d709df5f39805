#pragma once

#include <cstdint>
#include <string>

#include "schedule/ImportReport.h"
#include "schedule/ScheduleTable.h"

// Reading an iCalendar (RFC 5545) file into the schedule table, with the same modes, matching,
// marks and report as the CSV reader.
namespace zentrova {

struct IcsReadOptions {
    // Recurring events are expanded from today 00:00 up to this many weeks ahead.
    int32_t horizonWeeks = 8;
};

// An all-day event is an appointment of its day that starts at 09:00, so its reminders come in
// working hours: at the start would otherwise be midnight, mailed before anyone reads it.
inline constexpr int kAllDayStartMinute = 9 * 60;
// A calendar file larger than this, or with more recurrence rules, is refused whole: libical's
// parse holds about eleven times the file's size, and some 4 KB for each RRULE.
inline constexpr std::size_t kIcsSizeLimit = 8u << 20;
inline constexpr std::size_t kIcsRuleLimit = 10'000;

// Reads the calendar at path (native) in mode Replace or Merge. Results as ReadScheduleCsv: 0
// read; -1 nothing read and nothing changed (not opened, not a calendar, too large, read
// error); 1000 when new entries found no room. report receives every event or occurrence not
// taken, with its UID.
int32_t ReadScheduleIcs(ScheduleTable& table, int mode, const std::string& path, int discardPast,
                        const IcsReadOptions& options, ImportReport* report = nullptr);

}  // namespace zentrova
