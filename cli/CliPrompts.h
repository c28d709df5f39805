#pragma once

#include <string>

#include "ports/Prompts.h"

namespace zentrova::cli {

// The controller's questions answered by the command line: the file chooser returns the file
// named on the command line, every question is answered OK, the digest is confirmed with its
// address unchanged, and message boxes go to stderr as "zentrova-cli: ..." in UTF-8.
class CliPrompts final : public Prompts {
public:
    // The path (native) that the next file chooser returns; empty: the chooser is cancelled.
    void SetChosenFile(std::string path) { chosen_ = std::move(path); }
    // How many message boxes were shown (a command may turn one into its exit status).
    int MessagesShown() const { return messages_; }

    bool AskOkCancel(const std::string& text, Question kind) override;
    void ShowMessage(Severity severity, const std::string& text) override;
    bool ConfirmDigest(const std::string& title, std::string& to) override;
    bool ChooseOpenFile(const std::string& title, std::string& path) override;
    bool ChooseSaveFile(std::string& path) override;

private:
    std::string chosen_;
    int messages_ = 0;
};

}  // namespace zentrova::cli
