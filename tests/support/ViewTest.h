#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "support/ViewHarness.h"
#include "text/Encoding.h"

namespace zentrova::testing {

// A GoogleTest fixture around the view harness: a private folder, scripted prompts, and the
// harness's parts under the names the tests use. The controller works in work_ (the folder
// itself unless a fixture chooses a subfolder before Open).
class ViewTest : public ::testing::Test {
protected:
    void Open() { harness_.Open(work_, prompts_); }
    void Close() { harness_.Close(); }
    void Restart() {
        Close();
        Open();
    }

    std::vector<std::string> LogMessages() const { return harness_.LogMessages(); }
    std::vector<std::string> JoinedLogMessages() const { return harness_.JoinedLogMessages(); }
    // The message boxes shown, oldest first (UTF-8).
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const std::string& m : prompts_.Messages()) out.push_back(text::Cp932ToUtf8(m));
        return out;
    }

    TempFolder folder_;
    const std::string dir_ = folder_.Path();
    std::string work_ = dir_;
    // Declared before the harness: the controller holds them until it is closed.
    ScriptedPrompts prompts_;
    ViewHarness harness_;
    FakeClock& clock_ = harness_.clock;
    MemoryProfile& profile_ = harness_.profile;
    FakeEventLoop& loop_ = harness_.loop;
    std::unique_ptr<Document>& doc_ = harness_.doc;
    std::unique_ptr<Controller>& view_ = harness_.view;
};

}  // namespace zentrova::testing
