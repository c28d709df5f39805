#include "display/TestRun.h"

#include <algorithm>
#include <optional>

#include "notify/Digest.h"
#include "notify/DueRules.h"
#include "notify/NotificationLog.h"
#include "schedule/Calendar.h"
#include "text/ByteLimits.h"
#include "text/Format.h"
#include "text/Literal.h"

namespace zentrova {
namespace {

constexpr int kMinutesPerStep = 60;
constexpr std::size_t kLineRoom = text::kLineBytes;

std::string DayBanner(const CalendarTime& t) {
    return text::Format(" <<< %04d年%02d月%02d日に通知する予定を検索します。>>>\r\n"_sjf,
                        t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

// "0000 YYYY/MM/DD hh:mm text" + CR LF: a daily-job line of the simulated minute t.
std::string DailyLine(const CalendarTime& t, const std::string& what) {
    return text::FormatCut(kLineRoom, "0000 %04d/%02d/%02d %02d:%02d %s", t.tm_year + 1900,
                           t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, what.c_str()) +
           "\r\n";
}

// The label of a reported method; the lead-time methods show their counts.
std::string TestLabel(uint16_t method, const ScheduleEntry& entry, const DueParams& params) {
    switch (method) {
        case SetDays:
            return text::Format("[日数前　% 2d]"_sjf, entry.DaysBefore);
        case SetTime:
            return text::Format("[時間前% 4d]"_sjf, entry.TimeBeforeMinutes);
        case SettingsSetDays:
            return text::Format("(日数前　% 2d)"_sjf, params.DaysBeforeCount);
        case SettingsSetTime:
            return text::Format("(時間前% 4d)"_sjf, params.TimeBeforeMinutes);
        default:
            return MethodLabel(method);
    }
}

}  // namespace

TestRun::TestRun(ScheduleTable& table, const NoticeSettings& notice, const BaseSettings& base)
    : table_(table), notice_(notice), base_(base) {}

const std::string& TestRun::LastBeforeFirstMessage() {
    return "終了日付が開始日付より前の日になっています。"_sj;
}

const std::string& TestRun::LongRangeQuestion() {
    return "指定の日数は処理が長くなります。続行しますか？"_sj;
}

TestRun::StartResult TestRun::Start(const CalendarTime& firstDay, const CalendarTime& lastDay,
                                    bool confirmed) {
    CalendarTime first{};
    first.tm_year = firstDay.tm_year;
    first.tm_mon = firstDay.tm_mon;
    first.tm_mday = firstDay.tm_mday;
    CalendarTime end{};
    end.tm_year = lastDay.tm_year;
    end.tm_mon = lastDay.tm_mon;
    end.tm_mday = lastDay.tm_mday;
    end.tm_hour = 23;
    end.tm_min = 59;
    const int32_t f = schedule::DayNumber(first);
    const int32_t l = schedule::DayNumber(end);
    if (l < f) return LastBeforeFirst;
    if (l - f > 31 && !confirmed) return NeedsConfirmation;
    first.tm_wday = schedule::Weekday(f);
    end.tm_wday = schedule::Weekday(l);

    output_.clear();
    now_ = first;
    end_ = end;
    lastDaily_ = first;
    lastWeekly_ = first;
    for (int32_t i = 0; i < table_.Count; ++i) table_.Entries[i].TestSentState = 0;
    running_ = true;
    output_ += DayBanner(first);
    sendsThisHour_ = 0;
    countedHour_ = -1;
    return Started;
}

std::string TestRun::Step() {
    std::string out;
    for (int i = 0; i < kMinutesPerStep && running_; ++i) {
        EvaluateMinute(out);
        const bool newDay = AdvanceMinute();
        if (schedule::DayNumber(now_) > schedule::DayNumber(end_)) {
            running_ = false;
            out += " <<< 予定通知テストを終了します。>>>\r\n"_sj;
        } else if (newDay) {
            out += DayBanner(now_);
        }
    }
    output_ += out;
    return out;
}

std::string TestRun::Stop() {
    running_ = false;
    const std::string& line = " <<< 予定通知テストを強制終了します。>>>\r\n"_sj;
    output_ += line;
    return line;
}

void TestRun::EvaluateMinute(std::string& out) {
    DailyJob(out);
    if (now_.tm_hour != countedHour_) {
        sendsThisHour_ = 0;
        countedHour_ = now_.tm_hour;
    }
    Scan(out);
}

void TestRun::DailyJob(std::string& out) {
    if (!DailyJobDue(lastDaily_, notice_.DayScheduleTime, now_)) return;
    lastDaily_ = now_;
    out += DailyLine(now_, "日次処理の実行"_sj);
    if (base_.DataAutoRead == 1) out += DailyLine(now_, "スケジュールファイル自動読み込み実行"_sj);
    if (const std::optional<DigestKind> kind =
            WeekDigestKind(lastWeekly_, notice_.WeekScheduleSendDay, now_)) {
        lastWeekly_ = now_;
        out += DailyLine(now_, BuildDigest(table_, *kind, now_).Title);
    }
    out += DailyLine(now_, BuildDigest(table_, DigestKind::Today, now_).Title);
}

void TestRun::Scan(std::string& out) {
    const DueParams params = MakeDueParams(notice_);
    const int64_t nowMinute = DueMoment(now_);
    const int32_t count =
        std::min<int32_t>(table_.Count, static_cast<int32_t>(table_.Entries.size()));
    int32_t position = -1;
    uint16_t method = 0;
    // Every simulated minute scans from the first entry: the run reports each due method once.
    for (int32_t i = 0; i < count; ++i) {
        ScheduleEntry& entry = table_.Entries[i];
        // Methods already reported are removed, not toggled: a global method switched off while
        // the test runs must not bring back a method that was reported under it.
        const uint16_t pending = PendingMethods(entry, entry.TestSentState, params.GlobalMethods);
        method = DueMethodAt(entry, pending, params, nowMinute);
        if (method != 0) {
            entry.TestSentState = static_cast<uint16_t>(entry.TestSentState | method);
            position = i;
            break;
        }
    }
    if (position < 0) return;

    const ScheduleEntry& entry = table_.Entries[position];
    const CalendarTime& t = now_;
    const CalendarTime& s = entry.Start;
    std::string prefix =
        text::Format("%04d %04d/%02d/%02d %02d:%02d ", position + 1, t.tm_year + 1900, t.tm_mon + 1,
                     t.tm_mday, t.tm_hour, t.tm_min);
    if (sendsThisHour_ >= kNotificationsPerHour) {
        prefix += "送信回数オーバー "_sj;
    } else {
        ++sendsThisHour_;
    }
    const std::string label = TestLabel(method, entry, params);
    std::string body =
        entry.EndHour < 0 || entry.EndMinute < 0
            ? text::Format("%s %04d/%02d/%02d %02d:%02d-xx:xx %s", label.c_str(), s.tm_year + 1900,
                           s.tm_mon + 1, s.tm_mday, s.tm_hour, s.tm_min, entry.Subject.c_str())
            : text::Format("%s %04d/%02d/%02d %02d:%02d-%02d:%02d %s", label.c_str(),
                           s.tm_year + 1900, s.tm_mon + 1, s.tm_mday, s.tm_hour, s.tm_min,
                           entry.EndHour, entry.EndMinute, entry.Subject.c_str());
    std::string line = prefix + body;
    text::CutCp932(line, kLineRoom);
    out += line;
    out += "\r\n";
}

bool TestRun::AdvanceMinute() {
    CalendarTime& t = now_;
    bool newDay = false;
    if (++t.tm_min >= 60) {
        t.tm_min = 0;
        if (++t.tm_hour >= 24) {
            t.tm_hour = 0;
            newDay = true;
            t.tm_wday = (t.tm_wday + 1) % 7;
            if (++t.tm_mday > schedule::DaysInMonth(t.tm_year + 1900, t.tm_mon)) {
                t.tm_mday = 1;
                if (++t.tm_mon > 11) {
                    t.tm_mon = 0;
                    ++t.tm_year;
                }
            }
        }
    }
    return newDay;
}

}  // namespace zentrova
