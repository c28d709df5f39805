#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schedule/ImportReport.h"
#include "schedule/ScheduleEntry.h"

// What the expansion of a calendar gives, and its form on the way back from the child process
// that expands it.
namespace zentrova::ical {

// An occurrence to take, with how the report names it.
struct Row {
    ScheduleEntry entry;
    std::string label;  // CP932: the UID and the start
};

struct Expansion {
    bool calendar = false;       // libical found a VCALENDAR
    std::vector<RowNote> notes;  // the events and occurrences not taken, in file order
    std::vector<Row> rows;       // in start order
};

// A flat byte form of an expansion: the fields the reader sets, nothing of the table's state.
std::string Encode(const Expansion& expansion);
// The expansion back; nothing when the bytes are not a whole encoding.
std::optional<Expansion> Decode(std::string_view bytes);

}  // namespace zentrova::ical
