/*
 * Checks the in-memory schedule table against a fake clock fixed on a Wednesday. It covers the
 * start-time ordering, whole-entry copies, the compaction that keeps only import-marked entries,
 * and the purge of entries that began before the current week's Sunday. Entries are placed with
 * PutEntry at given positions, and each test reads back Count, Entries or the order array the
 * table fills.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/ScheduleTestSupport.h"

namespace zentrova::testing {
namespace {

class ScheduleTableTest : public ::testing::Test {
protected:
    FakeClock clock{2008, 4, 2, 9, 0};  // a Wednesday
    ScheduleTable table{clock};
};

// An empty table writes nothing into the order array. For the eight starts, the expected order
// sorts by minute and, on a tie, puts the higher position first. Minute 10 sits at positions 1 and
// 6, so 6 comes before 1; likewise 7 comes before 3 and 5 before 2, then 4 (minute 40) and 0
// (minute 50).
TEST_F(ScheduleTableTest, OrderByStartListsEqualStartsLaterPositionFirst) {
    int32_t untouched[1] = {-7};
    table.OrderByStart(untouched);
    EXPECT_EQ(untouched[0], -7);

    const int minutes[] = {50, 10, 30, 20, 40, 30, 10, 20};
    for (int i = 0; i < 8; ++i) PutEntry(table, i, 2008, 4, 1, 9, minutes[i]);
    int32_t order[8] = {};
    table.OrderByStart(order);
    EXPECT_EQ(std::vector<int32_t>(order, order + 8),
              (std::vector<int32_t>{6, 1, 7, 3, 5, 2, 4, 0}));
}

TEST_F(ScheduleTableTest, OrderByStartOfAFullTableWithManyEqualStarts) {
    // A fixed seed keeps the run repeatable. Three days times twenty minutes give only 60 distinct
    // starts, so a full table holds many ties.
    std::mt19937 random(1000);
    for (int i = 0; i < ScheduleTable::ScheduleCapacity; ++i) {
        PutEntry(table, i, 2008, 4, 1 + static_cast<int>(random() % 3), 9,
                 static_cast<int>(random() % 20));
    }
    // Filled with -1 so that any slot the call leaves unwritten fails the range check below.
    std::vector<int32_t> order(ScheduleTable::ScheduleCapacity, -1);
    table.OrderByStart(order.data());
    std::vector<bool> seen(order.size());
    // Together these checks prove a permutation of 0 to Count-1 that never decreases in StartStamp
    // and lists positions in descending order within each tie.
    for (std::size_t k = 0; k < order.size(); ++k) {
        ASSERT_GE(order[k], 0);
        ASSERT_LT(order[k], table.Count);
        ASSERT_FALSE(seen[order[k]]) << order[k];
        seen[order[k]] = true;
        if (k == 0) continue;
        const int32_t before = table.Entries[order[k - 1]].StartStamp;
        const int32_t here = table.Entries[order[k]].StartStamp;
        ASSERT_LE(before, here) << k;
        if (before == here) {
            ASSERT_GT(order[k - 1], order[k]) << k;
        }
    }
}

// Every field gets a distinct value, so a field left out of the copy, or copied into the wrong
// member, shows up as a difference.
TEST_F(ScheduleTableTest, CopyEntryCopiesEveryField) {
    ScheduleEntry source;
    source.SentState = 3;
    source.TestSentState = 4;
    source.Methods = 5;
    source.Options = 6;
    source.Start = Fields(2008, 4, 1, 9, 30);
    source.EndHour = 10;
    source.EndMinute = 15;
    source.Subject = "s";
    source.Body = "b";
    source.TimeBeforeMinutes = 90;
    source.DaysBefore = 2;
    source.To = "t";
    source.Cc = "c";
    source.Bcc = "bc";
    source.StartStamp = 42;
    source.SentStateLine = 7;
    ScheduleEntry destination;
    ScheduleTable::CopyEntry(source, destination);
    EXPECT_EQ(Describe(destination), Describe(source));
    // These three fields are also checked directly, apart from the Describe comparison.
    EXPECT_EQ(destination.TestSentState, 4);
    EXPECT_EQ(destination.StartStamp, 42);
    EXPECT_EQ(destination.SentStateLine, 7);
    // Copying an entry onto itself must leave its text intact.
    ScheduleTable::CopyEntry(destination, destination);
    EXPECT_EQ(destination.Subject, "s");
}

// Compacting an empty table leaves Count at zero. With entries, the marked ones move to the front
// in their old order and take every field along, including SentStateLine and any extra option
// bits.
TEST_F(ScheduleTableTest, KeepMarkedEntriesKeepsOrderAndMovesWholeEntries) {
    table.KeepMarkedEntries();
    EXPECT_EQ(table.Count, 0);
    for (int i = 0; i < 5; ++i) {
        PutEntry(table, i, 2008, 4, 1, 9, i, std::string(1, static_cast<char>('a' + i)))
            .SentStateLine = 10 + i;
    }
    table.Entries[1].Options = ImportMark;
    table.Entries[4].Options = ImportMark | OwnSettingsOnly;
    table.KeepMarkedEntries();
    ASSERT_EQ(table.Count, 2);
    EXPECT_EQ(table.Entries[0].Subject, "b");
    EXPECT_EQ(table.Entries[0].SentStateLine, 11);
    EXPECT_EQ(table.Entries[1].Subject, "e");
    EXPECT_EQ(table.Entries[1].SentStateLine, 14);
    EXPECT_EQ(table.Entries[1].Options, ImportMark | OwnSettingsOnly);
}

// The week starts at 00:00 on the most recent Sunday, and that instant itself is kept. On
// Wednesday 2008-04-02 the boundary is 2008-03-30 00:00, so 23:59 on the Saturday before is
// dropped.
TEST_F(ScheduleTableTest, PurgeDropsWhatStartedBeforeThisWeeksSunday) {
    table.PurgeBeforeWeekStart();
    EXPECT_EQ(table.Count, 0);

    struct Case {
        int y, m, d, h, min;
        bool kept;
    };
    struct Run {
        int y, m, d, h, min;  // now
        std::vector<Case> entries;
    } runs[] = {
        {2008,
         4,
         2,
         9,
         0,
         {{2008, 3, 29, 23, 59, false}, {2008, 3, 30, 0, 0, true}, {2008, 4, 1, 8, 0, true}}},
        // On a Sunday: that Sunday's earlier entries stay, the Saturday before goes.
        {2008,
         3,
         30,
         12,
         0,
         {{2008, 3, 30, 0, 0, true}, {2008, 3, 29, 12, 0, false}, {2008, 3, 30, 11, 0, true}}},
    };
    for (const auto& run : runs) {
        // The purge reads the clock when it runs, so each run moves the clock first and empties
        // the table.
        clock.Set(run.y, run.m, run.d, run.h, run.min);
        table.Count = 0;
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < run.entries.size(); ++i) {
            const Case& c = run.entries[i];
            PutEntry(table, static_cast<int32_t>(i), c.y, c.m, c.d, c.h, c.min, std::to_string(i));
            // Subjects are the positions written as text, so the comparison also proves that the
            // survivors keep their relative order.
            if (c.kept) expected.push_back(std::to_string(i));
        }
        table.PurgeBeforeWeekStart();
        std::vector<std::string> kept;
        for (int32_t i = 0; i < table.Count; ++i) kept.push_back(table.Entries[i].Subject);
        EXPECT_EQ(kept, expected) << run.d;
    }
}

}  // namespace
}  // namespace zentrova::testing
