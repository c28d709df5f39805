/*
 * Tests that writing a schedule table to an .ics file keeps what the program needs. One test reads
 * the file back with the program's own reader under several zones. Another runs it through an
 * independent Python parser, and others check the options line, subject flattening and UID
 * stability. The fixture's FillTable builds one shared four-entry table: a fully set meeting, a
 * midnight entry, an excluded entry and a stripped twin of the meeting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IcsTestSupport.h"
#include "ical/IcsRead.h"
#include "ical/IcsText.h"
#include "ical/IcsWrite.h"
#include "script/ScriptText.h"
#include "support/FileStatusAssert.h"
#include "support/ScheduleTestSupport.h"

namespace zentrova::testing {
namespace {

// zone_ is declared first, so Tokyo time is in force before the clock and table are built, and it
// is restored only after they are destroyed.
class IcsWriteTest : public ::testing::Test {
protected:
    ScopedZone zone_{"Asia/Tokyo"};
    FakeClock clock_{2027, 1, 4, 8, 0};
    ScheduleTable table_{clock_};
    TempFolder folder_;

    ScheduleEntry& Add(int day, int hour, int minute, const std::string& subject) {
        // Each entry goes in at position Count, after the last one, always in January 2027.
        return PutEntry(table_, table_.Count, 2027, 1, day, hour, minute, Sj(subject));
    }

    void ExpectRoundTrip(const std::string& zoneName);

    void FillTable() {
        ScheduleEntry& a = Add(10, 9, 30, "会議");
        a.EndHour = 10;
        a.EndMinute = 45;
        a.Body = Sj("会議室A") + LineBreakMarker + "say \"\"hi\"\"";
        a.Methods = AtTime | OnDay | DayBefore | SetDays | SetTime;
        a.DaysBefore = 1;  // SetDays 1 is not DayBefore: both must come back
        a.TimeBeforeMinutes = 90;
        a.To = "a@example.com";
        a.Cc = "c@example.com";
        a.Options = OwnSettingsOnly;
        // At 00:00 on the 11th in Tokyo this is 15:00 UTC on the 10th, which the Python test
        // checks.
        Add(11, 0, 0, "Midnight");
        ScheduleEntry& x = Add(12, 8, 0, "Excluded one");
        x.Options = Excluded;
        // The same appointment twice (without alarms the second time) still gets two UIDs.
        ScheduleEntry& twin = Add(10, 9, 30, "会議");
        // The twin starts as a full copy of the first entry; clearing alarms, options, body and
        // addresses leaves the same time, end and subject.
        ScheduleTable::CopyEntry(table_.Entries[0], twin);
        twin.Methods = 0;
        twin.DaysBefore = 0;  // a lead without its method is not carried
        twin.TimeBeforeMinutes = 0;
        twin.Options = 0;
        twin.Body.clear();
        twin.To.clear();
        twin.Cc.clear();
    }
};

TEST_F(IcsWriteTest, ExportReadsBackAsTheSameTable) {
    FillTable();
    // Zones with and without daylight saving, east and west of UTC.
    for (const char* zoneName : {"Asia/Tokyo", "America/New_York", "Europe/London"}) {
        // Each pass overrides the fixture's Tokyo zone, so the same table is written and read once
        // per zone.
        ScopedZone zone(zoneName);
        ExpectRoundTrip(zoneName);
    }
}

void IcsWriteTest::ExpectRoundTrip(const std::string& zoneName) {
    SCOPED_TRACE(zoneName);
    const std::string path = folder_ / "out.ics";
    ASSERT_TRUE(Done(WriteScheduleIcs(table_, path)));
    const std::string written = ReadBytes(path);
    EXPECT_NE(written.find("X-LIC-LOCATION:" + zoneName), std::string::npos);
    // Other programs know a zone by its plain name, not by libical's own id.
    EXPECT_NE(written.find("\nTZID:" + zoneName + "\r"), std::string::npos) << written;
    EXPECT_NE(written.find("\nDTSTART;TZID=" + zoneName + ":"), std::string::npos) << written;
    EXPECT_EQ(written.find("freeassociation"), std::string::npos) << written;
    ScheduleTable back(clock_);
    // An empty rows list means the reader raised nothing about any event.
    ImportReport report = ReadScheduleIcs(back, ScheduleTable::Replace, path, 0, {});
    ASSERT_TRUE(report.ReadToEnd());
    EXPECT_TRUE(report.rows.empty());

    // The expected table is the source in start order without excluded entries, which is how the
    // read-back table must look.
    std::vector<int32_t> order(table_.Count);
    table_.OrderByStart(order.data());
    ScheduleTable kept(clock_);
    for (int32_t i = 0; i < table_.Count; ++i) {
        if (table_.Entries[order[i]].Options & Excluded) continue;
        kept.Entries[kept.Count++] = table_.Entries[order[i]];
    }
    EXPECT_EQ(DescribeAll(back), DescribeAll(kept));
    // Four entries less the excluded one.
    EXPECT_EQ(back.Count, 3);
}

TEST_F(IcsWriteTest, IndependentParserReadsTheExport) {
    FillTable();
    const std::string path = folder_ / "out.ics";
    ASSERT_TRUE(Done(WriteScheduleIcs(table_, path)));
    const std::vector<std::string> lines = ParseWithPython(path);
    // One line for the zone count, then one per written event.
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "zones 1");
    // Tokyo is UTC+9: 09:30 local is 00:30 UTC.
    // Equal starts come in reverse table order: the twin first.
    EXPECT_TRUE(lines[1].starts_with("2027-01-10T00:30Z 01:45Z 会議  '' 20270110T0930-"))
        << lines[1];
    EXPECT_TRUE(
        lines[2].starts_with("2027-01-10T00:30Z 01:45Z 会議 -1 day, 0:00:00|-1 day, "
                             "0:00:00|-1 day, 22:30:00|0:00:00|0:00:00 '会議室A\\nsay "
                             "\"hi\"' 20270110T0930-"))
        << lines[2];
    // A "-" stands where no end time was written.
    EXPECT_TRUE(lines[3].starts_with("2027-01-10T15:00Z - Midnight  ''")) << lines[3];
    // Two entries alike: two distinct UIDs.
    const std::string uid1 = lines[1].substr(lines[1].rfind(' ') + 1);
    const std::string uid2 = lines[2].substr(lines[2].rfind(' ') + 1);
    EXPECT_NE(uid1, uid2);
}

// ImportMark is dropped on export, so only OwnSettingsOnly produces an options line, written as 1.
TEST_F(IcsWriteTest, OptionsAreWrittenWithoutTheImportMark) {
    struct Case {
        uint16_t options;
        const char* line;  // the event's options line, or "" for none
    };
    const Case cases[] = {
        {0, ""},
        {OwnSettingsOnly, "X-ZENTROVA-OPTIONS:1"},
        {ImportMark, ""},
        {OwnSettingsOnly | ImportMark, "X-ZENTROVA-OPTIONS:1"},
    };
    int day = 10;  // one day each, so that the events come in the order of the cases
    for (const Case& c : cases) Add(day++, 9, 0, "x").Options = c.options;
    const std::string path = folder_ / "out.ics";
    ASSERT_TRUE(Done(WriteScheduleIcs(table_, path)));
    const std::string text = ReadBytes(path);
    std::vector<std::string> lines;
    // The loop cuts out each VEVENT block and keeps its options line up to the CR, or "" when the
    // block has none.
    for (std::size_t at = text.find("BEGIN:VEVENT"); at != std::string::npos;
         at = text.find("BEGIN:VEVENT", at + 1)) {
        const std::string event = text.substr(at, text.find("END:VEVENT", at) - at);
        const std::size_t line = event.find(ical::kOptionsProperty);
        lines.push_back(
            line == std::string::npos ? "" : event.substr(line, event.find('\r', line) - line));
    }
    std::vector<std::string> expected;
    for (const Case& c : cases) expected.push_back(c.line);
    EXPECT_EQ(lines, expected) << text;
}

// Each marker, CR LF pair, lone CR and lone LF becomes exactly one space; leading and trailing
// spaces are kept.
TEST(IcsSubjectText, EachLineBreakBecomesOneSpace) {
    const std::string marker = LineBreakMarker;
    const struct {
        std::string subject;  // UTF-8
        const char* summary;
    } cases[] = {
        {"会議", "会議"},
        {"打合せ" + marker + "第2会議室", "打合せ 第2会議室"},
        {"a" + marker + marker + "b", "a  b"},
        {marker + "a" + marker, " a "},
        {"a\r\nb\rc\nd", "a b c d"},
        {"say \"hi\" & VbCrLf & now", "say \"hi\" & VbCrLf & now"},  // quotes, no marker
        {"表示", "表示"},  // a trail byte that is a backslash or a letter
    };
    for (const auto& c : cases) {
        // Subjects go in converted by Sj and come out through Utf8, so the cases compare UTF-8
        // text.
        EXPECT_EQ(Utf8(script::SubjectOnOneLine(Sj(c.subject))), c.summary) << c.subject;
    }
}

TEST_F(IcsWriteTest, UidsStayTheSameAcrossExports) {
    FillTable();
    const std::string first = folder_ / "a.ics";
    const std::string second = folder_ / "b.ics";
    ASSERT_TRUE(Done(WriteScheduleIcs(table_, first)));
    // Entry 1 is the midnight entry on the 11th, which comes third in start order after the two on
    // the 10th.
    table_.Entries[1].Subject = Sj("Changed");
    ASSERT_TRUE(Done(WriteScheduleIcs(table_, second)));
    auto uids = [](const std::string& path) {
        std::vector<std::string> out;
        std::string text = ReadBytes(path);
        for (std::size_t at = text.find("\nUID:"); at != std::string::npos;
             at = text.find("\nUID:", at + 1)) {
            // Adding 5 skips the "\nUID:" prefix; the value runs to the CR.
            out.push_back(text.substr(at + 5, text.find('\r', at) - at - 5));
        }
        return out;
    };
    const std::vector<std::string> a = uids(first);
    const std::vector<std::string> b = uids(second);
    // The excluded entry gets no event, so three UIDs.
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
    EXPECT_NE(a[2], b[2]);  // the renamed appointment is another one
}

}  // namespace
}  // namespace zentrova::testing
