#pragma once

#include <cstdint>
#include <string>

#include "ports/Clock.h"
#include "ports/MethodBits.h"
#include "script/ScriptText.h"

namespace zentrova {

// Bits of an entry's Options.
enum OptionBit : uint16_t {
    OwnSettingsOnly = 1,  // the entry's own methods and addresses only
    Excluded = 2,         // takes part in no scan and no digest
    // Read from a calendar's all-day event: the entry stands for its whole day, though it starts
    // at the reader's daytime hour. The on-day notice keeps to that day and an export writes a
    // date again. Stored with the other bits in the CSV's options column.
    AllDay = 4,
    ImportMark = 0x8000,  // transient: taken in or matched by the latest read
};

// An entry read from a calendar source (a CalDAV account or an .ics URL) carries its source's
// number in these bits of Options; 0 is the user's own schedule file. Kept in the options
// column so that the working copy's two files keep their formats and the mark travels with the
// row through the same commit as its sent state.
inline constexpr uint16_t kSourceBits = 0x7F00;
inline constexpr int kSourceShift = 8;
inline constexpr int kMaxSourceNumber = kSourceBits >> kSourceShift;

inline int SourceOf(uint16_t options) { return (options & kSourceBits) >> kSourceShift; }
inline uint16_t WithSource(uint16_t options, int source) {
    return static_cast<uint16_t>((options & ~kSourceBits) |
                                 ((source << kSourceShift) & kSourceBits));
}

// A SentState (or TestSentState) of this value closes the entry for the scan.
inline constexpr uint16_t SentStateClosed = 0xFFFF;

// A body is always the inside of a quoted script string, so a line break in it is the script's
// LineBreakMarker.
using script::LineBreakMarker;
using script::LineBreakMarkerLength;

// One appointment. Texts are CP932. Body is the inside of a script string: line breaks are
// LineBreakMarker and a literal double quote is doubled ("").
struct ScheduleEntry {
    uint16_t SentState = 0;
    uint16_t TestSentState = 0;
    uint16_t Methods = 0;
    uint16_t Options = 0;
    CalendarTime Start{};
    int32_t EndHour = -1;
    int32_t EndMinute = -1;
    std::string Subject;
    std::string Body;
    int32_t TimeBeforeMinutes = 0;
    int32_t DaysBefore = 0;
    std::string To;
    std::string Cc;
    std::string Bcc;
    int32_t StartStamp = 0;
    // The line of the working copy's sent-state file that holds this entry's SentState, or -1
    // while the entry has none (taken in since the last save). It travels with the entry when
    // entries move, so a recorded notification always lands on its own entry's line.
    int32_t SentStateLine = -1;
};

}  // namespace zentrova
