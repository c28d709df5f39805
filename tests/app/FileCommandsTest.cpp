/*
 * Tests the controller's file commands against real files in the fixture's folder: the three read
 * commands, save and save-as, and the re-read that a change notice queues. Each test first queues
 * the answer the next file chooser will give on prompts_, then calls a command on view_. It then
 * checks the table in doc_, the log, the messages shown, the backup and working-copy files, and
 * CurrentScheduleFile, the target of the plain save. ReadCommand, SaveTarget and Reload run one
 * body per case from a constant array, and each instance is named after the case's name field.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ControllerFixture.h"
#include "os/FileRead.h"
#include "text/Literal.h"

namespace zentrova::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// One read command, the chooser title it must show, and its success and failure log prefixes; each
// prefix stops at "(" because the tests append the path themselves.
struct ReadCase {
    const char* name;
    // A pointer to a no-argument Controller member, so that one test body can drive New, Update
    // and Add.
    FileCommandResult (Controller::*command)();
    const char* title;
    const char* doneLog;
    const char* failedLog;
};

// Gives gtest the case's name to print in failure output instead of the struct's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

const ReadCase kReadCases[] = {
    {"New", &Controller::OnFileNew, "新規ファイルを開く",
     "新規スケジュールデータを読み込みました。(",
     "新規スケジュールデータを読み込みに失敗しました。("},
    {"Update", &Controller::OnFileUpdate, "更新ファイルを開く",
     "更新スケジュールデータを読み込みました。(",
     "更新スケジュールデータを読み込みに失敗しました。("},
    {"Add", &Controller::OnFileAdd, "追加ファイルを開く",
     "追加スケジュールデータを読み込みました。(",
     "追加スケジュールデータを読み込みに失敗しました。("},
};

class ReadCommand : public ControllerFixture, public ::testing::WithParamInterface<ReadCase> {
protected:
    // The answer must be queued before the command runs, because the command opens the chooser;
    // std::nullopt plays a cancelled chooser.
    FileCommandResult Run(std::optional<std::string> chosen) {
        prompts_.QueueOpenFile(std::move(chosen));
        return (view_.get()->*GetParam().command)();
    }
    // Loads the starting table {A1, A2} through "新規".
    void LoadStartingTable() {
        // ASSERT_EQ inside this void helper returns only from the helper, so a failed load does
        // not stop the calling test.
        prompts_.QueueOpenFile(WriteCsv(
            "start.csv", {Row("2008/04/10", "09:00", "A1"), Row("2008/04/11", "09:00", "A2")}));
        ASSERT_EQ(view_->OnFileNew(), FileCommandResult::Done);
    }
};

TEST_P(ReadCommand, ReadsTheChosenFileLogsItAndMakesItTheSaveTarget) {
    // Collects every status pane the controller asks to redraw; the test only requires Data to be
    // among them.
    std::vector<StatusPane> refreshed;
    view_->SetStatusListener([&](StatusPane pane) { refreshed.push_back(pane); });
    const std::string path = WriteCsv("in.csv", {Row("2008/04/10", "09:00", "B1")});

    EXPECT_EQ(Run(path), FileCommandResult::Done);

    // The chooser receives its title in CP932, so the UTF-8 literal from the case is converted
    // before comparing.
    EXPECT_THAT(prompts_.OpenTitles(), ElementsAre(text::Utf8ToCp932(GetParam().title)));
    EXPECT_THAT(Subjects(), ElementsAre("B1"));
    // The success line is the prefix, then the path, then ")", for example the New prefix followed
    // by in.csv's full path.
    EXPECT_THAT(LogMessages(), Contains(std::string(GetParam().doneLog) + path + ")"));
    EXPECT_EQ(view_->CurrentScheduleFile, path);
    EXPECT_THAT(refreshed, Contains(StatusPane::Data));
    EXPECT_THAT(WorkingCopySubjects(), ElementsAre("B1"));
    EXPECT_THAT(prompts_.Messages(), IsEmpty());
}

TEST_P(ReadCommand, BackupHoldsTheTableAsItWasBeforeTheRead) {
    LoadStartingTable();
    ASSERT_EQ(Run(WriteCsv("next.csv", {Row("2008/04/12", "09:00", "B1")})),
              FileCommandResult::Done);
    // The backup is written before the read replaces the table, so it holds A1 and A2, not B1.
    EXPECT_THAT(FileSubjects(BackupPath()), ElementsAre("A1", "A2"));
}

// An unreadable file changes nothing: "更新" used to keep only the entries the failed read
// marked, which are none, and so emptied the table and the working copy.
TEST_P(ReadCommand, UnreadableFileLogsTheFailureAndKeepsTheTable) {
    LoadStartingTable();
    // This file is never written, while dir_ itself exists, so the read fails on the file alone.
    const std::string missing = dir_ + "/missing.csv";

    EXPECT_EQ(Run(missing), FileCommandResult::Failed);

    // Matched with StartsWith because the failure line goes on with a reason after the path.
    EXPECT_THAT(LogMessages(), Contains(StartsWith(std::string(GetParam().failedLog) + missing)));
    EXPECT_THAT(Subjects(), ElementsAre("A1", "A2"));
    EXPECT_THAT(WorkingCopySubjects(), ElementsAre("A1", "A2"));
    EXPECT_THAT(FileSubjects(BackupPath()), ElementsAre("A1", "A2"));
}

TEST_P(ReadCommand, CancelledChooserReadsAndWritesNothing) {
    // Cancelling returns NotAttempted and leaves no backup file, so the backup is only written
    // once a file has been chosen.
    EXPECT_EQ(Run(std::nullopt), FileCommandResult::NotAttempted);
    EXPECT_THAT(LogMessages(), IsEmpty());
    EXPECT_FALSE(Exists("ScheduleBackupData.csv"));
}

// Paths were held in 520-byte buffers: 519 bytes is the longest that is read; a longer one is
// refused with a message, never cut to a different file's name.
TEST_P(ReadCommand, PathLongerThan519BytesIsRefusedNotCut) {
    LoadStartingTable();
    const std::size_t before = LogMessages().size();
    for (std::size_t length : {519u, 520u}) {
        SCOPED_TRACE(length);
        std::string path = dir_ + "/";
        // Pads with 'a' so that the total including ".csv" is exactly length; if dir_ plus "/"
        // were 20 bytes, 519 would give 495 'a's: 20 + 495 + 4 = 519.
        path += std::string(length - path.size() - 4, 'a') + ".csv";
        ASSERT_EQ(path.size(), length);
        const FileCommandResult result = Run(path);
        // At 519 bytes the read is attempted and fails on the missing file; at 520 it stops before
        // any read.
        if (length == 519) {
            EXPECT_EQ(result, FileCommandResult::Failed);  // attempted: the file does not exist
        } else {
            EXPECT_EQ(result, FileCommandResult::NotAttempted);
            EXPECT_THAT(Messages(),
                        ElementsAre(StartsWith("ファイルを開けません。(" + dir_ + "/aaa"),
                                    "ファイルのパスが長すぎます（519バイトまで）。"));
        }
    }
    // Only the 519-byte attempt was logged (backup is fine, read failed, and why, which goes
    // on over indented lines).
    const std::vector<std::string> log = LogMessages();
    // Lines starting with two spaces continue the line above, so only top-level lines are counted;
    // the 520-byte attempt must add none.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return !line.starts_with("  "); }),
              static_cast<std::ptrdiff_t>(before + 2));
    // Neither attempt replaced the table loaded at the start.
    EXPECT_THAT(Subjects(), ElementsAre("A1", "A2"));
}

INSTANTIATE_TEST_SUITE_P(FileCommands, ReadCommand, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

class FileCommands : public ControllerFixture {};

// C is still listed in the second file, so it keeps its entry and SentState; A and B are dropped
// and D arrives with SentState 0.
TEST_F(FileCommands, UpdateDropsWhatTheFileLacksAddsNewRowsAndKeepsSentStates) {
    prompts_.QueueOpenFile(
        WriteCsv("a.csv", {Row("2008/04/10", "09:00", "A"), Row("2008/04/11", "09:00", "B"),
                           Row("2008/04/12", "09:00", "C")}));
    ASSERT_EQ(view_->OnFileNew(), FileCommandResult::Done);
    ASSERT_EQ(Subjects(), (std::vector<std::string>{"A", "B", "C"}));
    // Entries follow the order Subjects() shows, so index 2 is C.
    doc_->table.Entries[2].SentState = AtTime;  // C was notified already

    prompts_.QueueOpenFile(
        WriteCsv("b.csv", {Row("2008/04/12", "09:00", "C"), Row("2008/04/13", "09:00", "D")}));
    ASSERT_EQ(view_->OnFileUpdate(), FileCommandResult::Done);

    EXPECT_THAT(Subjects(), ElementsAre("C", "D"));
    // After the update C comes first and D second.
    EXPECT_EQ(doc_->table.Entries[0].SentState, AtTime);
    EXPECT_EQ(doc_->table.Entries[1].SentState, 0);
}

// With PastDataCancel at 0 the first read takes both rows; with 1, the update drops "Past" even
// though the file still lists it.
TEST_F(FileCommands, UpdateWithPastDataCancelDropsPastEntriesTheFileStillLists) {
    const std::string path = WriteCsv(
        "a.csv", {Row("2008/04/01", "09:00", "Past"), Row("2008/04/10", "09:00", "Future")});
    prompts_.QueueOpenFile(path);
    ASSERT_EQ(view_->OnFileNew(), FileCommandResult::Done);  // PastDataCancel 0: both taken
    ASSERT_EQ(Subjects().size(), 2u);

    doc_->base.PastDataCancel = 1;
    prompts_.QueueOpenFile(path);
    ASSERT_EQ(view_->OnFileUpdate(), FileCommandResult::Done);
    EXPECT_THAT(Subjects(), ElementsAre("Future"));
}

// The second Add matches both rows to existing entries: no duplicates, and B's OnDay state
// survives.
TEST_F(FileCommands, AddingTheSameFileTwiceLeavesTheTableUnchanged) {
    const std::string path = WriteCsv(
        "a.csv", {Row("2008/04/10", "09:00", "A"), Row("2008/04/10", "09:00", "B", "11:00")});
    prompts_.QueueOpenFile(path);
    ASSERT_EQ(view_->OnFileAdd(), FileCommandResult::Done);
    doc_->table.Entries[1].SentState = OnDay;
    prompts_.QueueOpenFile(path);
    ASSERT_EQ(view_->OnFileAdd(), FileCommandResult::Done);

    EXPECT_THAT(Subjects(), ElementsAre("A", "B"));
    EXPECT_EQ(doc_->table.Entries[1].SentState, OnDay);
}

// A file holding only the header line still reads as Done: the table becomes empty and a message
// says so. The save target stays the first file, and the working copy is written empty.
TEST_F(FileCommands, HeaderOnlyFileEmptiesTheTableShowsTheMessageAndKeepsTheSaveTarget) {
    const std::string first = WriteCsv("a.csv", {Row("2008/04/10", "09:00", "A")});
    prompts_.QueueOpenFile(first);
    ASSERT_EQ(view_->OnFileNew(), FileCommandResult::Done);

    prompts_.QueueOpenFile(WriteCsv("empty.csv", {}));
    EXPECT_EQ(view_->OnFileNew(), FileCommandResult::Done);

    EXPECT_EQ(doc_->table.Count, 0);
    EXPECT_THAT(Messages(), ElementsAre("スケジュールデータが有りません。"));
    EXPECT_EQ(view_->CurrentScheduleFile, first);
    EXPECT_TRUE(Exists("$$$_ScheduleSaveData.csv"));
    EXPECT_THAT(WorkingCopySubjects(), IsEmpty());
    EXPECT_EQ(view_->StatusText(StatusPane::Data), "予定データ無し"_sj);
}

// After a read that did not take the file whole, or took characters it cannot write back, no
// file holds the table as it stands: "上書き保存" must neither write over that file (cutting
// it down, or turning its characters into "〓") nor over the file read before it (replacing it
// with another table). It asks for a name instead.
struct TargetCase {
    const char* name;
    // Picks the way the second read falls short of the file, built by WriteCase.
    enum Shape { NulLine, RowLimit, Replaced, ReadError } shape;
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class SaveTarget : public ControllerFixture, public ::testing::WithParamInterface<TargetCase> {
protected:
    // The file of the case (native path).
    std::string WriteCase(TargetCase::Shape shape) {
        std::vector<std::string> rows;
        switch (shape) {
            case TargetCase::NulLine:
                // A line of a single NUL byte sits between B and C, so the read stops before C.
                return WriteCsv("cut.csv", {Row("2008/04/11", "09:00", "B"), std::string(1, '\0'),
                                            Row("2008/04/12", "09:00", "C")});
            case TargetCase::RowLimit:
            case TargetCase::ReadError:
                // 1200 rows exceed the row limit; ReadError shares this file so that a fault at
                // half its size falls well past the header.
                for (int i = 0; i < 1200; ++i) {
                    char day[16];
                    // 12 months of 28 days make 336 days a year, so every i gets its own valid
                    // date, for example i = 337 gives 2010/01/02.
                    std::snprintf(day, sizeof day, "%04d/%02d/%02d", 2009 + i / 336,
                                  1 + i / 28 % 12, 1 + i % 28);
                    rows.push_back(Row(day, "09:00", "R" + std::to_string(i)));
                }
                return WriteCsv("big.csv", rows);
            case TargetCase::Replaced: {
                // UTF-8 whose emoji CP932 cannot hold: read as "〓".
                const std::string path = dir_ + "/utf8.csv";
                // Binary mode keeps "\r\n" as written; the header comes from ScheduleFileText({})
                // converted to UTF-8.
                std::ofstream(path, std::ios::binary) << text::Cp932ToUtf8(ScheduleFileText({}))
                                                      << Row("2008/04/11", "09:00", "B😀") << "\r\n";
                return path;
            }
        }
        // Reached by no listed shape; it returns an empty path.
        return {};
    }
};

TEST_P(SaveTarget, ReadThatCannotBeWrittenBackClearsTheTargetAndSaveAsksForAName) {
    const TargetCase& c = GetParam();
    const std::string first =
        WriteCsv("a.csv", {Row("2008/04/10", "09:00", "A1"), Row("2008/04/10", "10:00", "A2")});
    prompts_.QueueOpenFile(first);
    ASSERT_EQ(view_->OnFileNew(), FileCommandResult::Done);
    ASSERT_EQ(view_->CurrentScheduleFile, first);

    const std::string second = WriteCase(c.shape);
    // Both files' bytes are recorded so that the test can prove afterwards that no save wrote to
    // either one.
    const std::string firstBytes = ReadFile(first);
    const std::string secondBytes = ReadFile(second);
    prompts_.QueueOpenFile(second);
    {
        // Held in an optional so that the fault exists only for ReadError and ends with the block,
        // before the saves below.
        std::optional<os::ScopedReadFault> fault;
        // Past the first bytes, which tell CSV from iCalendar: the rows' read fails halfway.
        if (c.shape == TargetCase::ReadError) fault.emplace(secondBytes.size() / 2, EIO);
        // Each shape's outcome is what the save target shows below.
        (void)view_->OnFileNew();
    }
    // In every shape the target is cleared: neither the second file nor the first one stays.
    EXPECT_EQ(view_->CurrentScheduleFile, "");

    // Ctrl+S: the user is asked for a name; cancelling writes nothing anywhere.
    prompts_.QueueSaveFile(std::nullopt);
    // With no target, Save opens the name dialog; cancelling returns NotAttempted and logs that
    // there is no file to update.
    EXPECT_EQ(view_->OnFileSave(), FileCommandResult::NotAttempted);
    EXPECT_EQ(prompts_.SaveDialogs(), 1);
    EXPECT_THAT(LogMessages(), Contains("更新するファイルが有りません。"));
    EXPECT_EQ(ReadFile(first), firstBytes);
    EXPECT_EQ(ReadFile(second), secondBytes);

    // A name given: the table goes there, which becomes the target.
    const std::string named = dir_ + "/named.csv";
    prompts_.QueueSaveFile(named);
    EXPECT_EQ(view_->OnFileSave(), FileCommandResult::Done);
    // The named file receives exactly the table's current subjects.
    EXPECT_EQ(FileSubjects(named), Subjects());
    EXPECT_EQ(view_->CurrentScheduleFile, named);
}

const TargetCase kTargetCases[] = {
    {"StoppedAtANulLine", TargetCase::NulLine},
    {"CutAtTheRowLimit", TargetCase::RowLimit},
    {"CharactersReplaced", TargetCase::Replaced},
    {"ReadErrorHalfway", TargetCase::ReadError},
};

INSTANTIATE_TEST_SUITE_P(FileCommands, SaveTarget, ::testing::ValuesIn(kTargetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An update whose read stopped at the row limit marked only the rows before the stop: the keep
// step would drop existing entries the file still lists after it.
TEST_F(FileCommands, UpdateStoppedAtTheRowLimitKeepsTheEntriesItDidNotReach) {
    std::vector<std::string> rows;
    // Same date formula as WriteCase: i = 1000 gives 2011/12/21, the last row, which the update
    // never reaches.
    for (int i = 0; i < 1001; ++i) {
        char day[16];
        std::snprintf(day, sizeof day, "%04d/%02d/%02d", 2009 + i / 336, 1 + i / 28 % 12,
                      1 + i % 28);
        rows.push_back(Row(day, "09:00", "R" + std::to_string(i)));
    }
    prompts_.QueueOpenFile(WriteCsv("late.csv", {rows.back()}));
    ASSERT_EQ(view_->OnFileNew(),
              FileCommandResult::Done);  // the table holds the file's last row only

    prompts_.QueueOpenFile(WriteCsv("big.csv", rows));
    EXPECT_EQ(view_->OnFileUpdate(), FileCommandResult::Done);
    EXPECT_TRUE(view_->LastImportReport().RanOutOfRoom());

    // The 1000 entries are the kept R1000 plus the rows taken before the table ran out of room,
    // and R1000 stays first.
    EXPECT_EQ(doc_->table.Count, 1000);
    EXPECT_EQ(Subjects().front(), "R1000");
}

TEST_F(FileCommands, SaveRightAfterStartLogsThatThereIsNoFileAndWritesNothing) {
    // No file has been read yet, so there is no target and the name dialog opens.
    prompts_.QueueSaveFile(std::nullopt);  // asked for a name, the user cancels
    EXPECT_EQ(view_->OnFileSave(), FileCommandResult::NotAttempted);
    EXPECT_EQ(prompts_.SaveDialogs(), 1);
    EXPECT_THAT(LogMessages(), ElementsAre("更新するファイルが有りません。"));
    // Nothing is saved, so no backup file is written either.
    EXPECT_FALSE(Exists("ScheduleBackupData.csv"));
}

// Add makes the added file the target, so Save writes the whole table, A and B, into b.csv rather
// than a.csv.
TEST_F(FileCommands, AddThenSaveWritesTheWholeTableIntoTheAddedFile) {
    prompts_.QueueOpenFile(WriteCsv("a.csv", {Row("2008/04/10", "09:00", "A")}));
    ASSERT_EQ(view_->OnFileNew(), FileCommandResult::Done);
    const std::string added = WriteCsv("b.csv", {Row("2008/04/11", "09:00", "B")});
    prompts_.QueueOpenFile(added);
    ASSERT_EQ(view_->OnFileAdd(), FileCommandResult::Done);

    EXPECT_EQ(view_->OnFileSave(), FileCommandResult::Done);

    EXPECT_THAT(FileSubjects(added), ElementsAre("A", "B"));
    EXPECT_EQ(LogMessages().back(), "スケジュールデータを上書き保存しました。。(" + added + ")");
}

// The chooser of the original insisted on an existing file even when saving; a new name must
// simply be created.
TEST_F(FileCommands, SaveAsCreatesANewFileAndMakesItTheSaveTarget) {
    prompts_.QueueOpenFile(WriteCsv("a.csv", {Row("2008/04/10", "09:00", "A")}));
    ASSERT_EQ(view_->OnFileNew(), FileCommandResult::Done);
    const std::string fresh = dir_ + "/fresh.csv";
    prompts_.QueueSaveFile(fresh);

    // Save-as creates a file under a name that does not exist yet; the Save that follows then
    // overwrites that same file.
    EXPECT_EQ(view_->OnFileSaveAs(), FileCommandResult::Done);

    EXPECT_THAT(FileSubjects(fresh), ElementsAre("A"));
    EXPECT_EQ(view_->CurrentScheduleFile, fresh);
    EXPECT_EQ(LogMessages().back(), "スケジュールデータ(" + fresh + ")を保存しました。");
    EXPECT_EQ(view_->OnFileSave(), FileCommandResult::Done);
    EXPECT_EQ(LogMessages().back(), "スケジュールデータを上書き保存しました。。(" + fresh + ")");
}

TEST_F(FileCommands, SaveAsIntoAMissingFolderLogsTheFailure) {
    const std::string path = dir_ + "/no-such-folder/x.csv";
    prompts_.QueueSaveFile(path);
    EXPECT_EQ(view_->OnFileSaveAs(), FileCommandResult::Failed);
    // JoinedLogMessages is used so that the compared line includes the reason that follows the
    // path.
    EXPECT_EQ(JoinedLogMessages().back(),
              "スケジュールデータの保存に失敗しました。(" + path + ": ファイルが見つかりません)");
}

TEST_F(FileCommands, SaveAsRefusesAPathLongerThan519Bytes) {
    // The name alone is 600 bytes, so the path exceeds 519 bytes whatever dir_ is, and it is
    // refused before any write or log line.
    const std::string path = dir_ + "/" + std::string(600, 'x') + ".csv";
    prompts_.QueueSaveFile(path);
    EXPECT_EQ(view_->OnFileSaveAs(), FileCommandResult::NotAttempted);
    EXPECT_THAT(Messages(), ElementsAre("ファイルのパスが長すぎます（519バイトまで）。"));
    EXPECT_TRUE(view_->CurrentScheduleFile.empty());
    EXPECT_THAT(LogMessages(), IsEmpty());
}

TEST_F(FileCommands, WorkFolderTooLongForTheBackupIsLoggedAndTheReadGoesOn) {
    // A work folder over 500 bytes pushes the backup path past 519 bytes; both failures are
    // logged, and then the read still completes.
    doc_->base.TempDir = dir_ + "/" + std::string(500, 'w');
    prompts_.QueueOpenFile(WriteCsv("a.csv", {Row("2008/04/10", "09:00", "A")}));

    EXPECT_EQ(view_->OnFileNew(), FileCommandResult::Done);

    const std::vector<std::string> log = LogMessages();
    ASSERT_GE(log.size(), 2u);
    // rfind with position 0 checks that the line starts with the given text.
    EXPECT_EQ(log[0].rfind("ファイルのパスが長すぎます（519バイトまで）。(", 0), 0u);
    EXPECT_EQ(log[1], "スケジュールデータのバックアップに失敗しました。(ScheduleBackupData.csv)");
    EXPECT_THAT(Subjects(), ElementsAre("A"));
}

// ---- the re-read that another program asks for ---------------------------------------------

struct ReloadCase {
    const char* name;
    // "#" is also accepted here; the test turns it into a name of 520 'r' characters under dir_.
    const char* scheduleFile;  // "@" + name: a file of the work folder; "" empty; else as is
    std::vector<std::string> subjects;
    const char* outcomeLog;  // "@" stands for the schedule file's path
    // Whether the listing rebuilder callback runs exactly once.
    bool rebuildsListing;
};

void PrintTo(const ReloadCase& c, std::ostream* os) { *os << c.name; }

// In UpdatedFile, next.csv lists A2 and B, so A1 is dropped and A2 keeps DayBefore at index 0.
const ReloadCase kReloadCases[] = {
    {"NoScheduleFile", "", {"A1", "A2"}, "スケジュールファイルが設定されていません。", false},
    // Nothing was read, so nothing changed and there is nothing to rebuild.
    {"MissingFile",
     "@missing.csv",
     {"A1", "A2"},
     "スケジュールデータを読み込みに失敗しました。(@: ファイルが見つかりません)",
     false},
    {"OverlongPath", "#", {"A1", "A2"}, "ファイルのパスが長すぎます（519バイトまで）。(@)", false},
    {"UpdatedFile", "@next.csv", {"A2", "B"}, "スケジュールデータを読み込みました。(@)", true},
};

class Reload : public ControllerFixture, public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(Reload, BacksUpThenReadsTheScheduleFileLikeAnUpdate) {
    const ReloadCase& c = GetParam();
    prompts_.QueueOpenFile(WriteCsv(
        "start.csv", {Row("2008/04/10", "09:00", "A1"), Row("2008/04/11", "09:00", "A2")}));
    ASSERT_EQ(view_->OnFileNew(), FileCommandResult::Done);
    const std::string current = view_->CurrentScheduleFile;
    doc_->table.Entries[1].SentState = DayBefore;
    // Written in every case, but only UpdatedFile points the schedule file at it.
    WriteCsv("next.csv", {Row("2008/04/11", "09:00", "A2"), Row("2008/04/12", "09:00", "B")});
    std::string file = c.scheduleFile;
    if (file == "#") file = dir_ + "/" + std::string(520, 'r');
    if (!file.empty() && file[0] == '@') file = dir_ + "/" + file.substr(1);
    // The schedule file is stored in CP932, so the UTF-8 path is converted before it is set.
    doc_->base.ScheduleFile = text::Utf8ToCp932(file);
    int rebuilt = 0;
    view_->SetListingRebuilder([&] { ++rebuilt; });

    // The reload returns 0 in every case, success or failure.
    EXPECT_EQ(view_->OnReloadSchedule(), 0);

    EXPECT_EQ(Subjects(), c.subjects);
    EXPECT_EQ(doc_->table.Entries[c.subjects[0] == "A2" ? 0 : 1].SentState, DayBefore);
    // Every case, including NoScheduleFile, expects the backup to hold the table as it stood
    // before the reload.
    EXPECT_THAT(FileSubjects(BackupPath()), ElementsAre("A1", "A2"));
    std::string expected = c.outcomeLog;
    // Only the first "@" is replaced, with the resolved path.
    if (auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, file);
    const std::vector<std::string> log = LogMessages();
    EXPECT_THAT(log, Contains("スケジュールデータ更新メッセージ処理開始"));
    // The log cuts a message at 112 bytes; compare what it keeps.
    std::string cp932 = text::Utf8ToCp932(expected);
    // The cut counts CP932 bytes, so the text is converted, cut, then converted back;
    // OverlongPath's line goes past the limit.
    text::CutCp932(cp932, OperationLog::kMessageBytes);
    EXPECT_THAT(log, Contains(text::Cp932ToUtf8(cp932)));
    EXPECT_EQ(rebuilt, c.rebuildsListing ? 1 : 0);
    // The reload never moves the save target, even when it reads a different file.
    EXPECT_EQ(view_->CurrentScheduleFile, current);
    EXPECT_THAT(prompts_.Messages(), IsEmpty());
    EXPECT_EQ(WorkingCopySubjects(), c.subjects);
}

INSTANTIATE_TEST_SUITE_P(FileCommands, Reload, ::testing::ValuesIn(kReloadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileCommands, ChangeNoticeIsLoggedAndTheReReadQueued) {
    doc_->base.ScheduleFile = WriteCsv("s.csv", {Row("2008/04/10", "09:00", "S")});

    // The notice's value is logged as eight hex digits, 0x1234 becoming 00001234, and the re-read
    // is posted to loop_ instead of run at once.
    view_->OnScheduleChangedNotice(0x1234);

    EXPECT_THAT(LogMessages(), ElementsAre("スケジュールデータ更新メッセージ受信 (00001234)"));
    EXPECT_EQ(doc_->table.Count, 0);  // not yet: the re-read waits its turn
    // RunPosted reports one task run, which is the re-read.
    EXPECT_EQ(loop_.RunPosted(), 1u);
    EXPECT_THAT(Subjects(), ElementsAre("S"));
}

TEST_F(FileCommands, QueuedReReadDoesNothingOnceTheControllerIsGone) {
    doc_->base.ScheduleFile = WriteCsv("s.csv", {Row("2008/04/10", "09:00", "S")});
    view_->OnScheduleChangedNotice(1);
    // The controller is destroyed before the posted re-read runs; that task must then read nothing
    // and write no backup.
    view_.reset();

    loop_.RunPosted();

    EXPECT_EQ(doc_->table.Count, 0);
    EXPECT_FALSE(Exists("ScheduleBackupData.csv"));
}

}  // namespace
}  // namespace zentrova::testing
