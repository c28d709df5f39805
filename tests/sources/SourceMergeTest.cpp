/*
 * Tests how a sync of one calendar source merges its rows into the schedule table, and how reads
 * and writes of the user's own CSV and ICS files treat entries that belong to a source. Each entry
 * carries its source number in its Options bits, 0 for the user's own, set with WithSource and
 * read with SourceOf. MergeSourceRows replaces only the entries of the given source: an entry with
 * the same start and subject as a row keeps its sent state, while a moved or new one starts
 * unmailed. The fixture's fake clock fixes the current time before every entry the helpers build.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ical/IcsWrite.h"
#include "ical/ScheduleFiles.h"
#include "sources/SourceSync.h"
#include "support/FakeClock.h"
#include "support/ScheduleTestSupport.h"
#include "support/TempFolder.h"

// A calendar source's entries beside the user's: the merge of a sync, and what the user's own
// file reads and writes do with them.
namespace zentrova::testing {
namespace {

using sources::MergeSourceRows;

// Builds an imported row for the test month with the start's minute number filled in beside the
// start, and a label made from the subject, which a report gives back as the uid.
ical::Row MakeRow(int day, int hour, const std::string& subject, const std::string& body = "") {
    ical::Row row;
    ScheduleEntry& e = row.entry;
    e.Start = At(2027, 3, day, hour, 0);
    e.StartStamp = schedule::MinuteNumber(e.Start);
    e.Subject = subject;
    e.Body = body;
    row.label = "uid-" + subject;
    return row;
}

// Appends an entry at index Count and marks it with source; sent and line give its sent state and
// the line that state was recorded on, -1 for none.
ScheduleEntry& Put(ScheduleTable& table, int day, int hour, const std::string& subject, int source,
                   uint16_t sent = 0, int32_t line = -1) {
    ScheduleEntry& e = PutEntry(table, table.Count, 2027, 3, day, hour, 0, subject);
    e.Options = WithSource(0, source);
    e.SentState = sent;
    e.SentStateLine = line;
    return e;
}

// Linear search for the first entry with this subject and source, or nullptr when there is none.
const ScheduleEntry* Find(const ScheduleTable& table, const std::string& subject, int source) {
    for (int32_t i = 0; i < table.Count; ++i) {
        const ScheduleEntry& e = table.Entries[i];
        if (e.Subject == subject && SourceOf(e.Options) == source) return &e;
    }
    return nullptr;
}

class SourceMergeTest : public ::testing::Test {
protected:
    FakeClock clock{2027, 3, 1, 8, 0};
    // The table reads the current time from the clock above, which must exist first.
    ScheduleTable table{clock};
};

TEST_F(SourceMergeTest, AResyncKeepsUnchangedEventsAndTheirSentStateAndTouchesNothingElse) {
    Put(table, 2, 10, "Meeting", 0, 0x0001);     // the user's own, same time and subject
    Put(table, 2, 10, "Meeting", 1, 0x0003, 0);  // the source's, already mailed
    Put(table, 3, 10, "Removed", 1, 0x0001, 1);
    Put(table, 4, 10, "Moved", 1, 0x0001, 2);
    Put(table, 2, 10, "Meeting", 2, 0x0002, 3);  // another source's twin
    std::vector<ical::Row> rows;
    rows.push_back(MakeRow(2, 10, "Meeting", "new agenda"));
    rows.push_back(MakeRow(5, 10, "Moved"));
    rows.push_back(MakeRow(6, 10, "New"));
    ImportReport report;
    // Source 1's rows: Meeting keeps its start and subject but has a new body, Moved now falls on
    // day 5, New is added, and Removed has no row.
    MergeSourceRows(table, 1, rows, report);

    // 5 = the user's Meeting, source 2's Meeting, and source 1's Meeting, Moved and New; Removed
    // is gone.
    ASSERT_EQ(table.Count, 5);
    const ScheduleEntry* kept = Find(table, "Meeting", 1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->SentState, 0x0003) << "an unchanged event is not mailed again";
    EXPECT_EQ(kept->SentStateLine, 0) << "its sent state stays on its own line";
    EXPECT_EQ(kept->Body, "new agenda") << "a changed description updates the entry";
    EXPECT_EQ(Find(table, "Removed", 1), nullptr);
    const ScheduleEntry* moved = Find(table, "Moved", 1);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->Start.day, 5);
    EXPECT_EQ(moved->SentState, 0) << "a moved event is a new appointment";
    EXPECT_EQ(moved->SentStateLine, -1);
    ASSERT_NE(Find(table, "New", 1), nullptr);
    EXPECT_EQ(Find(table, "Meeting", 0)->SentState, 0x0001)
        << "the user's entry is not the source's";
    EXPECT_EQ(Find(table, "Meeting", 2)->SentState, 0x0002) << "nor another source's";
    // No entry may be left with the ImportMark bit after the merge.
    for (int32_t i = 0; i < table.Count; ++i)
        EXPECT_EQ(table.Entries[i].Options & ImportMark, 0) << i;
    // All three rows are counted as taken and none is reported with a problem.
    EXPECT_EQ(report.rowsTaken, 3);
    EXPECT_TRUE(report.rows.empty());
}

TEST_F(SourceMergeTest, AnEmptyCalendarEmptiesOnlyItsSource) {
    Put(table, 2, 10, "Mine", 0);
    Put(table, 2, 11, "Gone", 1);
    Put(table, 2, 12, "Other", 2);
    std::vector<ical::Row> none;
    ImportReport report;
    // No rows removes every entry of source 1 while sources 0 and 2 stay: 3 entries become 2.
    MergeSourceRows(table, 1, none, report);
    EXPECT_EQ(table.Count, 2);
    EXPECT_EQ(Find(table, "Gone", 1), nullptr);
}

TEST_F(SourceMergeTest, AFullTableGivesAMovedEventTheSlotItLeftAndReportsWhatDoesNotFit) {
    // All but one slot go to the user's entries, their days spread over 1 to 28, so the source's
    // entry fills the table.
    for (int i = 0; i < ScheduleTable::ScheduleCapacity - 1; ++i)
        Put(table, 1 + i % 28, 0, "user " + std::to_string(i), 0);
    Put(table, 2, 10, "Moves", 1, 0x0001);
    std::vector<ical::Row> rows;
    rows.push_back(MakeRow(3, 10, "Moves"));
    rows.push_back(MakeRow(4, 10, "No room"));
    ImportReport report;
    // Moves must reuse the slot its old entry frees; No room then finds none and is reported as
    // TableFull under its label.
    MergeSourceRows(table, 1, rows, report);
    EXPECT_EQ(table.Count, ScheduleTable::ScheduleCapacity);
    ASSERT_NE(Find(table, "Moves", 1), nullptr);
    EXPECT_EQ(Find(table, "Moves", 1)->Start.day, 3);
    EXPECT_EQ(Find(table, "No room", 1), nullptr);
    ASSERT_EQ(report.rows.size(), 1u);
    EXPECT_EQ(report.rows[0].problem, RowProblem::TableFull);
    EXPECT_EQ(report.rows[0].uid, "uid-No room");
}

// Reads of the user's own file, in every mode, leave the sources' entries where they are and
// never match them.
TEST_F(SourceMergeTest, ReadsOfTheUsersFileKeepTheSourcesEntries) {
    TempFolder dir;
    const std::string csv = dir / "mine.csv";
    // The CSV row has the same start and subject as the source's entry, so a match by those alone
    // would hit it.
    WriteBytes(csv, CsvFile({"2027/03/02,10:00,,Meeting,,1,0,0,0,0,0,0,,,0,,,,"}));
    for (const auto mode : {ScheduleTable::Replace, ScheduleTable::Merge}) {
        SCOPED_TRACE(mode == ScheduleTable::Replace ? "replace" : "merge");
        // Each mode starts from a table holding only the source's mailed entry.
        table.Count = 0;
        Put(table, 2, 10, "Meeting", 1, 0x0003, 0);
        const ImportReport report = table.ReadScheduleCsv(mode, csv, 0);
        ASSERT_FALSE(report.Failed());
        table.KeepMarkedEntries();  // what "更新" does after its read
        // 2 = the source's entry kept beside the user's entry that was read.
        ASSERT_EQ(table.Count, 2);
        ASSERT_NE(Find(table, "Meeting", 1), nullptr);
        EXPECT_EQ(Find(table, "Meeting", 1)->SentState, 0x0003);
        ASSERT_NE(Find(table, "Meeting", 0), nullptr);
    }
}

TEST_F(SourceMergeTest, TheUsersFilesHoldOnlyTheUsersEntriesAndTheWorkingCopyHoldsAll) {
    TempFolder dir;
    Put(table, 2, 10, "Mine", 0);
    Put(table, 3, 10, "Theirs", 5, 0x0004);
    // Both exports must skip the entry of source 5.
    ASSERT_TRUE(table.WriteScheduleCsv(dir / "out.csv"));
    ASSERT_TRUE(WriteScheduleIcs(table, dir / "out.ics"));
    for (const char* name : {"out.csv", "out.ics"}) {
        const std::string written = ReadBytes(dir / name);
        EXPECT_NE(written.find("Mine"), std::string::npos) << name;
        EXPECT_EQ(written.find("Theirs"), std::string::npos) << name;
    }
    // The working copy keeps every entry, and the source number comes back through the options
    // column with the sent state.
    ASSERT_TRUE(table.SaveWorkingCopy(dir.Path()));
    ScheduleTable restarted(clock);
    ASSERT_TRUE(restarted.LoadWorkingCopy(dir.Path()));
    ASSERT_EQ(restarted.Count, 2);
    const ScheduleEntry* theirs = Find(restarted, "Theirs", 5);
    ASSERT_NE(theirs, nullptr) << "the source's mark travels in the options column";
    EXPECT_EQ(theirs->SentState, 0x0004);
}

// Only the working copy says which source an entry came from: a file the user names, in either
// form, cannot put its rows among a source's (to be dropped by its next sync), and a file that
// an older version wrote with the marks reads back whole.
TEST_F(SourceMergeTest, AUsersFileCannotClaimASourceForItsEntries) {
    TempFolder dir;
    // 1793 = source 7 and OwnSettingsOnly.
    WriteBytes(dir / "in.ics",
               "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:t\r\nBEGIN:VEVENT\r\nUID:a\r\n"
               "DTSTART:20270302T100000\r\nSUMMARY:Claims\r\nX-ZENTROVA-OPTIONS:1793\r\n"
               "END:VEVENT\r\nEND:VCALENDAR\r\n");
    // The CSV row carries the same options value in its options column.
    WriteBytes(dir / "in.csv", CsvFile({"2027/03/02,10:00,,Claims,,1,0,0,0,0,0,0,,,1793,,,,"}));
    for (const char* name : {"in.ics", "in.csv"}) {
        SCOPED_TRACE(name);
        table.Count = 0;
        Put(table, 2, 10, "Claims", 7, 0x0003);
        const ImportReport report =
            ReadScheduleFile(table, ScheduleTable::Merge, dir / name, 0, {});
        ASSERT_FALSE(report.Failed());
        ASSERT_EQ(table.Count, 2) << "no match with the source's entry";
        EXPECT_EQ(Find(table, "Claims", 7)->SentState, 0x0003);
        ASSERT_NE(Find(table, "Claims", 0), nullptr);
        // Only the source number is dropped from the options read; the OwnSettingsOnly bit
        // survives.
        EXPECT_EQ(Find(table, "Claims", 0)->Options & OwnSettingsOnly, OwnSettingsOnly)
            << "the other bits are kept";
    }
}

}  // namespace
}  // namespace zentrova::testing
