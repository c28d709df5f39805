#include "schedule/ScheduleTable.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "schedule/Calendar.h"

namespace zentrova {

ScheduleTable::ScheduleTable(const Clock& clock, Profile* profile)
    : Entries(ScheduleCapacity), clock_(clock), profile_(profile) {}

void ScheduleTable::CopyEntry(const ScheduleEntry& source, ScheduleEntry& destination) {
    if (&source != &destination) destination = source;
}

void ScheduleTable::OrderByStart(int32_t* out) const {
    if (Count <= 0) return;
    std::iota(out, out + Count, 0);
    // Equal starts keep the order the original ranking gave them: the later position first.
    std::sort(out, out + Count, [this](int32_t a, int32_t b) {
        const int32_t sa = Entries[a].StartStamp, sb = Entries[b].StartStamp;
        return sa != sb ? sa < sb : a > b;
    });
}

template <typename Pred>
void ScheduleTable::Compact(Pred keep) {
    int32_t w = 0;
    for (int32_t i = 0; i < Count; ++i) {
        if (!keep(Entries[i])) continue;
        if (w != i) Entries[w] = std::move(Entries[i]);
        ++w;
    }
    Count = w;
}

void ScheduleTable::KeepMarkedEntries() {
    Compact([](const ScheduleEntry& e) { return (e.Options & ImportMark) != 0; });
}

void ScheduleTable::PurgeBeforeWeekStart() {
    const CalendarTime now = clock_.Now();
    const int32_t threshold = (schedule::DayNumber(now) - now.weekday) * 1440;
    Compact([threshold](const ScheduleEntry& e) { return e.StartStamp >= threshold; });
}

}  // namespace zentrova
