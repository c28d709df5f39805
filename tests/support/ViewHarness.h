#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Controller.h"
#include "app/Document.h"
#include "log/OperationLog.h"
#include "ports/Profile.h"
#include "ports/Prompts.h"
#include "support/FakeClock.h"
#include "support/FakeEventLoop.h"
#include "text/Encoding.h"

namespace zentrova::testing {

// The log's messages without their time stamps (UTF-8), oldest first.
inline std::vector<std::string> LogMessages(const OperationLog& log) {
    std::vector<std::string> out;
    const std::string all = log.NewestLines(OperationLog::kSlots);
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t end = all.find("\r\n", pos);
        if (end == std::string::npos) end = all.size();
        out.push_back(
            text::Cp932ToUtf8(all.substr(pos, end - pos).substr(OperationLog::kStampBytes)));
        pos = end + 2;
    }
    return out;
}

// The same with each message's continued lines (indented by two blanks) joined back onto it, so
// that a test need not know where a long message was split.
inline std::vector<std::string> JoinedLogMessages(const OperationLog& log) {
    std::vector<std::string> out;
    for (std::string& line : LogMessages(log)) {
        if (!out.empty() && line.starts_with("  ")) {
            out.back() += line.substr(2);
        } else {
            out.push_back(std::move(line));
        }
    }
    return out;
}

// The document and the controller over a fake clock, a memory profile and a fake event loop,
// wired as the program wires them: the loop's timers reach the notification engine. Every test
// fixture that drives the controller (commands, engine, main window, dialogs) builds on it.
class ViewHarness {
public:
    explicit ViewHarness(const FakeClock& start = FakeClock()) : clock(start) {}
    ~ViewHarness() { Close(); }
    ViewHarness(const ViewHarness&) = delete;
    ViewHarness& operator=(const ViewHarness&) = delete;

    // Starts the document and the controller as the program does (settings from the profile,
    // the working copy from the work folder); tests set the profile first.
    void Open(const std::string& workFolder, Prompts& prompts) {
        doc = std::make_unique<Document>(clock, profile, workFolder, passwords, lookup);
        view = std::make_unique<Controller>(*doc, loop, prompts);
        loop.SetTimerHandler([this](TimerId id) { view->Engine().OnTimer(id); });
    }
    // Ends them as the program does at exit: controller first, then the document, which
    // writes the working copy.
    void Close() {
        view.reset();
        doc.reset();
    }

    std::vector<std::string> LogMessages() const { return testing::LogMessages(view->Log()); }
    std::vector<std::string> JoinedLogMessages() const {
        return testing::JoinedLogMessages(view->Log());
    }

    FakeClock clock;
    MemoryProfile profile;
    PasswordStorage passwords;  // no keyring unless a test gives one before Open
    PasswordLookup lookup = PasswordLookup::AtLoad;  // Later: as the desktop program starts
    FakeEventLoop loop;
    std::unique_ptr<Document> doc;
    std::unique_ptr<Controller> view;
};

}  // namespace zentrova::testing
