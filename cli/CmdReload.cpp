/*
 * Sends the schedule-changed notice, with an optional 32-bit WPARAM, to the running instance
 * through SingleInstance and maps the result to an exit code. The arguments are checked first, so
 * a malformed WPARAM never reaches the instance; with no argument the value is 0.
 */
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "platform/SingleInstance.h"

// reload [WPARAM]: the notice another program gives when the schedule file has changed.
namespace zentrova::cli {
namespace {

// A 32-bit value in decimal or with 0x in hexadecimal.
bool ParseWparam(const std::string& text, uint32_t& out) {
    if (text.empty()) return false;
    // The prefix needs more than two characters, so "0x" alone is parsed as decimal and fails on
    // the 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    unsigned long long value = 0;
    for (std::size_t i = hex ? 2 : 0; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        // Letters count as digits only after a 0x prefix; in decimal text an 'a' is rejected.
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        // Any other character rejects the whole text, a sign or space included.
        if (digit < 0) return false;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
        // Checked after every digit, so the value never grows past 0xFFFFFFFF*16+15 and cannot
        // overflow: 4294967295 passes, 4294967296 fails, and 0x100000000 fails at its ninth digit.
        if (value > 0xFFFFFFFFull) return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

int RunReload(const Args& args) {
    std::string unknown;
    const std::vector<std::string> words = Positionals(args, &unknown);
    if (!unknown.empty()) return UsageError(kReloadCommand, "unknown option " + unknown);
    if (words.size() > 1) return UsageError(kReloadCommand, "at most one WPARAM expected");
    uint32_t wparam = 0;
    if (!words.empty() && !ParseWparam(words[0], wparam))
        return UsageError(kReloadCommand, "WPARAM must be a 32-bit number: " + words[0]);

    std::string error;
    // 5000 is the wait passed to SendNotice; error receives the reason used in both failure
    // messages.
    switch (platform::SingleInstance::SendNotice(wparam, 5000, &error)) {
        case platform::SingleInstance::NoticeResult::Delivered:
            return kExitOk;
        case platform::SingleInstance::NoticeResult::NoInstance:
            return Fail("nothing to notify: " + error +
                        " (start the desktop program or 'zentrova-cli run')");
        // An instance that is there but not serving and a plain failure share the generic message
        // below.
        case platform::SingleInstance::NoticeResult::NotServing:
        case platform::SingleInstance::NoticeResult::Failed:
            break;
    }
    return Fail("the notice was not delivered: " + error);
}

}  // namespace

const Subcommand kReloadCommand{
    "reload",
    "[WPARAM]",
    "Tell the running Zentrova that the schedule file has changed.",
    "Sends the notice that another program gives when it has rewritten the schedule file to\n"
    "the running desktop program or 'zentrova-cli run'. It logs the notice with WPARAM (a\n"
    "32-bit number, decimal or 0x-hexadecimal, default 0) and re-reads the configured schedule\n"
    "file as an update. Exit status 0 when the running copy took the notice, 1 when none runs.\n",
    RunReload,
};

}  // namespace zentrova::cli
