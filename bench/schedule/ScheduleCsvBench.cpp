#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <iconv.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "schedule/ScheduleTable.h"
#include "text/Encoding.h"

// A schedule file of 999 rows with bodies of about 1 KB of Japanese text, read into the table
// and written back, measured against one iconv pass (CP932 -> UTF-8) over the same file.
// The files live in /dev/shm when it exists, so that the numbers are about the code rather than
// the disk (the writer's fsync costs nothing there).
namespace {

using zentrova::ScheduleTable;

class FixedClock final : public zentrova::Clock {
public:
    zentrova::CalendarTime Now() const override {
        zentrova::CalendarTime t{};
        t.year = 2008;
        t.month = 4;
        t.day = 2;
        t.hour = 9;
        t.weekday = 3;
        return t;
    }
};

std::string Cp932(const std::string& utf8) { return zentrova::text::Utf8ToCp932(utf8); }

struct BenchFiles {
    std::string folder;
    std::string input;
    std::string output;
    std::size_t inputBytes = 0;

    BenchFiles() {
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? "/dev/shm"
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "zentrova-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        input = folder + "/in.csv";
        output = folder + "/out.csv";

        const std::string line =
            Cp932("会議の資料①を表計算ソフトで確認し、能力評価の結果を報告する。ｶﾀｶﾅも含む");
        std::string file =
            Cp932(
                "予定日付,開始時刻,終了時刻,件名,本文,予定日時,予定日,１日前,指定日数前,指定時間前,"
                "前日数,前時間,予備１,予備２,オプション設定,To,Cc,Bcc,備考") +
            "\r\n";
        for (int i = 0; i < 999; ++i) {
            char head[64];
            std::snprintf(head, sizeof head, "2008/%02d/%02d,%02d:%02d,%02d:30,\"", 4 + i / 200,
                          1 + i / 8 % 25, 8 + i % 8, i % 60, 9 + i % 8);
            file += head;
            file += Cp932("定例会議 第") + std::to_string(i) + "\",\"";
            std::string body;
            while (body.size() < 1000) body += line + "\r\n";
            body.resize(body.size() - 2);
            file += body;
            file += "\",1,0,1,0,1,0,1.50,,,00,someone@example.jp;other@example.jp,,,\r\n";
        }
        std::ofstream(input, std::ios::binary)
            .write(file.data(), static_cast<std::streamsize>(file.size()));
        inputBytes = file.size();
    }
    ~BenchFiles() { std::filesystem::remove_all(folder); }
};

BenchFiles& Files() {
    static BenchFiles files;
    return files;
}

void BM_ReadScheduleCsv(benchmark::State& state) {
    FixedClock clock;
    ScheduleTable table(clock);
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.ReadScheduleCsv(ScheduleTable::Replace, Files().input, 0));
    }
    if (table.Count != 999) state.SkipWithError("the file did not read whole");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Files().inputBytes));
}
BENCHMARK(BM_ReadScheduleCsv)->Unit(benchmark::kMillisecond);

void BM_WriteScheduleCsv(benchmark::State& state) {
    FixedClock clock;
    ScheduleTable table(clock);
    // The file is checked below, through what the table writes back.
    (void)table.ReadScheduleCsv(ScheduleTable::Replace, Files().input, 0);
    for (auto _ : state) benchmark::DoNotOptimize(table.WriteScheduleCsv(Files().output).ok());
    const auto written = std::filesystem::file_size(Files().output);
    if (written != Files().inputBytes)
        state.SkipWithError("the file did not write back as it was read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
}
BENCHMARK(BM_WriteScheduleCsv)->Unit(benchmark::kMillisecond);

// The start-up load of a working copy of 999 entries: the table file and the sent-state file,
// which is read whole (so that a read error is told apart from its end) before any state is
// given out.
void BM_LoadWorkingCopy(benchmark::State& state) {
    FixedClock clock;
    const std::string work = Files().folder + "/work";
    std::filesystem::create_directories(work);
    {
        ScheduleTable table(clock);
        // The load is checked below, by the count it gives back.
        (void)table.ReadScheduleCsv(ScheduleTable::Replace, Files().input, 0);
        for (int32_t i = 0; i < table.Count; ++i) table.Entries[i].SentState = 1 + i % 7;
        if (!table.SaveWorkingCopy(work)) state.SkipWithError("no working copy");
    }
    ScheduleTable table(clock);
    for (auto _ : state) benchmark::DoNotOptimize(table.LoadWorkingCopy(work));
    if (table.Count != 999 || table.Entries[998].SentState == 0)
        state.SkipWithError("the working copy did not load whole");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Files().inputBytes));
}
BENCHMARK(BM_LoadWorkingCopy)->Unit(benchmark::kMillisecond);

// One iconv pass: read the file and convert it, as a lower bound for any reader that has to
// look at every byte.
void BM_IconvCp932ToUtf8(benchmark::State& state) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    std::vector<char> in(Files().inputBytes);
    std::vector<char> out(Files().inputBytes * 2);
    for (auto _ : state) {
        const int fd = open(Files().input.c_str(), O_RDONLY);
        std::size_t have = 0;
        for (ssize_t got;
             have < in.size() && (got = read(fd, in.data() + have, in.size() - have)) > 0;)
            have += got;
        close(fd);
        char* src = in.data();
        std::size_t srcLeft = have;
        char* dst = out.data();
        std::size_t dstLeft = out.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1))
            state.SkipWithError("iconv");
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Files().inputBytes));
}
BENCHMARK(BM_IconvCp932ToUtf8)->Unit(benchmark::kMillisecond);

}  // namespace
