/*
 * Prints the mailto: link composed for one schedule entry, chosen by its 1-based number in the
 * select list, and with --open passes the link to xdg-open. The flag is pulled out of the
 * arguments by hand before Positionals sees the rest, so it may stand anywhere. The number is
 * range-checked against the list's listed count before PickListed is called. The link is printed
 * and flushed before any opening, so it is on stdout even when xdg-open fails.
 */
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "display/MailtoLink.h"
#include "os/Process.h"

// mailto N [--open]: the prepared message of the N-th entry in start order as a mailto: link.
namespace zentrova::cli {
namespace {

// Hands the link to the desktop's default mail program. No shell: the link is one argument.
int OpenLink(const std::string& link) {
    // ENOENT is the reason reported when xdg-open is not found, because Spawn is then never called
    // to set error.
    int error = ENOENT;
    const std::optional<std::string> program = os::FindProgram("xdg-open");
    std::optional<os::Process> p =
        program ? os::Process::Spawn({*program, link}, {}, &error) : std::nullopt;
    if (!p) return Fail(std::string("cannot run xdg-open: ") + std::strerror(error));
    // xdg-open ends once the mail program has the link; it is waited for as long as it takes.
    const os::Process::Status st = p->Poll(INT_MAX);
    if (st.state == os::Process::State::Exited && st.exitCode == 0) return kExitOk;
    if (st.state != os::Process::State::Exited) return Fail("xdg-open: its exit status was lost");
    return Fail("xdg-open could not open the link (exit status " + std::to_string(st.exitCode) +
                ")");
}

int RunMailto(const Args& args) {
    bool open = false;
    Args rest;
    // Every --open is removed, repeats included; every other word, '--' too, goes on to
    // Positionals.
    for (const std::string& a : args) {
        if (a == "--open") {
            open = true;
        } else {
            rest.push_back(a);
        }
    }
    std::string unknown;
    const std::vector<std::string> words = Positionals(rest, &unknown);
    if (!unknown.empty()) return UsageError(kMailtoCommand, "unknown option " + unknown);
    if (words.size() != 1) return UsageError(kMailtoCommand, "expected the entry number N");
    const std::optional<long long> number = ParseInteger(words[0]);
    if (!number) return UsageError(kMailtoCommand, "N is a whole number, not '" + words[0] + "'");

    Session session;
    if (int rc = session.OpenDocument(Session::ReadOnly)) return rc;
    const ScheduleTable& table = session.Doc().table;
    const SelectList list = BuildSelectList(table);
    // The range test comes first, which also keeps the cast to int32_t safe: with 3 listed
    // entries, N=0, N=4 or N=5000000000 all give a null entry and the "no entry" failure.
    const ScheduleEntry* entry = *number >= 1 && *number <= list.ListedCount
                                     ? PickListed(table, list, static_cast<int32_t>(*number))
                                     : nullptr;
    if (!entry) {
        return Fail("no entry " + words[0] + ": the schedule holds " +
                    std::to_string(list.ListedCount) + " entries (see 'zentrova-cli list')");
    }
    // The notice settings are passed with the entry, so the subject, body and recipients come out
    // as for a notification mail.
    const MailtoMessage message = ComposeMailto(*entry, session.Doc().notice);
    std::printf("%s\n", message.Link.c_str());
    std::fflush(stdout);
    // The printed link is kept even if opening fails; the exit code then comes from OpenLink.
    return open ? OpenLink(message.Link) : kExitOk;
}

}  // namespace

const Subcommand kMailtoCommand{
    "mailto",
    "N [--open]",
    "Print the prepared message of entry N as a mailto: link; --open hands it to the mail program.",
    "N is the entry's number in start order, as 'zentrova-cli list' numbers it (from 1). The\n"
    "subject, body and recipients are composed as for a notification mail. With --open the\n"
    "link is given to xdg-open, which starts the desktop's default mail program with it.\n"
    "Runs alongside the desktop program.\n",
    RunMailto,
};

}  // namespace zentrova::cli
