#pragma once

#include <string>
#include <vector>

// The subcommands of zentrova-cli. Each lives in its own Cmd<Name>.cpp, which defines the
// Subcommand object below (help text and entry point together); main.cpp lists them in one
// table. A file cli/Cmd<Name>.cpp that exists is compiled in and its command listed
// automatically (see cli/CMakeLists.txt).
namespace zentrova::cli {

// The arguments after the subcommand's name, as typed (UTF-8). "--help" never reaches a
// command: the dispatcher answers it.
using Args = std::vector<std::string>;

// Exit codes shared by every subcommand.
enum ExitCode : int {
    kExitOk = 0,
    kExitFailed = 1,     // the operation ran and failed (message on stderr)
    kExitUsage = 2,      // wrong arguments (message on stderr)
    kExitOtherCopy = 3,  // Zentrova runs elsewhere and holds the single-instance guard
    kExitConfig = 78,    // EX_CONFIG: the mail settings cannot send (run)
};

struct Subcommand {
    const char* name;      // as typed: "import", "test-mail"
    const char* synopsis;  // the arguments, for "usage: zentrova-cli NAME SYNOPSIS"
    const char* summary;   // one line for the command overview
    const char* details;   // the rest of "zentrova-cli help NAME" (may be empty)
    int (*run)(const Args& args);
};

// Schedule files, settings and the read-only views.
extern const Subcommand kImportCommand;
extern const Subcommand kCheckCommand;
extern const Subcommand kSaveCommand;
extern const Subcommand kConfigCommand;
extern const Subcommand kListCommand;
extern const Subcommand kSimulateCommand;
extern const Subcommand kMailtoCommand;

// The engine: notification, reload notice, digests, the mail test.
extern const Subcommand kRunCommand;
extern const Subcommand kReloadCommand;
extern const Subcommand kDigestCommand;
extern const Subcommand kTestMailCommand;
extern const Subcommand kOutboxCommand;
extern const Subcommand kSourceCommand;

}  // namespace zentrova::cli
