// libFuzzer target: the calendar reader, the part of a read that runs in the child process.
//
// Each input is a calendar's bytes. What the reader refuses before libical sees it (too large,
// too many rules, dates, zones or events) is skipped, as the reader skips it. The rest is parsed
// and expanded in this process, under the sanitizers, with small step budgets. Every row must be
// one the table can hold: a start within the table's range (the rule every reader applies), its
// weekday and stamp those of its start, an end on its own day after the start or none, texts
// within the field limit, no transient mark, rows in start order and no more than a read may
// give. The expansion must pass through the child's answer form unchanged. Then the rows (those
// the writer writes, as many as fit a table) are written as a calendar and read back, and must be
// the same rows.

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "ical/IcsCounts.h"
#include "ical/IcsRead.h"
#include "ical/IcsRows.h"
#include "ical/IcsText.h"
#include "ical/IcsWrite.h"
#include "schedule/Calendar.h"
#include "schedule/ScheduleCsvFormat.h"
#include "schedule/ScheduleTable.h"
#include "script/ScriptText.h"
#include "support/FakeClock.h"
#include "support/TempFolder.h"
#include "text/Format.h"

namespace {

using zentrova::CalendarTime;
using zentrova::ScheduleEntry;
using zentrova::ScheduleTable;

// A rule of these frequencies can keep libical's iterator inside one step for good
// (FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30); in a read the child's CPU limit ends it, here it would
// only be a timeout. Matched loosely, over every fold and case.
bool HasEndlessStepRule(std::string_view input) {
    std::string letters;
    for (char c : input) {
        if (std::isalpha(static_cast<unsigned char>(c)))
            letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return letters.find("SECONDLY") != std::string::npos ||
           letters.find("MINUTELY") != std::string::npos;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "calendar read: %s\n", what);
    std::abort();
}

void CheckRow(const ScheduleEntry& e) {
    const CalendarTime& s = e.Start;
    if (!zentrova::schedule::DateInRange(s) || !zentrova::schedule::TimeInRange(s)) {
        Fail("a row starts at no time the table holds");
    }
    const int32_t day = zentrova::schedule::DayNumber(s);
    if (s.weekday != zentrova::schedule::Weekday(day) ||
        e.StartStamp != zentrova::schedule::MinuteNumber(s)) {
        Fail("a row's weekday or stamp is not its start's");
    }
    if (e.EndHour != -1 || e.EndMinute != -1) {
        if (e.EndHour < 0 || e.EndHour > 23 || e.EndMinute < 0 || e.EndMinute > 59 ||
            e.EndHour * 60 + e.EndMinute < s.hour * 60 + s.minute) {
            Fail("a row ends before its start or at no time of its day");
        }
    }
    for (const std::string* text : {&e.Subject, &e.Body, &e.To, &e.Cc, &e.Bcc}) {
        if (text->size() > zentrova::schedule::kFieldLimit) Fail("a row's text is over the limit");
    }
    if (e.Options & zentrova::ImportMark) Fail("a row carries the read's transient mark");
}

// What an export carries of a row: everything but the lead of a method not chosen, an end at the
// start (no DTEND), the subject's line breaks (spaces in SUMMARY), and the control characters of
// a text, which an iCalendar text value does not hold (libical drops them when it reads one; no
// CP932 byte of a double-byte character is one). The start is the minute the table counts: a
// day 31 of a shorter month, which the table takes as it stands (2008/04/31 is 2008/05/01), is
// written as the day it stands for.
std::string Describe(const ScheduleEntry& e) {
    const bool endAtStart = e.EndHour * 60 + e.EndMinute == e.Start.hour * 60 + e.Start.minute;
    std::string described =
        zentrova::text::Format("%d-%d:%d m%u o%u d%d t%d|", e.StartStamp,
                               endAtStart ? -1 : e.EndHour, endAtStart ? -1 : e.EndMinute,
                               unsigned{e.Methods}, unsigned{e.Options},
                               (e.Methods & zentrova::SetDays) ? e.DaysBefore : 0,
                               (e.Methods & zentrova::SetTime) ? e.TimeBeforeMinutes : 0) +
        zentrova::script::SubjectOnOneLine(e.Subject) + '|' + e.Body + '|' + e.To + '|' + e.Cc +
        '|' + e.Bcc;
    std::erase_if(described, [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f;
    });
    return described;
}

std::vector<std::string> Described(const std::vector<zentrova::ical::Row>& rows) {
    std::vector<std::string> out;
    for (const zentrova::ical::Row& row : rows) out.push_back(Describe(row.entry));
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// Local times are UTC: no wall-clock time is skipped or repeated, so what is written as local
// time reads back as the same wall-clock time.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "UTC", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    zentrova::IcsReadOptions options;
    options.limits.stepsPerEvent = 2'000;
    options.limits.stepsPerFile = 10'000;
    if (input.size() > options.limits.fileBytes ||
        zentrova::ical::RefusalOf(zentrova::ical::CountContent(input), options.limits) !=
            zentrova::ReadEnd::EndOfFile ||
        HasEndlessStepRule(input)) {
        return 0;
    }

    static const zentrova::testing::FakeClock clock(2008, 4, 2, 9, 0);
    ScheduleTable table(clock);
    const zentrova::ical::Expansion expansion =
        zentrova::ical::ExpandCalendar(table, input, 0, options);

    // kMaxRows of the reader.
    if (expansion.rows.size() > 10u * ScheduleTable::ScheduleCapacity) Fail("too many rows");
    for (std::size_t i = 0; i < expansion.rows.size(); ++i) {
        CheckRow(expansion.rows[i].entry);
        if (i > 0 && expansion.rows[i].entry.StartStamp < expansion.rows[i - 1].entry.StartStamp)
            Fail("rows out of start order");
    }
    const std::string answer = zentrova::ical::Encode(expansion);
    const auto decoded = zentrova::ical::Decode(answer);
    if (!decoded || zentrova::ical::Encode(*decoded) != answer) {
        Fail("the child's answer does not decode to the expansion");
    }
    if (!expansion.calendar) return 0;

    std::vector<zentrova::ical::Row> kept;
    for (const zentrova::ical::Row& row : expansion.rows) {
        if (kept.size() == ScheduleTable::ScheduleCapacity) break;
        if (row.entry.Options & zentrova::Excluded) continue;  // the writer leaves it out
        table.Entries[kept.size()] = row.entry;
        kept.push_back(row);
    }
    table.Count = static_cast<int32_t>(kept.size());
    static const zentrova::testing::TempFolder folder;
    const std::string path = folder / "export.ics";
    if (!zentrova::WriteScheduleIcs(table, path)) Fail("the rows could not be written");
    const zentrova::ical::Expansion back =
        zentrova::ical::ExpandCalendar(table, folder.Read("export.ics"), 0, options);
    if (!back.calendar || !back.notes.empty()) Fail("the export does not read back whole");
    if (Described(back.rows) != Described(kept)) Fail("the export reads back other rows");
    return 0;
}
