/*
 * Builds the schedule digest mails. DigestKinds maps each kind to its title, recipient field and
 * texts, and DigestDays turns a kind and the current time into a range of day numbers. BuildDigest
 * lists the table's entries in that range in start order, each as a quoted script string joined by
 * script::kScriptLineJoin. It keeps the body within kBodyRoom by ending a cut text with an
 * ellipsis line. DigestSubject and DigestMailBody turn a Digest into the mail's subject and body,
 * with a fixed text when no entry falls in range.
 */
#include "notify/Digest.h"

#include <array>
#include <utility>

#include "notify/EntryText.h"
#include "schedule/Calendar.h"
#include "script/ScriptText.h"
#include "text/ByteLimits.h"
#include "text/Encoding.h"
#include "text/Format.h"
#include "text/Literal.h"

namespace zentrova {
namespace {

constexpr std::size_t kTitleRoom = text::kShortTextBytes;

// When the text is cut, it ends with this line, so the reader sees that entries are missing.
const std::string& EllipsisLine() {
    // A quoted script string like every entry line, so it joins the body the same way.
    static const std::string line = "\"" + "…"_sj + "\"";
    return line;
}

const std::string& WeekdayName(int weekday) {
    static const std::array<std::string, 7> names = {"日"_sj, "月"_sj, "火"_sj, "水"_sj,
                                                     "木"_sj, "金"_sj, "土"_sj};
    return names[static_cast<std::size_t>(weekday)];
}

// One entry as a quoted script string: "MM/DD(曜) HH:MM-end subject".
std::string DigestLine(const ScheduleEntry& entry) {
    const CalendarTime& s = entry.Start;
    int weekday = s.weekday;
    // A weekday outside 0..6 is recomputed from the date, so WeekdayName never reads past its
    // seven names.
    if (weekday < 0 || weekday > 6) weekday = schedule::Weekday(schedule::DayNumber(s));
    // The subject is plain text inside a script string: a quote in it must be doubled.
    return text::Format("\"%02d/%02d(%s) %s-%s %s\"", s.month, s.day, WeekdayName(weekday).c_str(),
                        schedule::FormatTime(s).c_str(), EndTimeText(entry).c_str(),
                        script::EscapeScriptText(entry.Subject).c_str());
}

// A single line too long for the whole room: its own text cut between tokens and closed.
std::string CutLine(const std::string& line, std::size_t room) {
    // Strips the line's outer quotes and cuts the inside to room - 2, so the two quotes added back
    // keep the result within room.
    const std::string_view inside(line.data() + 1, line.size() - 2);
    return '"' + std::string(inside.substr(0, script::ScriptTextPrefixLength(inside, room - 2))) +
           '"';
}

// "2008/04/01" for a day number.
std::string DateOfDay(int32_t dayNumber) {
    int year = 0, month = 0, day = 0;
    schedule::DateFromDayNumber(dayNumber, &year, &month, &day);
    return schedule::FormatDate(year, month, day);
}

std::string Title(const DigestKindInfo& info, int32_t first, int32_t last) {
    // The weekly kinds show their first and last dates; the daily kinds show a single date.
    if (info.Kind == DigestKind::ThisWeek || info.Kind == DigestKind::NextWeek) {
        return text::FormatCut(kTitleRoom, "%s(%s-%s)", info.TitleName.c_str(),
                               DateOfDay(first).c_str(), DateOfDay(last).c_str());
    }
    return text::FormatCut(kTitleRoom, "%s(%s)", info.TitleName.c_str(), DateOfDay(first).c_str());
}

}  // namespace

const std::vector<DigestKindInfo>& DigestKinds() {
    static const std::vector<DigestKindInfo> kinds = {
        {DigestKind::ThisWeek, "今週の予定"_sj, &NoticeSettings::AddMailToAddress,
         "今週のスケジュール通知"_sj, "今週のスケジュール通知失敗"_sj},
        {DigestKind::NextWeek, "次週の予定"_sj, &NoticeSettings::AddMailToAddress,
         "次週のスケジュール通知"_sj, "次週のスケジュール通知失敗"_sj},
        {DigestKind::Today, "今日の予定"_sj, &NoticeSettings::DaySendMailToAddress,
         "今日のスケジュール通知"_sj, "今日のスケジュール通知失敗"_sj},
        {DigestKind::Tomorrow, "明日の予定"_sj, &NoticeSettings::DaySendMailToAddress,
         "明日のスケジュール通知"_sj, ""},
        {DigestKind::DayAfterTomorrow, "明後日の予定"_sj, &NoticeSettings::DaySendMailToAddress,
         "明後日のスケジュール通知"_sj, ""},
    };
    return kinds;
}

const DigestKindInfo* FindDigestKind(DigestKind kind) {
    for (const DigestKindInfo& info : DigestKinds()) {
        if (info.Kind == kind) return &info;
    }
    return nullptr;
}

namespace {

// The first and last day numbers a digest of `kind` lists around now.
std::pair<int32_t, int32_t> DigestDays(DigestKind kind, const CalendarTime& now) {
    const int32_t n = schedule::DayNumber(now);
    // Uses now.weekday as the offset from the week's first day: for day 100 with weekday 3,
    // ThisWeek is days 97..103 and NextWeek is 104..110.
    const int32_t weekStart = n - now.weekday;
    int32_t first = n;
    switch (kind) {
        case DigestKind::ThisWeek:
            first = weekStart;
            break;
        case DigestKind::NextWeek:
            first = weekStart + 7;
            break;
        case DigestKind::Today:
            first = n;
            break;
        case DigestKind::Tomorrow:
            first = n + 1;
            break;
        case DigestKind::DayAfterTomorrow:
            first = n + 2;
            break;
    }
    const int32_t last =
        (kind == DigestKind::ThisWeek || kind == DigestKind::NextWeek) ? first + 6 : first;
    return {first, last};
}

}  // namespace

std::string DigestTitle(DigestKind kind, const CalendarTime& now) {
    const DigestKindInfo* info = FindDigestKind(kind);
    // An unknown kind gives an empty title, as BuildDigest gives an empty Digest.
    if (info == nullptr) return {};
    const auto [first, last] = DigestDays(kind, now);
    return Title(*info, first, last);
}

Digest BuildDigest(const ScheduleTable& table, DigestKind kind, const CalendarTime& now) {
    Digest digest;
    const DigestKindInfo* info = FindDigestKind(kind);
    if (info == nullptr) return digest;

    const auto [first, last] = DigestDays(kind, now);
    digest.Title = Title(*info, first, last);

    // OrderByStart fills the indices of Entries in start order; only the first Count are read.
    std::array<int32_t, ScheduleTable::ScheduleCapacity> order{};
    table.OrderByStart(order.data());
    const std::size_t joinRoom = script::kScriptLineJoin.size();
    const std::size_t ellipsisRoom = joinRoom + EllipsisLine().size();
    std::string& out = digest.Text;
    std::string firstLine;
    std::size_t keep = 0;  // the longest whole-line prefix that leaves room for the ellipsis
    bool overflow = false;
    for (int32_t i = 0; i < table.Count; ++i) {
        const ScheduleEntry& entry = table.Entries[order[i]];
        if (entry.Options & Excluded) continue;
        const int32_t day = schedule::DayNumber(entry.Start);
        if (day < first || day > last) continue;
        std::string line = DigestLine(entry);
        // Kept so that a first line too long even alone can still be shown, cut.
        if (firstLine.empty()) firstLine = line;
        // Stops at the first line that does not fit rather than skipping it, so a shorter later
        // entry never appears after a gap.
        if (out.size() + (out.empty() ? 0 : joinRoom) + line.size() > kBodyRoom) {
            overflow = true;
            break;
        }
        if (!out.empty()) out += script::kScriptLineJoin;
        out += line;
        // keep advances only while the ellipsis would still fit: with, say, kBodyRoom 100 and
        // ellipsisRoom 8, a text of 93 bytes is not kept.
        if (out.size() + ellipsisRoom <= kBodyRoom) keep = out.size();
    }
    if (overflow) {
        // keep is 0 when no whole-line prefix leaves room for the ellipsis; the first line is then
        // cut to kBodyRoom - ellipsisRoom, so the cut line, join and ellipsis still total at most
        // kBodyRoom.
        if (keep > 0) {
            out.resize(keep);
        } else {
            out = CutLine(firstLine, kBodyRoom - ellipsisRoom);
        }
        out += script::kScriptLineJoin;
        out += EllipsisLine();
    }
    return digest;
}

std::string DigestSubject(const NoticeSettings& notice, const std::string& title) {
    // Without a subject head the title stands alone, with no leading space.
    if (notice.SubjectHed.empty()) return text::FormatCut(kSubjectRoom, "%s", title.c_str());
    return text::FormatCut(kSubjectRoom, "%s %s", notice.SubjectHed.c_str(), title.c_str());
}

std::string DigestMailBody(const Digest& digest) {
    // Every listed entry gives a non-empty line, so an empty Text means no entry fell in the
    // range.
    if (!digest.Text.empty()) return digest.Text;
    return "\"" + "スケジュールは有りません。"_sj + "\"";
}

}  // namespace zentrova
