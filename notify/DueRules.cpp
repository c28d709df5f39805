#include "notify/DueRules.h"

#include <algorithm>

#include "schedule/Calendar.h"

namespace zentrova {
namespace {

// Moments are absolute minutes (day number * 1440 + minute of day). They are computed in 64
// bits: a lead time read from a schedule file can be any 32-bit number, and moving a start back
// by it must not overflow.
int64_t DayMoment(int64_t day, int32_t dailyTime) { return day * 1440 + dailyTime; }

}  // namespace

DueParams MakeDueParams(const NoticeSettings& notice) {
    DueParams params;
    params.GlobalMethods = notice.NoticeMethods;
    params.DaysBeforeCount = notice.SendSetDayCount;
    params.TimeBeforeMinutes = notice.SendSetTimeCount;
    params.DailyTime = notice.DayScheduleTime;
    return params;
}

int64_t DueMoment(const CalendarTime& t) {
    return static_cast<int64_t>(schedule::DayNumber(t)) * 1440 + schedule::MinuteOfDay(t);
}

uint16_t DueMethodAt(const ScheduleEntry& entry, uint16_t candidates, const DueParams& params,
                     int64_t now) {
    if (candidates == 0) return 0;
    // StartStamp is the minute number of Start, kept with it by every reader; it saves a
    // calendar computation per entry and scan.
    const int64_t start = entry.StartStamp;
    const int32_t s = entry.StartStamp / 1440, m = entry.StartStamp % 1440;
    const int32_t d = params.DailyTime;
    auto reached = [now](int64_t moment) { return now >= moment; };

    if ((candidates & SetDays) && reached(DayMoment(int64_t{s} - entry.DaysBefore, d)))
        return SetDays;
    if ((candidates & SettingsSetDays) &&
        reached(DayMoment(int64_t{s} - params.DaysBeforeCount, d)))
        return SettingsSetDays;
    if ((candidates & DayBefore) && reached(DayMoment(int64_t{s} - 1, d))) return DayBefore;
    // An entry that starts before the daily time is announced at the daily time of the day
    // before, so the day's notice never comes after the appointment. An all-day entry holds its
    // whole day, whatever its start: its notice comes on that day.
    const bool onItsDay = m >= d || (entry.Options & AllDay);
    if ((candidates & OnDay) && reached(DayMoment(onItsDay ? s : int64_t{s} - 1, d))) return OnDay;
    if ((candidates & AtTime) && reached(start)) return AtTime;
    if ((candidates & SetTime) && reached(start - entry.TimeBeforeMinutes)) return SetTime;
    if ((candidates & SettingsSetTime) && reached(start - params.TimeBeforeMinutes))
        return SettingsSetTime;
    return 0;
}

uint16_t DueMethod(const ScheduleEntry& entry, uint16_t candidates, const DueParams& params,
                   const CalendarTime& now) {
    return DueMethodAt(entry, candidates, params, DueMoment(now));
}

uint16_t PendingMethods(const ScheduleEntry& entry, uint16_t sent, uint16_t globalMethods) {
    if ((entry.Options & Excluded) || sent == SentStateClosed) return 0;
    const uint16_t chosen = (entry.Options & OwnSettingsOnly)
                                ? entry.Methods
                                : static_cast<uint16_t>(entry.Methods | globalMethods);
    return static_cast<uint16_t>(chosen & ~sent);
}

int32_t FindDueEntry(ScheduleTable& table, const DueParams& params, ScheduleEntry& found,
                     uint16_t& method) {
    method = 0;
    const int32_t count =
        std::min<int32_t>(table.Count, static_cast<int32_t>(table.Entries.size()));
    if (count <= 0) {
        table.ScanCursor = 0;
        return -1;
    }
    const int64_t now = DueMoment(table.clock().Now());
    int32_t index = (table.ScanCursor < 0 || table.ScanCursor >= count) ? 0 : table.ScanCursor;
    int32_t foundIndex = -1;
    int32_t last = index;
    for (int32_t visited = 0; visited < count; ++visited) {
        last = index;
        const ScheduleEntry& entry = table.Entries[index];
        const uint16_t pending = PendingMethods(entry, entry.SentState, params.GlobalMethods);
        const uint16_t due = DueMethodAt(entry, pending, params, now);
        if (due != 0) {
            ScheduleTable::CopyEntry(entry, found);
            method = due;
            foundIndex = index;
            break;
        }
        index = index + 1 == count ? 0 : index + 1;
    }
    table.ScanCursor = last + 1 == count ? 0 : last + 1;
    return foundIndex;
}

os::FileStatus MarkNotified(ScheduleTable& table, int32_t index, uint16_t method) {
    // SetSentState refuses a position outside the table.
    const uint16_t sent = index >= 0 && index < table.Count ? table.Entries[index].SentState : 0;
    return table.SetSentState(index, static_cast<uint16_t>(sent | method));
}

int32_t FindDueNotification(ScheduleTable& table, const DueParams& params, ScheduleEntry& found,
                            uint16_t& method, bool* recorded) {
    const int32_t index = FindDueEntry(table, params, found, method);
    // Recorded before any mail is written: a notification is never sent twice. A sent-state
    // file that cannot be written keeps the bit in memory only, and the caller is told.
    if (index >= 0) {
        const bool onDisk = MarkNotified(table, index, method).ok();
        if (recorded) *recorded = onDisk;
    }
    return index;
}

bool DailyJobDue(const CalendarTime& last, int32_t dailyTime, const CalendarTime& now) {
    const int32_t n = schedule::DayNumber(now);
    const int32_t t = schedule::MinuteOfDay(now);
    const int64_t latest = DayMoment(t >= dailyTime ? n : int64_t{n} - 1, dailyTime);
    return DueMoment(last) < latest;
}

std::optional<DigestKind> WeekDigestKind(const CalendarTime& last, int32_t sendWeekday,
                                         const CalendarTime& now) {
    const int32_t n = schedule::DayNumber(now);
    const int32_t lastDay = schedule::DayNumber(last);
    const int64_t sendDay = int64_t{n} - now.weekday + sendWeekday;
    if (n >= sendDay) {
        if (lastDay < sendDay) return DigestKind::NextWeek;
    } else if (lastDay < sendDay - 7) {
        return DigestKind::ThisWeek;
    }
    return std::nullopt;
}

}  // namespace zentrova
