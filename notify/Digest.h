#pragma once

#include <string>
#include <vector>

#include "ports/Clock.h"
#include "schedule/ScheduleTable.h"
#include "settings/Settings.h"

// Digests: one mail that lists the entries of a day or a week, one line per entry.
//
//   const DigestKindInfo* info = FindDigestKind(kind);     // nullptr for an unknown kind
//   const Digest digest = BuildDigest(doc.table, kind, clock.Now());
//   std::string to = doc.notice.*(info->ToAddress);
//   std::string subject = DigestSubject(doc.notice, digest.Title);
//   std::string body = DigestMailBody(digest);
//   ... on a started mail: AddLog("%s", info->LogText.c_str())
namespace zentrova {

// The numbers are the kinds' numbers of the original design (3 is none); nothing stores them.
enum class DigestKind : int {
    ThisWeek = 1,
    NextWeek = 2,
    Today = 4,
    Tomorrow = 5,
    DayAfterTomorrow = 6,
};

// What the controller needs to know of one digest kind. Texts are CP932.
struct DigestKindInfo {
    DigestKind Kind;
    std::string TitleName;                   // the title before its dates
    std::string NoticeSettings::*ToAddress;  // AddMailToAddress or DaySendMailToAddress
    std::string LogText;                     // logged after the mail was started
    std::string FailureLogText;              // the daily job's failure line; empty for the
                                             // tomorrow and day-after kinds
};

// The five kinds in the order of DigestKind.
const std::vector<DigestKindInfo>& DigestKinds();
const DigestKindInfo* FindDigestKind(DigestKind kind);

// A built digest (CP932).
struct Digest {
    std::string Title;  // at most text::kShortTextBytes
    std::string Text;   // script string expressions joined into lines, at most text::kBodyBytes
};

// The digest of `kind` for the days around `now`: every entry that is not Excluded and starts on
// one of those days, in start order. A text that would pass text::kBodyBytes keeps the entries
// whose whole lines fit and ends with a line "…", so it stays a valid expression and shows that it
// was cut. A value that is no kind gives both empty.
Digest BuildDigest(const ScheduleTable& table, DigestKind kind, const CalendarTime& now);

// BuildDigest's title alone, for a caller that shows only the title (the test run).
std::string DigestTitle(DigestKind kind, const CalendarTime& now);

// "%s %s" of SubjectHed and the title (the title alone when SubjectHed is empty), at most
// text::kShortTextBytes.
std::string DigestSubject(const NoticeSettings& notice, const std::string& title);

// The digest's Text, or "\"スケジュールは有りません。\"" when it lists nothing.
std::string DigestMailBody(const Digest& digest);

}  // namespace zentrova
