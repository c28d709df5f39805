/*
 * Converts between the domain's CP932 text and what the terminal and command line carry.
 * ToTerminal turns CP932 into UTF-8 with LF line ends and masks control bytes, and the print
 * helpers build on it. The error and message prefixes depend on one check, made on first use and
 * kept for the process, of whether stderr is the systemd journal. The argument helpers turn typed
 * UTF-8 into CP932, split positionals from options, make paths absolute and parse integers.
 * ReadSecretLine turns terminal echo off around a single getline and restores it.
 */
#include "cli/CliOutput.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "os/RegularFile.h"
#include "text/Encoding.h"

namespace zentrova::cli {

std::string ToTerminal(const std::string& cp932) {
    const std::string utf8 = text::Cp932ToUtf8(cp932);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // A lone CR becomes LF, and a CR before LF is dropped so that the LF alone is kept:
        // "a\r\nb" and "a\rb" both give "a\nb".
        if (c == '\r') {
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;  // CR LF -> LF
            out += '\n';
        } else if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
            out += '?';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void PrintCp932(const std::string& cp932, std::FILE* to, bool newline) {
    std::string s = ToTerminal(cp932);
    // Empty text with newline true prints a single line end.
    if (newline && (s.empty() || s.back() != '\n')) s += '\n';
    std::fwrite(s.data(), 1, s.size(), to);
}

namespace {

// systemd names the stream it connected as "device:inode" in $JOURNAL_STREAM.
bool StderrIsJournal() {
    // A static local, so JOURNAL_STREAM is read on the first call only; later changes to the
    // environment are not seen.
    static const bool journal = [] {
        const char* stream = std::getenv("JOURNAL_STREAM");
        unsigned long long device = 0, inode = 0;
        // Both numbers must parse and match stderr's own device and inode, so a JOURNAL_STREAM
        // inherited by a process whose stderr points elsewhere does not count.
        return stream && std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 &&
               os::DescriptorIsFile(fileno(stderr), device, inode);
    }();
    return journal;
}

}  // namespace

const char* ErrorLead() { return StderrIsJournal() ? "<3>zentrova-cli: " : "zentrova-cli: "; }

const char* MessageLead(Severity severity) {
    if (!StderrIsJournal()) return "zentrova-cli: ";
    switch (severity) {
        case Severity::Error:
            return "<3>zentrova-cli: ";
        case Severity::Warning:
            return "<4>zentrova-cli: ";
        case Severity::Information:
            break;
    }
    // Information breaks out of the switch to the info priority.
    return "<6>zentrova-cli: ";
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "%s%s\n", ErrorLead(), message.c_str());
    return kExitFailed;
}

int UsageError(const Subcommand& command, const std::string& message) {
    std::fprintf(stderr,
                 "zentrova-cli: %s\nusage: zentrova-cli %s %s\nTry 'zentrova-cli help %s'.\n",
                 message.c_str(), command.name, command.synopsis, command.name);
    return kExitUsage;
}

void PrintHelp(const Subcommand& command) {
    std::printf("usage: zentrova-cli %s %s\n\n%s\n", command.name, command.synopsis,
                command.summary);
    if (command.details && *command.details) std::printf("\n%s", command.details);
}

std::optional<std::string> ArgumentText(const std::string& utf8) {
    std::size_t replaced = 0;
    std::string cp932 = text::Utf8ToCp932(utf8, &replaced);
    // One character that CP932 cannot hold refuses the whole argument rather than passing it on
    // with a substitute.
    if (replaced != 0) return std::nullopt;
    return cp932;
}

std::vector<std::string> Positionals(const Args& args, std::string* unknown) {
    std::vector<std::string> out;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-' &&
                   !(arg[1] >= '0' && arg[1] <= '9')) {  // a negative number is a value
            if (unknown && unknown->empty()) *unknown = arg;
        } else {
            out.push_back(arg);
        }
    }
    return out;
}

std::optional<std::string> AbsoluteArgumentPath(const std::string& utf8) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(utf8, ec);
    if (ec) return std::nullopt;
    // lexically_normal removes "." and ".." without touching the disk: "a/../b" typed in /home/u
    // gives /home/u/b even when a does not exist.
    return p.lexically_normal().string();
}

std::optional<long long> ParseInteger(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    // errno is cleared so that only this call's ERANGE counts; end at the start means no digits,
    // and a non-NUL *end means trailing text, so "12x" and "12 " are refused.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
    // strtoll skips leading blanks; a value with them is not a whole number as typed.
    if (text.front() == ' ' || text.front() == '\t') return std::nullopt;
    return value;
}

void PrintImportReport(const ImportReport& report, std::FILE* to) {
    for (const std::string& line : schedule::Lines(report, report.rows.size())) {
        PrintCp932(line, to);
    }
}

int ImportExitCode(const ImportReport& report) {
    // Both ends mean the file was read only in part.
    const bool cutShort = report.end == ReadEnd::NulLine || report.end == ReadEnd::RowLimit;
    return report.Failed() || cutShort || report.DroppedForErrors() ? kExitFailed : kExitOk;
}

std::optional<std::string> ReadSecretLine(const char* prompt) {
    const bool terminal = isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        // The settings are saved first so that the restore can put them back; TCSAFLUSH drops
        // input typed before the change.
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        // Restored whether getline succeeded or not; the line end is written because the user's
        // Enter was not echoed.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    if (!got) return std::nullopt;
    // Strips the CR that a CR LF line end leaves behind.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace zentrova::cli
