#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schedule/ImportReport.h"
#include "schedule/ScheduleEntry.h"
#include "schedule/ScheduleTable.h"

// What the expansion of a calendar gives, its form on the way back from the child process that
// expands it, and how its rows are taken into the table.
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

// Takes the rows into the table as the CSV reader takes its rows: a replace read from slot 0,
// a merge read onto matching entries or after the last one. Rows with no room are reported.
void TakeRows(ScheduleTable& table, ScheduleTable::ReadMode mode, std::vector<Row>& rows,
              ImportReport& report);

}  // namespace zentrova::ical
