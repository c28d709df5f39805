#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliFixture.h"
#include "CliRunner.h"
#include "ical/IcsLimits.h"
#include "support/TempFolder.h"

// Calendars built to hang or bloat their reader: check refuses each with its reason, and run
// ends on SIGTERM even while it is reading one.
namespace zentrova::testing {
namespace {

using ::testing::HasSubstr;

std::string Calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Hostile//EN\r\n" + body +
           "END:VCALENDAR\r\n";
}

std::string Event(const std::string& lines) {
    return "BEGIN:VEVENT\r\nUID:hostile\r\nDTSTART:20900104T090000\r\n" + lines + "END:VEVENT\r\n";
}

std::string Repeated(const std::string& line, std::size_t count) {
    std::string lines;
    for (std::size_t i = 0; i < count; ++i) lines += line;
    return lines;
}

// No day 30 in February: libical's iterator never returns from its first step.
const std::string kImpossibleRule =
    Calendar(Event("RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\n"));

// The CLI fixture, with files written as the bytes given (calendars are UTF-8, not CP932).
class CliCalendar : public Cli {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = root_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(CliCalendar, CheckRefusesHostileCalendarsWithTheReason) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"impossible rule", kImpossibleRule,
         "読み込みに時間がかかりすぎるため、読み込みを打ち切りました。"},
        {"many EXRULEs", Calendar(Event(Repeated("EXRULE:FREQ=DAILY\r\n", kIcsLimits.rules + 1))),
         "繰り返し(RRULE/EXRULE)が多すぎるため読み込みませんでした。"},
        {"folded RRULEs",
         Calendar(Event(Repeated("RR\r\n ULE:FREQ=DAILY\r\n", kIcsLimits.rules + 1))),
         "繰り返し(RRULE/EXRULE)が多すぎるため読み込みませんでした。"},
        {"many VTIMEZONEs",
         Calendar(Repeated("BEGIN:VTIMEZONE\r\nTZID:Z\r\nBEGIN:STANDARD\r\n"
                           "DTSTART:19700101T000000\r\nTZOFFSETFROM:+0900\r\nTZOFFSETTO:+0900\r\n"
                           "END:STANDARD\r\nEND:VTIMEZONE\r\n",
                           kIcsLimits.timeZones + 1) +
                  Event("")),
         "タイムゾーン(VTIMEZONE)が多すぎるため読み込みませんでした。"},
    };
    for (const Case& c : cases) {
        const CliResult r = Run({"check", Write("hostile.ics", c.bytes)});
        EXPECT_EQ(r.exitCode, 1) << c.name << r.out << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.reason)) << c.name;
    }
}

// A hang-up makes run re-read a calendar that never finishes; SIGTERM during that read still
// ends run as a stop does, with the read given up and nothing of it taken.
TEST_F(CliCalendar, RunEndsOnSigtermDuringAHostileReread) {
    const std::string file = Write("hostile.ics", kImpossibleRule);
    ASSERT_NO_FATAL_FAILURE(SetUpRunFor(file));
    Started run = StartRun();
    ASSERT_GT(run.pid, 0) << run.spawnError;
    CliResult r;
    ASSERT_TRUE(ReadStreams(run, r, Printed("スケジュール通知を開始しました"), 30000)) << r.err;
    SignalProgram(run, SIGHUP);
    EXPECT_TRUE(ReadStreams(run, r, Printed("スケジュールデータ更新メッセージ処理開始"), 30000));
    SignalProgram(run, SIGTERM);
    // A guard against a run that never ends, not a measure of how fast it ends.
    ReadStreams(
        run, r, [](const CliResult&) { return false; }, 60000);
    if (run.out >= 0 || run.err >= 0) {
        SignalProgram(run, SIGKILL);
        ADD_FAILURE() << "run went on after SIGTERM";
    }
    Reap(run, r);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("終了の指示を受けたため、読み込みを取り消しました。"));
    EXPECT_THAT(r.err, HasSubstr("stopped (SIGTERM)"));
}

}  // namespace
}  // namespace zentrova::testing
