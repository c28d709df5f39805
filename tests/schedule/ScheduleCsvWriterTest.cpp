/*
 * Checks ScheduleTable::WriteScheduleCsv, the hours text conversion and the working copy, against
 * a FakeClock fixed at 2008/04/02 09:00. Tests fill the table with PutEntry or by reading a file,
 * then write it to out.csv in a TempFolder. The bytes are compared with the header line and
 * expected rows, and read files must write back byte for byte and read again the same. A
 * successful write records ScheduleDataSave as 1 in the MemoryProfile. A failed write must leave
 * the previous file, the profile and the marks untouched.
 */
#include <gtest/gtest.h>

#include <climits>

#include "ports/Profile.h"
#include "schedule/ScheduleCsvFormat.h"
#include "support/FileStatusAssert.h"
#include "support/ScheduleTestSupport.h"

namespace zentrova::testing {
namespace {

const std::string kMarker = "\" & VbCrLf & \"";

class WriterTest : public ::testing::Test {
protected:
    // Every call writes to the same out.csv, replacing the previous output. It returns the file's
    // bytes even when the status check fails.
    std::string WriteTable() {
        const std::string path = folder / "out.csv";
        EXPECT_TRUE(Done(table.WriteScheduleCsv(path)));
        return ReadBytes(path);
    }

    FakeClock clock{2008, 4, 2, 9, 0};
    MemoryProfile profile;
    ScheduleTable table{clock, &profile};
    TempFolder folder;
};

TEST_F(WriterTest, EmptyTableIsTheHeaderAlone) {
    EXPECT_EQ(WriteTable(), HeaderLine() + "\r\n");
    EXPECT_EQ(profile.GetInt("ScheduleControl", "ScheduleDataSave", 0), 1);
}

// The documented row must come back identical. Times are zero-padded, subject and body quoted with
// the body's line break restored as CR LF, hours written as 0.00 and options as two digits.
TEST_F(WriterTest, DocumentedRowWritesBackByteForByte) {
    const std::string file = HeaderLine() +
                             "\r\n2008/04/01,09:30,10:00,\"Meeting\",\"Agenda A\r\nAgenda "
                             "B\",1,0,1,0,0,0,0.00,,,00,,,,\r\n";
    WriteBytes(folder / "in.csv", file);
    ASSERT_TRUE(table.ReadScheduleCsv(ScheduleTable::Replace, folder / "in.csv", 0).ReadToEnd());
    EXPECT_EQ(WriteTable(), file);
}

TEST_F(WriterTest, RowFormats) {
    struct Case {
        const char* name;
        // Captureless lambdas in the cases convert to this plain function pointer.
        void (*fill)(ScheduleEntry&);
        std::string row;
    } cases[] = {
        {"NoEndTime", [](ScheduleEntry&) {},
         "2008/04/01,09:30,,\"x\",\"\",0,0,0,0,0,0,0.00,,,00,,,,"},
        {"EndTimeNeedsBothParts", [](ScheduleEntry& e) { e.EndHour = 10; },
         "2008/04/01,09:30,,\"x\",\"\",0,0,0,0,0,0,0.00,,,00,,,,"},
        {"NinetyMinutes", [](ScheduleEntry& e) { e.TimeBeforeMinutes = 90; },
         "2008/04/01,09:30,,\"x\",\"\",0,0,0,0,0,0,1.50,,,00,,,,"},
        {"MinusSixtyAsUnsigned", [](ScheduleEntry& e) { e.TimeBeforeMinutes = -60; },
         "2008/04/01,09:30,,\"x\",\"\",0,0,0,0,0,0,71582787.27,,,00,,,,"},
        {"OptionsWithoutImportMark", [](ScheduleEntry& e) { e.Options = 3 | ImportMark; },
         "2008/04/01,09:30,,\"x\",\"\",0,0,0,0,0,0,0.00,,,03,,,,"},
        {"EveryMethodAndNumber",
         [](ScheduleEntry& e) {
             // Methods 31 | 64 writes 1 in each of the five method columns; bit 64 has no column.
             // DaysBefore is written signed as -2.
             e.Methods = 31 | 64;
             e.DaysBefore = -2;
             e.EndHour = 7;
             e.EndMinute = 5;
         },
         "2008/04/01,09:30,07:05,\"x\",\"\",1,1,1,1,1,-2,0.00,,,00,,,,"},
        {"BodyMarkersBecomeLines", [](ScheduleEntry& e) { e.Body = "a" + kMarker + kMarker + "b"; },
         "2008/04/01,09:30,,\"x\",\"a\r\n\r\nb\",0,0,0,0,0,0,0.00,,,00,,,,"},
        {"PlainAddressesUnquoted",
         [](ScheduleEntry& e) {
             e.To = "a@x;b@y";
             e.Cc = "c@z";
             e.Bcc = "d@w";
         },
         "2008/04/01,09:30,,\"x\",\"\",0,0,0,0,0,0,0.00,,,00,a@x;b@y,c@z,d@w,"},
        {"ValuesTheRowCannotHoldPlainly",
         [](ScheduleEntry& e) {
             // Subject quotes are doubled, while the body keeps its doubled pairs and only its
             // lone quote is doubled. To with a comma and Cc with quotes get quoted, and Bcc with
             // a bare CR is quoted with the CR as written.
             e.Subject = "say \"hi\"";
             e.Body = "q \"\"x\"\" lone\"";
             e.To = "a,b";
             e.Cc = "\"n\" <c@z>";
             e.Bcc = "line\rend";
         },
         "2008/04/01,09:30,,\"say \"\"hi\"\"\",\"q \"\"x\"\" "
         "lone\"\"\",0,0,0,0,0,0,0.00,,,00,\"a,b\",\"\"\"n\"\" <c@z>\","
         "\"line\rend\","},
    };
    for (const auto& c : cases) {
        // Count is set to 0 before PutEntry so each case writes a single row. EndHour alone, as in
        // EndTimeNeedsBothParts, still leaves the end column empty.
        table.Count = 0;
        c.fill(PutEntry(table, 0, 2008, 4, 1, 9, 30));
        EXPECT_EQ(WriteTable(), HeaderLine() + "\r\n" + c.row + "\r\n") << c.name;
        // After the write the entry has no ImportMark. OptionsWithoutImportMark shows the bit is
        // also left out of the column: 3 | ImportMark is written as 03.
        EXPECT_EQ(table.Entries[0].Options & ImportMark, 0) << c.name;
    }
}

TEST_F(WriterTest, RowsInStartOrderEqualStartsLaterPositionFirst) {
    // Starts 40, 10, 20, 50, 30, 20 sort to p1, then the two 20s with slot 5 before slot 2, then
    // p4, p0, p3.
    const int minutes[] = {40, 10, 20, 50, 30, 20};
    for (int i = 0; i < 6; ++i)
        PutEntry(table, i, 2008, 4, 1, 9, minutes[i], "p" + std::to_string(i));
    const std::string file = WriteTable();
    std::vector<std::string> subjects;
    // Each subject is written as ,"pN, so the two characters after the quote give the row order in
    // the file.
    for (std::size_t at = file.find(",\"p"); at != std::string::npos;
         at = file.find(",\"p", at + 1)) {
        subjects.push_back(file.substr(at + 2, 2));
    }
    EXPECT_EQ(subjects, (std::vector<std::string>{"p1", "p5", "p2", "p4", "p0", "p3"}));
}

// Every minute count, negative ones included, must come back from the file as it was.
TEST(HoursTextTest, EveryMinuteCountReadsBack) {
    // Hours text must read back as the same minute count. 19 minutes is 0.3166 hours, written
    // 0.32, and 0.32 × 60 = 19.2 reads back as 19. 1 and 2 minutes give 0.02 and 0.04.
    const struct {
        int32_t minutes;
        const char* text;
    } named[] = {{0, "0.00"},          {90, "1.50"}, {19, "0.32"},
                 {-60, "71582787.27"}, {1, "0.02"},  {2, "0.04"}};
    for (const auto& n : named) EXPECT_EQ(schedule::HoursText(n.minutes), n.text) << n.minutes;
    auto check = [](int32_t m) {
        ASSERT_EQ(schedule::MinutesFromHours(schedule::HoursText(m)), m)
            << m << " " << schedule::HoursText(m);
    };
    for (int32_t m = -100000; m <= 100000; ++m) check(m);
    // The counter is 64-bit so adding 9973 past INT32_MAX cannot overflow. The two ends are
    // checked on their own because the stride does not land on INT32_MAX.
    for (int64_t m = INT32_MIN; m <= INT32_MAX; m += 9973) check(static_cast<int32_t>(m));
    check(INT32_MAX);
    check(INT32_MIN);
}

// Values with quotes, commas and line ends in any field come back from the working copy
// exactly after a restart.
TEST_F(WriterTest, AwkwardValuesReadBackExactly) {
    // Each value goes into the subject and all three address fields. SentState is set to the slot
    // number, so the working copy must keep it too.
    const std::string cases[] = {
        "\"",
        "\"\"",
        "a,b",
        "a\"b,c\"",
        kMarker,
        "x" + kMarker + "y",
        "\r",
        "end\r",
        " lead and trail ",
        Sj("表,ソ\"能"),
    };
    int i = 0;
    for (const std::string& v : cases) {
        ScheduleEntry& e = PutEntry(table, i, 2008, 4, 1, 9, i, v);
        e.To = v;
        e.Cc = v;
        e.Bcc = v;
        e.SentState = static_cast<uint16_t>(i);
        ++i;
    }
    // Body holds the inside of a script string: quotes doubled, line breaks as markers.
    PutEntry(table, i++, 2008, 4, 1, 10, 0, "body").Body =
        "\"\"" + kMarker + "\"\"" + kMarker + kMarker + "\"\"\"\"";
    // This body already holds the marker text, with doubled quotes around it.
    PutEntry(table, i++, 2008, 4, 1, 10, 1, "body").Body = "\"\" & VbCrLf & \"\"";
    PutEntry(table, i++, 2008, 4, 1, 10, 2, "body").Body = "a\r" + kMarker + "\rb\r";
    const std::vector<std::string> before = DescribeAll(table);
    // A second table on the same clock, loading from the same folder, stands for a restart. Its
    // entries must match the DescribeAll taken before saving.
    ASSERT_TRUE(Done(table.SaveWorkingCopy(folder.Path())));
    ScheduleTable restarted(clock);
    ASSERT_EQ(restarted.LoadWorkingCopy(folder.Path()).value(), WorkingCopyLoad::Loaded);
    EXPECT_EQ(DescribeAll(restarted), before);
}

// Japanese text with circled digits, half-width katakana and characters whose second byte is
// a backslash reads, writes back byte for byte and reads again the same.
TEST_F(WriterTest, JapaneseFileRoundTrip) {
    const std::string file = CsvFile({
        "2008/04/07,08:00,,\"週報①の提出\",\"表計算ソフトで作成\r\n能力評価は②へ\r\nｶﾀｶﾅ ﾃｽﾄ "
        "ｿ\",1,0,0,0,0,0,0.00,,,00,"
        "soumu@example.jp,,,",
        "2008/04/"
        "10,09:00,10:30,\"会議：表示と\"\"ソース\"\"\",\"本文③\r\n\"\"引用\"\"\",1,1,0,1,1,3,2.50,,"
        ",01,"
        "\"山田,佐藤\",能@example.jp,表@example.jp,",
        "2008/04/10,13:15,23:59,\"予定　全角空白\",\"\",0,0,1,0,0,0,0.02,,,02,,,,",
        "2100/12/31,23:59,,\"最終\",\"～－∥￠\",0,0,0,0,1,0,71582787.27,,,00,,,,",
    });
    WriteBytes(folder / "in.csv", file);
    ASSERT_TRUE(table.ReadScheduleCsv(ScheduleTable::Replace, folder / "in.csv", 0).ReadToEnd());
    ASSERT_EQ(table.Count, 4);
    // The body's CR LFs read as markers. The subject's doubled quotes become single ones, and the
    // quoted To keeps its comma.
    EXPECT_EQ(Utf8(table.Entries[0].Body),
              "表計算ソフトで作成" + kMarker + "能力評価は②へ" + kMarker + "ｶﾀｶﾅ ﾃｽﾄ ｿ");
    EXPECT_EQ(Utf8(table.Entries[1].Subject), "会議：表示と\"ソース\"");
    EXPECT_EQ(Utf8(table.Entries[1].To), "山田,佐藤");
    // 71582787.27 hours read as -60 minutes, and writing -60 gives the same text back.
    EXPECT_EQ(table.Entries[3].TimeBeforeMinutes, -60);
    const std::vector<std::string> first = DescribeAll(table);
    EXPECT_EQ(WriteTable(), file);
    ASSERT_TRUE(table.ReadScheduleCsv(ScheduleTable::Replace, folder / "out.csv", 0).ReadToEnd());
    EXPECT_EQ(DescribeAll(table), first);
}

// The first table's 40 rows with 100-byte bodies form a previous file that must survive. The
// second table uses its own profile, so any save flag would show there.
TEST_F(WriterTest, FailedWriteLeavesThePreviousFileAndTheMarks) {
    for (int i = 0; i < 40; ++i)
        PutEntry(table, i, 2008, 4, 1, 9, i, "first").Body = std::string(100, 'b');
    const std::string previous = WriteTable();

    MemoryProfile untouched;
    ScheduleTable other(clock, &untouched);
    for (int i = 0; i < 80; ++i)
        PutEntry(other, i, 2008, 4, 2, 9, i, "second").Options = ImportMark;
    {
        // While fullDisk lives, the 80-row write fails with NoSpace, and the error must name
        // out.csv.
        FileSizeLimit fullDisk(1024);
        const os::FileStatus full = other.WriteScheduleCsv(folder / "out.csv");
        ASSERT_FALSE(full.ok());
        EXPECT_EQ(full.error().kind, os::FileErrorKind::NoSpace);
        EXPECT_EQ(full.error().path, folder / "out.csv") << "the file the user named";
    }
    // A path inside a missing subfolder fails with NotFound.
    const os::FileStatus missing = other.WriteScheduleCsv(folder / "missing/out.csv");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, os::FileErrorKind::NotFound);
    // After both failures out.csv still holds the previous bytes and is the only file in the
    // folder. So the failed writes leave no other file behind.
    EXPECT_EQ(ReadBytes(folder / "out.csv"), previous);
    EXPECT_EQ(FolderListing(folder.Path()), std::vector<std::string>{"out.csv"});
    EXPECT_FALSE(untouched.HasInt("ScheduleControl", "ScheduleDataSave"));
    // The marks stay on entries whose write failed.
    EXPECT_EQ(other.Entries[0].Options, ImportMark);
}

}  // namespace
}  // namespace zentrova::testing
