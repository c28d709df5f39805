#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "os/FileRead.h"
#include "schedule/ImportReport.h"
#include "support/FileStatusAssert.h"
#include "support/ScheduleTestSupport.h"

namespace zentrova {
void PrintTo(const RowNote& n, std::ostream* os) {
    *os << "line " << n.line << " problem " << static_cast<int>(n.problem);
}
}  // namespace zentrova

// The reader's account of a read: the encoding it found, how far it got, and every row it did
// not take with the physical line the row begins on.
namespace zentrova::testing {
namespace {

const std::string kUtf8Bom = "\xEF\xBB\xBF";

// The header line in UTF-8, as a spreadsheet saving "CSV UTF-8" writes it.
std::string Utf8Header() { return Utf8(HeaderLine()); }

std::string Subjects(const ScheduleTable& table) {
    std::string out;
    for (int32_t i = 0; i < table.Count; ++i) out += Utf8(table.Entries[i].Subject) + "|";
    return out;
}

class ImportReportTest : public ::testing::Test {
protected:
    std::string Write(const std::string& bytes) {
        const std::string path = (folder / "in" + std::to_string(files_++) + ".csv");
        WriteBytes(path, bytes);
        return path;
    }

    FakeClock clock{2008, 4, 2, 9, 0};
    ScheduleTable table{clock};
    TempFolder folder;

private:
    int files_ = 0;
};

struct EncodingCase {
    const char* name;
    std::string bytes;
    CsvEncoding encoding;
    std::string subjects;  // UTF-8, each followed by '|'
    std::vector<RowNote> notes;
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

std::vector<EncodingCase> EncodingCases() {
    const std::string row = "2008/04/05,10:00,,会議①,本文\r\n";
    return {
        {"Cp932", HeaderLine() + "\r\n" + Sj(row), CsvEncoding::Cp932, "会議①|", {}},
        {"Utf8WithoutMark", Utf8Header() + "\r\n" + row, CsvEncoding::Utf8, "会議①|", {}},
        {"Utf8WithMark",
         kUtf8Bom + Utf8Header() + "\r\n" + row,
         CsvEncoding::Utf8Bom,
         "会議①|",
         {}},
        {"Utf8TitleLineBeforeTheHeader",
         "予定表\r\n" + Utf8Header() + "\n" + row,
         CsvEncoding::Utf8,
         "会議①|",
         {}},
        // The UTF-8 key's bytes in a CP932 line, followed by CP932 text that is not UTF-8: the
        // line is CP932, and so is the file.
        {"Cp932LineValidUtf8UpToTheKey",
         "予定日時" + HeaderLine() + "\r\n" + Sj(row),
         CsvEncoding::Cp932,
         "会議①|",
         {}},
        // Characters CP932 cannot hold become 〓; the row is taken and reported.
        {"Utf8CharactersOutsideCp932",
         Utf8Header() + "\r\n" + row + "2008/04/06,10:00,,\"寿司🍣\r\nと Ω\",x\r\n" +
             "2008/04/07,10:00,,Café\r\n",
         CsvEncoding::Utf8,
         "会議①|寿司〓\" & VbCrLf & \"と Ω|Caf〓|",
         {{3, RowProblem::CharactersReplaced}, {5, RowProblem::CharactersReplaced}}},
    };
}

class EncodingDetection : public ImportReportTest,
                          public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(EncodingDetection, FindsTheEncodingAndReadsTheRowsAsCp932) {
    const EncodingCase& c = GetParam();
    ImportReport report = table.ReadScheduleCsv(ScheduleTable::Replace, Write(c.bytes), 0);
    ASSERT_TRUE(report.ReadToEnd());
    EXPECT_EQ(report.encoding, c.encoding);
    EXPECT_EQ(report.end, ReadEnd::EndOfFile);
    EXPECT_EQ(Subjects(table), c.subjects);
    EXPECT_EQ(report.rows, c.notes);
    EXPECT_EQ(report.rowsTaken, table.Count);
}

INSTANTIATE_TEST_SUITE_P(Files, EncodingDetection, ::testing::ValuesIn(EncodingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A file read as UTF-8 and written back in its encoding gives the same bytes, mark included.
TEST_F(ImportReportTest, Utf8FileIsWrittenBackInUtf8) {
    for (const std::string& mark : {std::string(), kUtf8Bom}) {
        const std::string bytes =
            mark + Utf8(CsvFile({
                       "2008/04/05,10:00,11:00,\"会議①\",\"一行目\r\n二行目\","
                       "1,0,1,0,0,0,0.00,,,00,to@example.jp,,,",
                   }));
        ImportReport report;
        const std::string path = Write(bytes);
        report = table.ReadScheduleCsv(ScheduleTable::Replace, path, 0);
        ASSERT_TRUE(report.ReadToEnd());
        ASSERT_TRUE(Done(table.WriteScheduleCsv(path, report.encoding)));
        EXPECT_EQ(ReadBytes(path), bytes) << (mark.empty() ? "without mark" : "with mark");
    }
}

// Every reason a row is left out, with the line the row begins on: physical lines, so a body
// over three lines moves every later row down by two.
TEST_F(ImportReportTest, EachRowNotTakenIsReportedWithItsLine) {
    const std::string file = CsvFile({
        "2008/04/05,10:00,,ok,\"body one\r\nbody two\r\nbody three\",1,0,0",  // lines 2-4
        "2008/04,10:00,,one slash,,1,0,0",                                    // 5
        "2008/04/05",                                                         // 6
        "2008/04/05,24:00,,hour 24,,1,0,0",                                   // 7
        "2008/04/05,10:60,,minute 60,,1,0,0",                                 // 8
        "2008/13/05,10:00,,month 13,,1,0,0",                                  // 9
        "2101/04/05,10:00,,year 2101,,1,0,0",                                 // 10
        "2008/04/01,10:00,,past,,1,0,0,0,0",                                  // 11
        "",                                                                   // 12: blank
        ",,,,,,",                                                             // 13: empty row
        "2008/04/01,10:00,,past but short",                                   // 14: kept
        "2008/04/06,10:00,,\"open quote",                                     // 15
        "2008/04/07,10:00,,never finished",                                   // 16
    });
    ImportReport report = table.ReadScheduleCsv(ScheduleTable::Replace, Write(file), 1);
    ASSERT_TRUE(report.ReadToEnd());
    EXPECT_EQ(Subjects(table), "ok|past but short|");
    EXPECT_EQ(report.rows, (std::vector<RowNote>{
                               {5, RowProblem::DateForm},
                               {6, RowProblem::BadTime},
                               {7, RowProblem::BadTime},
                               {8, RowProblem::BadTime},
                               {9, RowProblem::OutOfRange},
                               {10, RowProblem::OutOfRange},
                               {11, RowProblem::InPast},
                               {15, RowProblem::OpenQuoteAtEnd},
                           }));
    EXPECT_EQ(report.rowsTaken, 2);
    EXPECT_EQ(report.RowsNotTaken(), 8);
    EXPECT_TRUE(report.DroppedForErrors());
}

// A merge into a table that fills up: the rows without room are reported, the read still
// reaches the end of the file, and the rows that match existing entries are still taken.
TEST_F(ImportReportTest, RowsWithoutRoomAreReportedAndTheReadGoesOn) {
    for (int i = 0; i < ScheduleTable::ScheduleCapacity - 1; ++i) {
        PutEntry(table, i, 2008, 5, 1 + i % 28, i / 60 % 24, i % 60, "old" + std::to_string(i));
    }
    table.Count = ScheduleTable::ScheduleCapacity - 1;
    const std::string file = CsvFile({
        "2008/06/01,10:00,,new one",    // 2: the last free slot
        "2008/06/02,10:00,,new two",    // 3: no room
        "2008/05/01,00:00,,old0",       // 4: matches an entry
        "2008/06/03,10:00,,new three",  // 5: no room
    });
    const ImportReport report = table.ReadScheduleCsv(ScheduleTable::Merge, Write(file), 0);
    EXPECT_TRUE(report.RanOutOfRoom());
    EXPECT_EQ(report.end, ReadEnd::EndOfFile);
    EXPECT_EQ(report.rows,
              (std::vector<RowNote>{{3, RowProblem::TableFull}, {5, RowProblem::TableFull}}));
    EXPECT_EQ(report.rowsTaken, 2);
    EXPECT_EQ(table.Count, ScheduleTable::ScheduleCapacity);
    EXPECT_NE(table.Entries[0].Options & ImportMark, 0) << "the matching row was taken";
}

// A read error halfway through is not the end of the file: the read fails and the table, its
// marks included, is as it was, in either mode.
TEST_F(ImportReportTest, ReadErrorHalfwayChangesNothing) {
    std::vector<std::string> rows;
    for (int i = 0; i < 3000; ++i) rows.push_back("2008/06/01,10:00,,row" + std::to_string(i));
    std::string file = HeaderLine() + "\r\n";
    for (const auto& r : rows) file += r + "\r\n";
    const std::string path = Write(file);
    for (ScheduleTable::ReadMode mode : {ScheduleTable::Replace, ScheduleTable::Merge}) {
        PutEntry(table, 0, 2008, 5, 5, 5, 5, "kept").Options = ImportMark;
        PutEntry(table, 1, 2008, 6, 1, 10, 0, "row1");
        table.Count = 2;
        const std::vector<std::string> before = DescribeAll(table);
        ImportReport report;
        {
            // Within the first 999 rows, so that the row limit does not end the read first.
            os::ScopedReadFault fault(file.size() / 4, EIO);
            report = table.ReadScheduleCsv(mode, path, 0);
        }
        EXPECT_EQ(report.end, ReadEnd::ReadError) << static_cast<int>(mode);
        EXPECT_TRUE(report.Failed());
        EXPECT_EQ(DescribeAll(table), before) << static_cast<int>(mode);
        EXPECT_EQ(table.Entries[0].Options, ImportMark) << static_cast<int>(mode);
    }
    // The same file without the fault reads to its end.
    ImportReport report = table.ReadScheduleCsv(ScheduleTable::Replace, path, 0);
    EXPECT_EQ(report.end, ReadEnd::RowLimit);
    EXPECT_EQ(report.stopLine, 1001) << "the line after the 999th row";
}

// A read that changed nothing names the file and why, so the user knows what to fix; the
// fixed text stays in front.
TEST_F(ImportReportTest, AFileThatCannotBeReadNamesItselfAndTheReason) {
    const std::string rows = Write(CsvFile({"2008/06/01,10:00,,a"}));
    std::filesystem::create_directory(folder / "folder.csv");
    ASSERT_EQ(mkfifo((folder / "fifo.csv").c_str(), 0600), 0);
    const struct {
        std::string path;
        std::size_t failAfter;  // a read error after this many bytes; 0 for none
        ReadEnd end;
        const char* line;  // UTF-8, before "(path: reason)"
        const char* reason;
    } cases[] = {
        {folder / "missing.csv", 0, ReadEnd::NotOpened, "ファイルを開けません。",
         "ファイルが見つかりません"},
        {folder / "folder.csv", 0, ReadEnd::NotOpened, "ファイルを開けません。",
         "通常のファイルではありません"},
        {folder / "fifo.csv", 0, ReadEnd::NotOpened, "ファイルを開けません。",
         "通常のファイルではありません"},
        {rows, 10, ReadEnd::ReadError,
         "ファイルの読み込み中にエラーが発生したため、読み込みを取り消しました。",
         "入出力エラーが発生しました"},
    };
    for (const auto& c : cases) {
        ImportReport report;
        {
            std::optional<os::ScopedReadFault> fault;
            if (c.failAfter != 0) fault.emplace(c.failAfter, EIO);
            report = table.ReadScheduleCsv(ScheduleTable::Replace, c.path, 0);
        }
        EXPECT_TRUE(report.Failed()) << c.path;
        EXPECT_EQ(report.end, c.end) << c.path;
        EXPECT_EQ(Utf8(schedule::OutcomeLine(report)),
                  std::string(c.line) + "(" + c.path + ": " + c.reason + ")");
    }
}

// The log, the dialog and the command line tell a report the same way.
TEST(ImportReportLines, SummaryOutcomeRowsAndTheCap) {
    ImportReport report;
    report.end = ReadEnd::NulLine;
    report.stopLine = 9;
    report.encoding = CsvEncoding::Utf8Bom;
    report.rowsTaken = 3;
    report.rows = {{2, RowProblem::BadDate}, {4, RowProblem::InPast}, {7, RowProblem::TableFull}};
    std::vector<std::string> lines;
    for (const std::string& l : schedule::Lines(report, 2)) lines.push_back(Utf8(l));
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "読み込み結果：取り込んだ行 3、取り込まなかった行 3（文字コード UTF-8 (BOM付き)）",
            "9 行目がNUL文字で始まるため、そこで読み込みを打ち切りました。",
            "2 行目：予定日付が正しくありません",
            "4 行目：過去の予定です",
            "… ほか 1 行",
        }));
    // Another separator than the comma is told after the summary, and alone makes the read
    // worth showing.
    report.separator = '\t';
    lines.clear();
    for (const std::string& l : schedule::Lines(report, 0)) lines.push_back(Utf8(l));
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "読み込み結果：取り込んだ行 3、取り込まなかった行 3（文字コード UTF-8 (BOM付き)）",
            "区切り文字はタブとして読み込みました",
            "9 行目がNUL文字で始まるため、そこで読み込みを打ち切りました。",
            "… ほか 3 行",
        }));
    ImportReport clean;
    clean.end = ReadEnd::EndOfFile;
    EXPECT_FALSE(clean.HasNotes());
    clean.separator = ';';
    EXPECT_TRUE(clean.HasNotes());
    ImportReport noHeader;
    noHeader.end = ReadEnd::NoHeader;
    ASSERT_EQ(schedule::Lines(noHeader, 20).size(), 1u) << "no summary for a file not read";
}

}  // namespace
}  // namespace zentrova::testing
