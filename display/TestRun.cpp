/*
 * Runs the test notification simulation over a date range. Start sets a simulated clock to
 * midnight of the first day and clears every entry's TestSentState. Step and RunToEnd go through
 * Run, which moves the clock either by scanning the whole table each minute or by heaps of each
 * entry's next due moment. Every evaluated minute runs the daily job when due, resets the hourly
 * send count when the absolute hour changes, and reports at most one entry's method, marking it in
 * TestSentState so it is reported only once. Advance moves the clock and writes the day banner or
 * the end line, and all text also collects in output_.
 */
#include "display/TestRun.h"

#include <algorithm>
#include <functional>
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

// Step covers this many simulated minutes per timer call.
constexpr int kMinutesPerStep = 60;
constexpr std::size_t kLineRoom = text::kLineBytes;

std::string DayBanner(const CalendarTime& t) {
    return text::Format(" <<< %04d年%02d月%02d日に通知する予定を検索します。>>>\r\n"_sjf, t.year,
                        t.month, t.day);
}

// "0000 YYYY/MM/DD hh:mm text" + CR LF: a daily-job line of the simulated minute t.
std::string DailyLine(const CalendarTime& t, const std::string& what) {
    return text::FormatCut(kLineRoom, "0000 %s %s", schedule::FormatDateTime(t).c_str(),
                           what.c_str()) +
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

TestRun::TestRun(ScheduleTable& table, const NoticeSettings& notice, const BaseSettings& base,
                 Stepping stepping)
    : table_(table), notice_(notice), base_(base), stepping_(stepping) {}

const std::string& TestRun::LastBeforeFirstMessage() {
    return "終了日付が開始日付より前の日になっています。"_sj;
}

const std::string& TestRun::LongRangeQuestion() {
    return "指定の日数は処理が長くなります。続行しますか？"_sj;
}

TestRun::StartResult TestRun::Start(const CalendarTime& firstDay, const CalendarTime& lastDay,
                                    bool confirmed) {
    // CalendarTime{} zeroes the time fields, so first is 00:00 of firstDay and end is set to 23:59
    // of lastDay; only the dates of the arguments are taken.
    CalendarTime first{};
    first.year = firstDay.year;
    first.month = firstDay.month;
    first.day = firstDay.day;
    CalendarTime end{};
    end.year = lastDay.year;
    end.month = lastDay.month;
    end.day = lastDay.day;
    end.hour = 23;
    end.minute = 59;
    const int32_t f = schedule::DayNumber(first);
    const int32_t l = schedule::DayNumber(end);
    // Both refusals return before any member is touched, so a run already under way goes on
    // unchanged.
    if (l < f) return LastBeforeFirst;
    // A last day 32 or more days after the first needs confirmation; a 31-day difference passes.
    if (l - f > 31 && !confirmed) return NeedsConfirmation;
    first.weekday = schedule::Weekday(f);
    end.weekday = schedule::Weekday(l);

    output_.clear();
    now_ = first;
    end_ = end;
    lastDaily_ = first;
    lastWeekly_ = first;
    // Clearing the marks lets every method of every entry be reported again in the new run.
    for (int32_t i = 0; i < table_.Count; ++i) table_.Entries[i].TestSentState = 0;
    running_ = true;
    output_ += DayBanner(first);
    sendsThisHour_ = 0;
    // -1 matches no real hour, so the first evaluated minute always starts a fresh count.
    countedHour_ = -1;
    return Started;
}

std::string TestRun::Step() { return Run(kMinutesPerStep); }

// end_ is 23:59 and inclusive, hence the +1: from 00:00 of a one-day run this gives 1440 minutes.
std::string TestRun::RunToEnd() {
    // The minutes left: from now to the end of the last day.
    return Run(DueMoment(end_) + 1 - DueMoment(now_));
}

std::string TestRun::Run(int64_t minutes) {
    std::string out;
    // The table may have changed since the last call: no entry's text is taken from it.
    ++runNumber_;
    // Without a run nothing is evaluated, and the empty text is still appended and returned.
    if (running_) {
        if (stepping_ == Stepping::EveryMinute) {
            StepEveryMinute(out, minutes);
        } else {
            StepByMoments(out, minutes);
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

void TestRun::StepEveryMinute(std::string& out, int64_t minutes) {
    for (int64_t i = 0; i < minutes && running_; ++i) {
        // Params are rebuilt every minute, so a settings change is seen at the very next minute.
        const DueParams params = MakeDueParams(notice_);
        uint16_t method = 0;
        const int32_t position = ScanFromFirst(params, method);
        EvaluateMinute(out, params, position, method);
        // Advance may clear running_ on passing the last day, which ends the loop.
        Advance(out, 1);
    }
}

void TestRun::StepByMoments(std::string& out, int64_t minutes) {
    // Nothing the moments depend on changes within a step but the marks the step sets itself,
    // and those move only the marked entry's moment.
    const DueParams params = MakeDueParams(notice_);
    // now is the absolute minute (DueMoment); stepEnd is exclusive.
    int64_t now = DueMoment(now_);
    const int64_t stepEnd = now + minutes;
    CollectWaiting(params, stepEnd);
    const auto later = std::greater<>();
    while (running_ && now < stepEnd) {
        // Entries whose moment has come move from waiting_ to due_; std::greater makes both
        // min-heaps, so the least moment and the least position are on top.
        while (!waiting_.empty() && waiting_.front().first <= now) {
            due_.push_back(waiting_.front().second);
            std::push_heap(due_.begin(), due_.end(), later);
            std::pop_heap(waiting_.begin(), waiting_.end(), later);
            waiting_.pop_back();
        }
        // Recomputed every pass because DailyJob moves lastDaily_ when it runs.
        const int64_t daily = NextDailyJobMoment(lastDaily_, notice_.DayScheduleTime);
        // Nothing is due this minute: the clock jumps to the earliest of the daily job, the step's
        // end, the next waiting moment and the next midnight (at 22:30, MinuteOfDay is 1350, so
        // midnight is 90 minutes on), without evaluating the minutes between.
        if (due_.empty() && daily > now) {
            int64_t next = std::min(daily, stepEnd);
            if (!waiting_.empty()) next = std::min(next, waiting_.front().first);
            // The day's banner is written at midnight.
            next = std::min<int64_t>(next, now - schedule::MinuteOfDay(now_) + 1440);
            Advance(out, static_cast<int32_t>(next - now));
            now = next;
            continue;
        }
        // With position -1 EvaluateMinute only checks the daily job and the hour's count.
        int32_t position = -1;
        uint16_t method = 0;
        if (!due_.empty()) {
            position = due_.front();
            const ScheduleEntry& entry = table_.Entries[position];
            method =
                DueMethodAt(entry, PendingMethods(entry, entry.TestSentState, params.GlobalMethods),
                            params, now);
        }
        EvaluateMinute(out, params, position, method);
        if (position >= 0) {
            const ScheduleEntry& entry = table_.Entries[position];
            // The entry's moment after this report: when it is still now, the entry stays on top
            // of due_ and its next method is reported in the following minute; a moment at or past
            // stepEnd is dropped here and found again by CollectWaiting in a later step.
            const int64_t next = NextDueMoment(
                entry, PendingMethods(entry, entry.TestSentState, params.GlobalMethods), params);
            if (next > now) {
                std::pop_heap(due_.begin(), due_.end(), later);
                due_.pop_back();
                if (next < stepEnd) {
                    waiting_.emplace_back(next, position);
                    std::push_heap(waiting_.begin(), waiting_.end(), later);
                }
            }
        }
        Advance(out, 1);
        ++now;
    }
}

void TestRun::CollectWaiting(const DueParams& params, int64_t stepEnd) {
    waiting_.clear();
    due_.clear();
    // Count is clipped to the vector's size so no index goes past Entries.
    const int32_t count =
        std::min<int32_t>(table_.Count, static_cast<int32_t>(table_.Entries.size()));
    for (int32_t i = 0; i < count; ++i) {
        const ScheduleEntry& entry = table_.Entries[i];
        const uint16_t pending = PendingMethods(entry, entry.TestSentState, params.GlobalMethods);
        if (pending == 0) continue;
        const int64_t next = NextDueMoment(entry, pending, params);
        // Only moments inside this step are queued; later ones are collected by a later step.
        if (next < stepEnd) waiting_.emplace_back(next, i);
    }
    std::make_heap(waiting_.begin(), waiting_.end(), std::greater<>());
}

int32_t TestRun::ScanFromFirst(const DueParams& params, uint16_t& method) const {
    const int64_t nowMinute = DueMoment(now_);
    const int32_t count =
        std::min<int32_t>(table_.Count, static_cast<int32_t>(table_.Entries.size()));
    // Every simulated minute scans from the first entry: the run reports each due method once.
    for (int32_t i = 0; i < count; ++i) {
        const ScheduleEntry& entry = table_.Entries[i];
        // Methods already reported are removed, not toggled: a global method switched off while
        // the test runs must not bring back a method that was reported under it.
        const uint16_t pending = PendingMethods(entry, entry.TestSentState, params.GlobalMethods);
        method = DueMethodAt(entry, pending, params, nowMinute);
        if (method != 0) return i;
    }
    return -1;
}

void TestRun::EvaluateMinute(std::string& out, const DueParams& params, int32_t position,
                             uint16_t method) {
    DailyJob(out);
    // The absolute hour, e.g. DueMoment 125 gives hour 2; a jump over whole days still changes it.
    const int64_t hour = DueMoment(now_) / 60;
    if (hour != countedHour_) {
        sendsThisHour_ = 0;
        countedHour_ = hour;
    }
    if (position >= 0) Report(out, params, position, method);
}

void TestRun::DailyJob(std::string& out) {
    // DailyJobDue compares against lastDaily_, which is set at once so the job fires only once for
    // its time.
    if (!DailyJobDue(lastDaily_, notice_.DayScheduleTime, now_)) return;
    lastDaily_ = now_;
    out += DailyLine(now_, "日次処理の実行"_sj);
    if (base_.DataAutoRead == 1) out += DailyLine(now_, "スケジュールファイル自動読み込み実行"_sj);
    // The week digest, when due, is listed before today's digest.
    if (const std::optional<DigestKind> kind =
            WeekDigestKind(lastWeekly_, notice_.WeekScheduleSendDay, now_)) {
        lastWeekly_ = now_;
        out += DailyLine(now_, DigestTitle(*kind, now_));
    }
    out += DailyLine(now_, DigestTitle(DigestKind::Today, now_));
}

void TestRun::Report(std::string& out, const DueParams& params, int32_t position, uint16_t method) {
    ScheduleEntry& entry = table_.Entries[position];
    // Or-ing the method in removes it from PendingMethods for the rest of the run.
    entry.TestSentState = static_cast<uint16_t>(entry.TestSentState | method);
    std::string line =
        text::Format("%04d %s ", position + 1, schedule::FormatDateTime(now_).c_str());
    // Over the hourly limit the line is still written, tagged, and not counted.
    if (sendsThisHour_ >= kNotificationsPerHour) {
        line += "送信回数オーバー "_sj;
    } else {
        ++sendsThisHour_;
    }
    line += TestLabel(method, entry, params);
    line += EntryText(position);
    // Cut to the line's byte room before CR LF is added.
    text::CutCp932(line, kLineRoom);
    out += line;
    out += "\r\n";
}

const std::string& TestRun::EntryText(int32_t position) {
    // When Entries was resized every cached text is dropped, since positions no longer match.
    if (entryTexts_.size() != table_.Entries.size()) {
        entryTexts_.assign(table_.Entries.size(), {});
        entryTextRun_.assign(table_.Entries.size(), 0);
    }
    std::string& text = entryTexts_[position];
    // Within one call of Run the table does not change, so a text written in this call is reused.
    if (entryTextRun_[position] == runNumber_) return text;
    entryTextRun_[position] = runNumber_;
    const ScheduleEntry& entry = table_.Entries[position];
    const std::string start = schedule::FormatDateTime(entry.Start);
    // A negative end hour or minute means no end time, shown as xx:xx.
    text = entry.EndHour < 0 || entry.EndMinute < 0
               ? text::Format(" %s-xx:xx %s", start.c_str(), entry.Subject.c_str())
               : text::Format(" %s-%s %s", start.c_str(),
                              schedule::FormatTime(entry.EndHour, entry.EndMinute).c_str(),
                              entry.Subject.c_str());
    return text;
}

void TestRun::Advance(std::string& out, int32_t minutes) {
    bool newDay = false;
    // Minutes past midnight are not carried: a total of 1440 or more sets 23:59 and rolls one
    // minute into the next day, e.g. 23:30 + 30 gives 00:00 of the next day. Callers keep jumps
    // within midnight.
    const int32_t minute = schedule::MinuteOfDay(now_) + minutes;
    if (minute < 1440) {
        now_.hour = minute / 60;
        now_.minute = minute % 60;
    } else {
        now_.hour = 23;
        now_.minute = 59;
        newDay = AdvanceMinute();
    }
    // The run ends once the date passes end_'s day; the end line then replaces that day's banner.
    if (schedule::DayNumber(now_) > schedule::DayNumber(end_)) {
        running_ = false;
        out += " <<< 予定通知テストを終了します。>>>\r\n"_sj;
    } else if (newDay) {
        out += DayBanner(now_);
    }
}

// Carries minute into hour, day, month and year, and moves the weekday on by one modulo 7 at each
// midnight.
bool TestRun::AdvanceMinute() {
    CalendarTime& t = now_;
    bool newDay = false;
    if (++t.minute >= 60) {
        t.minute = 0;
        if (++t.hour >= 24) {
            t.hour = 0;
            newDay = true;
            t.weekday = (t.weekday + 1) % 7;
            if (++t.day > schedule::DaysInMonth(t.year, t.month)) {
                t.day = 1;
                if (++t.month > 12) {
                    t.month = 1;
                    ++t.year;
                }
            }
        }
    }
    return newDay;
}

}  // namespace zentrova
