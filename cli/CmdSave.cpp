#include <string>

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/Session.h"

// save FILE: the desktop program's "save as" with FILE as the chosen file.
namespace zentrova::cli {
namespace {

int RunSave(const Args& args) {
    std::string unknown;
    const std::vector<std::string> words = Positionals(args, &unknown);
    if (!unknown.empty()) return UsageError(kSaveCommand, "unknown option " + unknown);
    if (words.size() != 1) return UsageError(kSaveCommand, "expected one FILE");
    const std::optional<std::string> path = AbsoluteArgumentPath(words[0]);
    if (!path) return Fail("cannot read the current folder to name " + words[0]);

    Session session;
    if (int rc = session.Lock()) return rc;
    // Saving changes nothing in the table, so the working copy is left as it is.
    if (int rc = session.OpenDocument(Session::ReadOnly)) return rc;
    session.Prompts().SetChosenFile(*path);
    return session.View().OnFileSaveAs() == FileCommandResult::Done ? kExitOk
                                                                    : session.FailAsLogged();
}

}  // namespace

const Subcommand kSaveCommand{
    "save",
    "FILE",
    "Write the schedule table to FILE as a schedule file (CSV, CP932, CR LF; iCalendar for .ics).",
    "FILE may be new or existing; an existing file is replaced whole. The operation log line\n"
    "is printed. A FILE named .ics gets one event per entry (Excluded entries left out), in the\n"
    "local time zone, with one alarm per notification method; reading it back gives the same\n"
    "table. Refused (exit 3) while the desktop program or 'zentrova-cli run' is running.\n",
    RunSave,
};

}  // namespace zentrova::cli
