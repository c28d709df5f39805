#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "text/Literal.h"

// run: the notifier without a window. Notification starts at once and runs on the Qt loop with
// the real clock until SIGINT or SIGTERM; the end is the desktop program's end (the working copy
// is written).
namespace zentrova::cli {
namespace {

// The signal handler only writes a byte into this pipe; the loop sees the byte and quits, so no
// Qt code ever runs inside a handler.
int signalPipe[2] = {-1, -1};

void OnSignal(int signo) {
    const int saved = errno;
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] ssize_t n = write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool CatchStopSignals() {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return sigaction(SIGINT, &sa, nullptr) == 0 && sigaction(SIGTERM, &sa, nullptr) == 0;
}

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
            [&session](uint32_t wparam) { session.View().OnScheduleChangedNotice(wparam); }))
        return rc;
    if (!CatchStopSignals()) return Fail("cannot catch SIGINT and SIGTERM");
    if (int rc = session.OpenDocument(Session::Writable)) return rc;
    // Refused before anything is marked sent: every due notification would otherwise be spent
    // on a mail that cannot go out.
    if (const std::string problem = session.View().DeliveryProblem(); !problem.empty()) {
        Fail("cannot send mail: " + ToTerminal(problem));
        return kExitConfig;
    }

    QSocketNotifier stop(signalPipe[0], QSocketNotifier::Read);
    int signalled = 0;
    QObject::connect(&stop, &QSocketNotifier::activated, [&signalled] {
        char byte = 0;
        while (read(signalPipe[0], &byte, 1) == 1) signalled = static_cast<unsigned char>(byte);
        QCoreApplication::quit();
    });

    CZentrovaView& view = session.View();
    view.SetRetryDelayScale(RetryDelayScaleFromEnvironment());
    view.CleanUpWorkFolder();
    // As the automatic start mode does, without its minute of delay.
    if (session.Doc().table.Count <= 0)
        view.AddLog("%s", "スケジュールデータが有りません"_sj.c_str());
    view.StartNotification();
    QCoreApplication::exec();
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
    "exactly as the desktop program does. Operation log lines are printed as they are written;\n"
    "questions are answered OK. SIGINT or SIGTERM ends it the way closing the desktop program\n"
    "does: the working copy (with every entry's sent state) is written. A mail still being sent\n"
    "is not waited for.\n"
    "\n"
    "Mails the server did not take wait in the outbox and are tried again (see 'outbox').\n"
    "For tests only, ZENTROVA_RETRY_DELAY_SCALE (a factor between 0 and 1) shortens the waits\n"
    "between those tries.\n"
    "\n"
    "Exit codes: 0 stopped by a signal; 78 the mail settings cannot send (no sender address, or\n"
    "neither an SMTP server nor a local sendmail), with the reason on stderr, before anything is\n"
    "marked sent; 3 the desktop program or another 'run' is running.\n"
    "Only one of the desktop program and 'run' can run for a user. While it runs,\n"
    "'zentrova-cli reload' makes it re-read the schedule file.\n",
    RunRun,
};

}  // namespace zentrova::cli
