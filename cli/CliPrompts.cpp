#include "cli/CliPrompts.h"

#include <cstdio>

#include "cli/CliOutput.h"

namespace zentrova::cli {

bool CliPrompts::AskOkCancel(const std::string& text, Question) {
    // Shown, so that a log of the run says what was answered on the user's behalf. The command
    // line asked for the action, so even a risky question is answered OK.
    std::fputs("zentrova-cli: ", stderr);
    PrintCp932(text, stderr, false);
    std::fputs(" -> OK\n", stderr);
    return true;
}

void CliPrompts::ShowMessage(Severity severity, const std::string& text) {
    ++messages_;
    std::fputs(MessageLead(severity), stderr);
    PrintCp932(text, stderr);
}

bool CliPrompts::ConfirmDigest(const std::string&, std::string&) { return true; }

bool CliPrompts::ChooseOpenFile(const std::string&, std::string& path) {
    if (chosen_.empty()) return false;
    path = chosen_;
    return true;
}

bool CliPrompts::ChooseSaveFile(std::string& path) {
    if (chosen_.empty()) return false;
    path = chosen_;
    return true;
}

}  // namespace zentrova::cli
