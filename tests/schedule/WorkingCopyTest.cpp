/*
 * Checks the working copy of the schedule table, a pair of files in one folder: a CSV of the
 * entries and a sent-state file. The sent-state file holds one six-byte line per entry, in entry
 * order: four lower-case hex digits and CR LF. Saving writes both files and sets SentStatePath;
 * SetSentState then rewrites a single line in place, or rewrites the whole pair when the entry has
 * no line yet. Restart builds a fresh table on the same clock and profile and loads the pair. That
 * is how each test sees what reached disk across purges, merges, replace reads, failed saves and
 * unreadable files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <memory>
#include <optional>

#include "os/FileError.h"
#include "os/FileRead.h"
#include "ports/Profile.h"
#include "support/FileStatusAssert.h"
#include "support/ScheduleTestSupport.h"

namespace zentrova::testing {
namespace {

const char kTableName[] = "$$$_ScheduleSaveData.csv";
const char kStateName[] = "$$$_ScheduleSaveData.csv.usSndFlag";

// After reporting a missing subject this returns 0, so the caller keeps going with an index that
// is in range whenever the table is not empty.
int32_t PositionOf(const ScheduleTable& table, const std::string& subject) {
    for (int32_t i = 0; i < table.Count; ++i) {
        if (table.Entries[i].Subject == subject) return i;
    }
    ADD_FAILURE() << "no entry " << subject;
    return 0;
}

class WorkingCopyTest : public ::testing::Test {
protected:
    std::string TableFile() const { return (folder / kTableName); }
    std::string StateFile() const { return (folder / kStateName); }

    // A new table, as after a restart, loaded from the working copy.
    std::unique_ptr<ScheduleTable> Restart(WorkingCopyLoad expected = WorkingCopyLoad::Loaded) {
        auto t = std::make_unique<ScheduleTable>(clock, &profile);
        // value() is read only after the result tests true, since a failed load carries an error
        // instead.
        const os::FileResult<WorkingCopyLoad> loaded = t->LoadWorkingCopy(folder.Path());
        EXPECT_TRUE(loaded) << "the working copy cannot be read";
        if (loaded) {
            EXPECT_EQ(loaded.value(), expected);
        }
        return t;
    }

    // Every entry of a restarted table carries the state recorded for its own appointment.
    void ExpectStatesAfterRestart(const std::map<std::string, uint16_t>& recorded,
                                  const std::vector<std::string>& subjects) {
        auto t = Restart();
        std::vector<std::string> loaded;
        for (int32_t i = 0; i < t->Count; ++i) {
            const ScheduleEntry& e = t->Entries[i];
            loaded.push_back(e.Subject);
            const auto it = recorded.find(e.Subject);
            // Entries that were never recorded must load with state 0.
            EXPECT_EQ(e.SentState, it == recorded.end() ? 0 : it->second) << e.Subject;
        }
        // Both lists are sorted so that only the set of subjects is compared, not the positions
        // the load gives them.
        std::sort(loaded.begin(), loaded.end());
        std::vector<std::string> expected = subjects;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(loaded, expected);
    }

    FakeClock clock{2008, 4, 2, 9, 0};
    MemoryProfile profile;
    ScheduleTable table{clock, &profile};
    TempFolder folder;
};

TEST_F(WorkingCopyTest, EmptyTableGivesHeaderAndEmptySentStateFile) {
    // Even with no entries the state file is created, empty, and SentStatePath points at it.
    EXPECT_TRUE(Done(table.SaveWorkingCopy(folder.Path())));
    EXPECT_EQ(ReadBytes(TableFile()), HeaderLine() + "\r\n");
    EXPECT_EQ(ReadBytes(StateFile()), "");
    EXPECT_EQ(table.SentStatePath, StateFile());
}

TEST_F(WorkingCopyTest, SetSentStateRewritesOnlyItsSixByteLine) {
    for (int i = 0; i < 5; ++i)
        PutEntry(table, i, 2008, 4, 3, 9, i, "e" + std::to_string(i)).SentState = 0xA0 + i;
    ASSERT_TRUE(Done(table.SaveWorkingCopy(folder.Path())));
    // Line k starts at byte 6k, so position 3 covers bytes 18 to 23. The value 0xA3 is written as
    // 00a3.
    EXPECT_EQ(ReadBytes(StateFile()), "00a0\r\n00a1\r\n00a2\r\n00a3\r\n00a4\r\n");
    const std::string tableBefore = ReadBytes(TableFile());
    EXPECT_TRUE(Done(table.SetSentState(3, 5)));
    EXPECT_EQ(table.Entries[3].SentState, 5);
    EXPECT_EQ(ReadBytes(StateFile()), "00a0\r\n00a1\r\n00a2\r\n0005\r\n00a4\r\n");
    EXPECT_TRUE(Done(table.SetSentState(0, SentStateClosed)));
    EXPECT_EQ(ReadBytes(StateFile()).substr(0, 6), "ffff\r\n");
    // Neither record touched the table file.
    EXPECT_EQ(ReadBytes(TableFile()), tableBefore);
    // Position 5 is one past the five entries.
    EXPECT_FALSE(table.SetSentState(5, 1).ok()) << "no entry there";
}

TEST_F(WorkingCopyTest, SetSentStateWithoutAWorkingCopyKeepsTheValueInTheTable) {
    PutEntry(table, 0, 2008, 4, 3, 9, 0);
    // With no pair saved, recording fails with NotFound. The new state stays in memory and no file
    // appears in the folder.
    const os::FileStatus recorded = table.SetSentState(0, 4);
    ASSERT_FALSE(recorded.ok());
    EXPECT_EQ(recorded.error().kind, os::FileErrorKind::NotFound);
    EXPECT_EQ(table.Entries[0].SentState, 4);
    EXPECT_TRUE(FolderListing(folder.Path()).empty());
}

TEST_F(WorkingCopyTest, ShortOrMissingSentStateFileLeavesStatesZeroUntilRecorded) {
    for (int i = 0; i < 4; ++i)
        PutEntry(table, i, 2008, 4, 3, 9, i, "e" + std::to_string(i)).SentState = 1 + i;
    ASSERT_TRUE(Done(table.SaveWorkingCopy(folder.Path())));
    // Cuts the state file down to the first two entries' lines.
    WriteBytes(StateFile(), "0001\r\n0002\r\n");
    auto t = Restart();
    ASSERT_EQ(t->Count, 4);
    EXPECT_EQ(t->Entries[1].SentState, 2);
    EXPECT_EQ(t->Entries[2].SentState, 0);
    EXPECT_EQ(t->Entries[3].SentState, 0);
    // An entry without a line gets one by a rewrite of the whole working copy.
    EXPECT_TRUE(Done(t->SetSentState(3, 7)));
    // Entry 2 loaded as 0, so the whole rewrite gives it 0000. Entries 0 and 1 keep the values
    // read from the short file.
    EXPECT_EQ(ReadBytes(StateFile()), "0001\r\n0002\r\n0000\r\n0007\r\n");

    std::filesystem::remove(StateFile());
    // With the state file gone, the load still succeeds with NoSentStates. It keeps every entry at
    // 0 and still sets SentStatePath, so the next record rebuilds the file with four lines.
    t = Restart(WorkingCopyLoad::NoSentStates);
    EXPECT_EQ(t->Count, 4);
    EXPECT_EQ(t->Entries[3].SentState, 0);
    EXPECT_EQ(t->SentStatePath, StateFile());
    EXPECT_TRUE(Done(t->SetSentState(3, 8)));
    EXPECT_EQ(ReadBytes(StateFile()), "0000\r\n0000\r\n0000\r\n0008\r\n");

    std::filesystem::remove(TableFile());
    t = std::make_unique<ScheduleTable>(clock, &profile);
    t->SentStatePath = "kept";
    // Without the table file the load reports NoTable, keeps the table empty and leaves
    // SentStatePath as it was.
    EXPECT_EQ(t->LoadWorkingCopy(folder.Path()).value(), WorkingCopyLoad::NoTable);
    EXPECT_EQ(t->Count, 0);
    EXPECT_EQ(t->SentStatePath, "kept");
}

TEST_F(WorkingCopyTest, FullTableSurvivesARestartWhole) {
    for (int i = 0; i < ScheduleTable::ScheduleCapacity; ++i) {
        // Each position gets its own minute: day 3 + i/1440, hour i/60 mod 24, minute i mod 60. So
        // i = 999 falls on 04/03 16:39, and each state equals its position.
        PutEntry(table, i, 2008, 4, 3 + i / 1440, i / 60 % 24, i % 60, "e" + std::to_string(i))
            .SentState = static_cast<uint16_t>(i);
    }
    ASSERT_TRUE(Done(table.SaveWorkingCopy(folder.Path())));
    auto t = Restart();
    ASSERT_EQ(t->Count, ScheduleTable::ScheduleCapacity);
    EXPECT_EQ(t->Entries[999].Subject, "e999");
    EXPECT_EQ(t->Entries[999].SentState, 999);
    EXPECT_EQ(DescribeAll(*t), DescribeAll(table));
}

// Sent states follow their own entries through start-ordered rows, equal start times, purges
// without a save, merges, replace reads and restarts.
TEST_F(WorkingCopyTest, EverySentStateStaysWithItsEntry) {
    // Seven rows out of order: three share 04/03 09:00 (c1, c2, c3) and two (old1, old2) fall
    // before this week's Sunday.
    WriteBytes(folder / "a.csv", CsvFile({
                                     "2008/04/05,10:00,,e,body",
                                     "2008/03/29,09:00,,old1,body",
                                     "2008/04/03,09:00,,c1,body",
                                     "2008/04/03,09:00,,c2,body",
                                     "2008/04/01,08:00,,a,body",
                                     "2008/03/28,12:00,,old2,body",
                                     "2008/04/03,09:00,,c3,body",
                                 }));
    // Keeps c1 unchanged, changes the bodies of c2 and e, and adds n1 (tied with c1 and c2) and
    // n2.
    WriteBytes(folder / "b.csv", CsvFile({
                                     "2008/04/04,07:00,,n2,new",
                                     "2008/04/03,09:00,,c2,changed body",
                                     "2008/04/03,09:00,,n1,new",
                                     "2008/04/05,10:00,,e,changed body",
                                     "2008/04/03,09:00,,c1,body",
                                 }));
    const std::vector<std::string> inA = {"e", "old1", "c1", "c2", "a", "old2", "c3"};
    std::map<std::string, uint16_t> recorded;
    // Each call ORs a new bit into the entry's current state, so a value that is lost, reset or
    // given to another entry shows as a mismatch. A failed ASSERT here leaves only this lambda.
    auto record = [&](ScheduleTable& t, const std::string& subject, uint16_t bit) {
        const int32_t pos = PositionOf(t, subject);
        const uint16_t value = static_cast<uint16_t>(t.Entries[pos].SentState | bit);
        ASSERT_TRUE(Done(t.SetSentState(pos, value))) << subject;
        recorded[subject] = value;
    };

    ASSERT_TRUE(table.ReadScheduleCsv(ScheduleTable::Replace, folder / "a.csv", 0).ReadToEnd());
    ASSERT_TRUE(Done(table.SaveWorkingCopy(folder.Path())));
    record(table, "a", 1);
    record(table, "c2", 2);
    record(table, "old1", 4);
    record(table, "e", 8);
    ExpectStatesAfterRestart(recorded, inA);

    // The daily purge shifts positions and nothing is saved; notifications go on.
    auto t = Restart();
    // Purging drops old1 and old2 from memory only, so positions shift while the file lines stay
    // as they were saved.
    t->PurgeBeforeWeekStart();
    ASSERT_EQ(t->Count, 5);
    record(*t, "c3", 16);
    record(*t, "a", 32);
    record(*t, "c1", 64);
    ExpectStatesAfterRestart(recorded, inA);  // the old weeks are still in the unsaved copy

    // An update: merge, keep what the file holds; new entries have no line until a rewrite.
    t = Restart();
    ASSERT_TRUE(t->ReadScheduleCsv(ScheduleTable::Merge, folder / "b.csv", 0).ReadToEnd());
    // Only the entries that b.csv holds remain; a, c3, old1 and old2 go.
    t->KeepMarkedEntries();
    ASSERT_EQ(t->Count, 5);
    record(*t, "n1", 128);
    record(*t, "c1", 256);
    record(*t, "n2", 512);
    record(*t, "c2", 1024);
    const std::vector<std::string> inB = {"n2", "c2", "n1", "e", "c1"};
    // e is not recorded after the merge, so its earlier 8 must survive both the merge and its
    // changed body. The restart finds the merged five entries, so the pair was rewritten without
    // an explicit save.
    ExpectStatesAfterRestart(recorded, inB);

    t = Restart();
    EXPECT_EQ(Utf8(t->Entries[PositionOf(*t, "e")].Body), "changed body");
    clock.Set(2008, 4, 4, 8, 0);  // Friday: nothing before Sunday 03/30 is left to purge
    t->PurgeBeforeWeekStart();
    record(*t, "e", 2048);
    ASSERT_TRUE(Done(t->SaveWorkingCopy(folder.Path())));
    // Recorded after the save, so it lands in the newly written state file.
    record(*t, "n1", 4096);
    ExpectStatesAfterRestart(recorded, inB);

    // A replace read starts every entry afresh.
    t = Restart();
    ASSERT_TRUE(t->ReadScheduleCsv(ScheduleTable::Replace, folder / "a.csv", 0).ReadToEnd());
    // The map is emptied because the replace read restarts every state. The restart must then show
    // a.csv's seven entries, all at 0 except those recorded afterwards.
    recorded.clear();
    record(*t, "c3", 1);
    ExpectStatesAfterRestart(recorded, inA);
    ASSERT_TRUE(Done(t->SaveWorkingCopy(folder.Path())));
    record(*t, "old2", 2);
    record(*t, "c2", 4);
    ExpectStatesAfterRestart(recorded, inA);
}

// A file of the pair that is there but cannot be read is no empty table and no file of zero
// states: taken as such, every entry would be notified again and the next save would write the
// loss over the pair. The load fails with the reason and leaves the table empty.
TEST_F(WorkingCopyTest, AFileOfThePairThatCannotBeReadFailsTheLoadWithItsReason) {
    enum class Fault { Folder, Fifo, ReadError };
    const struct {
        const char* name;
        bool stateFile;  // else the table file
        Fault fault;
        os::FileErrorKind kind;
    } cases[] = {
        {"table is a folder", false, Fault::Folder, os::FileErrorKind::NotRegularFile},
        {"table is a FIFO", false, Fault::Fifo, os::FileErrorKind::NotRegularFile},
        {"table read error", false, Fault::ReadError, os::FileErrorKind::IoError},
        {"states are a folder", true, Fault::Folder, os::FileErrorKind::NotRegularFile},
        {"states are a FIFO", true, Fault::Fifo, os::FileErrorKind::NotRegularFile},
        {"states read error", true, Fault::ReadError, os::FileErrorKind::IoError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 3; ++i)
            PutEntry(table, i, 2008, 4, 3, 9, i, "e" + std::to_string(i)).SentState = 1;
        // PutEntry overwrites positions 0 to 2, and Count is reset to 3 for each case.
        table.Count = 3;
        ASSERT_TRUE(Done(table.SaveWorkingCopy(folder.Path())));
        const std::string path = c.stateFile ? StateFile() : TableFile();
        // The table's read takes the first bytes; a state file's fault comes after them.
        const std::size_t failAfter = c.stateFile ? ReadBytes(TableFile()).size() + 3 : 20;
        // The folder and FIFO faults replace the saved file. A read fault keeps the file and makes
        // reading fail with EIO after failAfter bytes.
        if (c.fault != Fault::ReadError) {
            std::filesystem::remove(path);
            if (c.fault == Fault::Folder) std::filesystem::create_directory(path);
            if (c.fault == Fault::Fifo) {
                // A FIFO with no writer would hold a plain open for reading, so the load must
                // refuse it as not a regular file.
                ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            }
        }

        ScheduleTable t(clock, &profile);
        std::optional<os::FileResult<WorkingCopyLoad>> loaded;
        {
            // The fault lives only for the load, so the checks and the next case's save run
            // without it.
            std::optional<os::ScopedReadFault> fault;
            if (c.fault == Fault::ReadError) fault.emplace(failAfter, EIO);
            loaded.emplace(t.LoadWorkingCopy(folder.Path()));
        }
        ASSERT_FALSE(*loaded);
        EXPECT_EQ(t.Count, 0);
        EXPECT_EQ(loaded->error().kind, c.kind);
        EXPECT_EQ(loaded->error().path, path);
        EXPECT_EQ(t.SentStatePath, "") << "nothing may be recorded into the pair";
        // remove_all also clears the folder case before the next save.
        std::filesystem::remove_all(path);
    }
}

TEST_F(WorkingCopyTest, FailedSaveLeavesThePreviousPairAndItsLines) {
    for (int i = 0; i < 30; ++i) {
        // Minutes count down from 30, so the start order is the reverse of the positions.
        PutEntry(table, i, 2008, 4, 3, 9, 30 - i, "e" + std::to_string(i)).SentState =
            static_cast<uint16_t>(i);
    }
    ASSERT_TRUE(Done(table.SaveWorkingCopy(folder.Path())));
    const std::string tableBefore = ReadBytes(TableFile());
    const std::string statesBefore = ReadBytes(StateFile());

    for (int i = 30; i < 60; ++i)
        PutEntry(table, i, 2008, 4, 2, 9, i - 30, "n" + std::to_string(i)).Body = "grown";
    {
        // The size limit keeps the grown table from fitting, as on a full disk.
        FileSizeLimit fullDisk(512);
        const os::FileStatus saved = table.SaveWorkingCopy(folder.Path());
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error().kind, os::FileErrorKind::NoSpace);
        EXPECT_EQ(saved.error().path, TableFile());
        // Old lines are still the old file's lines: an in-place record stays right.
        EXPECT_TRUE(Done(table.SetSentState(PositionOf(table, "e7"), 0x77)));
    }
    EXPECT_EQ(ReadBytes(TableFile()), tableBefore);
    // No temporary or partial file is left beside the pair.
    EXPECT_EQ(FolderListing(folder.Path()), (std::vector<std::string>{kTableName, kStateName}));
    auto t = Restart();
    ASSERT_EQ(t->Count, 30);
    for (int32_t i = 0; i < t->Count; ++i) {
        const int n = std::stoi(t->Entries[i].Subject.substr(1));
        EXPECT_EQ(t->Entries[i].SentState, n == 7 ? 0x77 : n) << t->Entries[i].Subject;
    }
    // Only the e7 line differs; it was written in place while the save was failing.
    EXPECT_NE(ReadBytes(StateFile()), statesBefore);

    const os::FileStatus missing = table.SaveWorkingCopy(folder / "missing");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, os::FileErrorKind::NotFound);
    const os::FileStatus tooLong = table.SaveWorkingCopy(std::string(600, 'd'));
    ASSERT_FALSE(tooLong.ok()) << "a path longer than 519 bytes";
    EXPECT_EQ(tooLong.error().error, ENAMETOOLONG);
    // Failed saves leave SentStatePath on the pair that was last written.
    EXPECT_EQ(table.SentStatePath, StateFile());
}

}  // namespace
}  // namespace zentrova::testing
