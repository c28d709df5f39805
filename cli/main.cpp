/*
 * Entry point of the command line: it makes the Qt core application, fixes the C locale, then
 * dispatches on the first argument. Main answers --help/-h, --version and "help NAME" itself; any
 * other name is looked up in the null-terminated kCommands table and the remaining arguments go to
 * that command's run function, whose return is the exit status. A missing or unknown command gives
 * kExitUsage.
 */
#include <QCoreApplication>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "version/Version.h"

namespace zentrova::cli {
namespace {

// Every subcommand, in the order the overview lists them.
const Subcommand* const kCommands[] = {
    &kImportCommand,   &kCheckCommand,  &kSaveCommand,   &kListCommand,   &kSimulateCommand,
    &kMailtoCommand,   &kConfigCommand, &kRunCommand,    &kReloadCommand, &kDigestCommand,
    &kTestMailCommand, &kOutboxCommand, &kSourceCommand, nullptr,
};

const Subcommand* Find(const std::string& name) {
    // A linear scan up to the nullptr sentinel, with an exact, case-sensitive match.
    for (const Subcommand* const* c = kCommands; *c; ++c) {
        if (name == (*c)->name) return *c;
    }
    return nullptr;
}

void PrintOverview(std::FILE* to) {
    std::fputs(
        "usage: zentrova-cli COMMAND [ARGS]\n"
        "       zentrova-cli help COMMAND\n\n"
        "The command-line front end of Zentrova, the schedule-notification mailer. It uses the\n"
        "same settings ($XDG_CONFIG_HOME/Brindleco/Zentrova.conf) and the same working copy\n"
        "(the work folder, by default $XDG_DATA_HOME/Brindleco/Zentrova) as the desktop "
        "program.\n\n"
        "Commands:\n",
        to);
    for (const Subcommand* const* c = kCommands; *c; ++c) {
        // %-10s pads each name to ten columns so the summaries line up.
        std::fprintf(to, "  %-10s %s\n", (*c)->name, (*c)->summary);
    }
    std::fputs(
        "\nExit status: 0 success, 1 failure, 2 usage error, 3 Zentrova is running elsewhere and\n"
        "the command would change what it owns.\n",
        to);
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

int Main(int argc, char** argv) {
    // argv[0], the program's own name, is dropped.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs("zentrova-cli: no command given\n", stderr);
        PrintOverview(stderr);
        return kExitUsage;
    }
    const std::string name = args.front();
    args.erase(args.begin());
    // Asked-for help goes to stdout with status 0, whereas no command at all prints the overview
    // to stderr with status 2.
    if (IsHelp(name)) {
        PrintOverview(stdout);
        return kExitOk;
    }
    if (name == "--version") {
        std::printf("zentrova-cli %s\n", kVersion);
        return kExitOk;
    }
    if (name == "help") {
        if (args.empty()) {
            PrintOverview(stdout);
            return kExitOk;
        }
        // Only the first word after "help" is looked up; any further words are ignored.
        const Subcommand* command = Find(args.front());
        if (!command) {
            std::fprintf(stderr, "zentrova-cli: no such command: %s\nTry 'zentrova-cli --help'.\n",
                         args.front().c_str());
            return kExitUsage;
        }
        PrintHelp(*command);
        return kExitOk;
    }
    const Subcommand* command = Find(name);
    if (!command) {
        std::fprintf(stderr, "zentrova-cli: no such command: %s\nTry 'zentrova-cli --help'.\n",
                     name.c_str());
        return kExitUsage;
    }
    // "--" ends the options: a file may be called "--help".
    for (const std::string& arg : args) {
        if (arg == "--") break;
        // A help flag anywhere before "--" wins over running: "import file --help" prints import's
        // help; "--" itself stays in the arguments the command gets.
        if (IsHelp(arg)) {
            PrintHelp(*command);
            return kExitOk;
        }
    }
    return command->run(args);
}

}  // namespace
}  // namespace zentrova::cli

int main(int argc, char** argv) {
    // The command line runs on a Qt core loop (timers of `run`, the local socket of the
    // single-instance guard); no window system is touched.
    QCoreApplication app(argc, argv);
    // Set after QCoreApplication, whose construction can apply the environment's locale, so the C
    // library's formatting stays the plain C one.
    std::setlocale(LC_ALL, "C");
    return zentrova::cli::Main(argc, argv);
}
