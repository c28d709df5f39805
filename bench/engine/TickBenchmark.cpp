// One notification tick over a full table of 1000 entries of which none is due: the cost that
// the engine pays every ten seconds while nothing happens.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "app/Controller.h"
#include "app/Document.h"
#include "ports/Profile.h"
#include "schedule/ImportReport.h"
#include "settings/Settings.h"
#include "support/FakeClock.h"
#include "support/FakeEventLoop.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "text/Encoding.h"

namespace zentrova {
namespace {

// globalMethods: 0 = each entry's own AtTime only; 1 = also every method of the notice
// settings, so that each entry has seven moments to test.
void BM_TickNothingDue(benchmark::State& state) {
    const testing::TempFolder folder;
    const std::string& dir = folder.Path();
    if (dir.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    testing::FakeClock clock(2008, 4, 2, 10, 0);
    MemoryProfile profile;
    profile.SetText(kSectionBase, "TempDir", dir);
    profile.SetInt(kSectionBase, "PastDataCancel", 0);
    profile.SetText(kSectionControl, "BatchDateTime", "2008/04/02 09:00");
    // Settings that can send: otherwise the tick stops before the scan and measures nothing.
    profile.SetText(kSectionMail, "FromAddress", "me@example.com");
    profile.SetInt(kSectionMail, "UseSmtpServer", 0);
    setenv("SENDMAIL", "/bin/true", 1);
    if (state.range(0) == 1) {
        for (const char* name :
             {"SendJustTime", "SendSchDay", "SendDayBefore", "SendSetDay", "SendSetTime"})
            profile.SetInt(kSectionNotice, name, 1);
    }
    const std::string header =
        "予定日付,開始時刻,終了時刻,件名,本文,予定日時,予定日,１日前,指定日数前,指定時間前,"
        "前日数,前時間,予備１,予備２,オプション設定,To,Cc,Bcc,備考\r\n";
    std::string csv = header, last = header;
    for (int i = 0; i < ScheduleTable::ScheduleCapacity; ++i) {
        // Spread over the next years, all after the furthest lead time.
        const int month = 1 + i % 12, day = 1 + i % 28, year = 2010 + i % 20;
        char row[160];
        std::snprintf(row, sizeof row,
                      "%04d/%02d/%02d,%02d:%02d,,entry %d,body,1,0,0,1,1,3,2,,,0,,,,\r\n", year,
                      month, day, i % 24, i % 60, i);
        // One read takes at most 999 new rows; the last slot is filled by a second one.
        (i + 1 < ScheduleTable::ScheduleCapacity ? csv : last) += row;
    }
    std::ofstream(dir + "/s.csv", std::ios::binary) << text::Utf8ToCp932(csv);
    std::ofstream(dir + "/t.csv", std::ios::binary) << text::Utf8ToCp932(last);

    {
        Document doc(clock, profile, dir);
        doc.saveAtExit = false;
        ImportReport read = doc.table.ReadScheduleCsv(ScheduleTable::Replace, dir + "/s.csv", 0);
        if (read.ReadToEnd())
            read = doc.table.ReadScheduleCsv(ScheduleTable::Merge, dir + "/t.csv", 0);
        if (doc.table.Count != ScheduleTable::ScheduleCapacity) {
            state.SkipWithError(("table not full: " + std::to_string(doc.table.Count) + ", read " +
                                 schedule::OutcomeLine(read))
                                    .c_str());
            return;
        }
        doc.notice.NoticeMethods = ComputeNoticeMethods(doc.notice);
        testing::FakeEventLoop loop;
        testing::ScriptedPrompts prompts;
        Controller view(doc, loop, prompts);
        view.Engine().StartNotification();
        if (const std::string problem = view.Engine().DeliveryProblem(); !problem.empty()) {
            state.SkipWithError(("settings cannot send: " + text::Cp932ToUtf8(problem)).c_str());
            return;
        }
        for (auto _ : state) view.Engine().OnTimer(TimerId::Tick);
        if (view.Engine().MailInFlight() || view.Engine().DailyJobState() != 0)
            state.SkipWithError("something was due");
    }
}
BENCHMARK(BM_TickNothingDue)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zentrova

BENCHMARK_MAIN();
