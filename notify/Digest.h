#pragma once

#include <string>
#include <vector>

#include "ports/Clock.h"
#include "schedule/ScheduleTable.h"
#include "settings/Settings.h"

// Digests: one mail that lists the entries of a day or a week, one line per entry.
//
//   const DigestKindInfo* info = FindDigestKind(kind);     // nullptr for an unknown kind
//   BuildDigest(doc.table, kind, clock.Now());             // fills DigestTitle / DigestText
//   std::string to = doc.notice.*(info->ToAddress);
//   std::string subject = DigestSubject(doc.notice, doc.table.DigestTitle);
//   std::string body = DigestMailBody(doc.table);
//   ... on a started mail: AddLog("%s", info->LogText.c_str())
namespace zentrova {

enum DigestKind : int {
    DigestThisWeek = 1,
    DigestNextWeek = 2,
    DigestToday = 4,
    DigestTomorrow = 5,
    DigestDayAfterTomorrow = 6,
};

// What the controller needs to know of one digest kind. Texts are CP932.
struct DigestKindInfo {
    int Kind;
    int CommandId;                           // the main view's menu command
    std::string TitleFormat;                 // printf format of the title
    std::string NoticeSettings::*ToAddress;  // AddMailToAddress or DaySendMailToAddress
    std::string LogText;                     // logged after the mail was started
    std::string FailureLogText;              // the daily job's failure line; empty for 5, 6
};

// The five kinds in the order 1, 2, 4, 5, 6.
const std::vector<DigestKindInfo>& DigestKinds();
const DigestKindInfo* FindDigestKind(int kind);

// Fills table.DigestTitle and table.DigestText for the days of `kind` around `now`: every entry
// that is not Excluded and starts on one of those days, in start order. A text that would pass
// text::kBodyBytes keeps the entries whose whole lines fit and ends with a line "…", so it stays a
// valid expression and shows that it was cut. An unknown kind leaves both empty.
void BuildDigest(ScheduleTable& table, int kind, const CalendarTime& now);

// "%s %s" of SubjectHed and the title (the title alone when SubjectHed is empty), at most
// text::kShortTextBytes.
std::string DigestSubject(const NoticeSettings& notice, const std::string& title);

// The built DigestText, or "\"スケジュールは有りません。\"" when it lists nothing.
std::string DigestMailBody(const ScheduleTable& table);

}  // namespace zentrova
