/*
 * Checks how ScheduleTable::ReadScheduleCsv turns a schedule CSV file into entries, with a
 * FakeClock fixed at Wednesday 2008/04/02 09:00. Each test writes bytes into a TempFolder and
 * reads them in Replace or Merge mode. It then compares the report's ReadEnd with the expected
 * one, and the table with DescribeAll strings or subject lists. A read that finds no header, or
 * cannot open the file, must leave the table and its ImportMark bits exactly as they were. Merge
 * tests cover how rows match existing entries and what happens at the 999-row-per-read and
 * 1000-slot limits.
 */
#include <gtest/gtest.h>

#include "support/ScheduleTestSupport.h"

namespace zentrova::testing {
namespace {

using namespace std::string_literals;

// Each line break inside a quoted field becomes this text once read. Expected strings splice it in
// wherever the file had CR LF, or a bare LF as in BareLineFeedsAndNoFinalLineEnd.
const std::string kMarker = "\" & VbCrLf & \"";

// One parameter of ReadCaseTest. entries is only checked when end is ReadEnd::EndOfFile; for any
// other end the table must equal its state before the read.
struct ReadCase {
    const char* name;
    std::string lines;  // UTF-8 text after the header line (or the whole file when noHeader)
    ReadEnd end;
    std::vector<std::string> entries;  // Describe() of each entry, in table order
    // When true no header line is prepended, so lines must bring their own header, or none as in
    // NoHeaderTakesNothing.
    bool noHeader = false;
};

// gtest finds this overload by argument-dependent lookup, so a failing parameter prints as its
// case name rather than its raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// The clock stands on Wednesday 2008/04/02 09:00 in all of these.
const ReadCase kReadCases[] = {
    {"DocumentedExample",
     "2008/04/01,09:30,10:00,\"Meeting\",\"Agenda A\r\nAgenda B\",1,0,1,0,0,0,0.00,,,00,,,,\r\n",
     ReadEnd::EndOfFile,
     {"2008/04/01 09:30 w2 end 10:00 m5 d0 t0 o0 s0000 [Meeting] [Agenda A" + kMarker +
      "Agenda B] [] [] []"}},
    {"HeaderOnly", "", ReadEnd::EndOfFile, {}},
    {"TitleLinesBeforeTheHeader",
     "予定表\r\n2008年度 作成\r\n件名,予定日時,など\r\n2008/04/03,08:00,,s,b\r\n",
     ReadEnd::EndOfFile,
     {"2008/04/03 08:00 w4 end -1:-1 m0 d0 t0 o0 s0000 [s] [b] [] [] []"},
     true},
    {"BlankLineAndDateOnlyLineMakeNoEntry",
     "\r\n2008/04/01\r\n,\r\n2008/04/01,10:00\r\n",
     ReadEnd::EndOfFile,
     {"2008/04/01 10:00 w2 end -1:-1 m0 d0 t0 o0 s0000 [] [] [] [] []"}},
    {"SecondHeaderLineIsAnInvalidRow",
     "予定日付,開始時刻,終了時刻,件名,本文,予定日時\r\n2008/4/1,9:05,,s\r\n",
     ReadEnd::EndOfFile,
     {"2008/04/01 09:05 w2 end -1:-1 m0 d0 t0 o0 s0000 [s] [] [] [] []"}},
    {"OutOfRangeStartsAreDropped",
     "2008/04/01,24:00,,hour\r\n2008/04/01,23:60,,minute\r\n2008/13/01,00:00,,month\r\n"
     "2008/04/00,00:00,,day\r\n1899/12/31,00:00,,1899\r\n2101/01/01,00:00,,2101\r\n"
     "2008/04,09:00,,oneslash\r\n20080401,09:00,,noslash\r\n2008/04/01,-1:00,,negative\r\n"
     "2100/12/31,23:59,,last\r\n2008/02/31,09:00,,feb31\r\n1900/01/01,00:00,99:99,first\r\n",
     ReadEnd::EndOfFile,
     {"2100/12/31 23:59 w5 end -1:-1 m0 d0 t0 o0 s0000 [last] [] [] [] []",
      "2008/02/31 09:00 w0 end -1:-1 m0 d0 t0 o0 s0000 [feb31] [] [] [] []",
      "1900/01/01 00:00 w1 end 99:99 m0 d0 t0 o0 s0000 [first] [] [] [] []"}},
    {"QuotedCommaIsData",
     "2008/04/01,09:00,,s,b,0,0,0,0,0,0,0,,,0,\"a,b\",c,d\r\n",
     ReadEnd::EndOfFile,
     {"2008/04/01 09:00 w2 end -1:-1 m0 d0 t0 o0 s0000 [s] [b] [a,b] [c] [d]"}},
    {"TextAroundQuotes",
     "2008/04/01,09:00,,ab\"c\"d,e\r\n",
     ReadEnd::EndOfFile,
     {"2008/04/01 09:00 w2 end -1:-1 m0 d0 t0 o0 s0000 [c] [d] [] [] []"}},
    {"EndTimeAndHours",
     "2008/04/01,09:00,,a,,0,0,0,0,0,0,1.5\r\n2008/04/01,09:01,10:5,b,,0,0,0,0,0,0,0.33\r\n"
     "2008/04/01,09:02,,c,,0,0,0,0,0,0, -1\r\n2008/04/01,09:03,,d,,0,0,0,0,0,0,+2.5x\r\n"
     "2008/04/01,09:04,,e,,0,0,0,0,0,0,1e1\r\n2008/04/01,09:05,,f,,0,0,0,0,0,0,.5\r\n"
     "2008/04/01,09:06,,g,,0,0,0,0,0,0,0x10\r\n2008/04/01,09:07,,h,,0,0,0,0,0,0,inf\r\n"
     "2008/04/01,09:08,,i,,0,0,0,0,0,0,71582787.27\r\n2008/04/01,09:09,,j,,0,0,0,0,0,0,1e300\r\n",
     ReadEnd::EndOfFile,
     {"2008/04/01 09:00 w2 end -1:-1 m0 d0 t90 o0 s0000 [a] [] [] [] []",
      "2008/04/01 09:01 w2 end 10:05 m0 d0 t19 o0 s0000 [b] [] [] [] []",
      "2008/04/01 09:02 w2 end -1:-1 m0 d0 t-60 o0 s0000 [c] [] [] [] []",
      "2008/04/01 09:03 w2 end -1:-1 m0 d0 t150 o0 s0000 [d] [] [] [] []",
      "2008/04/01 09:04 w2 end -1:-1 m0 d0 t600 o0 s0000 [e] [] [] [] []",
      "2008/04/01 09:05 w2 end -1:-1 m0 d0 t30 o0 s0000 [f] [] [] [] []",
      "2008/04/01 09:06 w2 end -1:-1 m0 d0 t0 o0 s0000 [g] [] [] [] []",
      "2008/04/01 09:07 w2 end -1:-1 m0 d0 t0 o0 s0000 [h] [] [] [] []",
      "2008/04/01 09:08 w2 end -1:-1 m0 d0 t-60 o0 s0000 [i] [] [] [] []",
      "2008/04/01 09:09 w2 end -1:-1 m0 d0 t0 o0 s0000 [j] [] [] [] []"}},
    {"MethodsOptionsAndDays",
     "2008/04/01,9:0,,s,b,1,2,0,-1,x,3,,r1,r2,65539,to,cc,bcc,remarks,more,more\r\n",
     ReadEnd::EndOfFile,
     {"2008/04/01 09:00 w2 end -1:-1 m11 d3 t0 o3 s0000 [s] [b] [to] [cc] [bcc]"}},
    {"BodyOverThreeLines",
     "2008/04/01,09:00,,s,\"one\r\ntwo\r\n\",1\r\n",
     ReadEnd::EndOfFile,
     {"2008/04/01 09:00 w2 end -1:-1 m1 d0 t0 o0 s0000 [s] [one" + kMarker + "two" + kMarker +
      "] [] [] []"}},
    {"DoubledQuotes",
     "2008/04/01,09:00,,\"say \"\"hi\"\"\",\"a "
     "\"\"b\"\"\",0,0,0,0,0,0,0,,,0,\"x\"\"y\",\"\"\"\",\"\"\r\n",
     ReadEnd::EndOfFile,
     {"2008/04/01 09:00 w2 end -1:-1 m0 d0 t0 o0 s0000 [say \"hi\"] [a \"\"b\"\"] [x\"y] [\"] []"}},
    {"QuotedFieldsSpanningLinesInOtherColumns",
     "2008/04/01,09:00,,\"one\r\ntwo\",,0,0,0,0,0,0,0,,,0,\"a\r\nb\"\r\n",
     ReadEnd::EndOfFile,
     {"2008/04/01 09:00 w2 end -1:-1 m0 d0 t0 o0 s0000 [one" + kMarker + "two] [] [a" + kMarker +
      "b] [] []"}},
    {"BareLineFeedsAndNoFinalLineEnd",
     "2008/04/01,09:00,,a\n2008/04/01,09:01,,\"b\nc\"\n2008/04/01,09:02,,d",
     ReadEnd::EndOfFile,
     {"2008/04/01 09:00 w2 end -1:-1 m0 d0 t0 o0 s0000 [a] [] [] [] []",
      "2008/04/01 09:01 w2 end -1:-1 m0 d0 t0 o0 s0000 [b" + kMarker + "c] [] [] [] []",
      "2008/04/01 09:02 w2 end -1:-1 m0 d0 t0 o0 s0000 [d] [] [] [] []"}},
    {"UnclosedQuoteAtTheEndTakesNoRow",
     "2008/04/01,09:00,,a\r\n2008/04/01,09:01,,\"b\r\nc,d\r\n",
     ReadEnd::EndOfFile,
     {"2008/04/01 09:00 w2 end -1:-1 m0 d0 t0 o0 s0000 [a] [] [] [] []"}},
    // Not a schedule file: nothing is read and the table stays as it was.
    {"NoHeaderTakesNothing", "2008/04/01,09:00,,a\r\n", ReadEnd::NoHeader, {}, true},
    {"HeaderKeyAnywhereInTheLine",
     "xx予定日時yy\r\n2008/04/01,09:00,,a\r\n",
     ReadEnd::EndOfFile,
     {"2008/04/01 09:00 w2 end -1:-1 m0 d0 t0 o0 s0000 [a] [] [] [] []"},
     true},
};

// Each parameter gets a fresh fixture: a new table on the fixed clock and an empty temporary
// folder.
class ReadCaseTest : public ::testing::TestWithParam<ReadCase> {
protected:
    FakeClock clock{2008, 4, 2, 9, 0};
    ScheduleTable table{clock};
    TempFolder folder;
};

TEST_P(ReadCaseTest, ReplaceReadGivesTheDocumentedEntries) {
    const ReadCase& c = GetParam();
    const std::string path = folder / "in.csv";
    WriteBytes(path, (c.noHeader ? std::string() : HeaderLine() + "\r\n") + Sj(c.lines));
    // The old entry at slot 0 shows two things. A failed read keeps it, and a Replace read to the
    // end drops it, since no expected list contains it.
    PutEntry(table, 0, 2008, 5, 5, 5, 5, "old");
    const std::vector<std::string> before = DescribeAll(table);
    // The last argument is the discard-past switch; 0 keeps rows that started before the clock's
    // minute. Out-of-range starts drop the row: 24:00, 23:60, month 13, day 0, years 1899 and
    // 2101, and dates without two slashes. 2008/02/31 and an end of 99:99 are taken as written.
    EXPECT_EQ(table.ReadScheduleCsv(ScheduleTable::Replace, path, 0).end, c.end);
    if (c.end != ReadEnd::EndOfFile) {
        EXPECT_EQ(DescribeAll(table), before);
        return;
    }
    // The expected strings encode worked numbers. Hours 1.5 read as t90 and 0.33 as t19.
    // 71582787.27 reads as t-60, since 71582787.27 × 60 ≈ 4294967236 = 2^32 − 60. Methods fields
    // 1,2,0,-1,x give m11, one bit per non-zero field (1+2+8). Options 65539 keep only 3. ab"c"d,e
    // reads as subject [c] and body [d].
    EXPECT_EQ(DescribeAll(table), c.entries);
    // Every read entry must have its StartStamp computed from Start, carry ImportMark and start
    // with SentStateLine -1, whatever the row held.
    for (int32_t i = 0; i < table.Count; ++i) {
        const ScheduleEntry& e = table.Entries[i];
        EXPECT_EQ(e.StartStamp, schedule::MinuteNumber(e.Start)) << i;
        EXPECT_NE(e.Options & ImportMark, 0) << i;
        EXPECT_EQ(e.SentStateLine, -1) << i;
    }
}

// Names each instantiated test after ReadCase::name, which gtest requires to be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ReadCaseTest, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                             return std::string(info.param.name);
                         });

// Fixture for tests that write several files. files_ numbers them in1.csv, in2.csv and so on, so
// earlier files stay intact.
class ReaderTest : public ::testing::Test {
protected:
    std::string Write(const std::string& cp932) {
        const std::string path = (folder / "in" + std::to_string(++files_) + ".csv");
        WriteBytes(path, cp932);
        return path;
    }
    // Row i starts on day 3 + i/1440 % 20, at hour i/60 % 24 and minute i % 60, unpadded, with
    // subject r<i>. For example, i = 5 gives 2008/04/03,0:5 and i = 999 gives 16:39; the merge
    // test matches these rows by hand.
    static std::string Rows(int first, int count) {
        std::string out;
        for (int i = first; i < first + count; ++i) {
            out += "2008/04/" + std::to_string(3 + i / 1440 % 20) + "," +
                   std::to_string(i / 60 % 24) + ":" + std::to_string(i % 60) + ",,r" +
                   std::to_string(i) + ",b\r\n";
        }
        return out;
    }

    FakeClock clock{2008, 4, 2, 9, 0};
    ScheduleTable table{clock};
    TempFolder folder;
    int files_ = 0;
};

// With the switch at 1, rows that started before 09:00 on 04/02 are dropped, and the row starting
// at exactly 09:00 stays. The row with only seven fields is also kept, though it started the day
// before.
TEST_F(ReaderTest, DiscardPastDropsOnlyWholeRowsThatStartedBeforeThisMinute) {
    const std::string path = Write(CsvFile({
        "2008/04/02,09:00,,now,b,1,0,0",
        "2008/04/02,08:59,,minute ago,b,1,0,0",
        "2008/04/01,08:00,,seven fields,b,1,0",
        "2007/12/31,23:59,,last year,b,1,0,0",
        "2008/04/02,09:01,,later,b,1,0,0",
    }));
    EXPECT_TRUE(table.ReadScheduleCsv(ScheduleTable::Replace, path, 1).ReadToEnd());
    std::vector<std::string> subjects;
    for (int32_t i = 0; i < table.Count; ++i) subjects.push_back(table.Entries[i].Subject);
    EXPECT_EQ(subjects, (std::vector<std::string>{"now", "seven fields", "later"}));
    // Any other value keeps past rows.
    EXPECT_TRUE(table.ReadScheduleCsv(ScheduleTable::Replace, path, 2).ReadToEnd());
    // Replace clears the earlier result, so all five rows become entries.
    EXPECT_EQ(table.Count, 5);
}

TEST_F(ReaderTest, RawBytes) {
    // The rows use the s suffix so that embedded NUL bytes stay in each std::string; a plain
    // literal would end at the first NUL.
    struct Case {
        const char* name;
        std::string rows;
        ReadEnd end;
        std::vector<std::string> subjects;
    } cases[] = {
        {"NulLineStopsTheRead",
         "2008/04/01,09:00,,a\r\n\0zz\r\n2008/04/01,09:01,,b\r\n"s,
         ReadEnd::NulLine,
         {"a"}},
        {"NulInsideALineIsData",
         "2008/04/01,09:00,,a\0b,\"c\0\"\r\n"s,
         ReadEnd::EndOfFile,
         {"a\0b"s}},
        {"NulLineInsideAQuotedField",
         "2008/04/01,09:00,,a\r\n2008/04/01,09:01,,\"b\r\n\0\"\r\n"s,
         ReadEnd::NulLine,
         {"a"}},
        {"InvalidCp932IsKeptAsItStands",
         "2008/04/01,09:00,,\x81\x20\xFF\x82,\xA0\r\n"s,
         ReadEnd::EndOfFile,
         {"\x81\x20\xFF\x82"}},
        {"LoneCarriageReturnIsData",
         "2008/04/01,09:00,,a\rb\r\r\n"s,
         ReadEnd::EndOfFile,
         {"a\rb\r"}},
        {"CrLfInsideQuotesIsOneMarker",
         "2008/04/01,09:00,,\"a\r\r\nb\"\r\n"s,
         ReadEnd::EndOfFile,
         {"a\r" + kMarker + "b"}},
    };
    // A NUL at the start of a line ends the read with NulLine and keeps only earlier rows, even
    // inside a quoted field. A NUL elsewhere, invalid CP932 bytes and a lone CR stay in the field
    // as data. Inside quotes, only the final CR LF of a\r\r\nb becomes the marker.
    for (const auto& c : cases) {
        // Each case reads in Replace mode, so the table holds only that case's rows.
        const std::string path = Write(HeaderLine() + "\r\n" + c.rows);
        EXPECT_EQ(table.ReadScheduleCsv(ScheduleTable::Replace, path, 0).end, c.end) << c.name;
        std::vector<std::string> subjects;
        for (int32_t i = 0; i < table.Count; ++i) subjects.push_back(table.Entries[i].Subject);
        EXPECT_EQ(subjects, c.subjects) << c.name;
    }
    // A NUL line before the header stops the read before any header: nothing is read and the
    // table stays as it was.
    const int32_t countBefore = table.Count;
    // The length 3 is given because the NUL would otherwise end the literal and leave an empty
    // prefix.
    EXPECT_TRUE(table
                    .ReadScheduleCsv(ScheduleTable::Replace,
                                     Write(std::string("\0\r\n", 3) + HeaderLine()), 0)
                    .Failed());
    EXPECT_EQ(table.Count, countBefore);
}

// 1200 rows stop at 999 with RowLimit. Exactly 999 rows and then end of file give EndOfFile, but
// an empty line after the 999th row already reports RowLimit. 998 rows followed by a NUL line end
// with NulLine.
TEST_F(ReaderTest, RowCounterStopsAfter999NewRows) {
    struct Case {
        int rows;
        std::string tail;
        ReadEnd end;
        int32_t count;
    } cases[] = {
        {1200, "", ReadEnd::RowLimit, 999},
        {999, "", ReadEnd::EndOfFile, 999},
        {999, "\r\n", ReadEnd::RowLimit, 999},
        {998, std::string("\0", 1), ReadEnd::NulLine, 998},
    };
    for (const auto& c : cases) {
        const std::string path = Write(HeaderLine() + "\r\n" + Rows(0, c.rows) + c.tail);
        const ImportReport report = table.ReadScheduleCsv(ScheduleTable::Replace, path, 0);
        EXPECT_EQ(report.end, c.end) << c.rows;
        EXPECT_EQ(report.rowsTaken, c.count) << c.rows;
        EXPECT_EQ(table.Count, c.count) << c.rows;
        // The last entry is r<count-1>, so rows are taken from the start of the file in order.
        EXPECT_EQ(table.Entries[c.count - 1].Subject, "r" + std::to_string(c.count - 1));
    }
}

TEST_F(ReaderTest, UnopenableFileChangesNothing) {
    PutEntry(table, 0, 2008, 4, 1, 9, 0, "keep").Options = ImportMark;
    // Both a missing file and a folder path must fail, and the entry keeps its ImportMark.
    for (const std::string& path : {folder / "missing.csv", folder.Path()}) {
        EXPECT_TRUE(table.ReadScheduleCsv(ScheduleTable::Replace, path, 0).Failed());
        ASSERT_EQ(table.Count, 1);
        EXPECT_EQ(table.Entries[0].Options, ImportMark);
    }
}

// A file without the header line (another CSV, an empty or a binary file) is no schedule file:
// in either mode it is a failed read that changes nothing, marks included.
TEST_F(ReaderTest, WithoutHeaderNothingChangesInEitherMode) {
    // Three inputs without the header: a plain row, an empty file, and binary bytes whose length
    // of 10 is spelled out because they hold NULs.
    for (const std::string& bytes :
         {Sj("2008/04/01,09:00,,a\r\n"), std::string(), std::string("\x89PNG\r\n\x1a\n\0\0", 10)}) {
        const std::string path = Write(bytes);
        PutEntry(table, 0, 2008, 4, 1, 9, 0, "keep").Options = ImportMark;
        // Count is reset so each input starts from exactly the one marked entry.
        table.Count = 1;
        for (ScheduleTable::ReadMode mode : {ScheduleTable::Merge, ScheduleTable::Replace}) {
            ImportReport report = table.ReadScheduleCsv(mode, path, 0);
            EXPECT_TRUE(report.Failed()) << static_cast<int>(mode);
            EXPECT_EQ(report.end, ReadEnd::NoHeader);
            ASSERT_EQ(table.Count, 1) << static_cast<int>(mode);
            EXPECT_EQ(table.Entries[0].Subject, "keep");
            EXPECT_EQ(table.Entries[0].Options, ImportMark) << "the marks stay too";
        }
    }
}

// A row matches an existing entry only when start, end and subject agree, case included. The
// fourth row matches the first, so its later values replace the first's. That gives methods 0,1 as
// m2, days 2, 1.5 hours as t90 and options 1.
TEST_F(ReaderTest, MergeMatchesStartEndAndSubject) {
    const std::string first = Write(CsvFile({
        "2008/04/05,10:00,11:00,Review,old body,1,0,0,0,0,0,0,,,0,to",
        "2008/04/05,10:00,11:00,review,case differs",
        "2008/04/05,10:00,11:30,Review,end differs",
        "2008/04/05,10:00,11:00,Review,repeated: later values win,0,1,0,0,0,2,1.5,,,1,to2,cc2,bcc2",
    }));
    EXPECT_TRUE(table.ReadScheduleCsv(ScheduleTable::Merge, first, 0).ReadToEnd());
    EXPECT_EQ(
        DescribeAll(table),
        (std::vector<std::string>{
            "2008/04/05 10:00 w6 end 11:00 m2 d2 t90 o1 s0000 [Review] [repeated: later values "
            "win] [to2] [cc2] [bcc2]",
            "2008/04/05 10:00 w6 end 11:00 m0 d0 t0 o0 s0000 [review] [case differs] [] [] []",
            "2008/04/05 10:00 w6 end 11:30 m0 d0 t0 o0 s0000 [Review] [end differs] [] [] []",
        }));

    // Notification progress and sent-state lines survive a merge of the same rows.
    for (int32_t i = 0; i < 3; ++i) {
        // These progress values and the cleared marks set up the second merge. It must keep
        // SentState and SentStateLine on matched entries while setting ImportMark again.
        table.Entries[i].SentState = static_cast<uint16_t>(i + 1);
        table.Entries[i].SentStateLine = 10 + i;
        table.Entries[i].Options &= ~ImportMark;
    }
    // This entry is not in the file, so the merge leaves it unmarked and KeepMarkedEntries drops
    // it.
    PutEntry(table, 3, 2008, 4, 6, 8, 0, "not in the file");
    EXPECT_TRUE(table.ReadScheduleCsv(ScheduleTable::Merge, first, 0).ReadToEnd());
    ASSERT_EQ(table.Count, 4);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(table.Entries[i].SentState, i + 1);
        EXPECT_EQ(table.Entries[i].SentStateLine, 10 + i);
        EXPECT_NE(table.Entries[i].Options & ImportMark, 0);
    }
    EXPECT_EQ(table.Entries[3].Options & ImportMark, 0);
    table.KeepMarkedEntries();
    EXPECT_EQ(table.Count, 3);

    // A replace read starts every entry afresh.
    EXPECT_TRUE(table.ReadScheduleCsv(ScheduleTable::Replace, first, 0).ReadToEnd());
    // Replace does not match rows against each other, so the duplicate Review row gives a fourth
    // entry. Every entry starts with SentState 0 and SentStateLine -1.
    ASSERT_EQ(table.Count, 4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(table.Entries[i].SentState, 0);
        EXPECT_EQ(table.Entries[i].SentStateLine, -1);
    }
}

// A merge into a full table parses into a scratch entry: matched rows still update their
// entries, new rows are dropped, no slot beyond the last is touched, and the result says the
// read did not take everything.
TEST_F(ReaderTest, MergeIntoAFullTableStopsCleanly) {
    // One Replace read takes at most 999 rows, so a Merge adds the 1000th to fill the table.
    const std::string base = Write(HeaderLine() + "\r\n" + Rows(0, 999));
    ASSERT_TRUE(table.ReadScheduleCsv(ScheduleTable::Replace, base, 0).ReadToEnd());
    const std::string one = Write(HeaderLine() + "\r\n" + Rows(999, 1));
    ASSERT_TRUE(table.ReadScheduleCsv(ScheduleTable::Merge, one, 0).ReadToEnd());
    ASSERT_EQ(table.Count, 1000);

    // r1000 to r1003 are new and find no room. r5 and r999 match existing entries and are updated.
    std::string rows = Rows(1000, 1);          // new: no room
    rows += "2008/04/03,0:5,,r5,updated\r\n";  // matches entry 5
    rows += Rows(1001, 3);
    rows += "2008/04/03,16:39,,r999,updated too\r\n";  // matches the last slot
    EXPECT_TRUE(table.ReadScheduleCsv(ScheduleTable::Merge, Write(HeaderLine() + "\r\n" + rows), 0)
                    .RanOutOfRoom());
    EXPECT_EQ(table.Count, 1000);
    EXPECT_EQ(table.Entries.size(), 1000u);
    EXPECT_EQ(table.Entries[5].Body, "updated");
    EXPECT_EQ(table.Entries[999].Body, "updated too");
    EXPECT_EQ(table.Entries[999].Subject, "r999");
    // Only the two matched entries carry ImportMark afterwards, though the entries read earlier
    // were all marked. So entries this merge does not match end up unmarked.
    int marked = 0;
    for (int32_t i = 0; i < table.Count; ++i)
        marked += (table.Entries[i].Options & ImportMark) != 0;
    EXPECT_EQ(marked, 2);

    // Only matches: nothing was dropped, so the read ends normally.
    EXPECT_TRUE(table.ReadScheduleCsv(ScheduleTable::Merge, one, 0).ReadToEnd());
}

}  // namespace
}  // namespace zentrova::testing
