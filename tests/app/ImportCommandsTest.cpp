#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "ControllerFixture.h"
#include "os/FileRead.h"

// The file commands over the read's report: what a failed, cut-short, overflowing or UTF-8 read
// does to the table, the working copy, the log and the target of "上書き保存".
namespace zentrova::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kUtf8Bom = "\xEF\xBB\xBF";

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class ImportCommands : public ControllerFixture {
protected:
    // count rows with subjects prefix0, prefix1, ..., each at its own minute in May 2008.
    static std::vector<std::string> ManyRows(const std::string& prefix, int count) {
        std::vector<std::string> rows;
        for (int i = 0; i < count; ++i) {
            char date[16], start[8];
            std::snprintf(date, sizeof date, "2008/05/%02d", 1 + i / 600);
            std::snprintf(start, sizeof start, "%02d:%02d", i / 60 % 10 + 8, i % 60);
            rows.push_back(Row(date, start, prefix + std::to_string(i)));
        }
        return rows;
    }
    static std::vector<std::string> SubjectsOf(const std::string& prefix, int count) {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) out.push_back(prefix + std::to_string(i));
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> SortedSubjects() const {
        std::vector<std::string> out = Subjects();
        std::sort(out.begin(), out.end());
        return out;
    }
    void LoadStart() {
        prompts_.QueueOpenFile(WriteCsv(
            "start.csv", {Row("2008/04/10", "09:00", "A1"), Row("2008/04/11", "09:00", "A2")}));
        ASSERT_EQ(view_->OnFileNew(), FileCommandResult::Done);
    }
};

// A file read only up to the row limit never becomes the save target: saving would cut the
// user's file down to the rows read. Nor does the file read before it stay the target: the
// table is no longer its table.
TEST_F(ImportCommands, PartialReadNeverBecomesTheSaveTarget) {
    LoadStart();
    const std::string start = view_->CurrentScheduleFile;
    const std::string startBytes = ReadFile(start);
    const std::string big = WriteCsv("big.csv", ManyRows("r", 1200));
    const std::string bytes = ReadFile(big);
    prompts_.QueueOpenFile(big);
    EXPECT_EQ(view_->OnFileNew(), FileCommandResult::Done);
    EXPECT_TRUE(view_->LastImportReport().RanOutOfRoom());
    EXPECT_EQ(doc_->table.Count, 999);
    EXPECT_EQ(view_->CurrentScheduleFile, "");
    EXPECT_THAT(LogMessages(), Contains(HasSubstr("1001 行目から後は読み込んでいません")));

    prompts_.QueueSaveFile(std::nullopt);
    EXPECT_EQ(view_->OnFileSave(), FileCommandResult::NotAttempted);
    EXPECT_EQ(ReadFile(big), bytes) << "the big file is untouched";
    EXPECT_EQ(ReadFile(start), startBytes) << "so is the file read before it";
}

// An update whose new rows do not all fit still drops what the file lacks, so the table
// reaches the file's content at the next update.
TEST_F(ImportCommands, OverflowingUpdateReachesTheFileInTwoUpdates) {
    prompts_.QueueOpenFile(WriteCsv("old.csv", ManyRows("old", 600)));
    ASSERT_EQ(view_->OnFileNew(), FileCommandResult::Done);
    const std::string file = WriteCsv("new.csv", ManyRows("new", 800));
    std::vector<ImportReport> shown;
    view_->SetImportReportListener([&](const std::string&, const ImportReport& report,
                                       Controller::ReadOrigin) { shown.push_back(report); });

    prompts_.QueueOpenFile(file);
    EXPECT_EQ(view_->OnFileUpdate(), FileCommandResult::Done);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].RowsNotTaken(), 400);
    EXPECT_TRUE(shown[0].HasProblem(RowProblem::TableFull));
    EXPECT_EQ(doc_->table.Count, 400) << "the 600 old entries are gone";
    EXPECT_NE(view_->CurrentScheduleFile, file) << "the table does not hold the file yet";

    prompts_.QueueOpenFile(file);
    EXPECT_EQ(view_->OnFileUpdate(), FileCommandResult::Done);
    EXPECT_EQ(SortedSubjects(), SubjectsOf("new", 800));
    EXPECT_EQ(view_->CurrentScheduleFile, file);
    EXPECT_EQ(WorkingCopySubjects().size(), 800u);
}

// A read error halfway is a failed read: logged as such, and nothing is dropped.
TEST_F(ImportCommands, ReadErrorInAnUpdateChangesNothing) {
    LoadStart();
    const std::string file = WriteCsv("next.csv", ManyRows("n", 900));
    prompts_.QueueOpenFile(file);
    {
        os::ScopedReadFault fault(ReadFile(file).size() / 2, EIO);
        EXPECT_EQ(view_->OnFileUpdate(), FileCommandResult::Failed);
    }
    EXPECT_THAT(Subjects(), ElementsAre("A1", "A2"));
    EXPECT_THAT(WorkingCopySubjects(), ElementsAre("A1", "A2"));
    EXPECT_THAT(JoinedLogMessages(),
                Contains(StartsWith("更新スケジュールデータを読み込みに失敗しました。(" + file +
                                    ": 入出力エラーが発生しました")));
    EXPECT_THAT(Messages(), ElementsAre(HasSubstr("エラーが発生したため")));
}

// A file without the header line is no schedule file: every read command and the reload leave
// the table, the working copy and the save target as they were.
TEST_F(ImportCommands, FileWithoutHeaderChangesNothing) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"Empty", ""},
        {"Utf8WithoutHeader", kUtf8Bom + "日付,時刻,件名\r\n2008/04/20,09:00,x\r\n"},
        {"Binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
    };
    LoadStart();
    const std::string target = view_->CurrentScheduleFile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ + "/" + c.name + ".csv";
        WriteBytes(path, c.bytes);
        for (auto command :
             {&Controller::OnFileNew, &Controller::OnFileUpdate, &Controller::OnFileAdd}) {
            prompts_.QueueOpenFile(path);
            EXPECT_EQ((view_.get()->*command)(), FileCommandResult::Failed);
        }
        doc_->base.ScheduleFile = path;
        view_->OnReloadSchedule();
        EXPECT_THAT(Subjects(), ElementsAre("A1", "A2"));
        EXPECT_THAT(WorkingCopySubjects(), ElementsAre("A1", "A2"));
        EXPECT_EQ(view_->CurrentScheduleFile, target);
    }
    const std::vector<std::string> messages = Messages();
    EXPECT_EQ(
        std::count(
            messages.begin(), messages.end(),
            "見出し行（予定日時）が無いため、スケジュールファイルとして読み込みませんでした。"),
        9);
}

// "上書き保存" writes the file back in the encoding it was read in; a new file is CP932.
TEST_F(ImportCommands, SaveWritesBackInTheEncodingRead) {
    // A row as the writer writes it, so that the bytes can come back the same.
    const std::string cp932 =
        ScheduleFileText({"2008/04/10,09:00,10:00,\"会議①\",\"body\",1,0,0,0,0,0,0.00,,,00,,,,"});
    const std::string utf8 = kUtf8Bom + text::Cp932ToUtf8(cp932);
    const std::string path = dir_ + "/utf8.csv";
    WriteBytes(path, utf8);
    prompts_.QueueOpenFile(path);
    ASSERT_EQ(view_->OnFileNew(), FileCommandResult::Done);
    ASSERT_EQ(view_->CurrentScheduleFile, path);
    WriteBytes(path, "overwritten");
    ASSERT_EQ(view_->OnFileSave(), FileCommandResult::Done);
    EXPECT_EQ(ReadFile(path), utf8);

    const std::string copy = dir_ + "/copy.csv";
    prompts_.QueueSaveFile(copy);
    ASSERT_EQ(view_->OnFileSaveAs(), FileCommandResult::Done);
    ASSERT_EQ(view_->OnFileSave(), FileCommandResult::Done);
    EXPECT_EQ(ReadFile(copy), cp932);
    EXPECT_EQ(ReadFile(dir_ + "/$$$_ScheduleSaveData.csv"), cp932) << "the working copy is CP932";
}

// The log gets the summary and the first rows not taken; the dialog gets them all.
TEST_F(ImportCommands, RowsNotTakenAreLoggedUpToACapAndShownInFull) {
    std::vector<std::string> rows = {Row("2008/04/10", "09:00", "good")};
    for (int i = 0; i < 25; ++i) rows.push_back("2008/04," + std::to_string(i) + ",,bad");
    std::vector<std::string> lines;
    view_->SetImportReportListener(
        [&](const std::string&, const ImportReport& report, Controller::ReadOrigin) {
            for (const auto& line : schedule::Lines(report, report.rows.size())) {
                lines.push_back(text::Cp932ToUtf8(line));
            }
        });
    prompts_.QueueOpenFile(WriteCsv("bad.csv", rows));
    ASSERT_EQ(view_->OnFileNew(), FileCommandResult::Done);
    const std::vector<std::string> log = LogMessages();
    EXPECT_THAT(
        log, Contains("読み込み結果：取り込んだ行 1、取り込まなかった行 25（文字コード CP932）"));
    EXPECT_THAT(log, Contains("3 行目：予定日付は 2027/01/05 の形で書かれていません"));
    EXPECT_THAT(log, Contains("22 行目：予定日付は 2027/01/05 の形で書かれていません"));
    EXPECT_THAT(log,
                ::testing::Not(Contains("23 行目：予定日付は 2027/01/05 の形で書かれていません")));
    EXPECT_EQ(log.back(), "… ほか 5 行");
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines.back(), "27 行目：予定日付は 2027/01/05 の形で書かれていません");
}

}  // namespace
}  // namespace zentrova::testing
