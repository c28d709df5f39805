#pragma once

#include <cstddef>
#include <string_view>

#include "ical/IcsLimits.h"
#include "schedule/ImportReport.h"

// What a calendar holds that makes its parse costly, counted before libical sees it.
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

}  // namespace zentrova::ical
