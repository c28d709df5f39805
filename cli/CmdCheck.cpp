#include <string>

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "ical/ScheduleFiles.h"
#include "schedule/ScheduleTable.h"

// check FILE: what an import of FILE would take and leave out, without changing anything.
namespace zentrova::cli {
namespace {

int RunCheck(const Args& args) {
    std::string unknown;
    const std::vector<std::string> words = Positionals(args, &unknown);
    if (!unknown.empty()) return UsageError(kCheckCommand, "unknown option " + unknown);
    if (words.size() != 1) return UsageError(kCheckCommand, "expected a FILE");
    const std::optional<std::string> path = AbsoluteArgumentPath(words[0]);
    if (!path) return Fail("cannot read the current folder to name " + words[0]);

    // The settings decide whether past rows are discarded; the working copy is only read.
    Session session;
    if (int rc = session.OpenDocument(Session::SettingsOnly)) return rc;
    ScheduleTable scratch(session.SystemTime());
    const ImportReport report =
        ReadScheduleFile(scratch, ScheduleTable::Replace, *path, session.Doc().base.PastDataCancel,
                         {session.Doc().base.IcsHorizonWeeks});
    // The report is the command's output; a file that could not be read is its failure.
    PrintImportReport(report, report.FailedOrCutAtNul() ? stderr : stdout);
    return ImportExitCode(report);
}

}  // namespace

const Subcommand kCheckCommand{
    "check",
    "FILE",
    "Check a schedule file (CSV, CP932 or UTF-8, or iCalendar) without reading it into the table.",
    "Reads FILE as 'import new' would, into a scratch table, and prints the result: the\n"
    "encoding, the rows taken and not taken, and each row not taken with its line number\n"
    "and the reason (rows in the past count only when the basic settings discard them).\n"
    "Nothing is changed: not the table, the working copy, the backup or the log.\n"
    "Exit status 0 when every row would be taken; 1 when the file cannot be read, has no\n"
    "header line, would be read only in part, or has rows that would be left out for any\n"
    "reason but lying in the past.\n",
    RunCheck,
};

}  // namespace zentrova::cli
