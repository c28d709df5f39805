#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "schedule/Calendar.h"
#include "schedule/ScheduleTable.h"
#include "support/FakeClock.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"
#include "text/Encoding.h"

namespace zentrova::testing {

// UTF-8 test text as CP932 bytes; a test that needs invalid bytes writes them as escapes.
inline std::string Sj(const std::string& utf8) {
    std::size_t bad = 0;
    std::string out = text::Utf8ToCp932(utf8, &bad);
    EXPECT_EQ(bad, 0u) << utf8;
    return out;
}

inline std::string Utf8(const std::string& cp932) { return text::Cp932ToUtf8(cp932); }

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> FolderListing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The header line the writer produces (CP932).
inline std::string HeaderLine() {
    return Sj(
        "予定日付,開始時刻,終了時刻,件名,本文,予定日時,予定日,１日前,指定日数前,"
        "指定時間前,前日数,前時間,予備１,予備２,オプション設定,To,Cc,Bcc,備考");
}

// A schedule file: the header, then the given lines (UTF-8, converted), each ended by CR LF.
inline std::string CsvFile(std::initializer_list<std::string> lines) {
    std::string out = HeaderLine() + "\r\n";
    for (const auto& line : lines) out += Sj(line) + "\r\n";
    return out;
}

// An entry as one comparable line of text (UTF-8); ImportMark is left out.
inline std::string Describe(const ScheduleEntry& e) {
    char head[160];
    std::snprintf(head, sizeof head,
                  "%04d/%02d/%02d %02d:%02d w%d end %02d:%02d m%d d%d t%d o%d s%04x", e.Start.year,
                  e.Start.month, e.Start.day, e.Start.hour, e.Start.minute, e.Start.weekday,
                  e.EndHour, e.EndMinute, e.Methods, e.DaysBefore, e.TimeBeforeMinutes,
                  e.Options & 0x7FFF, e.SentState);
    return std::string(head) + " [" + Utf8(e.Subject) + "] [" + Utf8(e.Body) + "] [" + Utf8(e.To) +
           "] [" + Utf8(e.Cc) + "] [" + Utf8(e.Bcc) + "]";
}

inline std::vector<std::string> DescribeAll(const ScheduleTable& table) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < table.Count; ++i) out.push_back(Describe(table.Entries[i]));
    return out;
}

// Puts an entry at position pos (growing Count to cover it), with Start, weekday and StartStamp
// set as the reader sets them.
inline ScheduleEntry& PutEntry(ScheduleTable& table, int32_t pos, int year, int month, int day,
                               int hour, int minute, const std::string& subject = "x") {
    ScheduleEntry& e = table.Entries[pos];
    e = ScheduleEntry{};
    e.Start.year = year;
    e.Start.month = month;
    e.Start.day = day;
    e.Start.hour = hour;
    e.Start.minute = minute;
    e.Start.weekday = schedule::Weekday(schedule::DayNumber(e.Start));
    e.StartStamp = schedule::MinuteNumber(e.Start);
    e.Subject = subject;
    if (table.Count <= pos) table.Count = pos + 1;
    return e;
}

}  // namespace zentrova::testing
