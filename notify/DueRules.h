#pragma once

#include <cstdint>
#include <string>

#include "ports/Clock.h"
#include "schedule/ScheduleEntry.h"
#include "schedule/ScheduleTable.h"
#include "settings/Settings.h"

// When an entry is due and by which method, the two calendar rules of the daily job, and the
// composition of a notification mail. Everything here is a function of the table, the notice
// settings and a time, so the real tick and the test run drive the same rules.
//
// The tick:
//   ScheduleEntry found;
//   uint16_t method = 0;
//   if (FindDueNotification(doc.table, MakeDueParams(doc.notice), found, method) >= 0) {
//       NotificationMail mail = ComposeNotification(found, method, doc.notice);
//       if (!mail.HasRecipient()) -> AddLog("%s", mail.NoAddressLogLine.c_str()), no mail
//       else -> fill CMailCtrl from mail, SendMail(2), AddLog("%s", mail.MethodLogLine.c_str())
//   }
// The daily job:
//   DailyJobDue(table, lastStart, notice.DayScheduleTime, now)
//   WeekDigestKind(table, lastWeekDigest, notice.WeekScheduleSendDay, now)  // 0, 1 or 2
namespace zentrova {

// The four notice values that the due rules need.
struct DueParams {
    uint16_t GlobalMethods = 0;       // NoticeMethods: AtTime, OnDay, DayBefore, SettingsSet*
    int32_t DaysBeforeCount = 1;      // K, days, of SettingsSetDays
    int32_t TimeBeforeMinutes = 120;  // H, minutes, of SettingsSetTime
    int32_t DailyTime = 540;          // D, minutes after midnight
};

DueParams MakeDueParams(const NoticeSettings& notice);

// The first of the candidate methods whose moment `now` has reached, tested in the order
// SetDays, SettingsSetDays, DayBefore, OnDay, AtTime, SetTime, SettingsSetTime; 0 when none.
// The entry's start is taken from its StartStamp.
uint16_t DueMethod(const ScheduleTable& table, const ScheduleEntry& entry, uint16_t candidates,
                   const DueParams& params, const CalendarTime& now);

// The same with now given as a minute number (day number * 1440 + minute of day), for loops
// that test many entries at one moment.
uint16_t DueMethodAt(const ScheduleEntry& entry, uint16_t candidates, const DueParams& params,
                     int64_t nowMinute);

// Methods an entry still waits for: its own, plus the global ones unless OwnSettingsOnly,
// less those in `sent`. 0 for an Excluded entry or when sent is SentStateClosed.
uint16_t PendingMethods(const ScheduleEntry& entry, uint16_t sent, uint16_t globalMethods);

// One circular scan from table.ScanCursor at the table clock's now. On a find: `found` is the
// entry as it was, `method` the due bit, the bit is recorded through SetSentState before
// anything is sent, and the entry's index is returned. -1 when nothing is due.
int32_t FindDueNotification(ScheduleTable& table, const DueParams& params, ScheduleEntry& found,
                            uint16_t& method);

// True when the latest daily moment (today's dailyTime when reached, else yesterday's) lies
// after `last`, the start of the last daily job.
bool DailyJobDue(const ScheduleTable& table, const CalendarTime& last, int32_t dailyTime,
                 const CalendarTime& now);

// 2 = next week's digest is due (this week's send day reached since `last`), 1 = this week's
// (last week's send day passed without one), 0 = none. sendWeekday: 0 = Sunday.
int WeekDigestKind(const ScheduleTable& table, const CalendarTime& last, int32_t sendWeekday,
                   const CalendarTime& now);

// The label of a method in the operation log, "[予定日時＿]" ...; empty for other values.
const std::string& MethodLabel(uint16_t method);

// A notification mail ready for the mail sender, and its two possible log lines (CP932).
struct NotificationMail {
    std::string Subject;  // at most text::kShortTextBytes
    std::string Body;     // a script string expression, at most text::kBodyBytes
    std::string To;       // each list at most text::kLineBytes
    std::string Cc;
    std::string Bcc;
    std::string MethodLogLine;  // "%s %02d/%02d %02d:%02d %s" with the method's label
    std::string NoAddressLogLine;  // "送信先アドレスが有りません %04d/%02d/%02d %02d:%02d %s"
    bool HasRecipient() const { return !To.empty(); }
};

// The subject of a notification: SubjectHed, a blank, then (with SubAddSchedule) the start
// and end and the entry's Subject; at most text::kShortTextBytes.
std::string NotificationSubject(const ScheduleEntry& entry, const NoticeSettings& notice);

// Subject, body and recipients of the notification of `entry` (a copy) by `method`.
NotificationMail ComposeNotification(const ScheduleEntry& entry, uint16_t method,
                                     const NoticeSettings& notice);

// "%02d/%02d %02d:%02d %s" of the entry's start month, day, hour, minute and Subject: how log
// lines and the outbox name an entry.
std::string EntryLabel(const ScheduleEntry& entry);

// "送信回数オーバー %02d/%02d %02d:%02d %s": the line for a notification dropped at the
// hourly limit.
std::string HourlyLimitLogLine(const ScheduleEntry& entry);

}  // namespace zentrova
