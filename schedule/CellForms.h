#pragma once

#include <optional>
#include <string_view>

// The date and time cells of a schedule file in the forms spreadsheets write them (CP932 bytes):
// a date as 2027/01/05 or 2027-01-05, optionally followed by a time; a time as 13:05, 13:05:00,
// 1:05 PM, 午後 1:05 or 13時05分, in ASCII or full-width digits and colons. A cell reads in one of
// these forms whole or not at all: no number is taken from the front of a cell that goes on in
// some other way, which is how 1:05 PM once became 01:05.
namespace zentrova::schedule {

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    bool operator==(const TimeOfDay&) const = default;
};

// Blank: nothing but blanks; Read: one of the forms above; Unreadable: anything else.
enum class CellRead { Blank, Read, Unreadable };

struct TimeCell {
    CellRead read = CellRead::Blank;
    // Read: the time shown. The 24-hour and 時/分 forms give their numbers as written (25:00 is
    // hour 25), so that the caller's range check tells them; AM/PM and 午前/午後 give 0-23.
    TimeOfDay time;
};

struct DateCell {
    CellRead read = CellRead::Blank;
    // Read: the numbers as written; the caller checks their range.
    int year = 0;
    int month = 0;
    int day = 0;
    // A time written after the date (a date-and-time cell), in any of the time forms.
    std::optional<TimeOfDay> time;
};

TimeCell ReadTimeCell(std::string_view cell);
DateCell ReadDateCell(std::string_view cell);

}  // namespace zentrova::schedule
