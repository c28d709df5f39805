#include <benchmark/benchmark.h>

#include <ctime>

#include "display/TestRun.h"
#include "notify/DueRules.h"
#include "schedule/Calendar.h"
#include "schedule/ScheduleTable.h"
#include "settings/Settings.h"

namespace zentrova {
namespace {

class FixedClock final : public Clock {
public:
    explicit FixedClock(const CalendarTime& now) : now_(now) {}
    CalendarTime Now() const override { return now_; }

private:
    CalendarTime now_;
};

CalendarTime At(int year, int month, int day, int hour = 0, int minute = 0) {
    std::tm t = ToTm({year, month, day, hour, minute, 0, 0});
    const std::time_t s = timegm(&t);
    gmtime_r(&s, &t);
    return FromTm(t);
}

// A full table: 1000 entries spread over May 2008, each with its own methods, lead times and
// a subject of ordinary length.
void Fill(ScheduleTable& table) {
    for (int i = 0; i < ScheduleTable::ScheduleCapacity; ++i) {
        ScheduleEntry& entry = table.Entries[i];
        entry = ScheduleEntry{};
        entry.Start = At(2008, 5, 1 + i % 31, 8 + i % 11, (i * 7) % 60);
        entry.StartStamp = schedule::MinuteNumber(entry.Start);
        entry.Methods = static_cast<uint16_t>(1 + i % 31);
        entry.DaysBefore = i % 4;
        entry.TimeBeforeMinutes = 60 * (i % 3);
        entry.EndHour = entry.Start.hour + 1;
        entry.EndMinute = 0;
        entry.Subject = "Project meeting with the regional office, room 4";
        entry.Options = i % 50 == 0 ? OwnSettingsOnly : 0;
    }
    table.Count = ScheduleTable::ScheduleCapacity;
}

// One scan of a full table in which nothing is due yet: the cost of every quiet tick.
void BM_FindDueNothingDue(benchmark::State& state) {
    FixedClock clock(At(2008, 4, 1, 12, 0));
    ScheduleTable table(clock);
    Fill(table);
    const DueParams params{AtTime | DayBefore | SettingsSetTime, 1, 120, 540};
    ScheduleEntry found;
    uint16_t method = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FindDueNotification(table, params, found, method));
    }
}
BENCHMARK(BM_FindDueNothingDue)->Unit(benchmark::kMicrosecond);

// A test run over a month (31 days apart) of a full table, step by step as the dialog drives it.
void BM_SimulateMonth(benchmark::State& state) {
    FixedClock clock(At(2008, 4, 1, 12, 0));
    ScheduleTable table(clock);
    Fill(table);
    NoticeSettings notice;
    notice.NoticeMethods = DayBefore | SettingsSetDays | SettingsSetTime;
    BaseSettings base;
    base.DataAutoRead = 1;
    std::size_t lines = 0;
    for (auto _ : state) {
        TestRun run(table, notice, base);
        run.Start(At(2008, 4, 30), At(2008, 5, 31));
        while (run.Running()) run.Step();
        lines = run.Output().size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["output_bytes"] = static_cast<double>(lines);
}
BENCHMARK(BM_SimulateMonth)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zentrova
