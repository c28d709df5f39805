#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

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

// A month's test run of a full table whose entries each have five methods of their own (at the
// time, on the day, the day before, 2 days and 90 minutes before), as
// simulate_vs_remind.sh gives it to zentrova-cli and Remind. Arguments: the stepping, and 1 to
// run the month at once as the command line does (else step by step as the dialog does).
void BM_SimulateMonth(benchmark::State& state) {
    FixedClock clock(At(2027, 1, 1, 0, 0));
    ScheduleTable table(clock);
    for (int i = 0; i < ScheduleTable::ScheduleCapacity; ++i) {
        ScheduleEntry& entry = table.Entries[i];
        entry = ScheduleEntry{};
        entry.Start = At(2027, 1, 1 + i % 31, 8 + i % 11, (i * 7) % 60);
        entry.StartStamp = schedule::MinuteNumber(entry.Start);
        entry.Methods = AtTime | OnDay | DayBefore | SetDays | SetTime;
        entry.DaysBefore = 2;
        entry.TimeBeforeMinutes = 90;
        entry.EndHour = entry.Start.hour + 1;
        entry.EndMinute = 0;
        entry.Subject = "Project meeting " + std::to_string(i) + " with the regional office";
    }
    table.Count = ScheduleTable::ScheduleCapacity;
    const NoticeSettings notice;
    const BaseSettings base;
    const auto stepping = static_cast<TestRun::Stepping>(state.range(0));
    const bool atOnce = state.range(1) == 1;
    std::size_t bytes = 0;
    for (auto _ : state) {
        TestRun run(table, notice, base, stepping);
        run.Start(At(2027, 1, 1), At(2027, 1, 31));
        if (atOnce) {
            run.RunToEnd();
        } else {
            while (run.Running()) run.Step();
        }
        bytes = run.Output().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SimulateMonth)
    ->ArgNames({"every_minute", "at_once"})
    ->Args({static_cast<int>(TestRun::Stepping::ByMoments), 1})
    ->Args({static_cast<int>(TestRun::Stepping::ByMoments), 0})
    ->Args({static_cast<int>(TestRun::Stepping::EveryMinute), 0})
    ->Unit(benchmark::kMillisecond);

// Start order of a full table, which every digest, listing and file write takes.
void BM_OrderByStart(benchmark::State& state) {
    FixedClock clock(At(2008, 4, 1, 12, 0));
    ScheduleTable table(clock);
    Fill(table);
    std::vector<int32_t> order(ScheduleTable::ScheduleCapacity);
    for (auto _ : state) {
        table.OrderByStart(order.data());
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_OrderByStart)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zentrova
