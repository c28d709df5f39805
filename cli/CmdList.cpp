/*
 * Prints the schedule table as the display lists it: the document is opened read-only and without
 * the lock, the listing is built from its table, and the header, body and legend are printed in
 * that order through PrintCp932.
 */
#include <cstdio>
#include <string>

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "display/Listing.h"

// list: the schedule display's listing, header first and legend last.
namespace zentrova::cli {
namespace {

int RunList(const Args& args) {
    std::string unknown;
    const std::vector<std::string> words = Positionals(args, &unknown);
    if (!unknown.empty()) return UsageError(kListCommand, "unknown option " + unknown);
    if (!words.empty()) return UsageError(kListCommand, "list takes no arguments");
    Session session;
    // No Lock call and ReadOnly, which is why this runs alongside the desktop program; a nonzero
    // code is the session's own failure exit.
    if (int rc = session.OpenDocument(Session::ReadOnly)) return rc;
    const ListingTexts texts = BuildListing(session.Doc().table);
    PrintCp932(texts.Header);
    PrintCp932(texts.Listing, stdout, false);
    PrintCp932(texts.Legend);
    return kExitOk;
}

}  // namespace

const Subcommand kListCommand{
    "list",
    "",
    "Print the schedule table as the schedule display lists it.",
    "One line per entry in start order: number, date, start-end, the marks of the methods\n"
    "(circled digit: chosen, not yet sent; full-width digit: sent; blank and digit: sent through\n"
    "the notice settings), days and minutes before, subject and the entry's own addresses.\n"
    "Runs alongside the desktop program.\n",
    RunList,
};

}  // namespace zentrova::cli
