#include <cstdio>
#include <string>

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "sources/SourceService.h"
#include "text/Encoding.h"
#include "text/Format.h"

// source add|list|sync|remove: calendars where they live (CalDAV accounts, published .ics feeds),
// whose events sit in the schedule table beside the schedule file's.
namespace zentrova::cli {
namespace {

int RemoveOptionUser(Args& args, std::optional<std::string>* user) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") break;
        if (args[i] != "--user") continue;
        if (i + 1 >= args.size()) return UsageError(kSourceCommand, "--user needs a NAME");
        *user = args[i + 1];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i + 2));
        return kExitOk;
    }
    return kExitOk;
}

std::optional<int> SourceId(const std::string& text) {
    const auto id = ParseInteger(text);
    if (!id || *id < 1 || *id > kMaxSourceNumber) return std::nullopt;
    return static_cast<int>(*id);
}

// A session that may change the table, with the service over it.
struct Writer {
    Session session;
    sources::CurlHttpClient http;
    std::optional<sources::SourceService> service;

    int Open() {
        if (int rc = session.Lock()) return rc;
        if (int rc = session.OpenDocument(Session::Writable)) return rc;
        Controller& view = session.View();
        service.emplace(session.Doc(), view.Log(), http, [&view] { return view.SaveTableNow(); });
        return kExitOk;
    }
};

int Add(Args args) {
    std::optional<std::string> user;
    if (int rc = RemoveOptionUser(args, &user)) return rc;
    std::string unknown;
    const std::vector<std::string> words = Positionals(args, &unknown);
    if (!unknown.empty()) return UsageError(kSourceCommand, "unknown option " + unknown);
    if (words.size() != 2) return UsageError(kSourceCommand, "source add takes one URL");
    if (sources::NormalizeSourceUrl(words[1]).empty())
        return UsageError(kSourceCommand, "not an http, https or webcal URL: " + words[1]);
    std::string password;
    if (user) {
        std::optional<std::string> typed = ReadSecretLine("Calendar password: ");
        if (!typed) return Fail("no password on standard input");
        password = std::move(*typed);
        if (const std::string refused = sources::CheckSourcePassword(password); !refused.empty())
            return Fail(ToTerminal(refused));
    }
    Writer w;
    if (int rc = w.Open()) return rc;
    const auto added = w.service->Add(words[1], user.value_or(""), password);
    password.assign(password.size(), '\0');
    if (!added.id) return Fail(ToTerminal(added.reason));
    std::printf("%d\n", *added.id);
    // The first sync follows at once, so the entries are there when the command ends.
    return w.service->Sync(*added.id) ? kExitOk : w.session.FailAsLogged();
}

int List() {
    Session session;
    if (int rc = session.OpenDocument(Session::ReadOnly)) return rc;
    for (const sources::Source& s : sources::LoadSources(session.Doc().base.TempDir)) {
        const std::string calendars = sources::CalendarNames(s, ", ");
        const std::string result = s.lastSync.empty() ? "-" : ToTerminal(s.lastResult);
        std::printf("%d\t%s\t%s\t%s\t%s\n", s.id, s.url.c_str(), calendars.c_str(),
                    s.lastSync.empty() ? "-" : s.lastSync.c_str(), result.c_str());
    }
    return kExitOk;
}

int Sync(const std::vector<std::string>& words) {
    std::optional<int> id;
    if (words.size() == 2) {
        id = SourceId(words[1]);
        if (!id) return UsageError(kSourceCommand, "not a source number: " + words[1]);
    } else if (words.size() > 2) {
        return UsageError(kSourceCommand, "source sync takes at most one ID");
    }
    Writer w;
    if (int rc = w.Open()) return rc;
    if (id) {
        bool known = false;
        for (const sources::Source& s : w.service->List()) known = known || s.id == *id;
        if (!known) return Fail("no source " + words[1]);
    }
    const bool ok = w.service->Sync(id);
    for (const auto& [source, outcome] : w.service->LastOutcomes()) {
        if (outcome.ok) continue;
        Fail(text::Format("source %d: ", source) + ToTerminal(outcome.reason));
    }
    return ok ? kExitOk : kExitFailed;
}

int Remove(const std::vector<std::string>& words) {
    if (words.size() != 2) return UsageError(kSourceCommand, "source remove takes one ID");
    const std::optional<int> id = SourceId(words[1]);
    if (!id) return UsageError(kSourceCommand, "not a source number: " + words[1]);
    Writer w;
    if (int rc = w.Open()) return rc;
    if (!w.service->Remove(*id)) return Fail("no source " + words[1] + " that could be removed");
    return kExitOk;
}

int RunSource(const Args& args) {
    std::string unknown;
    const std::vector<std::string> words = Positionals(args, &unknown);
    if (words.empty()) return UsageError(kSourceCommand, "expected add, list, sync or remove");
    const std::string& action = words[0];
    if (action == "add") return Add(args);
    if (!unknown.empty()) return UsageError(kSourceCommand, "unknown option " + unknown);
    if (action == "list") {
        if (words.size() != 1) return UsageError(kSourceCommand, "source list takes no arguments");
        return List();
    }
    if (action == "sync") return Sync(words);
    if (action == "remove") return Remove(words);
    return UsageError(kSourceCommand, "unknown action '" + action + "' (add, list, sync, remove)");
}

}  // namespace

const Subcommand kSourceCommand{
    "source",
    "add URL [--user NAME] | list | sync [ID] | remove ID",
    "Read calendars where they live: CalDAV accounts and published .ics feeds.",
    "  add URL [--user NAME]  subscribe to a calendar source and sync it. URL is a CalDAV\n"
    "                         server (its root, a principal or one calendar) or an .ics feed\n"
    "                         (http, https; webcal means https). With --user the password is\n"
    "                         read from standard input and kept in the desktop's keyring\n"
    "                         where one answers, else scrambled in the profile. Prints the\n"
    "                         new source's ID.\n"
    "  list                   ID, URL, calendars, last sync and its result, one per line\n"
    "  sync [ID]              fetch what changed on every source (or one) into the table\n"
    "  remove ID              forget the source, its entries and its password\n"
    "\n"
    "A CalDAV server's calendars are found from its root (/.well-known/caldav, the principal,\n"
    "the calendar home), and only those that hold events are taken. Events from today to\n"
    "BaseSet/IcsHorizonWeeks weeks ahead become entries, read as an .ics file is; they share\n"
    "the table's 1000 entries, keep their notification progress across syncs, and are never\n"
    "written into the schedule file. A server that cannot be reached, refuses the password or\n"
    "fails leaves the last good copy in place.\n"
    "Exit status 0 when every source synced; 1 when one failed (the reason on stderr).\n"
    "add, sync and remove are refused (exit 3) while the desktop program or 'zentrova-cli run'\n"
    "is running.\n",
    RunSource,
};

}  // namespace zentrova::cli
