/*
 * Formats the operation log's notification lines and the outbox key of an entry from its start,
 * end and subject. MethodLabel names exactly one method bit, and MethodLogLine and
 * HourlyLimitLogLine both put a prefix before EntryLabel.
 */
#include "notify/NotificationLog.h"

#include "schedule/Calendar.h"
#include "text/Format.h"
#include "text/Literal.h"

namespace zentrova {

const std::string& MethodLabel(uint16_t method) {
    // A function-local static, so the empty label returned for a combined or unknown value, such
    // as two bits at once, is a reference that outlives the call.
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

std::string EntryLabel(const ScheduleEntry& entry) {
    const CalendarTime& s = entry.Start;
    return text::Format("%02d/%02d %s %s", s.month, s.day, schedule::FormatTime(s).c_str(),
                        entry.Subject.c_str());
}

// The end hour and minute go in unpadded, as %d, unlike EndTimeText, so an entry without an end
// keeps its negative hour in the key.
std::string NotificationKey(const ScheduleEntry& entry) {
    return text::Format("%s-%d:%d %s", schedule::FormatDateTime(entry.Start).c_str(), entry.EndHour,
                        entry.EndMinute, entry.Subject.c_str());
}

std::string MethodLogLine(const ScheduleEntry& entry, uint16_t method) {
    return MethodLabel(method) + " " + EntryLabel(entry);
}

const std::string& NoAddressReason() { return "送信先アドレスが有りません"_sj; }

std::string NoAddressLogLine(const ScheduleEntry& entry) {
    return text::Format("%s %s %s", NoAddressReason().c_str(),
                        schedule::FormatDateTime(entry.Start).c_str(), entry.Subject.c_str());
}

std::string HourlyLimitLogLine(const ScheduleEntry& entry) {
    return "送信回数オーバー "_sj + EntryLabel(entry);
}

}  // namespace zentrova
