#pragma once

#include <cstddef>
#include <cstdint>

// What reading one calendar file may cost, whatever the file holds: every bound of the reader in
// one place. A file over a count is refused whole before it is parsed; an expansion over its
// steps is cut short and reported; the parse and the expansion run in a child process whose
// CPU time and memory are limited, so that no input (nor a fault of libical) can hang or bloat
// the program that reads it.
namespace zentrova {

struct IcsLimits {
    // libical's parse holds about eleven times the file's size.
    std::size_t fileBytes = 8u << 20;
    // Counted over content lines after unfolding, whatever their case. RRULE and EXRULE cost
    // some 4 KB each once parsed.
    std::size_t rules = 10'000;
    // RDATE and EXDATE values (a line may list several).
    std::size_t dates = 100'000;
    // Each VTIMEZONE makes every later zone lookup slower; a calendar needs one per zone it uses.
    std::size_t timeZones = 100;
    std::size_t events = 50'000;
    // Components open inside each other (a calendar needs four: VCALENDAR, VTIMEZONE, STANDARD
    // or VEVENT, VALARM), so that following their nesting costs the same for every line.
    std::size_t nesting = 16;
    // icalrecur_iterator_next calls for one event and for the whole file: a rule that finds
    // nothing in the window (or only after years of steps) stops here and is reported. A step
    // costs about 2 µs, so the file's budget ends well within the child's CPU time.
    int64_t stepsPerEvent = 250'000;
    int64_t stepsPerFile = 1'000'000;
    // The child that parses and expands: its CPU seconds, how much memory it may take beyond the
    // program's own, and how long the program waits for it on the wall clock (the machine may be
    // busy) before it gives up.
    int cpuSeconds = 5;
    std::size_t memoryBytes = 512u << 20;
    int waitSeconds = 30;
};

inline constexpr IcsLimits kIcsLimits{};
inline constexpr std::size_t kIcsSizeLimit = kIcsLimits.fileBytes;
inline constexpr std::size_t kIcsRuleLimit = kIcsLimits.rules;

}  // namespace zentrova
