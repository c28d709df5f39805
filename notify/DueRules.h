#pragma once

#include <cstdint>
#include <optional>

#include "notify/Digest.h"
#include "os/FileError.h"
#include "ports/Clock.h"
#include "schedule/ScheduleEntry.h"
#include "schedule/ScheduleTable.h"
#include "settings/Settings.h"

// When an entry is due and by which method, and the two calendar rules of the daily job.
// Everything here is a function of the entries, the notice settings and a time, so the real
// tick and the test run drive the same rules. What the notification says is composed in
// notify/NotificationMail.h, what the log says in notify/NotificationLog.h.
//
// The tick:
//   ScheduleEntry found;
//   uint16_t method = 0;
//   const int32_t index = FindDueEntry(doc.table, MakeDueParams(doc.notice), found, method);
//   if (index >= 0) {
//       if (sendsThisHour >= kNotificationsPerHour) -> MarkNotified, log HourlyLimitLogLine
//       else -> ComposeNotification(found, doc.notice), queue it, MarkNotified, send it
//   }
// The daily job:
//   DailyJobDue(lastStart, notice.DayScheduleTime, now)
//   WeekDigestKind(lastWeekDigest, notice.WeekScheduleSendDay, now)  // none, this or next week
namespace zentrova {

// Notifications started within one clock hour; a due notification beyond them is marked sent
// and dropped. Retries of mails already counted do not count again.
inline constexpr int32_t kNotificationsPerHour = 6;

// The four notice values that the due rules need.
struct DueParams {
    uint16_t GlobalMethods = 0;       // NoticeMethods: AtTime, OnDay, DayBefore, SettingsSet*
    int32_t DaysBeforeCount = 1;      // K, days, of SettingsSetDays
    int32_t TimeBeforeMinutes = 120;  // H, minutes, of SettingsSetTime
    int32_t DailyTime = 540;          // D, minutes after midnight
};

DueParams MakeDueParams(const NoticeSettings& notice);

// Minute number (day number * 1440 + minute of day) of t, each part taken in 32 bits as the
// calendar gives it, then widened: the moments the rules compare.
int64_t DueMoment(const CalendarTime& t);

// The first of the candidate methods whose moment `now` has reached, tested in the order
// SetDays, SettingsSetDays, DayBefore, OnDay, AtTime, SetTime, SettingsSetTime; 0 when none.
// The entry's start is taken from its StartStamp. OnDay is due at the daily time of the start's
// day, or of the day before for an entry that starts before the daily time, unless AllDay.
uint16_t DueMethod(const ScheduleEntry& entry, uint16_t candidates, const DueParams& params,
                   const CalendarTime& now);

// The same with now given as a DueMoment, for loops that test many entries at one moment.
uint16_t DueMethodAt(const ScheduleEntry& entry, uint16_t candidates, const DueParams& params,
                     int64_t nowMinute);

// The first minute (a DueMoment) at which DueMethodAt(entry, candidates, params, ·) is not 0:
// the earliest moment of the candidate methods, kNeverDue when there is none. A method once due
// stays due until it is marked, so an entry needs no look before this minute; after a mark its
// moment is taken again with the methods still pending.
inline constexpr int64_t kNeverDue = INT64_MAX;
int64_t NextDueMoment(const ScheduleEntry& entry, uint16_t candidates, const DueParams& params);

// Methods an entry still waits for: its own, plus the global ones unless OwnSettingsOnly,
// less those in `sent`. 0 for an Excluded entry or when sent is SentStateClosed.
uint16_t PendingMethods(const ScheduleEntry& entry, uint16_t sent, uint16_t globalMethods);

// One circular scan from table.ScanCursor at the table clock's now, which records nothing: on a
// find, `found` is the entry, `method` the due bit, and the entry's index is returned; -1 when
// nothing is due. The cursor moves on behind the entry found either way.
int32_t FindDueEntry(ScheduleTable& table, const DueParams& params, ScheduleEntry& found,
                     uint16_t& method);

// Records that the entry at index has been notified by method (its sent-state line, synced):
// SetSentState's result: the reason when the record is not on disk (the bit is set in memory).
[[nodiscard]] os::FileStatus MarkNotified(ScheduleTable& table, int32_t index, uint16_t method);

// FindDueEntry, then MarkNotified on the entry found, before anything is sent. *recorded (when
// given) tells whether the mark reached the disk. The engine marks an entry only once its mail
// is in the outbox, so it scans with FindDueEntry instead.
int32_t FindDueNotification(ScheduleTable& table, const DueParams& params, ScheduleEntry& found,
                            uint16_t& method, bool* recorded = nullptr);

// True when the latest daily moment (today's dailyTime when reached, else yesterday's) lies
// after `last`, the start of the last daily job.
bool DailyJobDue(const CalendarTime& last, int32_t dailyTime, const CalendarTime& now);

// The first minute (a DueMoment) at which DailyJobDue(last, dailyTime, ·) is true.
int64_t NextDailyJobMoment(const CalendarTime& last, int32_t dailyTime);

// NextWeek when next week's digest is due (this week's send day reached since `last`),
// ThisWeek when this week's is (last week's send day passed without one), none otherwise.
// sendWeekday: 0 = Sunday; the week is the one of now.weekday.
std::optional<DigestKind> WeekDigestKind(const CalendarTime& last, int32_t sendWeekday,
                                         const CalendarTime& now);

}  // namespace zentrova
