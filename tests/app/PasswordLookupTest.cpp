// The desktop program builds its document without asking the keyring and asks it once its window
// has painted: the SMTP password must come out the same as from a lookup at load, whoever reads
// it first, and a save before the lookup must not lose it.
#include <string>

#include "ControllerFixture.h"
#include "support/CountingKeyring.h"
#include "text/Literal.h"

namespace zentrova::testing {
namespace {

const SecretKey kAccount{"smtp", "taro"};

// The password where each case keeps it before the start, and what the start must make of it.
struct PlaceCase {
    const char* name;
    bool keyringAnswers;
    const char* inKeyring;  // nullptr: no item
    const char* inProfile;  // scrambled into MailComSet/SmtpPass; nullptr: empty
    const char* logged;
    const char* password;          // the document's after the lookup
    const char* keyringAfter;      // nullptr: no item
    bool profileKeepsItsPassword;  // SmtpPass still set in the profile
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

const PlaceCase kPlaceCases[] = {
    {"KeptInTheKeyring", true, "secret", nullptr,
     "SMTPパスワードはデスクトップのキーリングに保管されています", "secret", "secret", false},
    {"NoneAnywhere", true, nullptr, nullptr, "SMTPパスワードが設定されていません", "", nullptr,
     false},
    {"KeyringDoesNotAnswer", false, nullptr, nullptr,
     "SMTPパスワードが設定されていません（キーリングを使用できません：no keyring in this test）",
     "", nullptr, false},
    {"MovedInFromTheProfile", true, "older", "newer",
     "SMTPパスワードを設定ファイルからデスクトップのキーリングへ移しました", "newer", "newer",
     false},
    {"LeftInTheProfileWithoutAKeyring", false, nullptr, "newer",
     "SMTPパスワードは設定ファイルに保管されています（キーリングを使用できません：no keyring in "
     "this test）",
     "newer", nullptr, true},
};

class PasswordLookupFixture : public ControllerFixture {
protected:
    // Restarts the document over the case's keyring and profile, the keyring asked as lookup says.
    void Start(const PlaceCase& c, PasswordLookup lookup) {
        Close();
        profile_.SetText(kSectionMail, "SmtpUser", "taro");
        profile_.SetText(kSectionMail, "SmtpServer", "smtp.example.com");
        profile_.SetInt(kSectionMail, "UseSmtpServer", 1);
        profile_.SetInt(kSectionMail, "Attestation", 1);
        profile_.SetText(kSectionMail, "SmtpPass",
                         c.inProfile ? ScramblePassword(c.inProfile, profile_.PasswordKey()) : "");
        if (c.inKeyring) keyring_.store.Store(kAccount, "label", c.inKeyring);
        keyring_.store.SetAvailable(c.keyringAnswers);
        harness_.passwords = {&keyring_, true};
        harness_.lookup = lookup;
        Open();
    }
    std::string KeyringItem() {
        keyring_.store.SetAvailable(true);
        const SecretResult r = keyring_.store.Lookup(kAccount);
        return r.state == SecretResult::State::Done ? r.secret : "(none)";
    }
    std::string LastLog() const {
        const std::vector<std::string> lines = JoinedLogMessages();
        return lines.empty() ? std::string() : lines.back();
    }

    CountingKeyring keyring_;
};

class PasswordPlaceAfterFirstPaint : public PasswordLookupFixture,
                                     public ::testing::WithParamInterface<PlaceCase> {};

// The start's log line (the keyring's error among it) comes with the lookup, after the paint,
// and says what a lookup at load says; the keyring and the profile end the same way.
TEST_P(PasswordPlaceAfterFirstPaint, IsAskedOnceAndEndsAsALookupAtLoad) {
    const PlaceCase& c = GetParam();
    Start(c, PasswordLookup::Later);
    EXPECT_EQ(keyring_.Calls(), 0);
    EXPECT_TRUE(doc_->PasswordPending());

    view_->LogPasswordPlace();  // what the desktop does once its window has painted
    EXPECT_FALSE(doc_->PasswordPending());
    EXPECT_EQ(keyring_.Calls(), 1);
    EXPECT_EQ(LastLog(), c.logged);
    EXPECT_EQ(doc_->mail.SmtpPass, c.password);
    EXPECT_EQ(KeyringItem(), c.keyringAfter ? c.keyringAfter : "(none)");
    EXPECT_EQ(!profile_.GetText(kSectionMail, "SmtpPass", "").empty(), c.profileKeepsItsPassword);

    // Later readers take what the lookup found.
    view_->LogPasswordPlace();
    EXPECT_EQ(keyring_.Calls(), 1);
    EXPECT_EQ(LastLog(), c.logged);
}

TEST_P(PasswordPlaceAfterFirstPaint, AtLoadTheSameIsAskedAsTheDocumentIsMade) {
    const PlaceCase& c = GetParam();
    Start(c, PasswordLookup::AtLoad);
    EXPECT_EQ(keyring_.Calls(), 1);
    EXPECT_FALSE(doc_->PasswordPending());
    view_->LogPasswordPlace();
    EXPECT_EQ(keyring_.Calls(), 1);
    EXPECT_EQ(LastLog(), c.logged);
    EXPECT_EQ(doc_->mail.SmtpPass, c.password);
    EXPECT_EQ(KeyringItem(), c.keyringAfter ? c.keyringAfter : "(none)");
}

INSTANTIATE_TEST_SUITE_P(Places, PasswordPlaceAfterFirstPaint, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A settings save before the lookup: one that writes MailComSet must store the password that is
// kept, not the empty one a document that has not yet asked holds; one that does not write it
// has no reason to ask.
struct SaveCase {
    const char* name;
    SettingsSelection selection;
    int keyringCalls;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveBeforeTheLookup : public PasswordLookupFixture,
                            public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveBeforeTheLookup, KeepsTheStoredPassword) {
    const SaveCase& c = GetParam();
    Start(kPlaceCases[0], PasswordLookup::Later);
    doc_->notice.ToAddress = "to@example.com";
    doc_->SaveSettings(c.selection);
    EXPECT_EQ(keyring_.lookups, c.keyringCalls);
    EXPECT_EQ(KeyringItem(), "secret");
    EXPECT_EQ(profile_.GetText(kSectionMail, "SmtpPass", "none"), "");
    EXPECT_EQ(profile_.GetText(kSectionNotice, "ToAddress", ""), "to@example.com");
    view_->LogPasswordPlace();
    EXPECT_EQ(doc_->mail.SmtpPass, "secret");
    EXPECT_EQ(LastLog(), "SMTPパスワードはデスクトップのキーリングに保管されています");
}

const SaveCase kSaveCases[] = {
    {"BasicSettings", SettingsSelection::Base, 0},
    {"NoticeSettingsWithTheAccount", SettingsSelection::All, 1},
};

INSTANTIATE_TEST_SUITE_P(Selections, SaveBeforeTheLookup, ::testing::ValuesIn(kSaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrova::testing
