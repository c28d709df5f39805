/*
 * Reads iCalendar files into a ScheduleTable through ReadScheduleIcs and checks the entries, the
 * per-row notes and the end the report gives. The parameterised IcsReadTest cases each write a
 * calendar body, read it in Asia/Tokyo against a clock of 2027-01-04 08:00, and compare BriefTable
 * lines and notes. IcsStreamTest checks files of several calendars and files whose components do
 * not nest. IcsReadLimitsTest checks that the size, count, CPU, memory and stop limits refuse a
 * file whole and leave the table as it was. It also covers the step budgets, merging on a reread,
 * and choosing the reader by content.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "IcsTestSupport.h"
#include "ical/IcsRead.h"
#include "ical/ScheduleFiles.h"
#include "os/ChildRun.h"
#include "schedule/ImportReport.h"
#include "support/ScheduleTestSupport.h"

namespace zentrova::testing {
namespace {

// RFC 5545's own VTIMEZONE for New York (the rules since 2007).
const char kNewYork[] =
    "BEGIN:VTIMEZONE\nTZID:America/New_York\nLAST-MODIFIED:20050809T050000Z\n"
    "BEGIN:DAYLIGHT\nDTSTART:20070311T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\n"
    "TZOFFSETFROM:-0500\nTZOFFSETTO:-0400\nTZNAME:EDT\nEND:DAYLIGHT\n"
    "BEGIN:STANDARD\nDTSTART:20071104T020000\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\n"
    "TZOFFSETFROM:-0400\nTZOFFSETTO:-0500\nTZNAME:EST\nEND:STANDARD\nEND:VTIMEZONE\n";

// Wraps the given property lines in a VEVENT with that UID and a fixed DTSTAMP; each line passed
// in must end in '\n', since END:VEVENT is appended directly.
std::string Event(const std::string& uid, const std::string& lines) {
    return "BEGIN:VEVENT\nUID:" + uid + "\nDTSTAMP:20261201T000000Z\n" + lines + "END:VEVENT\n";
}

// A DISPLAY alarm whose trigger line is passed whole, so a caller can add parameters (RELATED=END,
// VALUE=DATE-TIME) or further lines after it, as the unknown-method case adds X-ZENTROVA-METHOD.
std::string Alarm(const std::string& trigger) {
    return "BEGIN:VALARM\nACTION:DISPLAY\nDESCRIPTION:x\n" + trigger + "\nEND:VALARM\n";
}

// One fixture: the body goes inside Calendar(), entries are the expected BriefTable lines in table
// order, notes the expected report rows in the order the report holds them.
struct ReadCase {
    const char* name;
    std::string body;  // VTIMEZONEs and VEVENTs
    std::vector<std::string> entries;
    std::vector<std::string> notes;  // "UID text: problem"
    // Passed as ReadScheduleIcs's discard argument; 1 turns an event before the clock into a note
    // instead of an entry, as PastDiscardedWhenAsked shows.
    int discardPast = 0;
    // How far ahead recurrences are expanded: 8 weeks from 2027-01-04 reach 2027-03-01, so the
    // endless monthly case stops at 2027-02-28; the summer-time case sets 13 to reach its
    // late-March dates.
    int horizonWeeks = 8;
};

// The UID and ProblemText are CP932, so both are converted to UTF-8 before they are compared with
// the UTF-8 literals of the cases.
std::string DescribeNote(const RowNote& n) {
    return text::Cp932ToUtf8(n.uid) + ": " + text::Cp932ToUtf8(schedule::ProblemText(n.problem));
}

// Every case reads in Asia/Tokyo against the same fixed clock, into a new table and temporary
// folder for each test instance.
class IcsReadTest : public ::testing::TestWithParam<ReadCase> {
protected:
    ScopedZone zone_{"Asia/Tokyo"};
    FakeClock clock_{2027, 1, 4, 8, 0};  // a Monday
    ScheduleTable table_{clock_};
    TempFolder folder_;
};

TEST_P(IcsReadTest, MapsEventsToEntries) {
    const ReadCase& c = GetParam();
    const std::string path = folder_ / "cal.ics";
    WriteBytes(path, Calendar(c.body));
    IcsReadOptions options;
    options.horizonWeeks = c.horizonWeeks;
    ImportReport report =
        ReadScheduleIcs(table_, ScheduleTable::Replace, path, c.discardPast, options);
    // Faults in single events show up only as notes, so every fixture, the faulty ones included,
    // still reads to the end of the file.
    EXPECT_EQ(report.end, ReadEnd::EndOfFile);
    // An iCalendar read reports its encoding in the same field a CSV read fills with its code
    // page.
    EXPECT_EQ(report.encoding, CsvEncoding::ICalendar);
    EXPECT_EQ(BriefTable(table_), c.entries);
    std::vector<std::string> notes;
    for (const RowNote& n : report.rows) notes.push_back(DescribeNote(n));
    EXPECT_EQ(notes, c.notes);
    // The reader must fill StartStamp and the weekday as well as the date fields; each entry's
    // stamp and weekday are checked against its Start.
    for (int32_t i = 0; i < table_.Count; ++i) {
        const ScheduleEntry& e = table_.Entries[i];
        EXPECT_EQ(e.StartStamp, schedule::MinuteNumber(e.Start));
        EXPECT_EQ(e.Start.weekday, schedule::Weekday(schedule::DayNumber(e.Start))) << Brief(e);
    }
}

// In NewYorkReadInTokyo, 09:00 EST (-05:00) is 14:00 UTC and 23:00 in Tokyo, while 09:00 EDT in
// July (-04:00) is 13:00 UTC and 22:00 in Tokyo. "Past midnight" runs from 23:30 to 01:30 the next
// Tokyo day, and that end is not kept (---:--).
INSTANTIATE_TEST_SUITE_P(
    Fixtures, IcsReadTest,
    ::testing::Values(
        ReadCase{"NewYorkReadInTokyo",
                 std::string(kNewYork) +
                     Event("ny-winter",
                           "DTSTART;TZID=America/New_York:20270105T090000\n"
                           "DTEND;TZID=America/New_York:20270105T093000\nSUMMARY:Winter\n") +
                     Event("ny-summer",
                           "DTSTART;TZID=America/New_York:20270706T090000\n"
                           "DURATION:PT30M\nSUMMARY:Summer\n") +
                     Event("ny-late",
                           "DTSTART;TZID=America/New_York:20270105T093000\n"
                           "DURATION:PT2H\nSUMMARY:Past midnight\n"),
                 {"2027/01/05 23:00-23:30 Winter m=0 d=0 t=0",
                  "2027/01/05 23:30---:-- Past midnight m=0 d=0 t=0",
                  "2027/07/06 22:00-22:30 Summer m=0 d=0 t=0"},
                 {}},
        ReadCase{"FloatingUtcAndAllDay",
                 Event("floating",
                       "DTSTART:20270110T083000\nDTEND:20270110T093000\n"
                       "SUMMARY:Floating\nLOCATION:Room 1\nDESCRIPTION:Line one\\nsay \"hi\"\n") +
                     Event("utc", "DTSTART:20270110T013000Z\nSUMMARY:Utc\n") +
                     Event("allday",
                           "DTSTART;VALUE=DATE:20270115\nDTEND;VALUE=DATE:20270116\n"
                           "SUMMARY:Holiday\n"),
                 {"2027/01/10 08:30-09:30 Floating m=0 d=0 t=0",
                  "2027/01/10 10:30---:-- Utc m=0 d=0 t=0",
                  "2027/01/15 09:00---:-- Holiday m=0 d=0 t=0"},
                 {}},
        ReadCase{"WeeklyWithExdateAndOverride",
                 Event("weekly",
                       "DTSTART:20270105T100000\nDTEND:20270105T110000\n"
                       "RRULE:FREQ=WEEKLY;BYDAY=TU;COUNT=5\nEXDATE:20270112T100000\n"
                       "SUMMARY:Standup\n") +
                     Event("weekly",
                           "RECURRENCE-ID:20270119T100000\nDTSTART:20270119T150000\n"
                           "DTEND:20270119T160000\nSUMMARY:Standup moved\n"),
                 {"2027/01/05 10:00-11:00 Standup m=0 d=0 t=0",
                  "2027/01/19 15:00-16:00 Standup moved m=0 d=0 t=0",
                  "2027/01/26 10:00-11:00 Standup m=0 d=0 t=0",
                  "2027/02/02 10:00-11:00 Standup m=0 d=0 t=0"},
                 {}},
        ReadCase{"EndlessMonthlyStopsAtHorizon",
                 Event("monthly",
                       "DTSTART:20260131T090000\nRRULE:FREQ=MONTHLY;BYMONTHDAY=-1\n"
                       "RDATE:20270210T090000\nSUMMARY:Month end\n"),
                 {"2027/01/31 09:00---:-- Month end m=0 d=0 t=0",
                  "2027/02/10 09:00---:-- Month end m=0 d=0 t=0",
                  "2027/02/28 09:00---:-- Month end m=0 d=0 t=0"},
                 {}},
        // More than a table of occurrences lie before the window: they take no room from it.
        ReadCase{"CountedRuleFromYearsBack",
                 Event("counted",
                       "DTSTART:20200101T090000\nRRULE:FREQ=DAILY;COUNT=2570\nSUMMARY:Daily\n"),
                 [] {
                     // Daily from 2020-01-01 with COUNT=2570: seven years, two of them leap, are
                     // 2,557 days and reach 2027-01-01, so the last occurrence falls on
                     // 2027-01-13. Only the ten from 2027-01-04 on are listed, although thousands
                     // lie earlier.
                     std::vector<std::string> days;
                     for (int day = 4; day <= 13; ++day) {
                         days.push_back(
                             text::Format("2027/01/%02d 09:00---:-- Daily m=0 d=0 t=0", day));
                     }
                     return days;
                 }(),
                 {}},
        ReadCase{"CancelledEventsAndOccurrences",
                 Event("gone", "DTSTART:20270110T090000\nSTATUS:CANCELLED\nSUMMARY:Gone\n") +
                     Event("daily",
                           "DTSTART:20270105T070000\nRRULE:FREQ=DAILY;COUNT=3\n"
                           "SUMMARY:Daily\n") +
                     Event("daily",
                           "RECURRENCE-ID:20270106T070000\nDTSTART:20270106T070000\n"
                           "STATUS:CANCELLED\nSUMMARY:Daily\n"),
                 {"2027/01/05 07:00---:-- Daily m=0 d=0 t=0",
                  "2027/01/07 07:00---:-- Daily m=0 d=0 t=0"},
                 {"gone: キャンセルされた予定です",
                  "daily (2027/01/06 07:00): キャンセルされた予定です"}},
        ReadCase{
            "EachTriggerForm",
            Event("at", "DTSTART:20270110T090000\nSUMMARY:At\n" + Alarm("TRIGGER:PT0S")) +
                Event("daybefore",
                      "DTSTART:20270111T090000\nSUMMARY:DayBefore\n" + Alarm("TRIGGER:-P1D")) +
                Event("days", "DTSTART:20270112T090000\nSUMMARY:Days\n" + Alarm("TRIGGER:-P3D")) +
                Event("minutes",
                      "DTSTART:20270113T090000\nSUMMARY:Minutes\n" + Alarm("TRIGGER:-PT15M")) +
                Event("hours", "DTSTART:20270114T090000\nSUMMARY:Hours\n" + Alarm("TRIGGER:-PT2H") +
                                   Alarm("TRIGGER:-PT15M") + Alarm("TRIGGER:-P1D")) +
                Event("end",
                      "DTSTART:20270115T090000\nDTEND:20270115T100000\n"
                      "SUMMARY:FromEnd\n" +
                          Alarm("TRIGGER;RELATED=END:-PT90M")) +
                Event("absolute", "DTSTART:20270116T000000Z\nSUMMARY:Absolute\n" +
                                      Alarm("TRIGGER;VALUE=DATE-TIME:20270115T230000Z")) +
                Event("none", "DTSTART:20270117T090000\nSUMMARY:None\n") +
                Event("unknownmethod", "DTSTART:20270118T090000\nSUMMARY:UnknownMethod\n" +
                                           Alarm("TRIGGER:-PT45M\nX-ZENTROVA-METHOD:Later")),
            {"2027/01/10 09:00---:-- At m=1 d=0 t=0",
             "2027/01/11 09:00---:-- DayBefore m=4 d=0 t=0",
             "2027/01/12 09:00---:-- Days m=8 d=3 t=0",
             "2027/01/13 09:00---:-- Minutes m=16 d=0 t=15",
             "2027/01/14 09:00---:-- Hours m=20 d=0 t=120",
             "2027/01/15 09:00-10:00 FromEnd m=16 d=0 t=30",
             "2027/01/16 09:00---:-- Absolute m=16 d=0 t=60",
             "2027/01/17 09:00---:-- None m=0 d=0 t=0",
             "2027/01/18 09:00---:-- UnknownMethod m=16 d=0 t=45"},
            {"hours (2027/01/14 09:00): 同じ通知方法になるアラーム(VALARM)を省いて取り込みました"}},
        ReadCase{
            "FaultsAreReportedByUid",
            Event("nozone", "DTSTART;TZID=Nowhere/Land:20270110T090000\nSUMMARY:A\n") +
                Event("badrule",
                      "DTSTART:20270110T090000\nRRULE:FREQ=SOMETIMES\n"
                      "SUMMARY:B\n") +
                Event("nostart", "SUMMARY:C\n") +
                Event("month13", "DTSTART;VALUE=DATE:2027 135\nSUMMARY:E\n") +
                Event("ok", "DTSTART:20270110T090000\nSUMMARY:D\n"),
            {"2027/01/10 09:00---:-- D m=0 d=0 t=0"},
            {"nozone: タイムゾーン(TZID)が不明です", "badrule: 繰り返し(RRULE)が正しくありません",
             "nostart: 開始時刻が正しくありません",
             "month13 (2027/13/05 09:00): 予定日付が範囲外です"}},
        ReadCase{"PastDiscardedWhenAsked",
                 Event("past", "DTSTART:20270104T070000\nSUMMARY:Past\n") +
                     Event("soon", "DTSTART:20270104T090000\nSUMMARY:Soon\n"),
                 {"2027/01/04 09:00---:-- Soon m=0 d=0 t=0"},
                 {"past (2027/01/04 07:00): 過去の予定です"},
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

// RECURRENCE-ID;RANGE=THISANDFUTURE: the override's start shift and properties hold for its
// occurrence and every later one, up to a later override of one occurrence.
INSTANTIATE_TEST_SUITE_P(
    ThisAndFuture, IcsReadTest,
    ::testing::Values(
        ReadCase{"MovesThatOccurrenceAndLaterOnes",
                 Event("weekly",
                       "DTSTART:20270105T100000\nDTEND:20270105T110000\n"
                       "RRULE:FREQ=WEEKLY;COUNT=5\nSUMMARY:Standup\n") +
                     Event("weekly",
                           "RECURRENCE-ID;RANGE=THISANDFUTURE:20270119T100000\n"
                           "DTSTART:20270119T150000\nDTEND:20270119T153000\nSUMMARY:Later\n" +
                               Alarm("TRIGGER:-PT15M")) +
                     Event("weekly",
                           "RECURRENCE-ID:20270126T100000\nDTSTART:20270126T120000\n"
                           "SUMMARY:Once\n"),
                 {"2027/01/05 10:00-11:00 Standup m=0 d=0 t=0",
                  "2027/01/12 10:00-11:00 Standup m=0 d=0 t=0",
                  "2027/01/19 15:00-15:30 Later m=16 d=0 t=15",
                  "2027/01/26 12:00---:-- Once m=0 d=0 t=0",
                  "2027/02/02 15:00-15:30 Later m=16 d=0 t=15"},
                 {}},
        // 09:00 moved to 10:00 New York time stays 10:00 there after the clocks change on
        // 2027/03/14: 00:00 in Tokyo before, 23:00 after.
        ReadCase{"KeepsTheWallClockShiftAcrossSummerTime",
                 std::string(kNewYork) +
                     Event("ny",
                           "DTSTART;TZID=America/New_York:20270302T090000\n"
                           "RRULE:FREQ=WEEKLY;COUNT=4\nSUMMARY:Call\n") +
                     Event("ny",
                           "RECURRENCE-ID;RANGE=THISANDFUTURE;TZID=America/New_York:"
                           "20270309T090000\nDTSTART;TZID=America/New_York:20270309T100000\n"
                           "SUMMARY:Call later\n"),
                 {"2027/03/02 23:00---:-- Call m=0 d=0 t=0",
                  "2027/03/10 00:00---:-- Call later m=0 d=0 t=0",
                  "2027/03/16 23:00---:-- Call later m=0 d=0 t=0",
                  "2027/03/23 23:00---:-- Call later m=0 d=0 t=0"},
                 {},
                 0,
                 13},
        ReadCase{
            "CancelsThatOccurrenceAndLaterOnes",
            Event("daily", "DTSTART:20270105T070000\nRRULE:FREQ=DAILY;COUNT=4\nSUMMARY:Daily\n") +
                Event("daily",
                      "RECURRENCE-ID;RANGE=THISANDFUTURE:20270106T070000\n"
                      "DTSTART:20270106T070000\nSTATUS:CANCELLED\nSUMMARY:Daily\n"),
            {"2027/01/05 07:00---:-- Daily m=0 d=0 t=0"},
            {"daily (2027/01/07 07:00): キャンセルされた予定です",
             "daily (2027/01/08 07:00): キャンセルされた予定です",
             "daily (2027/01/06 07:00): キャンセルされた予定です"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A Windows zone name without a VTIMEZONE, as older Outlook exports write them, is the zone the
// CLDR mapping names; a name no mapping knows is still reported.
INSTANTIATE_TEST_SUITE_P(
    WindowsZoneNames, IcsReadTest,
    ::testing::Values(ReadCase{
        "KnownNamesReadAtTheirTime",
        Event("tokyo", "DTSTART;TZID=Tokyo Standard Time:20270110T090000\nSUMMARY:Tokyo\n") +
            Event("eastern",
                  "DTSTART;TZID=Eastern Standard Time:20270110T090000\n"
                  "DTEND;TZID=Eastern Standard Time:20270110T093000\nSUMMARY:Eastern\n") +
            Event("nowhere", "DTSTART;TZID=Nowhere Standard Time:20270110T090000\nSUMMARY:N\n"),
        {"2027/01/10 09:00---:-- Tokyo m=0 d=0 t=0", "2027/01/10 23:00-23:30 Eastern m=0 d=0 t=0"},
        {"nowhere: タイムゾーン(TZID)が不明です"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A fixed zone of the given name and offset ("+0900").
std::string FixedZone(const std::string& tzid, const std::string& offset) {
    // A zone whose one STANDARD part from 1970 never changes its offset; the same offset is
    // written as TZOFFSETFROM and TZOFFSETTO, so it must have the ±HHMM form.
    return "BEGIN:VTIMEZONE\nTZID:" + tzid +
           "\nBEGIN:STANDARD\nDTSTART:19700101T000000\nTZOFFSETFROM:" + offset +
           "\nTZOFFSETTO:" + offset + "\nEND:STANDARD\nEND:VTIMEZONE\n";
}

// Calendar() without its last line.
std::string Unfinished(const std::string& body) {
    // Relies on Calendar() ending in exactly "END:VCALENDAR\r\n"; any other ending would cut the
    // wrong bytes.
    const std::string whole = Calendar(body);
    return whole.substr(0, whole.size() - std::string("END:VCALENDAR\r\n").size());
}

// A stream of several calendars is read as one file, each calendar's events with its own
// VTIMEZONEs; a file that lacks only its last END:VCALENDAR is read; one whose components do
// not nest is refused with the line at which it went wrong and what that line should have been.
TEST(IcsStreamTest, ReadsEveryCalendarOrTellsWhereTheStreamBreaks) {
    // outcome is the UTF-8 form of OutcomeLine. Wherever it is non-empty, the whole stream was
    // refused and no entry is expected.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> entries;
        std::string outcome;  // empty for a read to the end
    };
    // Both calendars of the first case name their zone Office, but one gives it +0900 and the
    // other -0500. The same DTSTART reads as 09:00 and as 23:00 in Tokyo only if each event takes
    // its own calendar's VTIMEZONE.
    const std::string office = "DTSTART;TZID=Office:20270110T090000\n";
    // A complete event with no zone, used as the well-formed part of the broken streams.
    const std::string fixed =
        "BEGIN:VEVENT\nUID:e\nDTSTART:20270112T090000\nSUMMARY:E\nEND:VEVENT\n";
    const std::vector<Case> cases = {
        {"two calendars, one zone name, each its own zone",
         Calendar(FixedZone("Office", "+0900") + Event("a", office + "SUMMARY:Tokyo office\n")) +
             Calendar(FixedZone("Office", "-0500") + Event("b", office + "SUMMARY:NY office\n")),
         {"2027/01/10 09:00---:-- Tokyo office m=0 d=0 t=0",
          "2027/01/10 23:00---:-- NY office m=0 d=0 t=0"},
         ""},
        // Text between calendars is passed over; an override in another calendar still
        // replaces its occurrence.
        {"three calendars",
         Calendar(
             Event("daily", "DTSTART:20270105T070000\nRRULE:FREQ=DAILY;COUNT=3\nSUMMARY:Daily\n")) +
             "\r\n" + Calendar(Event("c", "DTSTART:20270111T090000\nSUMMARY:C\n")) +
             Calendar(Event("daily",
                            "RECURRENCE-ID:20270106T070000\nDTSTART:20270106T080000\n"
                            "SUMMARY:Moved\n")),
         {"2027/01/05 07:00---:-- Daily m=0 d=0 t=0", "2027/01/06 08:00---:-- Moved m=0 d=0 t=0",
          "2027/01/07 07:00---:-- Daily m=0 d=0 t=0", "2027/01/11 09:00---:-- C m=0 d=0 t=0"},
         ""},
        {"the last END:VCALENDAR missing",
         Calendar(Event("a", "DTSTART:20270110T090000\nSUMMARY:A\n")) +
             Unfinished(Event("b", "DTSTART:20270111T090000\nSUMMARY:B\n")),
         {"2027/01/10 09:00---:-- A m=0 d=0 t=0", "2027/01/11 09:00---:-- B m=0 d=0 t=0"},
         ""},
        {"a byte-order mark before BEGIN:VCALENDAR",
         "\xEF\xBB\xBF" + Calendar(fixed),
         {"2027/01/12 09:00---:-- E m=0 d=0 t=0"},
         ""},
        {"the last END:VEVENT without its line break",
         [&] {
             const std::string cut = Unfinished(fixed);
             // Drops the two bytes of the line break after the fixed event's END:VEVENT, which
             // Unfinished left as the file's last bytes.
             return cut.substr(0, cut.size() - 2);
         }(),
         {"2027/01/12 09:00---:-- E m=0 d=0 t=0"},
         ""},
        // Lines 1-3 are the calendar's, 4-7 an event that lacks its END:VEVENT.
        {"END:VEVENT missing before the next event",
         Calendar("BEGIN:VEVENT\nUID:a\nDTSTART:20270110T090000\nSUMMARY:A\n" + fixed),
         {},
         "iCalendarとして読み込めませんでした。8 行目：END:VEVENT がありません。"},
        {"END:VEVENT missing before END:VCALENDAR",
         Calendar(fixed + "BEGIN:VEVENT\nUID:a\nDTSTART:20270110T090000\n"),
         {},
         "iCalendarとして読み込めませんでした。12 行目：END:VEVENT がありません。"},
        {"END:VEVENT missing at the end of the file",
         Unfinished(fixed + "BEGIN:VEVENT\nUID:a\nDTSTART:20270110T090000\n"),
         {},
         "iCalendarとして読み込めませんでした。12 行目：END:VEVENT がありません。"},
        {"END:VCALENDAR missing before the next calendar",
         Unfinished(fixed) + Calendar(fixed),
         {},
         "iCalendarとして読み込めませんでした。9 行目：END:VCALENDAR がありません。"},
        {"an event outside the calendars",
         Calendar(fixed) + fixed,
         {},
         "iCalendarとして読み込めませんでした。10 行目：BEGIN:VCALENDAR がありません。"},
        // 16 components open (the calendar and X-A0 to X-A14 of lines 4-18) are as deep as
        // a stream may nest.
        {"components nested too deep",
         Calendar([] {
             std::string begins, ends;
             for (int i = 0; i < 16; ++i) {
                 begins += "BEGIN:X-A" + std::to_string(i) + "\n";
                 // ends is built innermost first, so the END lines close in reverse order and
                 // nothing but the depth is wrong.
                 ends = "END:X-A" + std::to_string(i) + "\n" + ends;
             }
             return begins + ends;
         }()),
         {},
         "iCalendarとして読み込めませんでした。19 行目：END:X-A14 がありません。"},
        {"a calendar cut off before its first component",
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n",
         {},
         "iCalendarとして読み込めませんでした。3 行目：END:VCALENDAR がありません。"},
        // A name that nothing open has closes the innermost component, as libical reads it.
        {"an END of another name",
         Calendar("BEGIN:VEVENT\nUID:a\nDTSTART:20270110T090000\nSUMMARY:A\nEND:VTODO\n"),
         {"2027/01/10 09:00---:-- A m=0 d=0 t=0"},
         ""},
    };
    ScopedZone zone("Asia/Tokyo");
    FakeClock clock(2027, 1, 4, 8, 0);
    TempFolder folder;
    // Zone, clock and folder are shared by all cases; each case gets a new table and overwrites
    // the same file.
    for (const Case& c : cases) {
        ScheduleTable table(clock);
        const std::string path = folder / "cal.ics";
        WriteBytes(path, c.bytes);
        const ImportReport report = ReadScheduleIcs(table, ScheduleTable::Replace, path, 0, {});
        EXPECT_EQ(BriefTable(table), c.entries) << c.name;
        EXPECT_EQ(text::Cp932ToUtf8(schedule::OutcomeLine(report)), c.outcome) << c.name;
        // ReadToEnd holds exactly when the outcome line is empty, so a refused stream never also
        // counts as read to the end.
        EXPECT_EQ(report.ReadToEnd(), c.outcome.empty()) << c.name;
        // A stream error is reported as the outcome line alone, never as rows, so every case ends
        // with no row notes.
        EXPECT_TRUE(report.rows.empty()) << c.name;
    }
}

// Same zone and clock as IcsReadTest; the table lasts across the cases of one test, which is why
// PutOneEntry sets it up again before each read.
class IcsReadLimitsTest : public ::testing::Test {
protected:
    ScopedZone zone_{"Asia/Tokyo"};
    FakeClock clock_{2027, 1, 4, 8, 0};
    ScheduleTable table_{clock_};
    TempFolder folder_;

    // A table of one entry that a failed read must leave exactly as it is.
    void PutOneEntry() {
        table_.Entries[0].Subject = "kept";
        // The subject and the mark are both checked after each refused read, so a change to either
        // shows the table was touched.
        table_.Entries[0].Options = ImportMark;
        // Count is set directly to 1, so only entry 0 counts, whatever an earlier case left in the
        // table.
        table_.Count = 1;
    }
};

// A MINUTELY rule with no end from the clock's day fills the table by itself; the event a month
// later then finds no room.
TEST_F(IcsReadLimitsTest, EndlessMinutelyRuleIsBoundedAndReported) {
    const std::string path = folder_ / "cal.ics";
    WriteBytes(path, Calendar(Event("flood",
                                    "DTSTART:20270104T000000\n"
                                    "RRULE:FREQ=MINUTELY\nSUMMARY:Flood\n") +
                              Event("late", "DTSTART:20270201T090000\nSUMMARY:Late\n")));
    const ImportReport report = ReadScheduleIcs(table_, ScheduleTable::Replace, path, 0, {});
    // The flood fills every slot, so the table ends full rather than refused: the read stops for
    // room, not because the file was rejected.
    EXPECT_TRUE(report.RanOutOfRoom());
    EXPECT_EQ(table_.Count, ScheduleTable::ScheduleCapacity);
    // Two rows in order: the flood's own TooManyOccurrences note first, then the late event turned
    // away as TableFull.
    ASSERT_EQ(report.rows.size(), 2u);
    EXPECT_EQ(report.rows.front().problem, RowProblem::TooManyOccurrences);
    // A row with no room left is named by its UID and start.
    EXPECT_EQ(report.rows.back(), (RowNote{0, RowProblem::TableFull, "late (2027/02/01 09:00)"}));
    // Rows dropped for lack of room count as drops for errors in the report.
    EXPECT_TRUE(report.DroppedForErrors());
}

// A calendar of one event with `count` copies of a content line.
std::string Repeated(const std::string& line, std::size_t count) {
    // The event already holds one endless daily RRULE besides the copies, so "many EXRULEs" and
    // "folded RRULE lines" each hold at least rules + 2 rule lines.
    std::string lines;
    for (std::size_t i = 0; i < count; ++i) lines += line;
    return Calendar(Event("many", "DTSTART:20270110T090000\nRRULE:FREQ=DAILY\n" + lines));
}

// An iterator that never returns from its first step: no day 30 in February.
const std::string kImpossibleRule = Calendar(Event(
    "spin", "DTSTART:20270104T090000\nRRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\nSUMMARY:S\n"));

// Default limits with only the CPU seconds changed, so the impossible rule ends in TimeLimit
// within a second.
IcsLimits WithCpuSeconds(int seconds) {
    IcsLimits limits;
    limits.cpuSeconds = seconds;
    return limits;
}

// Makes the stop notice readable, as a SIGTERM to the program does, while it exists.
class RaisedStopNotice {
public:
    // One byte is written before the pipe is handed over, so its read end is readable from the
    // start and the reader finds the stop already asked for.
    RaisedStopNotice() {
        if (pipe(fds_) != 0 || write(fds_[1], "x", 1) != 1) ADD_FAILURE() << "no pipe";
        os::SetStopNotice(fds_[0]);
    }
    ~RaisedStopNotice() {
        // The notice is set back to -1 before the pipe closes, so it never names a closed
        // descriptor.
        os::SetStopNotice(-1);
        close(fds_[0]);
        close(fds_[1]);
    }
    // A copy would close the same two descriptors a second time.
    RaisedStopNotice(const RaisedStopNotice&) = delete;
    RaisedStopNotice& operator=(const RaisedStopNotice&) = delete;

private:
    // fds_[0] is the read end set as the stop notice; fds_[1] is the write end that wrote the
    // byte.
    int fds_[2] = {-1, -1};
};

// Every file here is refused whole, with its reason, whatever it would cost to read: each
// count is taken after unfolding and over every recurrence-like property, and what the counts
// cannot foresee (a rule libical never finishes, a parse that grows past its memory) ends with
// the child process that reads it.
TEST_F(IcsReadLimitsTest, FilesThatAreNotReadChangeNothing) {
    // limits default to kIcsLimits, and stopAsked raises the stop notice for that case alone.
    struct Case {
        const char* name;
        std::string bytes;
        ReadEnd end;
        IcsLimits limits = kIcsLimits;
        bool stopAsked = false;
    };
    IcsLimits smallMemory;
    // Rules are raised to a million so the 20,000 EXRULE lines of that case pass the count check,
    // and only the 32 MiB memory limit can end the parse.
    smallMemory.rules = 1'000'000;
    smallMemory.memoryBytes = 32u << 20;
    // "too large" puts kIcsSizeLimit bytes in one SUMMARY, so with the lines around it the file is
    // past that size. The lower-case rrule in "too many rules" shows that case does not hide a
    // rule from the count.
    const std::vector<Case> cases = {
        {"garbage", "BEGIN:VCALENDAR\r\n\x01\x02 not a calendar", ReadEnd::NotCalendar},
        {"not a calendar", "BEGIN:VCARD\r\nFN:x\r\nEND:VCARD\r\n", ReadEnd::NotCalendar},
        {"too large",
         Calendar(Event(
             "big", "DTSTART:20270110T090000\nSUMMARY:" + std::string(kIcsSizeLimit, 'x') + "\n")),
         ReadEnd::TooLarge},
        {"too many rules",
         [] {
             std::string events;
             // i runs from 0 up to kIcsRuleLimit inclusive, which makes one event, and so one
             // rule, past the limit.
             for (std::size_t i = 0; i <= kIcsRuleLimit; ++i) {
                 events += Event("r" + std::to_string(i),
                                 "DTSTART:20270110T090000\nrrule:FREQ=YEARLY\nSUMMARY:R\n");
             }
             return Calendar(events);
         }(),
         ReadEnd::TooManyRules},
        {"many EXRULEs", Repeated("EXRULE:FREQ=DAILY\n", kIcsLimits.rules + 1),
         ReadEnd::TooManyRules},
        {"folded RRULE lines", Repeated("RR\n ULE:FREQ=DAILY\n", kIcsLimits.rules + 1),
         ReadEnd::TooManyRules},
        {"RDATE and EXDATE values",
         Repeated(
             "RDATE:20270111T090000," +
                 [] {
                     // Each copy holds dates/2 + 2 RDATE values and one EXDATE value, so the two
                     // copies give at least dates + 5 values whether dates is odd or even.
                     std::string more = "20270112T090000";
                     for (std::size_t i = 0; i < kIcsLimits.dates / 2; ++i)
                         more += ",20270113T090000";
                     return more + "\n";
                 }() +
                 "EXDATE:20270111T090000\n",
             2),
         ReadEnd::TooManyDates},
        {"many VTIMEZONEs",
         [] {
             std::string zones;
             // timeZones + 1 fixed +0900 zones, Z0, Z1 and so on, one past the limit.
             for (std::size_t i = 0; i <= kIcsLimits.timeZones; ++i) {
                 zones += "BEGIN:VTIMEZONE\nTZID:Z" + std::to_string(i) +
                          "\nBEGIN:STANDARD\nDTSTART:19700101T000000\nTZOFFSETFROM:+0900\n"
                          "TZOFFSETTO:+0900\nEND:STANDARD\nEND:VTIMEZONE\n";
             }
             return Calendar(zones + Event("z", "DTSTART;TZID=Z1:20270110T090000\n"));
         }(),
         ReadEnd::TooManyTimeZones},
        {"many VEVENTs",
         [] {
             std::string events;
             // events + 1 events without UID or SUMMARY; their count alone must refuse the file.
             for (std::size_t i = 0; i <= kIcsLimits.events; ++i) {
                 events += "BEGIN:VEVENT\nDTSTART:20270110T090000\nEND:VEVENT\n";
             }
             return Calendar(events);
         }(),
         ReadEnd::TooManyEvents},
        {"a rule that never returns", kImpossibleRule, ReadEnd::TimeLimit, WithCpuSeconds(1)},
        {"a parse larger than its memory", Repeated("EXRULE:FREQ=DAILY\n", 20'000),
         ReadEnd::MemoryLimit, smallMemory},
        {"a stop asked for during the read", kImpossibleRule, ReadEnd::Interrupted, kIcsLimits,
         true},
    };
    // The stop notice lives for its own case only; the same path and the PutOneEntry table are
    // used again each time.
    for (const Case& c : cases) {
        std::optional<RaisedStopNotice> stop;
        if (c.stopAsked) stop.emplace();
        PutOneEntry();
        const std::string path = folder_ / "cal.ics";
        WriteBytes(path, c.bytes);
        IcsReadOptions options;
        options.limits = c.limits;
        const ImportReport report =
            ReadScheduleIcs(table_, ScheduleTable::Replace, path, 0, options);
        EXPECT_EQ(report.end, c.end) << c.name;
        EXPECT_TRUE(report.rows.empty()) << c.name;
        // Each of these ends counts as a failed read with no rows: the file is refused whole, not
        // event by event.
        EXPECT_TRUE(report.Failed()) << c.name;
        EXPECT_EQ(table_.Count, 1) << c.name;
        EXPECT_EQ(table_.Entries[0].Subject, "kept") << c.name;
        EXPECT_EQ(table_.Entries[0].Options, ImportMark) << c.name;
    }
}

// A rule whose steps all fall before the window (COUNT makes it start at DTSTART, years back)
// stops at its step budget, for one event or for the whole file, and is reported; the other
// events are read as ever.
TEST_F(IcsReadLimitsTest, StepBudgetsStopRulesThatFindNothingInTheWindow) {
    // Only the two step budgets change; every other limit stays at its default.
    struct Case {
        const char* name;
        int64_t stepsPerEvent;
        int64_t stepsPerFile;
        std::string body;
        std::vector<std::string> notes;
    };
    // 100,000,000 minutes is about 190 years, so this rule would reach the window. First, though,
    // come seven years of minutes, millions of steps, far more than the 1,000-step budget of the
    // first case.
    const std::string yearsOfMinutes =
        "DTSTART:20200101T000000\nRRULE:FREQ=MINUTELY;COUNT=100000000\nSUMMARY:Spin\n";
    // A thousand minutes from 2020-01-01 end the same day, years before the window, so the rule
    // uses steps and yields nothing.
    const std::string thousandMinutes =
        "DTSTART:20200101T000000\nRRULE:FREQ=MINUTELY;COUNT=1000\nSUMMARY:Past\n";
    const std::string steps = ": 繰り返しの計算が上限に達したため、途中から取り込んでいません";
    const std::vector<Case> cases = {
        {"one event",
         1000,
         kIcsLimits.stepsPerFile,
         Event("spin", yearsOfMinutes),
         {"spin" + steps}},
        // a takes 1,001 steps (the last one ends its COUNT), which leaves b too few.
        {"the file",
         kIcsLimits.stepsPerEvent,
         1500,
         Event("a", thousandMinutes) + Event("b", thousandMinutes),
         {"b" + steps}},
    };
    for (const Case& c : cases) {
        const std::string path = folder_ / "cal.ics";
        // Each case adds an Ok event with no rule, which must be read whichever budget runs out.
        WriteBytes(path, Calendar(c.body + Event("ok", "DTSTART:20270110T090000\nSUMMARY:Ok\n")));
        IcsReadOptions options;
        options.limits.stepsPerEvent = c.stepsPerEvent;
        options.limits.stepsPerFile = c.stepsPerFile;
        ImportReport report = ReadScheduleIcs(table_, ScheduleTable::Replace, path, 0, options);
        // Running out of a budget does not change the end: the read still reaches EndOfFile and
        // notes the event it stopped.
        EXPECT_EQ(report.end, ReadEnd::EndOfFile) << c.name;
        std::vector<std::string> notes;
        for (const RowNote& n : report.rows) notes.push_back(DescribeNote(n));
        EXPECT_EQ(notes, c.notes) << c.name;
        EXPECT_EQ(BriefTable(table_),
                  std::vector<std::string>{"2027/01/10 09:00---:-- Ok m=0 d=0 t=0"})
            << c.name;
    }
}

// ICU's zone data is mapped from its library, not copied: a child that maps a Windows zone name
// fits a memory limit far below the reader's, as one that reads the zone's own name does (a
// small read needs some 5 MiB).
TEST_F(IcsReadLimitsTest, WindowsZoneNamesFitASmallChild) {
    if (os::kAddressSanitizerBuild)
        GTEST_SKIP() << "AddressSanitizer's shadow memory counts toward the child's resident "
                        "size: the fit is measured in the plain build";
    const std::string path = folder_ / "cal.ics";
    IcsReadOptions options;
    // 8 MiB is above the 5 MiB or so a small read needs and well below the reader's usual limit.
    options.limits.memoryBytes = 8u << 20;
    // The IANA name and its Windows name must both give 23:00 in Tokyo: 09:00 at -05:00 is 14:00
    // UTC.
    for (const char* zone : {"America/New_York", "Eastern Standard Time"}) {
        WriteBytes(path, Calendar(Event("eastern", std::string("DTSTART;TZID=") + zone +
                                                       ":20270110T090000\nSUMMARY:Eastern\n")));
        const ImportReport report =
            ReadScheduleIcs(table_, ScheduleTable::Replace, path, 0, options);
        EXPECT_EQ(report.end, ReadEnd::EndOfFile) << zone;
        EXPECT_EQ(BriefTable(table_),
                  std::vector<std::string>{"2027/01/10 23:00---:-- Eastern m=0 d=0 t=0"})
            << zone;
    }
}

TEST_F(IcsReadLimitsTest, RereadMatchesEntriesAndKeepsTheirProgress) {
    const std::string path = folder_ / "cal.ics";
    WriteBytes(path, Calendar(Event("weekly",
                                    "DTSTART:20270105T100000\n"
                                    "RRULE:FREQ=WEEKLY;COUNT=3\nSUMMARY:Standup\n" +
                                        Alarm("TRIGGER:-PT15M"))));
    // The first read, in Replace mode, lays down the three weekly occurrences that the merge must
    // then find again.
    ASSERT_TRUE(ReadScheduleIcs(table_, ScheduleTable::Replace, path, 0, {}).ReadToEnd());
    ASSERT_EQ(table_.Count, 3);
    // Two entries get different progress states, so a merge that matched the wrong entries or made
    // them again would show.
    table_.Entries[0].SentState = SetTime;
    table_.Entries[1].SentState = SentStateClosed;
    // Reading the same file in Merge mode must leave three entries, not six, each still with the
    // state it had.
    ASSERT_TRUE(ReadScheduleIcs(table_, ScheduleTable::Merge, path, 0, {}).ReadToEnd());
    EXPECT_EQ(table_.Count, 3);
    EXPECT_EQ(table_.Entries[0].SentState, SetTime);
    EXPECT_EQ(table_.Entries[1].SentState, SentStateClosed);
    // Every entry the merge kept still carries ImportMark.
    for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(table_.Entries[i].Options & ImportMark);
}

TEST_F(IcsReadLimitsTest, DispatchDecidesByContentNotName) {
    const std::string calendarNamedCsv = folder_ / "calendar.csv";
    WriteBytes(calendarNamedCsv,
               "\xEF\xBB\xBF\r\n" + Calendar(Event("x", "DTSTART:20270110T090000\nSUMMARY:X\n")));
    const std::string csvNamedIcs = folder_ / "table.ics";
    WriteBytes(csvNamedIcs, Sj("予定日時,開始時刻,終了時刻,件名\r\n2027/01/10,09:00,,Y\r\n"));
    // IsICalendarFile judges by the bytes: the .csv file holding a calendar counts, and the CP932
    // table named .ics does not.
    EXPECT_TRUE(IsICalendarFile(calendarNamedCsv));
    EXPECT_FALSE(IsICalendarFile(csvNamedIcs));
    const std::string lowerCase = folder_ / "lower";
    WriteBytes(lowerCase, "begin:vcalendar\r\nend:vcalendar\r\n");
    // A lower-case begin:vcalendar is enough for the content check.
    EXPECT_TRUE(IsICalendarFile(lowerCase));
    // HasICalendarName looks only at the last part of the path and ignores case: a folder named
    // a.ics does not match, and neither does .icsx.
    EXPECT_TRUE(HasICalendarName("/a/b.ics"));
    EXPECT_TRUE(HasICalendarName("/a/B.ICS"));
    EXPECT_FALSE(HasICalendarName("/a.ics/b"));
    EXPECT_FALSE(HasICalendarName("/a/b.icsx"));
    // ReadScheduleFile follows the content, not the name, so the .csv file is read as iCalendar.
    ImportReport report = ReadScheduleFile(table_, ScheduleTable::Replace, calendarNamedCsv, 0, {});
    EXPECT_TRUE(report.ReadToEnd());
    EXPECT_EQ(report.encoding, CsvEncoding::ICalendar);
    EXPECT_EQ(BriefTable(table_), std::vector<std::string>{"2027/01/10 09:00---:-- X m=0 d=0 t=0"});
    report = ReadScheduleFile(table_, ScheduleTable::Replace, csvNamedIcs, 0, {});
    EXPECT_TRUE(report.ReadToEnd());
    // The .ics file holding a CSV table is read as CP932 CSV, and Replace mode leaves only its
    // entry in the table.
    EXPECT_EQ(report.encoding, CsvEncoding::Cp932);
    EXPECT_EQ(BriefTable(table_), std::vector<std::string>{"2027/01/10 09:00---:-- Y m=0 d=0 t=0"});
}

}  // namespace
}  // namespace zentrova::testing
