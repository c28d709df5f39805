#include <QCoreApplication>
#include <optional>
#include <string>

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "mail/ScriptGuard.h"
#include "notify/Digest.h"

// digest KIND [--to ADDR]: one of the five manual digests, sent without the confirmation dialog,
// then the wait for the mail's result on the Qt loop.
namespace zentrova::cli {
namespace {

struct KindName {
    const char* name;
    DigestKind kind;
};

constexpr KindName kKinds[] = {
    {"this-week", DigestKind::ThisWeek},
    {"next-week", DigestKind::NextWeek},
    {"today", DigestKind::Today},
    {"tomorrow", DigestKind::Tomorrow},
    {"day-after", DigestKind::DayAfterTomorrow},
};

int RunDigest(const Args& args) {
    Args rest;
    std::optional<std::string> to;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") {
            rest.insert(rest.end(), args.begin() + static_cast<long>(i), args.end());
            break;
        }
        if (args[i] == "--to") {
            if (i + 1 >= args.size()) return UsageError(kDigestCommand, "--to needs an address");
            to = args[++i];
        } else if (args[i].rfind("--to=", 0) == 0) {
            to = args[i].substr(5);
        } else {
            rest.push_back(args[i]);
        }
    }
    std::string unknown;
    const std::vector<std::string> words = Positionals(rest, &unknown);
    if (!unknown.empty()) return UsageError(kDigestCommand, "unknown option " + unknown);
    if (words.size() != 1) return UsageError(kDigestCommand, "expected one digest kind");
    std::optional<DigestKind> kind;
    for (const KindName& k : kKinds) {
        if (words[0] == k.name) kind = k.kind;
    }
    if (!kind) return UsageError(kDigestCommand, "unknown digest kind '" + words[0] + "'");
    std::string address;
    if (to) {
        const std::optional<std::string> cp932 = ArgumentText(*to);
        if (!cp932) return Fail("the address cannot be held in the mail's code page: " + *to);
        address = *cp932;
    }

    Session session;
    // Sending mail uses the work folder and the one sender that a running copy owns.
    if (int rc = session.Lock()) return rc;
    // A stop while the mail is on its way must not leave its script (and the password) behind.
    if (!mail::RemoveScriptsOnSignals()) return Fail("cannot catch SIGINT, SIGTERM and SIGHUP");
    if (int rc = session.OpenDocument(Session::ReadOnly)) return rc;
    Controller& view = session.View();
    // A script that a killed command left may hold the password: gone before anything is sent.
    view.CleanUpWorkFolder();
    view.LogPasswordPlace();
    const DigestKindInfo* info = FindDigestKind(*kind);
    // For this mail only, as an address edited in the confirmation dialog; nothing is saved.
    if (to) session.Doc().notice.*(info->ToAddress) = address;

    view.Engine().OnDigestCommand(*kind);
    if (!view.Engine().MailInFlight()) return kExitFailed;  // not sent; the reason is already shown
    view.SetStatusListener([&view](StatusPane pane) {
        if (pane == StatusPane::Mail && !view.Engine().MailInFlight()) QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return view.Engine().LastMailWaitResult() == MailWaitResult::Clean ? kExitOk
                                                                       : session.FailAsLogged();
}

}  // namespace

const Subcommand kDigestCommand{
    "digest",
    "this-week|next-week|today|tomorrow|day-after [--to ADDR]",
    "Send one digest of the schedule by mail and wait for the result.",
    "The desktop program's Tools > digest commands without the confirmation dialog: the\n"
    "digest of this week, next week, today, tomorrow or the day after tomorrow goes to the\n"
    "address of the notice-method settings (AddMailToAddress for the weeks,\n"
    "DaySendMailToAddress for the days), or to ADDR for this mail only. The operation log lines\n"
    "are printed, including the mail's error or time-out (at most a minute). Mail scripts that\n"
    "an earlier command left in the work folder are removed first; SIGINT, SIGTERM or SIGHUP\n"
    "removes the mail's script, which may hold the password, and ends the command by that signal.\n"
    "Exit status 0 when the mail went out, 1 when it was not sent or failed.\n"
    "Refused (exit 3) while the desktop program or 'zentrova-cli run' is running.\n",
    RunDigest,
};

}  // namespace zentrova::cli
