#include <cstdio>
#include <string>

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "log/OperationLog.h"
#include "os/FileError.h"
#include "os/Paths.h"
#include "outbox/Outbox.h"
#include "outbox/OutboxFile.h"
#include "schedule/Calendar.h"
#include "text/Format.h"

// outbox: the mails waiting for a retry or failed, and the user's retry and drop.
namespace zentrova::cli {
namespace {

std::string TimeText(WallSeconds s) { return schedule::FormatDateTime(FromWallSeconds(s)); }

int List(Session& session) {
    // Read only: a running copy owns the mails it is sending.
    Outbox outbox(session.Doc().base.TempDir);
    outbox.Load(false);
    for (const OutboxMail& m : outbox.Mails()) {
        const bool waits = m.MailState == OutboxMail::State::Pending;
        // The label and the reason come from a schedule file and a server: escaped like a log
        // line, so that a CR, LF or TAB in them cannot break the one line and its columns.
        PrintCp932(text::Format("%u\t%s\t%d\t%s\t%s\t%s", m.Id, StateLabel(m.MailState).c_str(),
                                m.Tries, waits ? TimeText(m.NextTry).c_str() : "-",
                                EscapeControls(m.Label).c_str(), EscapeControls(m.Reason).c_str()));
    }
    // A mail's file that is there but cannot be read is no mail less: it is named, and the
    // listing is not whole.
    for (const Outbox::LoadFailure& f : outbox.LoadFailures()) {
        const std::string name = f.Id != 0 ? outbox::FileName(f.Id) : outbox.Folder();
        Fail("cannot read " + name + ": " + ToTerminal(os::ReasonText(f.Error)));
    }
    return outbox.LoadFailures().empty() ? kExitOk : kExitFailed;
}

int Change(const std::string& action, const std::string& idText) {
    const auto id = ParseInteger(idText);
    if (!id || *id <= 0 || *id > 0xFFFFFFFFLL)
        return UsageError(kOutboxCommand, "not a mail number: " + idText);
    Session session;
    if (int rc = session.Lock()) return rc;
    if (int rc = session.OpenDocument(Session::Writable)) return rc;
    Controller& view = session.View();
    const uint32_t n = static_cast<uint32_t>(*id);
    const bool done =
        action == "retry" ? view.Engine().RetryOutboxMail(n) : view.Engine().DropOutboxMail(n);
    if (!done) return Fail("no mail " + idText + " that can be changed (none, or being sent)");
    return kExitOk;
}

int RunOutbox(const Args& args) {
    std::string unknown;
    const std::vector<std::string> words = Positionals(args, &unknown);
    if (!unknown.empty()) return UsageError(kOutboxCommand, "unknown option " + unknown);
    if (words.empty() || (words[0] == "list" && words.size() == 1)) {
        Session session;
        if (int rc = session.OpenDocument(Session::ReadOnly)) return rc;
        return List(session);
    }
    if ((words[0] == "retry" || words[0] == "drop") && words.size() == 2)
        return Change(words[0], words[1]);
    return UsageError(kOutboxCommand, "expected list, retry ID or drop ID");
}

}  // namespace

const Subcommand kOutboxCommand{
    "outbox",
    "[list | retry ID | drop ID]",
    "List the mails waiting to be sent or failed; retry or drop one.",
    "Every notification and digest mail goes through the outbox in the work folder. A mail the\n"
    "server certainly did not take (connection refused or timed out, a 4xx reply) waits there and\n"
    "is tried again after 1, 2, 5, 10 and 30 minutes, then every 30 minutes, while notification\n"
    "runs, until it is delivered or BaseSet/MailRetryHours (default 12; 0: no retries) have\n"
    "passed since it was queued. A mail refused for good, or whose outcome is unknown (the\n"
    "program or the mail host ended after the whole message was sent), stays as failed until\n"
    "it is dropped.\n"
    "\n"
    "list (the default) prints one line per mail, tab-separated: number, state (送信待ち,\n"
    "送信中, 送信失敗, 結果不明), attempts, next try, the entry's date and subject or the\n"
    "digest's title, and the last failure's reason. It runs alongside the desktop program.\n"
    "retry ID makes the mail due at once (the next tick of 'run' or of the desktop program\n"
    "sends it, with the backoff and the limit counted afresh); drop ID removes it. Both need\n"
    "the desktop program and 'run' to be stopped (its dialog ツール > 送信待ちメール does the\n"
    "same while it runs).\n"
    "\n"
    "Exit codes: 0 done; 1 no such mail, or it is being sent; 2 usage; 3 Zentrova is running.\n",
    RunOutbox,
};

}  // namespace zentrova::cli
