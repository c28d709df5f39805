#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ical/IcsLimits.h"
#include "schedule/ImportReport.h"

// What a calendar holds that makes its parse costly, and how its components nest, found before
// libical sees it.
namespace zentrova::ical {

struct IcsCounts {
    std::size_t rules = 0;      // RRULE, EXRULE
    std::size_t dates = 0;      // RDATE, EXDATE values
    std::size_t timeZones = 0;  // BEGIN:VTIMEZONE
    std::size_t events = 0;     // BEGIN:VEVENT
};

// Counts over content lines as libical reads them: folded lines joined (a line break followed
// by a space or tab continues the line), names in any case, CRs ignored.
IcsCounts CountContent(std::string_view data);

// Why a calendar of these counts is refused, or EndOfFile when it is within the limits.
ReadEnd RefusalOf(const IcsCounts& counts, const IcsLimits& limits);

// One VCALENDAR of a stream: its bytes from its BEGIN line to the end of its END line.
struct CalendarSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool closed = false;  // false for the last one when the file lacks its END:VCALENDAR
};

// The calendars a stream holds (RFC 5545 allows several), or the first line at which their
// BEGIN and END lines do not nest, with the line that should have been there. Lines outside
// the calendars are passed over, as are an END of a component that is not open (it closes the
// innermost one, as libical reads it); a missing last END:VCALENDAR is tolerated after a
// calendar's first component. A component nested deeper than limits.nesting lacks an END too.
struct CalendarLayout {
    std::vector<CalendarSpan> calendars;  // none when faultLine is set
    int32_t faultLine = 0;                // 1-based physical line; 0 when the stream is sound
    std::string missing;                  // ASCII: "END:VEVENT", "BEGIN:VCALENDAR"
};

CalendarLayout LayOut(std::string_view data, const IcsLimits& limits);

}  // namespace zentrova::ical
