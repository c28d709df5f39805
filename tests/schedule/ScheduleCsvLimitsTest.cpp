#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>

#include "support/ScheduleTestSupport.h"

// Reads at the limits: over-long fields and lines, pieces of the file that end at awkward
// bytes, and very large files. The reader must keep its memory bounded, never split a character
// or a marker, and keep the rows around an over-long one intact.
namespace zentrova::testing {
namespace {

using namespace std::string_literals;

// The most bytes a stored field keeps. A cut never splits a double-byte character, so 20000
// two-byte characters keep 14463 of them (28926 bytes), one byte short.
constexpr std::size_t kFieldLimit = 28927;
// What a line break inside a quoted field becomes in the stored text; it is 14 bytes long, and a
// cut keeps it whole or leaves it out.
const std::string kMarker = "\" & VbCrLf & \"";
const std::string kA = "\x82\xA0";  // a double-byte character

// Builds `times` copies of `unit`; the reserve makes the multi-megabyte blocks below a single
// allocation.
std::string Repeat(const std::string& unit, std::size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

class LimitsTest : public ::testing::Test {
protected:
    // Each call overwrites the same in.csv, so a test sees only its latest rows.
    ImportReport ReadRows(const std::string& rows,
                          ScheduleTable::ReadMode mode = ScheduleTable::Replace) {
        WriteBytes(folder / "in.csv", HeaderLine() + "\r\n" + rows);
        return table.ReadScheduleCsv(mode, folder / "in.csv", 0);
    }

    FakeClock clock{2008, 4, 2, 9, 0};
    ScheduleTable table{clock};
    TempFolder folder;
};

// 28913 bytes plus the 14-byte marker fill the limit exactly, so that marker stays; 28920 plus 14
// would pass it, so that marker is left out.
TEST_F(LimitsTest, OverLongFieldsAreCutWithoutLosingTheRestOfTheRow) {
    struct Case {
        const char* name;
        std::string subject;  // the subject field as it stands in the file
        std::string body;     // the body field as it stands in the file
        std::string expectedSubject;
        std::string expectedBody;
    } cases[] = {
        {"UnquotedSingleBytes", std::string(40000, 'a'), "b", std::string(kFieldLimit, 'a'), "b"},
        {"DoubleBytesEndOnACharacter", "\"" + Repeat(kA, 20000) + "\"", "b", Repeat(kA, 14463),
         "b"},
        {"OddStartStillWhole", "\"x" + Repeat(kA, 20000) + "\"", "b", "x" + Repeat(kA, 14463), "b"},
        {"DoubleByteAcrossTheLimit", std::string(kFieldLimit - 1, 'a') + kA + "zz", "b",
         std::string(kFieldLimit - 1, 'a'), "b"},
        {"InvalidLeadByteWithinTheLimitStays", std::string(kFieldLimit - 1, 'a') + "\x82", "b",
         std::string(kFieldLimit - 1, 'a') + "\x82", "b"},
        {"MarkerAcrossTheLimitIsLeftOut", "s", "\"" + std::string(28920, 'x') + "\r\nmore\"", "s",
         std::string(28920, 'x')},
        {"MarkerBelowTheLimitStays", "s", "\"" + std::string(28913, 'x') + "\r\nmore\"", "s",
         std::string(28913, 'x') + kMarker},
        {"DoubledQuoteIsNotSplit", "s", "\"" + std::string(28926, 'x') + "\"\"\"", "s",
         std::string(28926, 'x')},
        {"QuotedFieldOverManyLines", "s", "\"" + Repeat(std::string(98, 'y') + "\r\n", 1000) + "\"",
         "s", Repeat(std::string(98, 'y') + kMarker, 259).substr(0, kFieldLimit)},
    };
    // The cut row's later cells must still land: the "2" cell gives 120 minutes, and "bcc" is the
    // last field.
    for (const auto& c : cases) {
        const std::string rows = "2008/04/01,09:00,,ok,before\r\n2008/04/01,09:01,," + c.subject +
                                 "," + c.body +
                                 ",1,0,0,0,1,0,2,,,3,to,cc,bcc\r\n2008/04/01,09:02,,ok,after\r\n";
        ASSERT_TRUE(ReadRows(rows).ReadToEnd()) << c.name;
        ASSERT_EQ(table.Count, 3) << c.name;
        const ScheduleEntry& e = table.Entries[1];
        EXPECT_EQ(e.Subject, c.expectedSubject) << c.name;
        EXPECT_EQ(e.Body.size(), c.expectedBody.size()) << c.name;
        EXPECT_EQ(e.Body, c.expectedBody) << c.name;
        EXPECT_EQ(e.Methods, AtTime | SetTime) << c.name;
        EXPECT_EQ(e.TimeBeforeMinutes, 120) << c.name;
        EXPECT_EQ(e.Options, 3 | ImportMark) << c.name;
        EXPECT_EQ(e.Bcc, "bcc") << c.name;
        EXPECT_EQ(table.Entries[0].Body, "before") << c.name;
        EXPECT_EQ(table.Entries[2].Body, "after") << c.name;
    }
}

// The file is read in pieces; whatever byte a piece ends on (half of CR LF, one of two doubled
// quotes, the middle of the header key or of a character), the result is the same.
TEST_F(LimitsTest, PieceBoundariesChangeNothing) {
    // The rows hold CR LF and doubled quotes inside quoted fields, half-width kana, a quoted empty
    // body, a row of only a separator, and a last line without CR LF.
    const std::string rows =
        Sj("2008/04/"
           "07,08:00,,\"週報①\",\"表計算ソフト\r\n能力\r\n\"\"引用\"\"\",1,0,0,0,0,0,0.00,,,00,a@x,"
           "\"b,c\",\r\n"
           "2008/04/10,09:00,10:30,\"\"\"ソ\"\"\",\"ｶﾀｶﾅ\",1,1,0,1,1,3,2.50,,,01,,,,\r\n"
           "2008/04/11,09:00,,x,\"\"\r\n,\r\n2008/04/12,09:00,,last");
    WriteBytes(folder / "plain.csv", HeaderLine() + "\r\n" + rows);
    ASSERT_TRUE(table.ReadScheduleCsv(ScheduleTable::Replace, folder / "plain.csv", 0).ReadToEnd());
    const std::vector<std::string> expected = DescribeAll(table);
    ASSERT_EQ(expected.size(), 4u);

    constexpr std::size_t kPiece = std::size_t{64} * 1024;
    const std::string header = HeaderLine();
    // The first pad makes the whole file exactly one piece long; each further space shifts the
    // piece boundary one byte earlier in the content, until at kPiece it falls just before the
    // header. Every boundary between two bytes of the header and rows is tried once.
    for (std::size_t pad = kPiece - header.size() - rows.size() - 2; pad <= kPiece; ++pad) {
        // Padding before the key moves every later byte across the piece boundary.
        WriteBytes(folder / "padded.csv", std::string(pad, ' ') + header + "\r\n" + rows);
        ASSERT_TRUE(
            table.ReadScheduleCsv(ScheduleTable::Replace, folder / "padded.csv", 0).ReadToEnd())
            << pad;
        ASSERT_EQ(DescribeAll(table), expected) << pad;
    }
}

TEST_F(LimitsTest, NulAtTheStartOfALineAfterAVeryLongLineStops) {
    // The "s" suffix keeps the embedded NUL, which a plain literal would end the string at.
    const std::string rows = "2008/04/01,09:00,,a," + std::string(200000, 'b') + "\r\n"s +
                             "\0\r\n"s + "2008/04/01,09:01,,c\r\n";
    const ImportReport report = ReadRows(rows);
    EXPECT_EQ(report.end, ReadEnd::NulLine);
    EXPECT_EQ(report.rowsTaken, 1);
    ASSERT_EQ(table.Count, 1);
    EXPECT_EQ(table.Entries[0].Body.size(), kFieldLimit);
}

// The first file has far more valid rows than the table holds, so the read stops at 999 entries
// with r998 last. The second alternates bad-date rows with blank lines and ends on one good row
// without CR LF.
TEST_F(LimitsTest, MillionLines) {
    const std::string path = folder / "million.csv";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string header = HeaderLine() + "\r\n";
        std::fwrite(header.data(), 1, header.size(), f);
        for (int i = 0; i < 1000000; ++i)
            std::fprintf(f, "2008/04/03,%d:%d,,r%d,b\r\n", i / 60 % 24, i % 60, i);
        std::fclose(f);
    }
    EXPECT_TRUE(table.ReadScheduleCsv(ScheduleTable::Replace, path, 0).RanOutOfRoom());
    EXPECT_EQ(table.Count, 999);
    EXPECT_EQ(table.Entries[998].Subject, "r998");

    // A million lines that make no row are read to the end.
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string header = HeaderLine() + "\r\n";
        std::fwrite(header.data(), 1, header.size(), f);
        for (int i = 0; i < 1000000; ++i) std::fputs(i % 2 ? "\r\n" : "2008/4,09:00,,bad\r\n", f);
        std::fputs("2008/04/03,09:00,,only", f);
        std::fclose(f);
    }
    EXPECT_TRUE(table.ReadScheduleCsv(ScheduleTable::Replace, path, 0).ReadToEnd());
    ASSERT_EQ(table.Count, 1);
    EXPECT_EQ(table.Entries[0].Subject, "only");
}

// Peak resident size of this process, which the test reads as kilobytes; being a peak, the
// difference across a read shows only how much higher the read pushed it.
long PeakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(LimitsTest, HundredMegabyteLineKeepsMemoryBoundedAndNeighboursIntact) {
    const std::string path = folder / "huge.csv";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string head =
            HeaderLine() + "\r\n2008/04/01,09:00,,before,b1\r\n2008/04/01,09:01,,\"";
        std::fwrite(head.data(), 1, head.size(), f);
        // Each block is 2^20 three-byte units, about 3 MiB; 34 of them make one quoted subject of
        // about 102 MiB.
        const std::string block =
            Repeat(kA + ",", 1 << 20);  // 3 MB of one line, commas inside quotes
        for (int i = 0; i < 34; ++i) std::fwrite(block.data(), 1, block.size(), f);
        const std::string tail = "\",\"b2\",1,0,0,0,0,0,0,,,0,to\r\n2008/04/01,09:02,,after,b3\r\n";
        std::fwrite(tail.data(), 1, tail.size(), f);
        std::fclose(f);
    }
    const long before = PeakResidentKilobytes();
    ASSERT_TRUE(table.ReadScheduleCsv(ScheduleTable::Replace, path, 0).ReadToEnd());
    EXPECT_LT(PeakResidentKilobytes() - before, 32 * 1024) << "kilobytes";
    ASSERT_EQ(table.Count, 3);
    EXPECT_EQ(table.Entries[0].Body, "b1");
    const ScheduleEntry& huge = table.Entries[1];
    // 28926 bytes is 9642 whole units; one more byte would split a character, so the subject ends
    // one byte under the limit.
    EXPECT_EQ(huge.Subject.size(), kFieldLimit - 1);
    EXPECT_EQ(huge.Subject.substr(huge.Subject.size() - 6), kA + "," + kA + ",");
    EXPECT_EQ(huge.Body, "b2");
    EXPECT_EQ(huge.Methods, AtTime);
    EXPECT_EQ(huge.To, "to");
    EXPECT_EQ(table.Entries[2].Body, "b3");
}

}  // namespace
}  // namespace zentrova::testing
