#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "ControllerFixture.h"
#include "os/FileRead.h"
#include "support/FileStatusAssert.h"

// A working copy that is there but cannot be read holds the user's table and the record of
// every notification sent: it is never taken for an empty table, and nothing is written over
// it, the backup included, until a start can read it again.
namespace zentrova::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

const char kTable[] = "$$$_ScheduleSaveData.csv";
const char kStates[] = "$$$_ScheduleSaveData.csv.usSndFlag";

enum class Fault { Fifo, Folder, ReadError };

struct UnreadableCase {
    const char* name;
    const char* file;  // the file of the pair that cannot be read
    Fault fault;
    const char* reason;  // UTF-8
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableWorkingCopy : public ControllerFixture,
                              public ::testing::WithParamInterface<UnreadableCase> {
protected:
    std::string PathOf(const char* name) const { return dir_ + "/" + name; }
    // The log's text with long lines joined again (a continuation line is indented by two).
    std::string Joined() const {
        std::string all;
        for (const std::string& line : LogMessages())
            all += line.starts_with("  ") ? line.substr(2) : "\n" + line;
        return all;
    }
    // Puts the fault in place of the file (the file itself is kept aside), or makes the reads
    // fail while the document loads.
    void OpenWithFault() {
        const UnreadableCase& c = GetParam();
        const std::string path = PathOf(c.file);
        if (c.fault == Fault::ReadError) {
            os::ScopedReadFault fault(20, EIO);
            Open();
            return;
        }
        fs::rename(path, path + ".aside");
        if (c.fault == Fault::Fifo) {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        }
        if (c.fault == Fault::Folder) fs::create_directory(path);
        Open();
    }
    void RemoveFault() {
        const UnreadableCase& c = GetParam();
        if (c.fault == Fault::ReadError) return;
        const std::string path = PathOf(c.file);
        const fs::file_status st = fs::symlink_status(path);
        EXPECT_EQ(st.type(),
                  c.fault == Fault::Fifo ? fs::file_type::fifo : fs::file_type::directory)
            << "something was written over the unreadable file";
        fs::remove_all(path);
        fs::rename(path + ".aside", path);
    }
};

TEST_P(UnreadableWorkingCopy, FailsWithItsReasonAndNothingIsWrittenOverIt) {
    const UnreadableCase& c = GetParam();
    prompts_.QueueOpenFile(
        WriteCsv("a.csv", {Row("2008/04/10", "09:00", "A"), Row("2008/04/11", "09:00", "B")}));
    ASSERT_EQ(view_->OnFileNew(), FileCommandResult::Done);
    ASSERT_TRUE(Done(doc_->table.SetSentState(0, AtTime)));  // A was notified
    prompts_.QueueOpenFile(WriteCsv("c.csv", {Row("2008/04/12", "09:00", "C")}));
    ASSERT_EQ(view_->OnFileAdd(), FileCommandResult::Done);  // the backup now holds {A, B}
    Close();
    const std::string table = ReadFile(PathOf(kTable));
    const std::string states = ReadFile(PathOf(kStates));
    const std::string backup = ReadFile(BackupPath());

    OpenWithFault();
    EXPECT_EQ(doc_->table.Count, 0);
    const std::string problem = std::string("作業用スケジュールデータを読み込めません。(") +
                                PathOf(c.file) + ": " + c.reason + ")";
    EXPECT_THAT(Joined(), HasSubstr(problem)) << "the start tells why the table is empty";

    // A read into the empty table would replace the user's table and send its notices again.
    const std::string added = WriteCsv("d.csv", {Row("2008/04/13", "09:00", "D")});
    prompts_.QueueOpenFile(added);
    EXPECT_EQ(view_->OnFileAdd(), FileCommandResult::Failed);
    EXPECT_THAT(Messages(), ElementsAre(problem));
    doc_->base.ScheduleFile = added;
    view_->OnReloadSchedule();
    EXPECT_EQ(doc_->table.Count, 0);
    EXPECT_THAT(LogMessages(),
                Contains("スケジュールデータを読み込みに失敗しました。(" + added + ")"));
    Close();

    EXPECT_EQ(ReadFile(BackupPath()), backup);
    if (std::string(c.file) != kTable || c.fault == Fault::ReadError) {
        EXPECT_EQ(ReadFile(PathOf(kTable)), table);
    }
    if (std::string(c.file) != kStates || c.fault == Fault::ReadError) {
        EXPECT_EQ(ReadFile(PathOf(kStates)), states);
    }
    RemoveFault();

    // Once it can be read again, the table and its sent states are all there.
    Open();
    EXPECT_THAT(Subjects(), ElementsAre("A", "B", "C"));
    EXPECT_EQ(doc_->table.Entries[0].SentState, AtTime);
}

const UnreadableCase kUnreadableCases[] = {
    {"TableIsAFifo", kTable, Fault::Fifo, "通常のファイルではありません"},
    {"TableIsAFolder", kTable, Fault::Folder, "通常のファイルではありません"},
    {"TableReadError", kTable, Fault::ReadError, "入出力エラーが発生しました"},
    {"StatesAreAFifo", kStates, Fault::Fifo, "通常のファイルではありません"},
    {"StatesAreAFolder", kStates, Fault::Folder, "通常のファイルではありません"},
};

INSTANTIATE_TEST_SUITE_P(FileCommands, UnreadableWorkingCopy, ::testing::ValuesIn(kUnreadableCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrova::testing
