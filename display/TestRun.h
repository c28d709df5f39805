#pragma once

#include <cstdint>
#include <string>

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
// Every text is CP932 with CR LF line ends.
namespace zentrova {

class TestRun {
public:
    enum StartResult { Started, LastBeforeFirst, NeedsConfirmation };

    // The table and records are read afresh at every simulated minute; they must outlive the
    // run.
    TestRun(ScheduleTable& table, const NoticeSettings& notice, const BaseSettings& base);

    // Only the year, month and day of the two days count. A range of more than 31 days needs
    // confirmed = true. A refused start changes nothing, not even a run under way; an
    // accepted one replaces it.
    StartResult Start(const CalendarTime& firstDay, const CalendarTime& lastDay,
                      bool confirmed = false);

    // One timer step: at most 60 simulated minutes. Returns the text it appended (empty when
    // none, and always when no run is under way).
    std::string Step();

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
    void EvaluateMinute(std::string& out);
    bool AdvanceMinute();  // true when a new day began
    void DailyJob(std::string& out);
    void Scan(std::string& out);

    ScheduleTable& table_;
    const NoticeSettings& notice_;
    const BaseSettings& base_;
    bool running_ = false;
    // The simulated minute: the next one the run evaluates.
    CalendarTime now_{};
    // The last day of the run; it ends when now_ passes its 23:59.
    CalendarTime end_{};
    // Starts of the last simulated daily job and week digest.
    CalendarTime lastDaily_{};
    CalendarTime lastWeekly_{};
    int32_t sendsThisHour_ = 0;
    int32_t countedHour_ = -1;
    std::string output_;
};

}  // namespace zentrova
