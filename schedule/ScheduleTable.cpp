#include "schedule/ScheduleTable.h"

#include <utility>

#include "schedule/Calendar.h"

namespace zentrova {

ScheduleTable::ScheduleTable(const Clock& clock, Profile* profile)
    : Entries(ScheduleCapacity), clock_(clock), profile_(profile) {}

void ScheduleTable::CopyEntry(const ScheduleEntry& source, ScheduleEntry& destination) {
    if (&source != &destination) destination = source;
}

void ScheduleTable::OrderByStart(int32_t* out) const {
    for (int32_t i = 0; i < Count; ++i) {
        const int32_t stamp = Entries[i].StartStamp;
        int32_t rank = 0;
        for (int32_t k = 0; k < Count; ++k) {
            const int32_t other = Entries[k].StartStamp;
            if (other < stamp || (other == stamp && k > i)) ++rank;
        }
        out[rank] = i;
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
