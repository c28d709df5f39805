#include "notify/NotificationMail.h"

#include <utility>

#include "notify/EntryText.h"
#include "schedule/Calendar.h"
#include "script/ScriptText.h"
#include "text/Encoding.h"
#include "text/Format.h"

namespace zentrova {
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
            ? text::Format("%02d/%02d %s-%s %s", s.month, s.day, schedule::FormatTime(s).c_str(),
                           EndTimeText(entry).c_str(), entry.Subject.c_str())
            : entry.Subject;
    text::CutCp932(core, kSubjectRoom);
    if (notice.SubjectHed.empty()) return core;
    return text::FormatCut(kSubjectRoom, "%s %s", notice.SubjectHed.c_str(), core.c_str());
}

NotificationMail ComposeNotification(const ScheduleEntry& entry, const NoticeSettings& notice) {
    const CalendarTime& s = entry.Start;
    NotificationMail mail;

    mail.Subject = NotificationSubject(entry, notice);

    // The body expression is one script string; it is cut inside the string, between tokens,
    // and closed again, so the mail script always receives a valid expression.
    std::string inside =
        notice.BodyAddSchedule == 1
            ? schedule::FormatDateTime(s) + '-' + EndTimeText(entry) + LineBreakMarker + entry.Body
            : entry.Body;
    inside.resize(script::ScriptTextPrefixLength(inside, kBodyRoom - 2));
    mail.Body = '"' + inside + '"';

    Recipients recipients = EntryRecipients(entry, notice, JoinNotificationAddress);
    mail.To = std::move(recipients.To);
    mail.Cc = std::move(recipients.Cc);
    mail.Bcc = std::move(recipients.Bcc);
    return mail;
}

}  // namespace zentrova
