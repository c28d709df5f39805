#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "notify/DueRules.h"
#include "ports/Clock.h"
#include "schedule/ScheduleTable.h"
#include "settings/Settings.h"

// The test run: a simulated clock runs minute by minute over a range of days and reports,
// without sending anything, the daily jobs, digest titles and notifications the schedule would
// produce. It keeps its own simulated clock and daily-job times and uses only the entries'
// TestSentState, so the real engine can go on working at the same time.
//
//   TestRun run(doc.table, doc.notice, doc.base);   // the live records: edits are seen at once
//   switch (run.Start(first, last)) {
//       case TestRun::LastBeforeFirst: show TestRun::LastBeforeFirstMessage(); break;
//       case TestRun::NeedsConfirmation: if (ask TestRun::LongRangeQuestion()) run.Start(first,
//       last, true); break; case TestRun::Started: start a 200 ms timer; break;
//   }
//   on the timer:  append run.Step() to the output pane; stop the timer when !run.Running()
//   STOP button:   run.Stop();   Cancel: run.Cancel(), close.
//   command line:  print run.Output(), then run.RunToEnd()
// Every text is CP932 with CR LF line ends.
namespace zentrova {

class TestRun {
public:
    enum StartResult { Started, LastBeforeFirst, NeedsConfirmation };

    // How a step finds its minutes. ByMoments goes from one due moment to the next: at the
    // start of each step it takes every entry's next moment (NextDueMoment) and the daily job's
    // (NextDailyJobMoment), and passes over the minutes in which nothing is due. EveryMinute
    // scans the whole table at every simulated minute, as plainly as the rules read; it is the
    // reference the tests hold ByMoments to, byte for byte.
    enum class Stepping { ByMoments, EveryMinute };

    // The table and records are read afresh at every step, so edits between steps are seen;
    // they must outlive the run.
    TestRun(ScheduleTable& table, const NoticeSettings& notice, const BaseSettings& base,
            Stepping stepping = Stepping::ByMoments);

    // Only the year, month and day of the two days count. A range of more than 31 days needs
    // confirmed = true. A refused start changes nothing, not even a run under way; an
    // accepted one replaces it.
    StartResult Start(const CalendarTime& firstDay, const CalendarTime& lastDay,
                      bool confirmed = false);

    // One timer step: at most 60 simulated minutes. Returns the text it appended (empty when
    // none, and always when no run is under way).
    std::string Step();

    // The rest of the run at once, for a caller that holds the table and settings until it
    // ends (the command line): ByMoments then takes the entries' moments once instead of at
    // every step. Returns the text appended.
    std::string RunToEnd();

    // The STOP button: ends the run and appends the forced-end line (also without a run).
    // Returns the text appended.
    std::string Stop();
    // Cancel / close: ends the run without a line.
    void Cancel() { running_ = false; }

    bool Running() const { return running_; }
    const std::string& Output() const { return output_; }
    // The simulated minute that the next step evaluates.
    const CalendarTime& Clock() const { return now_; }

    static const std::string& LastBeforeFirstMessage();
    static const std::string& LongRangeQuestion();

private:
    // Up to `minutes` simulated minutes, or to the end of the run.
    std::string Run(int64_t minutes);
    void StepEveryMinute(std::string& out, int64_t minutes);
    void StepByMoments(std::string& out, int64_t minutes);
    // The entries whose next moment comes before stepEnd, into waiting_.
    void CollectWaiting(const DueParams& params, int64_t stepEnd);
    // The first entry due now, scanning from the first, and its method; -1 when none.
    int32_t ScanFromFirst(const DueParams& params, uint16_t& method) const;
    // One simulated minute: the daily job when due, the hour's count, and the notification
    // of the entry at position by method (none when position < 0).
    void EvaluateMinute(std::string& out, const DueParams& params, int32_t position,
                        uint16_t method);
    void Report(std::string& out, const DueParams& params, int32_t position, uint16_t method);
    // " start-end subject" of the entry at position, the end of each of its lines: written once
    // per call of Run, within which the table does not change.
    const std::string& EntryText(int32_t position);
    void DailyJob(std::string& out);
    // Moves the clock on by minutes, no further than the next midnight, and appends the new
    // day's banner or the end line.
    void Advance(std::string& out, int32_t minutes);
    bool AdvanceMinute();  // true when a new day began

    ScheduleTable& table_;
    const NoticeSettings& notice_;
    const BaseSettings& base_;
    Stepping stepping_;
    bool running_ = false;
    // The simulated minute: the next one the run evaluates.
    CalendarTime now_{};
    // The last day of the run; it ends when now_ passes its 23:59.
    CalendarTime end_{};
    // Starts of the last simulated daily job and week digest.
    CalendarTime lastDaily_{};
    CalendarTime lastWeekly_{};
    int32_t sendsThisHour_ = 0;
    // The hour (DueMoment / 60) the count is for: a jump may skip whole days, so the hour of
    // the day alone would not tell that the hour changed.
    int64_t countedHour_ = -1;
    std::string output_;
    // ByMoments within one step: entries not due yet by (next moment, position), and due
    // entries by position, both heaps with the least on top. The least position is reported
    // first, as the scan from the first entry finds it.
    std::vector<std::pair<int64_t, int32_t>> waiting_;
    std::vector<int32_t> due_;
    // EntryText's texts, each with the number of the call of Run that wrote it.
    std::vector<std::string> entryTexts_;
    std::vector<uint32_t> entryTextRun_;
    uint32_t runNumber_ = 0;
};

}  // namespace zentrova
