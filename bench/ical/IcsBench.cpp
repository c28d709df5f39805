#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ical/IcsRead.h"
#include "os/ChildRun.h"
#include "schedule/ScheduleTable.h"
#include "text/Encoding.h"

// A calendar of 5,000 events (one in twenty-five weekly and endless, the others single) read
// into the table, which fills it; a calendar of 1,000 single events, which fills it exactly;
// the CSV reader over 1,000 rows of the same appointments; and the child process that each
// calendar read runs in, alone. Bodies are about 300 bytes of
// Japanese text. The files live in /dev/shm when it exists.
namespace {

using zentrova::ScheduleTable;

class FixedClock final : public zentrova::Clock {
public:
    zentrova::CalendarTime Now() const override {
        zentrova::CalendarTime t{};
        t.year = 2027;  // 2027/01/04 08:00, a Monday
        t.month = 1;
        t.day = 4;
        t.hour = 8;
        t.weekday = 1;
        return t;
    }
};

const std::string kBody =
    "会議の資料①を表計算ソフトで確認し、能力評価の結果を報告する。ｶﾀｶﾅも含む。"
    "会議の資料①を表計算ソフトで確認し、能力評価の結果を報告する。ｶﾀｶﾅも含む。"
    "会議の資料①を表計算ソフトで確認し、能力評価の結果を報告する。";

std::string Calendar(int events) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\n";
    for (int i = 0; i < events; ++i) {
        char head[256];
        std::snprintf(head, sizeof head,
                      "BEGIN:VEVENT\r\nUID:event-%d@bench\r\nDTSTAMP:20261201T000000Z\r\n"
                      "DTSTART:2027%02d%02dT%02d%02d00Z\r\nDURATION:PT30M\r\n",
                      i, 1 + i / 500 % 12, 5 + i % 20, i % 10, i % 60);
        text += head;
        if (i % 25 == 0) text += "RRULE:FREQ=WEEKLY\r\n";
        text += "SUMMARY:定例会議 第" + std::to_string(i) + "\r\nDESCRIPTION:" + kBody +
                "\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-PT15M\r\n"
                "END:VALARM\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

std::string Csv(int rows) {
    std::string text =
        "予定日付,開始時刻,終了時刻,件名,本文,予定日時,予定日,１日前,指定日数前,指定時間前,"
        "前日数,前時間,予備１,予備２,オプション設定,To,Cc,Bcc,備考\r\n";
    for (int i = 0; i < rows; ++i) {
        char head[64];
        std::snprintf(head, sizeof head, "2027/%02d/%02d,%02d:%02d,%02d:%02d,\"", 1 + i / 500 % 12,
                      5 + i % 20, 9 + i % 10, i % 30, 9 + i % 10, 30 + i % 30);
        text += head;
        text += "定例会議 第" + std::to_string(i) + "\",\"" + kBody +
                "\",0,0,0,0,1,0,0.25,,,00,,,,\r\n";
    }
    return zentrova::text::Utf8ToCp932(text);
}

struct BenchFiles {
    std::string folder;
    std::string calendar5000;
    std::string calendar1000;
    std::string csv1000;

    BenchFiles() {
        setenv("TZ", "Asia/Tokyo", 1);
        tzset();
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? "/dev/shm"
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "zentrova-ics-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        calendar5000 = Write("5000.ics", Calendar(5000));
        calendar1000 = Write("1000.ics", Calendar(1000));
        csv1000 = Write("1000.csv", Csv(1000));
    }
    ~BenchFiles() { std::filesystem::remove_all(folder); }

    std::string Write(const std::string& name, const std::string& text) const {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary).write(text.data(), std::streamsize(text.size()));
        return path;
    }
};

BenchFiles& Files() {
    static BenchFiles files;
    return files;
}

void ReadCalendar(benchmark::State& state, const std::string& path) {
    FixedClock clock;
    ScheduleTable table(clock);
    for (auto _ : state) {
        const zentrova::ImportReport report =
            zentrova::ReadScheduleIcs(table, ScheduleTable::Replace, path, 0, {});
        benchmark::DoNotOptimize(table.Count);
        state.counters["entries"] = table.Count;
        state.counters["notes"] = static_cast<double>(report.rows.size());
    }
}

void BM_ReadCalendar5000IntoFullTable(benchmark::State& state) {
    ReadCalendar(state, Files().calendar5000);
}
BENCHMARK(BM_ReadCalendar5000IntoFullTable)->Unit(benchmark::kMillisecond);

void BM_ReadCalendar1000(benchmark::State& state) { ReadCalendar(state, Files().calendar1000); }
BENCHMARK(BM_ReadCalendar1000)->Unit(benchmark::kMillisecond);

// What the child process of a calendar read costs by itself: a fork, a pipe, an empty answer
// and the wait, from a process holding the benchmark's files.
void BM_ChildProcessAlone(benchmark::State& state) {
    for (auto _ : state) {
        const zentrova::os::ChildResult result =
            zentrova::os::RunInChild([] { return std::string(); }, {5, 64u << 20, 30});
        benchmark::DoNotOptimize(result.end);
    }
}
BENCHMARK(BM_ChildProcessAlone)->Unit(benchmark::kMillisecond);

void BM_ReadCsv1000(benchmark::State& state) {
    FixedClock clock;
    ScheduleTable table(clock);
    for (auto _ : state) {
        // Measured, not checked: the count below says what was taken.
        (void)table.ReadScheduleCsv(ScheduleTable::Replace, Files().csv1000, 0);
        benchmark::DoNotOptimize(table.Count);
        state.counters["entries"] = table.Count;
    }
}
BENCHMARK(BM_ReadCsv1000)->Unit(benchmark::kMillisecond);

}  // namespace
