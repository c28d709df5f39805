#include <memory>
#include <string>

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "mail/ScriptGuard.h"

// test-mail: the communication settings' mail test with the saved settings.
namespace zentrova::cli {
namespace {

int RunTestMail(const Args& args) {
    std::string unknown;
    if (!Positionals(args, &unknown).empty() || !unknown.empty())
        return UsageError(kTestMailCommand,
                          unknown.empty() ? "no arguments expected" : "unknown option " + unknown);

    Session session;
    if (int rc = session.Lock()) return rc;
    // Ctrl-C or a stop in the middle of the minute's wait must not leave the script, which holds
    // the password, behind.
    if (!mail::RemoveScriptsOnSignals()) return Fail("cannot catch SIGINT, SIGTERM and SIGHUP");
    // The mail test uses the settings alone.
    if (int rc = session.OpenDocument(Session::SettingsOnly)) return rc;
    Controller& view = session.View();
    // A script that a killed command left may hold the password: gone before anything is sent.
    view.CleanUpWorkFolder();
    view.LogPasswordPlace();
    std::unique_ptr<MailSender> sender = view.PrepareMailTest(session.Doc().mail);
    const MailSendResult result = sender->SendAndWait();
    // The dialog's message box, as lines: the success on stdout, the kind of failure and the
    // server's reply on stderr.
    const Controller::MailTestMessage message =
        view.LogMailTestResult(result, sender->MailErrorText);
    if (result.Sent()) {
        PrintCp932(message.text, stdout);
        return kExitOk;
    }
    std::fputs(ErrorLead(), stderr);
    PrintCp932(message.text, stderr);
    return kExitFailed;
}

}  // namespace

const Subcommand kTestMailCommand{
    "test-mail",
    "",
    "Send a test mail with the saved communication settings.",
    "The communication settings dialog's mail test: a test mail from the configured sender\n"
    "address to itself (To, Cc and Bcc), through the configured SMTP server or the local\n"
    "sendmail, waiting at most a minute. The operation log lines are printed.\n"
    "Mail scripts that an earlier command left in the work folder are removed first. SIGINT,\n"
    "SIGTERM or SIGHUP ends it at once: the mail host is stopped and the mail script, which may\n"
    "hold the password, removed; the command then ends by that signal.\n"
    "The result is printed as the dialog shows it: on stdout when the mail went out, else on\n"
    "stderr the kind of failure (login, connection, recipient refused) and the server's reply.\n"
    "Exit status 0 when the mail went out, 1 otherwise.\n"
    "Refused (exit 3) while the desktop program or 'zentrova-cli run' is running.\n",
    RunTestMail,
};

}  // namespace zentrova::cli
