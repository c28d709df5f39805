#include <benchmark/benchmark.h>

#include <string>

#include "log/OperationLog.h"

namespace zentrova {
namespace {

class FixedClock final : public Clock {
public:
    CalendarTime Now() const override {
        CalendarTime t{};
        t.month = 4;
        t.day = 2;
        t.hour = 9;
        return t;
    }
};

// A line as long as a slot holds: plain text, and a schedule file's subject full of controls.
void AddLine(benchmark::State& state, const std::string& message) {
    FixedClock clock;
    OperationLog log(clock);
    for (auto _ : state) benchmark::DoNotOptimize(log.Add("%s", message.c_str()));
}

void BM_AddPlainLine(benchmark::State& state) { AddLine(state, std::string(112, 'x')); }
BENCHMARK(BM_AddPlainLine);

void BM_AddLineWithControls(benchmark::State& state) {
    std::string message;
    while (message.size() < 112) message += "ab\r\n\t\x1B";
    AddLine(state, message);
}
BENCHMARK(BM_AddLineWithControls);

}  // namespace
}  // namespace zentrova
