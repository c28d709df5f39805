/*
 * Handles 'import MODE FILE' by mapping the mode to one of three argument-less Controller member
 * functions and running it under the instance lock on a writable document, with FILE preset as the
 * chosen file. The outcome is then checked in three places, in this order: the command's own
 * result, the controller's last import report (printed on stderr when it has notes), and any
 * working-copy save failure. A save failure overrides the exit code the report would give.
 */
#include <string>

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/Session.h"

// import new|update|add FILE: the desktop program's three read commands with FILE as the
// chosen file, the same backup, working-copy save and log lines.
namespace zentrova::cli {
namespace {

int RunImport(const Args& args) {
    std::string unknown;
    const std::vector<std::string> words = Positionals(args, &unknown);
    if (!unknown.empty()) return UsageError(kImportCommand, "unknown option " + unknown);
    if (words.size() != 2) return UsageError(kImportCommand, "expected a mode and a FILE");
    const std::string& mode = words[0];
    // Pointer to a Controller member that takes no arguments; it stays null only on the
    // unknown-mode path, which returns before the pointer is used.
    FileCommandResult (Controller::*command)() = nullptr;
    if (mode == "new") {
        command = &Controller::OnFileNew;
    } else if (mode == "update") {
        command = &Controller::OnFileUpdate;
    } else if (mode == "add") {
        command = &Controller::OnFileAdd;
    } else {
        return UsageError(kImportCommand, "unknown mode '" + mode + "' (new, update or add)");
    }
    // Resolved against the current folder before any lock or document is taken; an empty optional
    // means that folder could not be read.
    const std::optional<std::string> path = AbsoluteArgumentPath(words[1]);
    if (!path) return Fail("cannot read the current folder to name " + words[1]);

    Session session;
    // Locking comes before opening, so a refusal (exit 3 while another instance runs, as the help
    // says) returns before the document is touched.
    if (int rc = session.Lock()) return rc;
    if (int rc = session.OpenDocument(Session::Writable)) return rc;
    // FILE is set as the file the command's file choice will give, in place of asking the user.
    session.Prompts().SetChosenFile(*path);
    const FileCommandResult result = (session.View().*command)();
    // NotAttempted goes straight to exit 1 without printing the report; any other result goes on
    // to the report and the save check.
    if (result == FileCommandResult::NotAttempted) return kExitFailed;
    const ImportReport& report = session.View().LastImportReport();
    if (report.HasNotes()) PrintImportReport(report, stderr);
    // The table read is lost when the process ends unless the working copy holds it.
    if (!session.View().WorkingCopySaveFailure().empty()) {
        return Fail(ToTerminal(session.View().WorkingCopySaveFailure()));
    }
    // Reached only when the working copy was saved; the report alone then decides between 0 and 1.
    return ImportExitCode(report);
}

}  // namespace

const Subcommand kImportCommand{
    "import",
    "new|update|add FILE",
    "Read a schedule file (CSV, CP932 or UTF-8, or an iCalendar .ics) into the schedule table.",
    "Modes, as the desktop program's File > Open commands:\n"
    "  new     replace the table with the file's entries\n"
    "  update  make the table equal to the file; entries already present keep their\n"
    "          notification progress\n"
    "  add     add the file's new entries and update the matching ones; remove nothing\n"
    "\n"
    "Before the read the table is backed up to ScheduleBackupData.csv in the work folder;\n"
    "after it the working copy is saved. The operation log lines are printed as they are\n"
    "written. Rows that were not taken (bad date or time, out of range, in the past, no\n"
    "room, an open quote at the end) and rows whose characters were replaced are listed on\n"
    "stderr with their line numbers. A file without the header line is not read and changes\n"
    "nothing.\n"
    "A file that begins with BEGIN:VCALENDAR is read as iCalendar, whatever its name: each\n"
    "event becomes an entry in local time, recurring events one entry per occurrence up to\n"
    "BaseSet/IcsHorizonWeeks (default 8) weeks ahead, all-day events at 09:00, alarms become\n"
    "the entry's methods. Events not taken are listed with their UID.\n"
    "Exit status 0 when the file was read; 1 when it could not be read, when the read stopped\n"
    "early, when rows were left out for any reason but lying in the past, or when the working\n"
    "copy could not be saved (the reason on stderr).\n"
    "Refused (exit 3) while the desktop program or 'zentrova-cli run' is running.\n",
    RunImport,
};

}  // namespace zentrova::cli
