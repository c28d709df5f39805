#include <cstdio>
#include <string>

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "display/TestRun.h"
#include "schedule/Calendar.h"

// simulate FIRST LAST: the test run over whole days, printed at once instead of paced.
namespace zentrova::cli {
namespace {

// YYYY-MM-DD, a real calendar date of 1900-2099.
std::optional<CalendarTime> ParseDay(const std::string& s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
    }
    const int year = std::stoi(s.substr(0, 4));
    const int month = std::stoi(s.substr(5, 2));
    const int day = std::stoi(s.substr(8, 2));
    if (year < 1900 || year > 2099 || !schedule::IsValidDate(year, month, day)) return std::nullopt;
    CalendarTime t{};
    t.year = year;
    t.month = month;
    t.day = day;
    return t;
}

int RunSimulate(const Args& args) {
    std::string unknown;
    const std::vector<std::string> words = Positionals(args, &unknown);
    if (!unknown.empty()) return UsageError(kSimulateCommand, "unknown option " + unknown);
    if (words.size() != 2) return UsageError(kSimulateCommand, "expected FIRST and LAST");
    const std::optional<CalendarTime> first = ParseDay(words[0]);
    const std::optional<CalendarTime> last = ParseDay(words[1]);
    if (!first || !last) {
        return UsageError(kSimulateCommand, "dates are written YYYY-MM-DD (1900-2099), not '" +
                                                (first ? words[1] : words[0]) + "'");
    }
    Session session;
    if (int rc = session.OpenDocument(Session::ReadOnly)) return rc;
    Document& doc = session.Doc();
    TestRun run(doc.table, doc.notice, doc.base);
    // Asked on the command line already: a long range runs without a question.
    if (run.Start(*first, *last, true) == TestRun::LastBeforeFirst) {
        std::fputs(ErrorLead(), stderr);
        PrintCp932(TestRun::LastBeforeFirstMessage(), stderr);
        return kExitFailed;
    }
    PrintCp932(run.Output(), stdout, false);
    // Nothing else touches the table while the command runs: the run goes to its end at once.
    PrintCp932(run.RunToEnd(), stdout, false);
    return kExitOk;
}

}  // namespace

const Subcommand kSimulateCommand{
    "simulate",
    "FIRST LAST",
    "Show, without sending anything, what the schedule would produce from FIRST to LAST.",
    "FIRST and LAST are days written YYYY-MM-DD. The simulated clock runs minute by minute\n"
    "from 00:00 of FIRST to 23:59 of LAST and prints one line per daily job, digest and\n"
    "notification, as the desktop program's test run does, all at once. Nothing is sent and\n"
    "no notification progress changes. Runs alongside the desktop program.\n",
    RunSimulate,
};

}  // namespace zentrova::cli
