#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ical/IcsLimits.h"
#include "ical/IcsRows.h"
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
// Reads the calendar at path (native) in mode Replace or Merge. The report tells what happened,
// as ReadScheduleCsv's: Failed(), nothing read and nothing changed (not opened or a read error,
// with the reason in error; not a calendar, over one of the limits, stopped); RanOutOfRoom(),
// new entries found no room; else read. Besides, every event or occurrence not taken, with its
// UID.
[[nodiscard]] ImportReport ReadScheduleIcs(ScheduleTable& table, ScheduleTable::ReadMode mode,
                                           const std::string& path, int discardPast,
                                           const IcsReadOptions& options);

namespace ical {
// What ReadScheduleIcs runs in its child: the parse and the expansion of a calendar's bytes
// (already within the limits' size and counts), with the table's clock. The fuzzer calls it in
// its own process.
Expansion ExpandCalendar(const ScheduleTable& table, const std::string& data, int discardPast,
                         const IcsReadOptions& options);
// What ReadScheduleIcs does between reading the file and taking the rows into the table, for
// calendar text that comes from elsewhere (a calendar source): the limits' checks, then the
// parse and the expansion in the bounded child. The rows, or nothing with outcome telling why;
// outcome also gets every event or occurrence not taken.
std::optional<std::vector<Row>> ExpandBytes(const ScheduleTable& table, const std::string& bytes,
                                            int discardPast, const IcsReadOptions& options,
                                            ImportReport& outcome);
}  // namespace ical

}  // namespace zentrova
