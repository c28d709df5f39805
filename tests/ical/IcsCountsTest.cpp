/*
 * Checks how CountContent tallies rule, date, time-zone and event lines in raw iCalendar text, and
 * how RefusalOf compares those counts with IcsLimits. The first test runs a table of texts through
 * CountContent and checks all four counts for each one. The second builds counts at each limit and
 * one past it, and checks the ReadEnd returned for each.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ical/IcsCounts.h"

namespace zentrova::ical {
namespace {

// The counts a calendar is refused by follow content lines as libical reads them: a name split
// over folded lines, or written in lower case, still counts; a name inside a value does not.
TEST(IcsCounts, CountLinesAfterUnfoldingWhateverTheirCase) {
    // Each case carries its own name, so a failing EXPECT says which text it was; the four numbers
    // are the counts CountContent must return for that text.
    struct Case {
        const char* name;
        std::string text;
        std::size_t rules, dates, timeZones, events;
    };
    // In "date values", RDATE has two values and EXDATE three, giving 5; the comma inside the
    // quoted TZID parameter does not count. In "components", the folded BEGIN: VEVENT and the
    // lower-case begin:vevent give the 2 events, and END lines count for nothing.
    const std::vector<Case> cases = {
        {"rules", "RRULE:FREQ=DAILY\r\nEXRULE:FREQ=DAILY\r\nexrule:FREQ=DAILY\r\n", 3, 0, 0, 0},
        {"folded names", "RR\r\n ULE:FREQ=DAILY\r\nEX\r\n\tRU\r\n LE:FREQ=DAILY\nR\n RULE:X\n", 3,
         0, 0, 0},
        {"a fold with a blank line between is two lines", "RR\r\n\r\n ULE:FREQ=DAILY\r\n", 0, 0, 0,
         0},
        {"names in values and longer names", "DESCRIPTION:RRULE\r\nX-RRULE:1\r\nRRULES:1\r\n", 0, 0,
         0, 0},
        {"date values", "RDATE:20270101T000000,20270102T000000\r\nEXDATE;TZID=\"a:b,c\":1,2,3\r\n",
         0, 5, 0, 0},
        {"folded date list", "RDATE:1,\r\n 2,3\r\n", 0, 3, 0, 0},
        {"components", "BEGIN:VTIMEZONE\r\nBEGIN:\r\n VEVENT\r\nbegin:vevent\r\nEND:VEVENT\r\n", 0,
         0, 1, 2},
        {"no line end at the end", "BEGIN:VEVENT", 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const IcsCounts counts = CountContent(c.text);
        EXPECT_EQ(counts.rules, c.rules) << c.name;
        EXPECT_EQ(counts.dates, c.dates) << c.name;
        EXPECT_EQ(counts.timeZones, c.timeZones) << c.name;
        EXPECT_EQ(counts.events, c.events) << c.name;
    }
}

// Counts equal to every limit at once still read to EndOfFile, so each limit is inclusive; one
// past any single limit gives that limit's own reason.
TEST(IcsCounts, EachLimitRefusesWithItsOwnReason) {
    const IcsLimits limits;
    struct Case {
        IcsCounts counts;
        ReadEnd end;
    };
    const std::vector<Case> cases = {
        {{limits.rules, limits.dates, limits.timeZones, limits.events}, ReadEnd::EndOfFile},
        {{limits.rules + 1, 0, 0, 0}, ReadEnd::TooManyRules},
        {{0, limits.dates + 1, 0, 0}, ReadEnd::TooManyDates},
        {{0, 0, limits.timeZones + 1, 0}, ReadEnd::TooManyTimeZones},
        {{0, 0, 0, limits.events + 1}, ReadEnd::TooManyEvents},
    };
    for (const Case& c : cases) EXPECT_EQ(RefusalOf(c.counts, limits), c.end);
}

}  // namespace
}  // namespace zentrova::ical
