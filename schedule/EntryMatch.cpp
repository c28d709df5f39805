/*
 * Recognises a file row as an appointment the table already holds, and moves the row's contents
 * onto that entry. FindMatch scans the entries in order, testing origin before the appointment
 * itself. TakeOnto is meant for the entry it found: start, end and subject are not assigned
 * because a match already makes them equal to the row's.
 */
#include "schedule/EntryMatch.h"

namespace zentrova::schedule {

bool SameAppointment(const ScheduleEntry& entry, const ScheduleEntry& row) {
    const CalendarTime& a = entry.Start;
    const CalendarTime& b = row.Start;
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && entry.EndHour == row.EndHour &&
           entry.EndMinute == row.EndMinute && entry.Subject == row.Subject;
}

int32_t FindMatch(const ScheduleEntry* entries, int32_t count, const ScheduleEntry& row) {
    for (int32_t k = 0; k < count; ++k) {
        if (SourceOf(entries[k].Options) == SourceOf(row.Options) &&
            SameAppointment(entries[k], row)) {
            return k;
        }
    }
    return -1;
}

void TakeOnto(ScheduleEntry& entry, ScheduleEntry& row) {
    entry.Methods = row.Methods;
    entry.Options = static_cast<uint16_t>(row.Options | ImportMark);
    // Swapping rather than copying leaves the entry's old body and addresses in row, so row no
    // longer holds the file's texts afterwards.
    entry.Body.swap(row.Body);
    entry.TimeBeforeMinutes = row.TimeBeforeMinutes;
    entry.DaysBefore = row.DaysBefore;
    entry.To.swap(row.To);
    entry.Cc.swap(row.Cc);
    entry.Bcc.swap(row.Bcc);
}

}  // namespace zentrova::schedule
