#pragma once

#include <cstdint>

#include "schedule/ScheduleEntry.h"

// How a read recognises an appointment that the table already holds, whatever file form it
// came from: the same start, end and subject. A re-read of an unchanged file so matches every
// entry and keeps its notification progress, so nothing is sent twice.
namespace zentrova::schedule {

bool SameAppointment(const ScheduleEntry& entry, const ScheduleEntry& row);

// Position of the first of entries[0, count) that row matches, or -1. An entry matches only a
// row of its own origin (the user's file, or one calendar source): a source never takes over
// the user's entry, nor the user's file a source's.
int32_t FindMatch(const ScheduleEntry* entries, int32_t count, const ScheduleEntry& row);

// Takes a matching row onto its entry: the file's methods, options (marked), body, lead times
// and addresses; the entry's SentState and sent-state line stay. row's texts are consumed.
void TakeOnto(ScheduleEntry& entry, ScheduleEntry& row);

}  // namespace zentrova::schedule
