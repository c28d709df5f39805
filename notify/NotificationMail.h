#pragma once

#include <cstdint>
#include <string>

#include "schedule/ScheduleEntry.h"
#include "settings/Settings.h"

// The notification mail of a due entry: subject, body and recipients, ready for the sender.
//
//   NotificationMail mail = ComposeNotification(found, method, doc.notice);
//   if (!mail.HasRecipient()) -> log NoAddressLogLine(found), no mail
//   else -> fill the sender from mail and send it, log MethodLogLine(found, method)
namespace zentrova {

// CP932 texts.
struct NotificationMail {
    std::string Subject;  // at most text::kShortTextBytes
    std::string Body;     // a script string expression, at most text::kBodyBytes
    std::string To;       // each list at most text::kLineBytes
    std::string Cc;
    std::string Bcc;
    bool HasRecipient() const { return !To.empty(); }
};

// The subject of a notification: SubjectHed, a blank, then (with SubAddSchedule) the start
// and end and the entry's Subject; at most text::kShortTextBytes.
std::string NotificationSubject(const ScheduleEntry& entry, const NoticeSettings& notice);

// Subject, body and recipients of the notification of `entry` (a copy); the same whichever
// method made it due.
NotificationMail ComposeNotification(const ScheduleEntry& entry, const NoticeSettings& notice);

}  // namespace zentrova
