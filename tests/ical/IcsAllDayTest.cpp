// All-day events: read as entries of their day at the reader's daytime hour, with the producer's
// alarms counted from the start of the day, due on the day the producer meant, and written back
// as dates.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "IcsTestSupport.h"
#include "ical/IcsRead.h"
#include "ical/IcsWrite.h"
#include "notify/DueRules.h"
#include "schedule/WorkFolderFiles.h"
#include "support/FileStatusAssert.h"
#include "support/ScheduleTestSupport.h"

namespace zentrova::testing {
namespace {

// An event of the given lines (DTSTART, DTEND, VALARMs) under a fixed UID and subject.
std::string Event(const std::string& lines) {
    return "BEGIN:VEVENT\nUID:e\nDTSTAMP:20261201T000000Z\nSUMMARY:E\n" + lines + "END:VEVENT\n";
}

// A VALARM whose TRIGGER goes on with `trigger` (":-PT15H", ";RELATED=END:-PT15H").
std::string Alarm(const std::string& trigger) {
    return "BEGIN:VALARM\nACTION:DISPLAY\nDESCRIPTION:x\nTRIGGER" + trigger + "\nEND:VALARM\n";
}

const std::string kFriday = "DTSTART;VALUE=DATE:20270115\n";

class IcsAllDayTest : public ::testing::Test {
protected:
    // West of UTC, so that an absolute UTC trigger and the local day's start lie on other dates.
    ScopedZone zone_{"America/New_York"};
    FakeClock clock_{2027, 1, 4, 8, 0};  // a Monday
    ScheduleTable table_{clock_};
    TempFolder folder_;

    ImportReport Read(const std::string& events, int discardPast = 0) {
        const std::string path = folder_ / "cal.ics";
        WriteBytes(path, Calendar(events));
        return ReadScheduleIcs(table_, ScheduleTable::Replace, path, discardPast, {});
    }

    // The lines python3-icalendar reads from the table's export, less the zone count.
    std::vector<std::string> ExportedEvents() {
        const std::string path = folder_ / "out.ics";
        EXPECT_TRUE(Done(WriteScheduleIcs(table_, path)));
        std::vector<std::string> lines = ParseWithPython(path);
        if (!lines.empty()) lines.erase(lines.begin());
        // The UID at the end of each line is another test's concern.
        for (std::string& line : lines) line.erase(line.rfind(' '));
        return lines;
    }
};

// A trigger as its producer means it, and the moment the notification is due: an all-day
// event's alarm counts from 00:00 of its day, as phone and web calendars set it ("the day before
// at 09:00" is -PT15H); one in whole days is the day's notice at the daily time, as for any
// event. Without an alarm the notice settings' methods apply, from the entry's 09:00 start, but
// the on-day notice keeps to the event's day. Timed events keep their rules.
TEST_F(IcsAllDayTest, AlarmsAreDueWhenTheProducerMeantThem) {
    struct Case {
        const char* name;
        std::string lines;
        uint16_t globalMethods;
        int32_t dailyTime;
        uint16_t method;  // the first one due
        CalendarTime due;
    };
    const std::vector<Case> cases = {
        {"FifteenHoursBefore", kFriday + Alarm(":-PT15H"), 0, 540, SetTime, At(2027, 1, 14, 9, 0)},
        {"OneDayFifteenHoursBefore", kFriday + Alarm(":-P1DT15H"), 0, 540, SetTime,
         At(2027, 1, 13, 9, 0)},
        {"AtTheStartOfTheDay", kFriday + Alarm(":-PT0S"), 0, 540, SetTime, At(2027, 1, 15, 0, 0)},
        {"NineHoursIntoTheDay", kFriday + Alarm(":PT9H"), 0, 540, AtTime, At(2027, 1, 15, 9, 0)},
        {"OneDayBefore", kFriday + Alarm(":-P1D"), 0, 540, DayBefore, At(2027, 1, 14, 9, 0)},
        {"OneDayBeforeEarlyDailyJob", kFriday + Alarm(":-P1D"), 0, 450, DayBefore,
         At(2027, 1, 14, 7, 30)},
        {"TwoDaysBefore", kFriday + Alarm(":-P2D"), 0, 540, SetDays, At(2027, 1, 13, 9, 0)},
        // From the end: DTEND's day start, else the next day's (an all-day event is one day).
        {"FromTheEnd", kFriday + "DTEND;VALUE=DATE:20270117\n" + Alarm(";RELATED=END:-P2DT15H"), 0,
         540, SetTime, At(2027, 1, 14, 9, 0)},
        {"FromTheEndOfADay", kFriday + Alarm(";RELATED=END:-P1DT15H"), 0, 540, SetTime,
         At(2027, 1, 14, 9, 0)},
        // 09:00 in New York on the day before.
        {"AbsoluteTime", kFriday + Alarm(";VALUE=DATE-TIME:20270114T140000Z"), 0, 540, SetTime,
         At(2027, 1, 14, 9, 0)},
        {"NoAlarmOnDayLateDailyJob", kFriday, OnDay, 600, OnDay, At(2027, 1, 15, 10, 0)},
        {"NoAlarmOnDayEarlyDailyJob", kFriday, OnDay, 420, OnDay, At(2027, 1, 15, 7, 0)},
        {"NoAlarmAtTime", kFriday, AtTime, 540, AtTime, At(2027, 1, 15, 9, 0)},
        {"NoAlarmHoursBefore", kFriday, SettingsSetTime, 540, SettingsSetTime,
         At(2027, 1, 15, 7, 0)},
        {"TimedFifteenHoursBefore", "DTSTART:20270115T090000\n" + Alarm(":-PT15H"), 0, 540, SetTime,
         At(2027, 1, 14, 18, 0)},
        {"TimedOnDayLateDailyJob", "DTSTART:20270115T090000\n", OnDay, 600, OnDay,
         At(2027, 1, 14, 10, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Read(Event(c.lines)).ReadToEnd());
        ASSERT_EQ(table_.Count, 1);
        const ScheduleEntry& entry = table_.Entries[0];
        EXPECT_EQ(Brief(entry).substr(0, 16), "2027/01/15 09:00");
        DueParams params;
        params.GlobalMethods = c.globalMethods;
        params.DailyTime = c.dailyTime;
        const uint16_t pending = PendingMethods(entry, 0, c.globalMethods);
        const int64_t due = DueMoment(c.due);
        EXPECT_EQ(DueMethodAt(entry, pending, params, due - 1), 0) << Brief(entry);
        EXPECT_EQ(DueMethodAt(entry, pending, params, due), c.method) << Brief(entry);
    }
}

// An all-day event of today lasts until the day is over: a read after its 09:00 start that
// drops past appointments still takes it. Yesterday's, and a timed event already begun, go.
TEST_F(IcsAllDayTest, TodaysAllDayEventIsNotInThePast) {
    clock_.Set(2027, 1, 4, 10, 0);
    const ImportReport report = Read(
        Event("DTSTART;VALUE=DATE:20270104\n") +
            "BEGIN:VEVENT\nUID:yesterday\nDTSTART;VALUE=DATE:20270103\nSUMMARY:Y\nEND:VEVENT\n" +
            "BEGIN:VEVENT\nUID:begun\nDTSTART:20270104T093000\nSUMMARY:B\nEND:VEVENT\n",
        1);
    ASSERT_TRUE(report.ReadToEnd());
    EXPECT_EQ(BriefTable(table_), std::vector<std::string>{"2027/01/04 09:00---:-- E m=0 d=0 t=0"});
    std::vector<std::string> notes;
    for (const RowNote& n : report.rows) notes.push_back(Utf8(n.uid));
    EXPECT_EQ(notes, (std::vector<std::string>{"yesterday (2027/01/03 09:00)",
                                               "begun (2027/01/04 09:30)"}));
}

// Whether an entry is all-day is its own start's to say: a date occurrence of an event of times is
// all-day, with no end, and a time occurrence of an all-day event is not, whatever options the
// event carries. Both read back from the export as they were.
TEST_F(IcsAllDayTest, EachOccurrenceIsAllDayWhenItsStartIsADate) {
    ASSERT_TRUE(Read("BEGIN:VEVENT\nUID:timed\nDTSTART:20270105T100000\nDTEND:20270105T113000\n"
                     "RRULE:FREQ=YEARLY;COUNT=1\nRDATE;VALUE=DATE:20270112\nX-ZENTROVA-OPTIONS:4\n"
                     "SUMMARY:T\nEND:VEVENT\n"
                     "BEGIN:VEVENT\nUID:dated\nDTSTART;VALUE=DATE:20270106\n"
                     "RRULE:FREQ=YEARLY;COUNT=1\nRDATE:20270113T143000\nSUMMARY:D\nEND:VEVENT\n")
                    .ReadToEnd());
    std::vector<std::string> read;
    for (int32_t i = 0; i < table_.Count; ++i) {
        const ScheduleEntry& e = table_.Entries[i];
        read.push_back(Brief(e) + ((e.Options & AllDay) ? " all-day" : ""));
    }
    EXPECT_EQ(read, (std::vector<std::string>{"2027/01/05 10:00-11:30 T m=0 d=0 t=0",
                                              "2027/01/06 09:00---:-- D m=0 d=0 t=0 all-day",
                                              "2027/01/12 09:00---:-- T m=0 d=0 t=0 all-day",
                                              "2027/01/13 14:30---:-- D m=0 d=0 t=0"}));
    const std::string path = folder_ / "out.ics";
    ASSERT_TRUE(Done(WriteScheduleIcs(table_, path)));
    ScheduleTable back(clock_);
    ASSERT_TRUE(ReadScheduleIcs(back, ScheduleTable::Replace, path, 0, {}).ReadToEnd());
    EXPECT_EQ(DescribeAll(back), DescribeAll(table_));
}

// The export writes an all-day entry as a date (a one-day event, DTEND the next day), its alarms
// relative to the day's start at the moments the notifier keeps, so another program reads a
// date and rings "the day before at 09:00" as -PT15H.
TEST_F(IcsAllDayTest, ExportWritesADateThatAnotherParserReadsAsOne) {
    // A zone without daylight saving: the VTIMEZONE written for New York is another test's.
    ScopedZone tokyo("Asia/Tokyo");
    ScheduleEntry& e = PutEntry(table_, 0, 2027, 1, 15, 9, 0, "Holiday");
    e.Options = AllDay;
    e.Methods = AtTime | OnDay | DayBefore | SetDays | SetTime;
    e.DaysBefore = 2;
    e.TimeBeforeMinutes = 1440;
    PutEntry(table_, 1, 2027, 1, 16, 9, 0, "Plain").Options = AllDay;
    const std::string path = folder_ / "out.ics";
    ASSERT_TRUE(Done(WriteScheduleIcs(table_, path)));
    const std::string text = ReadBytes(path);
    EXPECT_NE(text.find("\r\nDTSTART;VALUE=DATE:20270115\r\nDTEND;VALUE=DATE:20270116\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(ExportedEvents(),
              (std::vector<std::string>{
                  "2027-01-15 2027-01-16 Holiday -1 day, 9:00:00|-1 day, 9:00:00|-2 days, "
                  "9:00:00|9:00:00|9:00:00 ''",
                  "2027-01-16 2027-01-17 Plain  ''"}));
}

// Export and import give the same entries: all-day ones with every method and lead, beside a
// timed one, and after the trip through the working copy's CSV, whose options column keeps the
// all-day bit as a number.
TEST_F(IcsAllDayTest, ExportReadsBackAsTheSameEntries) {
    ScheduleEntry& all = PutEntry(table_, 0, 2027, 1, 15, 9, 0, "Holiday");
    all.Options = AllDay | OwnSettingsOnly;
    all.Methods = AtTime | OnDay | DayBefore | SetDays | SetTime;
    all.DaysBefore = 1;
    all.TimeBeforeMinutes = 30;  // 08:30: after the day's start
    ScheduleEntry& far = PutEntry(table_, 1, 2027, 1, 18, 9, 0, "Trip");
    far.Options = AllDay;
    far.Methods = SetDays | SetTime;
    far.DaysBefore = 3;
    far.TimeBeforeMinutes = 2000;
    ScheduleEntry& timed = PutEntry(table_, 2, 2027, 1, 15, 9, 0, "Meeting");
    timed.Methods = SetTime;
    timed.TimeBeforeMinutes = 900;
    // In the order of start and subject: entries of one start may come back in either order.
    const auto described = [](const ScheduleTable& table) {
        std::vector<std::string> out = DescribeAll(table);
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> expected = described(table_);

    const std::string first = folder_ / "first.ics";
    ASSERT_TRUE(Done(WriteScheduleIcs(table_, first)));
    ScheduleTable back(clock_);
    ImportReport report = ReadScheduleIcs(back, ScheduleTable::Replace, first, 0, {});
    ASSERT_TRUE(report.ReadToEnd());
    EXPECT_TRUE(report.rows.empty());
    EXPECT_EQ(described(back), expected);

    ASSERT_TRUE(Done(back.SaveWorkingCopy(folder_.Path())));
    const std::string csv = ReadBytes(folder_ / schedule::kTable);
    const std::size_t row = csv.find("\r\n2027/01/15,09:00,,\"Holiday\"");
    ASSERT_NE(row, std::string::npos) << csv;
    std::vector<std::string> fields;
    for (std::size_t at = row + 2, end = 0; fields.size() < 15; at = end + 1) {
        end = csv.find(',', at);
        fields.push_back(csv.substr(at, end - at));
    }
    EXPECT_EQ(fields[14], "05");
    ScheduleTable loaded(clock_);
    ASSERT_TRUE(Done(loaded.LoadWorkingCopy(folder_.Path())));
    EXPECT_EQ(described(loaded), expected);

    const std::string second = folder_ / "second.ics";
    ASSERT_TRUE(Done(WriteScheduleIcs(loaded, second)));
    EXPECT_NE(ReadBytes(second).find("\r\nDTSTART;VALUE=DATE:20270118\r\n"), std::string::npos);
}

}  // namespace
}  // namespace zentrova::testing
