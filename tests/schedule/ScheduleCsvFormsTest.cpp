#include <gtest/gtest.h>

#include <cstdio>

#include "schedule/ImportReport.h"
#include "support/ScheduleTestSupport.h"

// Date and time cells as spreadsheets write them, and files separated by semicolons or tabs:
// each cell reads as the time it shows, or its row is reported; never another time.
namespace zentrova::testing {
namespace {

class FormsTest : public ::testing::Test {
protected:
    // Reads the file and tells what became of its rows: the entries taken, then the report's
    // lines after its summary (UTF-8).
    std::vector<std::string> Read(const std::string& bytes) {
        const std::string path = folder / ("in" + std::to_string(++files_) + ".csv");
        WriteBytes(path, bytes);
        const ImportReport report = table.ReadScheduleCsv(ScheduleTable::Replace, path, 0);
        EXPECT_TRUE(report.ReadToEnd());
        std::vector<std::string> out;
        for (int32_t i = 0; i < table.Count; ++i) out.push_back(Taken(table.Entries[i]));
        const std::vector<std::string> lines = schedule::Lines(report, report.rows.size());
        for (std::size_t i = 1; i < lines.size(); ++i) out.push_back(Utf8(lines[i]));
        return out;
    }

    static std::string Taken(const ScheduleEntry& e) {
        char end[32] = "none";
        if (e.EndHour >= 0) std::snprintf(end, sizeof end, "%02d:%02d", e.EndHour, e.EndMinute);
        char text[96];
        std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d end %s [%s]", e.Start.year,
                      e.Start.month, e.Start.day, e.Start.hour, e.Start.minute, end,
                      Utf8(e.Subject).c_str());
        EXPECT_EQ(e.StartStamp, schedule::MinuteNumber(e.Start)) << text;
        EXPECT_EQ(e.Start.weekday, schedule::Weekday(schedule::DayNumber(e.Start))) << text;
        return text;
    }

    FakeClock clock{2027, 1, 1, 9, 0};
    ScheduleTable table{clock};
    TempFolder folder;

private:
    int files_ = 0;
};

struct FormCase {
    const char* date;  // the cells, UTF-8
    const char* start;
    const char* end;
    const char* result;  // the entry taken ("... [s]"), or the report's line for row 2
};

constexpr char kBadDate[] = "2 行目：予定日付は 2027/01/05 の形で書かれていません";
constexpr char kBadStart[] = "2 行目：開始時刻が正しくありません";
constexpr char kBadEnd[] = "2 行目：終了時刻が正しくありません";
constexpr char kTwoStarts[] = "2 行目：予定日付の時刻と開始時刻が異なります";

const FormCase kFormCases[] = {
    // The forms read before read the same.
    {"2027/03/09", "09:30", "10:00", "2027/03/09 09:30 end 10:00 [s]"},
    {"2027/3/9", "9:5", "10:5", "2027/03/09 09:05 end 10:05 [s]"},
    {" 2027/03/09 ", " 09:30 ", " ", "2027/03/09 09:30 end none [s]"},
    {"2027/03/09", "09:00:00", "17:30:59", "2027/03/09 09:00 end 17:30 [s]"},
    {"2027/03/09", "", "", "2027/03/09 00:00 end none [s]"},
    {"2027/03/09", "10:00", "99:99", "2027/03/09 10:00 end 99:99 [s]"},
    {"2027/02/31", "10:00", "", "2027/02/31 10:00 end none [s]"},
    {"2027/13/01", "10:00", "", "2 行目：予定日付が範囲外です"},
    {"2027/03/09", "24:00", "", kBadStart},
    {"2027/03/09", "10:60", "", kBadStart},
    {"", "10:00", "", "2 行目：予定日付が正しくありません"},
    // Twelve-hour clocks, 時 and 分, full-width digits and colons.
    {"2027/03/09", "1:05 PM", "2:30 pm", "2027/03/09 13:05 end 14:30 [s]"},
    {"2027/03/09", "1:05:00PM", "", "2027/03/09 13:05 end none [s]"},
    {"2027/03/09", "12:30 AM", "12:00 PM", "2027/03/09 00:30 end 12:00 [s]"},
    {"2027/03/09", "午後 1:05", "午後2:00", "2027/03/09 13:05 end 14:00 [s]"},
    {"2027/03/09", "午前11:59", "", "2027/03/09 11:59 end none [s]"},
    {"2027/03/09", "午後0時30分", "", "2027/03/09 12:30 end none [s]"},
    {"2027/03/09", "13時05分", "14時", "2027/03/09 13:05 end 14:00 [s]"},
    {"2027/03/09", "9時5分0秒", "", "2027/03/09 09:05 end none [s]"},
    {"2027/03/09", "１３：０５", "１４:３０", "2027/03/09 13:05 end 14:30 [s]"},
    {"2027/03/09", "13：05", "", "2027/03/09 13:05 end none [s]"},
    {"2027/03/09", "　９：００　", "", "2027/03/09 09:00 end none [s]"},
    // The ISO date, and a time after the date when the time cell is empty or says the same.
    {"2027-03-09", "10:00", "", "2027/03/09 10:00 end none [s]"},
    {"2027/03/09 13:05", "", "14:00", "2027/03/09 13:05 end 14:00 [s]"},
    {"2027-03-09T08:15", "", "", "2027/03/09 08:15 end none [s]"},
    {"2027/3/9 1:05 PM", "13:05", "", "2027/03/09 13:05 end none [s]"},
    {"2027/03/09 13:05", "12:05", "", kTwoStarts},
    // Anything else is reported, whatever digits it begins with.
    {"2027/03/09", "13:05 PM", "", kBadStart},
    {"2027/03/09", "午後13:00", "", kBadStart},
    {"2027/03/09", "13.05", "", kBadStart},
    {"2027/03/09", "13", "", kBadStart},
    {"2027/03/09", "9:00:75", "", kBadStart},
    {"2027/03/09", "+9:00", "", kBadStart},
    {"2027/03/09", "13時05", "", kBadStart},
    // The trail byte of "１" is the letter P: no PM stands in "１M".
    {"2027/03/09", "1:05 １M", "", kBadStart},
    {"2027/03/09", "10:00", "x", kBadEnd},
    {"2027/03/09", "10:00", "2:30 XM", kBadEnd},
    {"01/05/2027", "10:00", "", kBadDate},
    {"２０２７/３/６", "10:00", "", kBadDate},
    {"令和9年1月5日", "10:00", "", kBadDate},
    {"2027/03", "10:00", "", kBadDate},
    {"2027-3-9", "10:00", "", kBadDate},
    {"2027/03/09x", "10:00", "", kBadDate},
    {"2027/03/09 noon", "", "", kBadDate},
};

TEST_F(FormsTest, EachCellReadsAsTheTimeItShowsOrItsRowIsReported) {
    for (const FormCase& c : kFormCases) {
        const std::string row = std::string(c.date) + "," + c.start + "," + c.end + ",s";
        EXPECT_EQ(Read(CsvFile({row})), std::vector<std::string>{c.result}) << row;
    }
}

struct SeparatorCase {
    const char* name;
    char separator;
    bool utf8;
    const char* note;  // the report's line about it; empty for none
};

const SeparatorCase kSeparatorCases[] = {
    {"comma", ',', false, ""},
    {"semicolon", ';', false, "区切り文字はセミコロン(;)として読み込みました"},
    {"tab", '\t', false, "区切り文字はタブとして読み込みました"},
    {"semicolon UTF-8", ';', true, "区切り文字はセミコロン(;)として読み込みました"},
};

// The header line tells the separator; quoting works as for commas, so a quoted field holds the
// other separators (and this one) as text.
TEST_F(FormsTest, TheHeaderLineTellsTheSeparator) {
    for (const SeparatorCase& c : kSeparatorCases) {
        const auto join = [&](const std::vector<std::string>& fields) {
            std::string line;
            for (const std::string& f : fields)
                line += (line.empty() ? "" : std::string(1, c.separator)) + f;
            return line + "\r\n";
        };
        std::string header = Utf8(HeaderLine());
        for (char& ch : header) {
            if (ch == ',') ch = c.separator;
        }
        const std::string rows =
            header + "\r\n" +
            join({"2027/03/09", "13:05", "14:00", "\"a,b;c\td\"", "\"x\r\ny\"", "1", "0", "1"}) +
            join({"2027/03/10", "午後 1:05", "", "件名", "", "0", "0", "0", "0", "0", "0", "1.5",
                  "", "", "0", "\"to@example.com;cc\""});
        const std::string bytes = c.utf8 ? rows : Sj(rows);
        std::vector<std::string> expected = {"2027/03/09 13:05 end 14:00 [a,b;c\td]",
                                             "2027/03/10 13:05 end none [件名]"};
        if (*c.note) expected.push_back(c.note);
        EXPECT_EQ(Read(bytes), expected) << c.name;
        ASSERT_EQ(table.Count, 2) << c.name;
        EXPECT_EQ(Utf8(table.Entries[0].Body), "x\" & VbCrLf & \"y") << c.name;
        EXPECT_EQ(table.Entries[0].Methods, 5) << c.name;
        EXPECT_EQ(table.Entries[1].TimeBeforeMinutes, 90) << c.name;
        EXPECT_EQ(table.Entries[1].To, "to@example.com;cc") << c.name;
    }
}

}  // namespace
}  // namespace zentrova::testing
