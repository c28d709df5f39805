#include "notify/DueRules.h"

#include <algorithm>
#include <utility>

#include "notify/EntryText.h"
#include "script/ScriptText.h"
#include "text/Encoding.h"
#include "text/Format.h"
#include "text/Literal.h"

namespace zentrova {
namespace {

// Moments are absolute minutes (day number * 1440 + minute of day). They are computed in 64
// bits: a lead time read from a schedule file can be any 32-bit number, and moving a start back
// by it must not overflow.
int64_t DayMoment(int64_t day, int32_t dailyTime) { return day * 1440 + dailyTime; }

int64_t MinuteOf(const ScheduleTable& table, const CalendarTime& t) {
    int32_t day = 0, minute = 0;
    table.DayNumber(t, &day, &minute);
    return static_cast<int64_t>(day) * 1440 + minute;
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
    // before, so the day's notice never comes after the appointment.
    if ((candidates & OnDay) && reached(DayMoment(m >= d ? s : int64_t{s} - 1, d))) return OnDay;
    if ((candidates & AtTime) && reached(start)) return AtTime;
    if ((candidates & SetTime) && reached(start - entry.TimeBeforeMinutes)) return SetTime;
    if ((candidates & SettingsSetTime) && reached(start - params.TimeBeforeMinutes))
        return SettingsSetTime;
    return 0;
}

uint16_t DueMethod(const ScheduleTable& table, const ScheduleEntry& entry, uint16_t candidates,
                   const DueParams& params, const CalendarTime& now) {
    return DueMethodAt(entry, candidates, params, MinuteOf(table, now));
}

uint16_t PendingMethods(const ScheduleEntry& entry, uint16_t sent, uint16_t globalMethods) {
    if ((entry.Options & Excluded) || sent == SentStateClosed) return 0;
    const uint16_t chosen = (entry.Options & OwnSettingsOnly)
                                ? entry.Methods
                                : static_cast<uint16_t>(entry.Methods | globalMethods);
    return static_cast<uint16_t>(chosen & ~sent);
}

int32_t FindDueNotification(ScheduleTable& table, const DueParams& params, ScheduleEntry& found,
                            uint16_t& method) {
    method = 0;
    const int32_t count =
        std::min<int32_t>(table.Count, static_cast<int32_t>(table.Entries.size()));
    if (count <= 0) {
        table.ScanCursor = 0;
        return -1;
    }
    const int64_t now = MinuteOf(table, table.clock().Now());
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
            // Recorded before any mail is written: a notification is never sent twice. A
            // sent-state file that cannot be written keeps the bit in memory only.
            table.SetSentState(index, static_cast<uint16_t>(entry.SentState | due));
            foundIndex = index;
            break;
        }
        index = index + 1 == count ? 0 : index + 1;
    }
    table.ScanCursor = last + 1 == count ? 0 : last + 1;
    return foundIndex;
}

bool DailyJobDue(const ScheduleTable& table, const CalendarTime& last, int32_t dailyTime,
                 const CalendarTime& now) {
    int32_t n = 0, t = 0;
    table.DayNumber(now, &n, &t);
    const int64_t latest = DayMoment(t >= dailyTime ? n : int64_t{n} - 1, dailyTime);
    return MinuteOf(table, last) < latest;
}

int WeekDigestKind(const ScheduleTable& table, const CalendarTime& last, int32_t sendWeekday,
                   const CalendarTime& now) {
    int32_t n = 0, lastDay = 0;
    table.DayNumber(now, &n, nullptr);
    table.DayNumber(last, &lastDay, nullptr);
    const int64_t sendDay = int64_t{n} - now.tm_wday + sendWeekday;
    if (n >= sendDay) return lastDay < sendDay ? 2 : 0;
    return lastDay < sendDay - 7 ? 1 : 0;
}

const std::string& MethodLabel(uint16_t method) {
    static const std::string none;
    switch (method) {
        case AtTime:
            return "[予定日時＿]"_sj;
        case OnDay:
            return "[予定日＿＿]"_sj;
        case DayBefore:
            return "[１日前＿＿]"_sj;
        case SetDays:
            return "[指定日数前]"_sj;
        case SetTime:
            return "[指定時間前]"_sj;
        case SettingsSetDays:
            return "(指定日数前)"_sj;
        case SettingsSetTime:
            return "(指定時間前)"_sj;
        default:
            return none;
    }
}

namespace {

// The entry's address joined with the settings' one: "X;G", or G alone when X is empty.
std::string JoinNotificationAddress(const std::string& own, const std::string& fromSettings) {
    if (own.empty()) return fromSettings;
    return text::Format("%s;%s", own.c_str(), fromSettings.c_str());
}

}  // namespace

std::string NotificationSubject(const ScheduleEntry& entry, const NoticeSettings& notice) {
    const CalendarTime& s = entry.Start;
    std::string core =
        notice.SubAddSchedule == 1
            ? text::Format("%02d/%02d %02d:%02d-%s %s", s.tm_mon + 1, s.tm_mday, s.tm_hour,
                           s.tm_min, EndTimeText(entry).c_str(), entry.Subject.c_str())
            : entry.Subject;
    text::CutCp932(core, kSubjectRoom);
    if (notice.SubjectHed.empty()) return core;
    return text::FormatCut(kSubjectRoom, "%s %s", notice.SubjectHed.c_str(), core.c_str());
}

NotificationMail ComposeNotification(const ScheduleEntry& entry, uint16_t method,
                                     const NoticeSettings& notice) {
    const CalendarTime& s = entry.Start;
    const int year = s.tm_year + 1900, month = s.tm_mon + 1;
    const std::string end = EndTimeText(entry);
    NotificationMail mail;

    mail.Subject = NotificationSubject(entry, notice);

    // The body expression is one script string; it is cut inside the string, between tokens,
    // and closed again, so the mail script always receives a valid expression.
    std::string inside = notice.BodyAddSchedule == 1
                             ? text::Format("%04d/%02d/%02d %02d:%02d-%s", year, month, s.tm_mday,
                                            s.tm_hour, s.tm_min, end.c_str()) +
                                   LineBreakMarker + entry.Body
                             : entry.Body;
    inside.resize(script::ScriptTextPrefixLength(inside, kBodyRoom - 2));
    mail.Body = '"' + inside + '"';

    Recipients recipients = EntryRecipients(entry, notice, JoinNotificationAddress);
    mail.To = std::move(recipients.To);
    mail.Cc = std::move(recipients.Cc);
    mail.Bcc = std::move(recipients.Bcc);

    mail.MethodLogLine = text::Format("%s %02d/%02d %02d:%02d %s", MethodLabel(method).c_str(),
                                      month, s.tm_mday, s.tm_hour, s.tm_min, entry.Subject.c_str());
    mail.NoAddressLogLine =
        text::Format("%s %04d/%02d/%02d %02d:%02d %s", "送信先アドレスが有りません"_sj.c_str(),
                     year, month, s.tm_mday, s.tm_hour, s.tm_min, entry.Subject.c_str());
    return mail;
}

std::string EntryLabel(const ScheduleEntry& entry) {
    const CalendarTime& s = entry.Start;
    return text::Format("%02d/%02d %02d:%02d %s", s.tm_mon + 1, s.tm_mday, s.tm_hour, s.tm_min,
                        entry.Subject.c_str());
}

std::string HourlyLimitLogLine(const ScheduleEntry& entry) {
    return "送信回数オーバー "_sj + EntryLabel(entry);
}

}  // namespace zentrova
