// A mail the engine sends before the desktop program's deferred keyring lookup (a start in the
// tray whose first tick finds a mail due) asks the keyring itself, once, and carries what it
// found; the lookup after the first paint then asks nothing more and logs what it found.
#include <fstream>
#include <iterator>

#include "engine/EngineFixture.h"
#include "support/CountingKeyring.h"

namespace zentrova::testing {
namespace {

struct OnDemandCase {
    const char* name;
    bool keyringAnswers;
    const char* scriptPassword;  // the quoted value in the script's password line
    const char* logged;          // the start's line, once the window has painted
};

void PrintTo(const OnDemandCase& c, std::ostream* os) { *os << c.name; }

class PasswordOnDemandTest : public EngineFixture,
                             public ::testing::WithParamInterface<OnDemandCase> {
protected:
    std::string Script(int run) const {
        std::ifstream in(host_ + "/mail-" + std::to_string(run) + ".vbs", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    CountingKeyring keyring_;
};

TEST_P(PasswordOnDemandTest, AMailBeforeTheLookupAsksForItOnce) {
    const OnDemandCase& c = GetParam();
    profile_.SetInt(kSectionMail, "UseSmtpServer", 1);
    profile_.SetText(kSectionMail, "SmtpServer", "smtp.example.com");
    profile_.SetInt(kSectionMail, "Attestation", 1);
    profile_.SetText(kSectionMail, "SmtpUser", "taro");
    keyring_.store.Store({"smtp", "taro"}, "label", "secret");
    keyring_.store.SetAvailable(c.keyringAnswers);
    harness_.passwords = {&keyring_, true};
    harness_.lookup = PasswordLookup::Later;
    Open();
    Load({Row("2008/04/02", "08:00", "due")});
    Start();
    EXPECT_EQ(keyring_.Calls(), 0);

    ASSERT_TRUE(Tick());
    FinishMail();
    ASSERT_EQ(HostRuns(), 1);
    const std::string script = Script(1);
    const std::size_t line = script.find("sendpassword");
    ASSERT_NE(line, std::string::npos);
    const std::string passwordLine = script.substr(line, script.find('\n', line) - line);
    EXPECT_NE(passwordLine.find(c.scriptPassword), std::string::npos) << passwordLine;
    EXPECT_EQ(keyring_.Calls(), 1);

    view_->LogPasswordPlace();
    EXPECT_EQ(keyring_.Calls(), 1);
    EXPECT_EQ(LogMessages().back(), c.logged);
}

INSTANTIATE_TEST_SUITE_P(
    Keyrings, PasswordOnDemandTest,
    ::testing::Values(
        OnDemandCase{"Answers", true, "\"secret\"",
                     "SMTPパスワードはデスクトップのキーリングに保管されています"},
        OnDemandCase{"DoesNotAnswer", false, "\"\"",
                     "SMTPパスワードが設定されていません（キーリングを使用できません：no keyring "
                     "in this test）"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrova::testing
