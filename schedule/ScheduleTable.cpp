#include "schedule/ScheduleTable.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "schedule/Calendar.h"

namespace zentrova {

ScheduleTable::ScheduleTable(const Clock& clock, Profile* profile)
    : Entries(ScheduleCapacity), clock_(clock), profile_(profile) {}

void ScheduleTable::CopyEntry(const ScheduleEntry& source, ScheduleEntry& destination) {
    if (&source != &destination) destination = source;
}

void ScheduleTable::OrderByStart(int32_t* out) const {
    if (Count <= 0) return;
    // One key per entry: the start in the high 32 bits, the position counted down in the low
    // ones, so that a plain sort of the keys puts equal starts the later position first, the
    // order the original ranking gave them. The keys lie side by side; a comparison of entries
    // would reach into two entries each time.
    std::vector<int64_t> keys(static_cast<std::size_t>(Count));
    for (int32_t i = 0; i < Count; ++i) {
        keys[i] = int64_t{Entries[i].StartStamp} * (int64_t{1} << 32) + (Count - 1 - i);
    }
    std::sort(keys.begin(), keys.end());
    for (int32_t k = 0; k < Count; ++k) {
        out[k] = Count - 1 - static_cast<int32_t>(keys[k] & 0xFFFFFFFF);
    }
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
    // A read of the user's file marks only its own entries; a calendar source's stay.
    Compact([](const ScheduleEntry& e) {
        return (e.Options & ImportMark) != 0 || SourceOf(e.Options) != 0;
    });
}

int32_t ScheduleTable::KeepSourceEntries() {
    Compact([](const ScheduleEntry& e) { return SourceOf(e.Options) != 0; });
    return Count;
}

void ScheduleTable::PurgeBeforeWeekStart() {
    const CalendarTime now = clock_.Now();
    const int32_t threshold = (schedule::DayNumber(now) - now.weekday) * 1440;
    Compact([threshold](const ScheduleEntry& e) { return e.StartStamp >= threshold; });
}

}  // namespace zentrova
