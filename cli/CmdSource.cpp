/*
 * Implements the source subcommand: adding, listing, syncing, re-trusting and removing remote
 * calendar sources through sources::SourceService. RunSource dispatches on the first positional
 * word; add and trust take the raw arguments and strip their own options before calling
 * Positionals, while list, sync and remove use the positionals and reject any unknown option.
 * Every action that changes something goes through Writer, which takes the instance lock, opens
 * the document writable and builds the service over the log, an HTTP client and the controller's
 * table save. list reads the stored source records without locking.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "sources/SourceService.h"
#include "text/Encoding.h"
#include "text/Format.h"
#include "text/Literal.h"

// source add|list|sync|remove: calendars where they live (CalDAV accounts, published .ics feeds),
// whose events sit in the schedule table beside the schedule file's.
namespace zentrova::cli {
namespace {

// Takes "NAME VALUE" out of args (before any "--"); a NAME without its VALUE is a usage error.
int TakeOption(Args& args, const char* name, const char* what, std::optional<std::string>* value) {
    // The scan stops at the first "--", so words after it stay positional; only the first
    // occurrence of NAME is taken, and a repeat stays in args.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") break;
        if (args[i] != name) continue;
        if (i + 1 >= args.size())
            return UsageError(kSourceCommand, std::string(name) + " needs a " + what);
        *value = args[i + 1];
        // NAME and VALUE are erased together, e.g. [add, --user, X, URL] becomes [add, URL].
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i + 2));
        return kExitOk;
    }
    // An absent option is no error and leaves *value untouched.
    return kExitOk;
}

// --ca-file PATH and --pin SHA256 out of args, checked: a pin that is no SHA-256 or a CA file
// that cannot be read is a usage error, found before anything is asked of a server.
int TakeTrust(Args& args, sources::HttpTrust* trust) {
    std::optional<std::string> caFile, pin;
    if (int rc = TakeOption(args, "--ca-file", "PATH", &caFile)) return rc;
    if (int rc = TakeOption(args, "--pin", "SHA256", &pin)) return rc;
    if (caFile) {
        // Kept in the record and read by later syncs, from wherever they run.
        const std::optional<std::string> path = AbsoluteArgumentPath(*caFile);
        if (!path) return Fail("cannot resolve " + *caFile);
        trust->caFile = *path;
    }
    trust->fingerprint = pin.value_or("");
    // CheckTrust sees the combined trust, so a bad pin or an unreadable CA file fails here, before
    // any lock or document.
    if (const std::string refused = sources::CheckTrust(*trust); !refused.empty())
        return UsageError(kSourceCommand, ToTerminal(refused));
    return kExitOk;
}

// Said when there is nothing to list or sync, so that an empty answer is not taken for a fault.
void SayNoSources() {
    // The notice goes to stderr, so stdout stays empty when there is nothing to list.
    std::fputs(MessageLead(Severity::Information), stderr);
    PrintCp932("カレンダーの登録は有りません"_sj, stderr);
}

// Only 1 to kMaxSourceNumber is accepted; 0, negative or larger numbers give nullopt, which the
// callers report as a usage error.
std::optional<int> SourceId(const std::string& text) {
    const auto id = ParseInteger(text);
    if (!id || *id < 1 || *id > kMaxSourceNumber) return std::nullopt;
    return static_cast<int>(*id);
}

// A session that may change the table, with the service over it.
struct Writer {
    // Members are built in declaration order and destroyed in reverse, so service, which uses http
    // and the session, is destroyed first.
    Session session;
    sources::CurlHttpClient http;
    std::optional<sources::SourceService> service;

    // On a nonzero code service stays empty; callers return at once and never touch it.
    int Open() {
        if (int rc = session.Lock()) return rc;
        if (int rc = session.OpenDocument(Session::Writable)) return rc;
        Controller& view = session.View();
        // The save callback holds the controller by reference; this holds because session outlives
        // service inside Writer.
        service.emplace(session.Doc(), view.Log(), http, [&view] { return view.SaveTableNow(); });
        return kExitOk;
    }
};

// Takes args by value because the option helpers erase from it.
int Add(Args args) {
    std::optional<std::string> user;
    if (int rc = TakeOption(args, "--user", "NAME", &user)) return rc;
    sources::HttpTrust trust;
    if (int rc = TakeTrust(args, &trust)) return rc;
    std::string unknown;
    const std::vector<std::string> words = Positionals(args, &unknown);
    if (!unknown.empty()) return UsageError(kSourceCommand, "unknown option " + unknown);
    // words[0] is "add" itself, so two words mean exactly one URL.
    if (words.size() != 2) return UsageError(kSourceCommand, "source add takes one URL");
    // The URL is only checked here; the text as typed, not the normalized form, is what Add
    // receives.
    if (sources::NormalizeSourceUrl(words[1]).empty())
        return UsageError(kSourceCommand, "not an http, https or webcal URL: " + words[1]);
    std::string password;
    if (user) {
        // The password is asked for only with --user, after the arguments are checked and before
        // any lock is taken.
        std::optional<std::string> typed = ReadSecretLine("Calendar password: ");
        if (!typed) return Fail("no password on standard input");
        password = std::move(*typed);
        if (const std::string refused = sources::CheckSourcePassword(password); !refused.empty())
            return Fail(ToTerminal(refused));
    }
    Writer w;
    if (int rc = w.Open()) return rc;
    const auto added = w.service->Add(words[1], user.value_or(""), password, trust);
    // The local copy is overwritten with zero bytes right after Add, whatever Add returned.
    password.assign(password.size(), '\0');
    if (!added.id) return Fail(ToTerminal(added.reason));
    // The new ID is printed before the first sync, so it is on stdout even when that sync fails.
    std::printf("%d\n", *added.id);
    // The first sync follows at once, so the entries are there when the command ends.
    return w.service->Sync(*added.id) ? kExitOk : w.session.FailAsLogged();
}

int List() {
    Session session;
    if (int rc = session.OpenDocument(Session::ReadOnly)) return rc;
    // The stored records are read straight from the work folder, with no service and no lock.
    const std::vector<sources::Source> list = sources::LoadSources(session.Doc().base.TempDir);
    if (list.empty()) SayNoSources();
    for (const sources::Source& s : list) {
        const std::string calendars = sources::CalendarNames(s, ", ");
        // A source never synced shows "-" for both the time and the result.
        const std::string result = s.lastSync.empty() ? "-" : ToTerminal(s.lastResult);
        std::printf("%d\t%s\t%s\t%s\t%s\t%s\n", s.id, s.url.c_str(), calendars.c_str(),
                    sources::TrustText(s.trust).c_str(),
                    s.lastSync.empty() ? "-" : s.lastSync.c_str(), result.c_str());
    }
    return kExitOk;
}

int Sync(const std::vector<std::string>& words) {
    std::optional<int> id;
    // words[0] is "sync", so a second word is the ID.
    if (words.size() == 2) {
        id = SourceId(words[1]);
        if (!id) return UsageError(kSourceCommand, "not a source number: " + words[1]);
    } else if (words.size() > 2) {
        return UsageError(kSourceCommand, "source sync takes at most one ID");
    }
    Writer w;
    if (int rc = w.Open()) return rc;
    const std::vector<sources::Source> list = w.service->List();
    if (id) {
        bool known = false;
        // The ID is checked against the service's list first, so an unknown ID fails with its own
        // message and no sync is tried.
        for (const sources::Source& s : list) known = known || s.id == *id;
        if (!known) return Fail("no source " + words[1]);
    } else if (list.empty()) {
        SayNoSources();
        return kExitOk;
    }
    // An empty id syncs every source.
    const bool ok = w.service->Sync(id);
    // Each failed source gets its own stderr line; only the returned ok decides the exit code.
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

// source trust ID --pin SHA256 | --ca-file PATH | --system: how an existing source's
// certificates are checked from now on, without adding it again.
int Trust(Args args) {
    sources::HttpTrust trust;
    if (int rc = TakeTrust(args, &trust)) return rc;
    // --system is found anywhere in args, even after "--", and only its first occurrence is
    // removed.
    const auto system = std::find(args.begin(), args.end(), "--system");
    const bool toSystem = system != args.end();
    if (toSystem) args.erase(system);
    std::string unknown;
    const std::vector<std::string> words = Positionals(args, &unknown);
    if (!unknown.empty()) return UsageError(kSourceCommand, "unknown option " + unknown);
    if (words.size() != 2) return UsageError(kSourceCommand, "source trust takes one ID");
    const std::optional<int> id = SourceId(words[1]);
    if (!id) return UsageError(kSourceCommand, "not a source number: " + words[1]);
    // Exactly one form is allowed: --system with no pin or CA file, or a pin and/or CA file
    // without --system. A trust equal to the default HttpTrust counts as none given, so "--system
    // --pin X" and a bare ID are both refused.
    if (toSystem == (trust != sources::HttpTrust{}))
        return UsageError(kSourceCommand, "source trust takes --pin and/or --ca-file, or --system");
    Writer w;
    if (int rc = w.Open()) return rc;
    if (const std::string refused = w.service->SetTrust(*id, trust); !refused.empty())
        return Fail(ToTerminal(refused));
    return kExitOk;
}

int RunSource(const Args& args) {
    std::string unknown;
    // Positionals runs over all args here only to find the action; add and trust parse again from
    // the raw args, because their options would otherwise count as unknown.
    const std::vector<std::string> words = Positionals(args, &unknown);
    if (words.empty())
        return UsageError(kSourceCommand, "expected add, list, sync, trust or remove");
    const std::string& action = words[0];
    if (action == "add") return Add(args);
    if (action == "trust") return Trust(args);
    // This unknown-option check applies only to list, sync and remove.
    if (!unknown.empty()) return UsageError(kSourceCommand, "unknown option " + unknown);
    if (action == "list") {
        if (words.size() != 1) return UsageError(kSourceCommand, "source list takes no arguments");
        return List();
    }
    if (action == "sync") return Sync(words);
    if (action == "remove") return Remove(words);
    return UsageError(kSourceCommand,
                      "unknown action '" + action + "' (add, list, sync, trust, remove)");
}

}  // namespace

const Subcommand kSourceCommand{
    "source",
    "add URL [--user NAME] [--ca-file PATH] [--pin SHA256] | list | sync [ID] | trust ID ... | "
    "remove ID",
    "Read calendars where they live: CalDAV accounts and published .ics feeds.",
    "  add URL [--user NAME]  subscribe to a calendar source and sync it. URL is a CalDAV\n"
    "                         server (its root, a principal or one calendar) or an .ics feed\n"
    "                         (http, https; webcal means https). With --user the password is\n"
    "                         read from standard input and kept in the desktop's keyring\n"
    "                         where one answers, else scrambled in the profile. Prints the\n"
    "                         new source's ID.\n"
    "      --ca-file PATH     trust the server's certificate when this CA file verifies it\n"
    "      --pin SHA256       trust the certificate with this SHA-256 fingerprint (a failed\n"
    "                         check shows the server's); without either, the system store\n"
    "  list                   ID, URL, calendars, certificate trust (system, ca-file PATH,\n"
    "                         pin SHA256), last sync and its result, one per line\n"
    "  sync [ID]              fetch what changed on every source (or one) into the table\n"
    "  trust ID ...           change how the source's certificates are checked: --ca-file\n"
    "                         PATH and/or --pin SHA256, or --system for the system store\n"
    "  remove ID              forget the source, its entries and its password\n"
    "\n"
    "A CalDAV server's calendars are found from its root (/.well-known/caldav, the principal,\n"
    "the calendar home), and only those that hold events are taken. Events from today to\n"
    "BaseSet/IcsHorizonWeeks weeks ahead become entries, read as an .ics file is; they share\n"
    "the table's 1000 entries, keep their notification progress across syncs, and are never\n"
    "written into the schedule file. A server that cannot be reached, refuses the password or\n"
    "fails leaves the last good copy in place. A calendar deleted on the server is dropped\n"
    "from its source (its entries leave) while the account's other calendars still answer.\n"
    "Exit status 0 when every source synced; 1 when one failed (the reason on stderr).\n"
    "add, sync and remove are refused (exit 3) while the desktop program or 'zentrova-cli run'\n"
    "is running.\n",
    RunSource,
};

}  // namespace zentrova::cli
