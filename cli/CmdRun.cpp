#include <signal.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "platform/SignalPipe.h"
#include "sources/SourceService.h"
#include "text/Literal.h"

// run: the notifier without a window. Notification starts at once and runs on the Qt loop with
// the real clock until SIGINT or SIGTERM; the end is the desktop program's end (the working copy
// is written). SIGHUP re-reads the schedule file, as the reload notice does.
namespace zentrova::cli {
namespace {

// ZENTROVA_RETRY_DELAY_SCALE, a factor between 0 and 1, shortens the waits between retries so
// that a test of the whole program can see a retry without waiting minutes. Anything else
// leaves them as they are.
double RetryDelayScaleFromEnvironment() {
    const char* env = std::getenv("ZENTROVA_RETRY_DELAY_SCALE");
    const double scale = env ? std::strtod(env, nullptr) : 1.0;
    return scale > 0.0 && scale < 1.0 ? scale : 1.0;
}

int RunRun(const Args& args) {
    std::string unknown;
    if (!Positionals(args, &unknown).empty() || !unknown.empty())
        return UsageError(kRunCommand,
                          unknown.empty() ? "no arguments expected" : "unknown option " + unknown);

    Session session;
    // The guard first: a second notifier must not even load the document.
    if (int rc = session.Lock(
            [&session](uint32_t wparam) { session.View().OnScheduleChangedNotice(wparam); },
            "zentrova-cli run"))
        return rc;
    int signalled = 0;
    platform::SignalPipe signalPipe(
        [&signalled](int signo) {
            signalled = signo;
            QCoreApplication::quit();
        },
        [&session] { session.View().OnScheduleChangedNotice(0); });
    if (!signalPipe.Ok()) return Fail("cannot catch SIGINT, SIGTERM and SIGHUP");
    if (int rc = session.OpenDocument(Session::Writable)) return rc;
    session.TellFailuresOnStderr();
    // A work folder others may write is refused before anything in it is read or sent.
    if (const std::string problem = session.View().CheckWorkFolder(); !problem.empty()) {
        Fail(ToTerminal(problem));
        return kExitConfig;
    }
    // Refused before anything is marked sent: every due notification would otherwise be spent
    // on a mail that cannot go out.
    if (const std::string problem = session.View().Engine().DeliveryProblem(); !problem.empty()) {
        Fail("cannot send mail: " + ToTerminal(problem));
        return kExitConfig;
    }

    Controller& view = session.View();
    view.Engine().SetRetryDelayScale(RetryDelayScaleFromEnvironment());
    view.CleanUpWorkFolder();
    // The journal keeps stdout only under systemd; the daily files are there in any case.
    view.KeepLogInWorkFolder();
    view.LogPasswordPlace();
    // As the automatic start mode does, without its minute of delay.
    if (session.Doc().table.Count <= 0)
        view.AddLog("%s", "スケジュールデータが有りません"_sj.c_str());
    const sources::NotifierSources calendars(session.Doc(), view);
    view.Engine().StartNotification();
    QCoreApplication::exec();
    // A mail the mail host is delivering as the stop comes is awaited, so that its outcome is
    // recorded rather than reported unknown at the next start.
    view.Engine().AwaitMailInFlight(NotificationEngine::kStopWaitMs);
    std::fprintf(stderr, "zentrova-cli: stopped (%s)\n",
                 signalled == SIGINT ? "SIGINT" : "SIGTERM");
    return kExitOk;
}

}  // namespace

const Subcommand kRunCommand{
    "run",
    "",
    "Run the notifier without a window until SIGINT or SIGTERM.",
    "Starts schedule notification at once and keeps it running with the real clock: the\n"
    "ten-second check for due notifications, the daily job, the digests and the hourly limit,\n"
    "exactly as the desktop program does. Operation log lines are printed as they are written\n"
    "and kept, as the desktop program keeps them, in a file a day in the work folder\n"
    "(zentrova-YYYYMMDD.log, for BaseSet/LogKeepDays days); questions are answered OK. SIGINT or "
    "SIGTERM ends it the way closing the desktop program\n"
    "does: the working copy (with every entry's sent state) is written. A mail still being sent\n"
    "is waited for, up to 20 seconds; one that takes longer is reported as of unknown outcome\n"
    "at the next start. A re-read of the schedule file still in progress is given up (it\n"
    "changes nothing). SIGHUP re-reads the schedule file, as 'zentrova-cli reload' does, and\n"
    "notification goes on.\n"
    "The calendar sources (see 'source') are synced at the first tick, then every\n"
    "BaseSet/SourcePollMinutes minutes (default 15), at the daily job and at SIGHUP; a sync\n"
    "holds the notifier for at most a minute.\n"
    "\n"
    "Mails the server did not take wait in the outbox and are tried again (see 'outbox').\n"
    "For tests only, ZENTROVA_RETRY_DELAY_SCALE (a factor between 0 and 1) shortens the waits\n"
    "between those tries.\n"
    "\n"
    "Every failure (a mail refused or not started, a failed re-read, a working copy not\n"
    "saved) is told on stderr too, at the journal's error priority under systemd.\n"
    "Exit codes: 0 stopped by a signal; 78 the mail settings cannot send (no sender address, or\n"
    "neither an SMTP server nor a local sendmail) or the work folder is not the user's alone\n"
    "(another user owns it or may write into it), with the reason on stderr, before anything is\n"
    "marked sent; 3 the desktop program or another 'run' is running; 1 the working copy is\n"
    "there but cannot be read (the reason on stderr): nothing is written over it.\n"
    "Only one of the desktop program and 'run' can run for a user. While it runs,\n"
    "'zentrova-cli reload' makes it re-read the schedule file.\n",
    RunRun,
};

}  // namespace zentrova::cli
