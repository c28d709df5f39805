#include "notify/DueRules.h"

#include <algorithm>

#include "schedule/Calendar.h"

namespace zentrova {
namespace {

// Moments are absolute minutes (day number * 1440 + minute of day). They are computed in 64
// bits: a lead time read from a schedule file can be any 32-bit number, and moving a start back
// by it must not overflow.
int64_t DayMoment(int64_t day, int32_t dailyTime) { return day * 1440 + dailyTime; }

// The moment of each candidate method, in the fixed order of the scan, until `visit` returns
// true. The one place that says when a method is due: DueMethodAt takes the first moment
// reached, NextDueMoment the earliest, so the two cannot disagree.
template <typename Visit>
void VisitMethodMoments(const ScheduleEntry& entry, uint16_t candidates, const DueParams& params,
                        Visit visit) {
    // StartStamp is the minute number of Start, kept with it by every reader; it saves a
    // calendar computation per entry and scan.
    const int64_t start = entry.StartStamp;
    const int32_t s = entry.StartStamp / 1440, m = entry.StartStamp % 1440;
    const int32_t d = params.DailyTime;

    if ((candidates & SetDays) && visit(SetDays, DayMoment(int64_t{s} - entry.DaysBefore, d)))
        return;
    if ((candidates & SettingsSetDays) &&
        visit(SettingsSetDays, DayMoment(int64_t{s} - params.DaysBeforeCount, d)))
        return;
    if ((candidates & DayBefore) && visit(DayBefore, DayMoment(int64_t{s} - 1, d))) return;
    // An entry that starts before the daily time is announced at the daily time of the day
    // before, so the day's notice never comes after the appointment. An all-day entry holds its
    // whole day, whatever its start: its notice comes on that day.
    const bool onItsDay = m >= d || (entry.Options & AllDay);
    if ((candidates & OnDay) && visit(OnDay, DayMoment(onItsDay ? s : int64_t{s} - 1, d))) return;
    if ((candidates & AtTime) && visit(AtTime, start)) return;
    if ((candidates & SetTime) && visit(SetTime, start - entry.TimeBeforeMinutes)) return;
    if (candidates & SettingsSetTime) visit(SettingsSetTime, start - params.TimeBeforeMinutes);
}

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
    uint16_t due = 0;
    if (candidates == 0) return due;
    VisitMethodMoments(entry, candidates, params, [&due, now](uint16_t method, int64_t moment) {
        if (now < moment) return false;
        due = method;
        return true;
    });
    return due;
}

int64_t NextDueMoment(const ScheduleEntry& entry, uint16_t candidates, const DueParams& params) {
    int64_t next = kNeverDue;
    if (candidates == 0) return next;
    VisitMethodMoments(entry, candidates, params, [&next](uint16_t, int64_t moment) {
        next = std::min(next, moment);
        return false;
    });
    return next;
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

int64_t NextDailyJobMoment(const CalendarTime& last, int32_t dailyTime) {
    // The first day whose daily moment lies after the last job's start.
    const int64_t after = DueMoment(last) - dailyTime;
    const int64_t day = (after >= 0 ? after / 1440 : -((1439 - after) / 1440)) + 1;
    // DailyJobDue takes a daily time outside the day as it stands: one before the day's first
    // minute is reached at midnight, one past its last minute never on its own day, so that
    // day's job comes at the next midnight.
    if (dailyTime < 0) return day * 1440;
    if (dailyTime >= 1440) return (day + 1) * 1440;
    return DayMoment(day, dailyTime);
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
