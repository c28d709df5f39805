#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "ports/Prompts.h"
#include "schedule/ImportReport.h"

// The terminal edge of the command line: domain text is CP932 with CR LF; what the user sees is
// UTF-8 with LF. Errors go to stderr as "zentrova-cli: ...".
namespace zentrova::cli {

// CP932 -> UTF-8 with LF line ends; other control characters (a file name can hold an escape
// sequence) become '?', so nothing read from a file can drive the terminal.
std::string ToTerminal(const std::string& cp932);

// Writes ToTerminal(cp932) to the stream; adds a line end when the text lacks one and
// newline is true.
void PrintCp932(const std::string& cp932, std::FILE* to = stdout, bool newline = true);

// What starts an error line on stderr: "zentrova-cli: ", with the journal's error priority
// "<3>" before it when stderr is the journal (a systemd service), so that the journal keeps
// errors apart from the log lines on stdout.
const char* ErrorLead();
// What starts a message box's text on stderr: "zentrova-cli: ", with the journal's priority of
// its severity first (error, warning, info) when stderr is the journal.
const char* MessageLead(Severity severity);

// ErrorLead() and the message (UTF-8) on stderr; returns kExitFailed.
int Fail(const std::string& message);

// The message, the command's usage line and a pointer to its help on stderr; returns
// kExitUsage.
int UsageError(const Subcommand& command, const std::string& message);

// The command's full help ("usage: ...", summary, details) on stdout.
void PrintHelp(const Subcommand& command);

// A text typed on the command line (UTF-8) in the domain's CP932; nothing when CP932 cannot hold
// it.
std::optional<std::string> ArgumentText(const std::string& utf8);

// The arguments without a "--" separator, and the first option-like argument before it ("-x",
// "--x"; a negative number such as "-5" is a value) in *unknown. Commands that take options remove
// theirs first.
std::vector<std::string> Positionals(const Args& args, std::string* unknown);

// A file named on the command line as an absolute path, in the system's bytes as typed (relative
// names are taken from the current directory, as a file chooser would give them); nothing when
// the current directory cannot be read.
std::optional<std::string> AbsoluteArgumentPath(const std::string& utf8);

// One line from standard input, without echo when it is a terminal (the prompt then goes to
// stderr first); nothing at end of input.
std::optional<std::string> ReadSecretLine(const char* prompt);

// Parses a whole decimal number (optional sign); nothing on any other text or overflow.
std::optional<long long> ParseInteger(const std::string& text);

// Every line of a schedule file read's report (summary, outcome, each row not taken), in UTF-8.
void PrintImportReport(const ImportReport& report, std::FILE* to);

// The exit status a read earns: kExitFailed when nothing was read, when it was cut short, or
// when rows were left out for a fault (a row only in the past is no fault); else kExitOk.
int ImportExitCode(const ImportReport& report);

}  // namespace zentrova::cli
