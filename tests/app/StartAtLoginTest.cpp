// The login start's desktop entry and the first-run checklist's states, without a desktop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "app/AutostartEntry.h"
#include "app/SetupChecklist.h"
#include "cli/CliRunner.h"
#include "ports/Profile.h"
#include "support/EnvAndFiles.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "support/ViewHarness.h"
#include "text/Encoding.h"

namespace zentrova::testing {
namespace {

using ::testing::HasSubstr;

// ---- the entry's place and text ------------------------------------------------------------

TEST(AutostartEntry, LivesInTheConfigHomeOrInDotConfigOfHome) {
    const struct {
        const char* name;
        std::optional<std::string> config;
        std::optional<std::string> home;
        std::string expected;
    } cases[] = {
        {"config home", "/cfg", "/home/u", "/cfg/autostart/zentrova.desktop"},
        {"unset", std::nullopt, "/home/u", "/home/u/.config/autostart/zentrova.desktop"},
        {"empty", "", "/home/u", "/home/u/.config/autostart/zentrova.desktop"},
        // A relative folder is passed over, as the base directories say.
        {"relative", "cfg", "/home/u", "/home/u/.config/autostart/zentrova.desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv config("XDG_CONFIG_HOME", c.config);
        const ScopedEnv home("HOME", c.home);
        EXPECT_EQ(AutostartEntryPath(), c.expected);
    }
}

TEST(AutostartEntry, StartsTheProgramInTheBackground) {
    const std::optional<std::string> entry = AutostartEntryText("/usr/bin/zentrova");
    ASSERT_TRUE(entry);
    EXPECT_THAT(*entry, ::testing::StartsWith("[Desktop Entry]\n"));
    for (const char* line :
         {"Type=Application\n", "Name=Zentrova\n", "Exec=/usr/bin/zentrova --background\n",
          "Icon=zentrova\n", "X-GNOME-Autostart-enabled=true\n"}) {
        EXPECT_THAT(*entry, HasSubstr(line));
    }
    EXPECT_TRUE(IsOwnAutostartEntry(*entry));
}

// Exec is read by the desktop's own rules: a path with blanks or quotes must come back as one
// argument, and a % must not turn into a field code. desktop-file-validate (desktop-file-utils)
// holds each entry to the format.
TEST(AutostartEntry, QuotesTheProgramPathAsExecWantsIt) {
    TempFolder dir;
    const struct {
        std::string program;
        std::string exec;
    } cases[] = {
        {"/opt/my apps/zentrova", "Exec=\"/opt/my apps/zentrova\" --background\n"},
        {"/opt/a\"b/zentrova", "Exec=\"/opt/a\\\\\"b/zentrova\" --background\n"},
        {"/opt/$x/zentrova", "Exec=\"/opt/\\\\$x/zentrova\" --background\n"},
        {"/opt/100%/zentrova", "Exec=/opt/100%%/zentrova --background\n"},
        {"/home/é/bin/zentrova", "Exec=/home/é/bin/zentrova --background\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const std::optional<std::string> entry = AutostartEntryText(c.program);
        ASSERT_TRUE(entry);
        EXPECT_THAT(*entry, HasSubstr(c.exec));
        WriteFile(dir / "zentrova.desktop", *entry);
        const CliResult valid =
            RunProgram("/usr/bin/desktop-file-validate", {dir / "zentrova.desktop"}, {});
        EXPECT_EQ(valid.exitCode, 0);
        EXPECT_EQ(valid.out + valid.err, "");
    }
    // What no entry can hold is refused rather than written wrong.
    for (const std::string& refused :
         {std::string("/opt/a\nb/zentrova"), std::string("/opt/\xff/z"), std::string()}) {
        EXPECT_FALSE(AutostartEntryText(refused)) << refused;
    }
}

TEST(AutostartEntry, OnlyAnEntryWithOurMarkIsOurs) {
    EXPECT_FALSE(IsOwnAutostartEntry("[Desktop Entry]\nExec=zentrova --background\n"));
    EXPECT_FALSE(IsOwnAutostartEntry("X-Zentrova-StartAtLogin=false\n"));
    EXPECT_FALSE(IsOwnAutostartEntry("# X-Zentrova-StartAtLogin=true\n"));
    EXPECT_TRUE(IsOwnAutostartEntry("[Desktop Entry]\nHidden=true\nX-Zentrova-StartAtLogin=true"));
}

// ---- writing and removing ------------------------------------------------------------------

class StartAtLogin : public ::testing::Test {
protected:
    TempFolder dir;
    // Below a config home that does not exist yet: the folders are made.
    const std::string entry = dir / "config/autostart/zentrova.desktop";
    const std::string program = "/usr/bin/zentrova";
};

TEST_F(StartAtLogin, OnWritesTheEntryAndOffRemovesIt) {
    const AutostartResult on = ApplyStartAtLogin(true, entry, program);
    EXPECT_EQ(on.change, AutostartChange::Written);
    EXPECT_EQ(ReadFile(entry), AutostartEntryText(program));
    // Again: the same entry, still ours (a moved program gets its new path).
    EXPECT_EQ(ApplyStartAtLogin(true, entry, "/opt/zentrova").change, AutostartChange::Written);
    EXPECT_THAT(ReadFile(entry).value_or(""), HasSubstr("Exec=/opt/zentrova --background\n"));

    EXPECT_EQ(ApplyStartAtLogin(false, entry, program).change, AutostartChange::Removed);
    EXPECT_FALSE(Exists(entry));
    EXPECT_EQ(ApplyStartAtLogin(false, entry, program).change, AutostartChange::Unchanged);
}

// A file of that name that we did not write is the user's own start at login (written by hand,
// or by a session tool for another program): neither turning it on nor off touches it, and on
// says so, since the setting cannot take effect.
TEST_F(StartAtLogin, AFileThatIsNotOursIsLeftAsItIs) {
    ASSERT_EQ(ApplyStartAtLogin(true, entry, program).change, AutostartChange::Written);
    const std::string foreign = "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n";
    WriteFile(entry, foreign);
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        const AutostartResult result = ApplyStartAtLogin(on, entry, program);
        EXPECT_EQ(result.change, AutostartChange::Foreign);
        EXPECT_EQ(ReadFile(entry), foreign);
        EXPECT_EQ(AutostartProblemText(on, result).empty(), !on);
    }
    EXPECT_THAT(
        text::Cp932ToUtf8(AutostartProblemText(true, ApplyStartAtLogin(true, entry, program))),
        HasSubstr(entry + " は Zentrova が作成したものではない"));
}

TEST_F(StartAtLogin, AFailedWriteIsReportedWithTheReason) {
    // Something that is not a folder stands where the autostart folder should be.
    WriteFile(dir / "config", "");
    const std::string blocked = dir / "config/autostart/zentrova.desktop";
    const AutostartResult result = ApplyStartAtLogin(true, blocked, program);
    EXPECT_EQ(result.change, AutostartChange::Failed);
    const std::string text = text::Cp932ToUtf8(AutostartProblemText(true, result));
    EXPECT_THAT(text, HasSubstr("ログイン時に起動する設定を書き込めませんでした。"));
    EXPECT_THAT(text, HasSubstr(blocked));
}

// ---- the offer -----------------------------------------------------------------------------

class StartAtLoginOffer : public ::testing::Test {
protected:
    StartAtLoginOffer() : config("XDG_CONFIG_HOME", dir / "config") {
        harness.Open(dir.Path(), prompts);
    }
    std::string Entry() const { return dir / "config/autostart/zentrova.desktop"; }

    TempFolder dir;
    ScopedEnv config;
    ScriptedPrompts prompts;
    ViewHarness harness;
};

TEST_F(StartAtLoginOffer, YesWritesTheEntryAndSavesTheSetting) {
    prompts.QueueOkCancel(true);
    OfferStartAtLogin(*harness.doc, prompts);
    ASSERT_EQ(prompts.Questions(), std::vector{StartAtLoginQuestion()});
    EXPECT_EQ(prompts.QuestionKinds(), std::vector{Question::Plain});
    EXPECT_EQ(harness.doc->base.StartAtLogin, 1);
    EXPECT_EQ(harness.profile.GetInt(kSectionBase, "StartAtLogin", 0), 1);
    EXPECT_TRUE(IsOwnAutostartEntry(ReadFile(Entry()).value_or("")));
}

TEST_F(StartAtLoginOffer, NoLeavesEverythingOff) {
    prompts.QueueOkCancel(false);
    OfferStartAtLogin(*harness.doc, prompts);
    EXPECT_EQ(prompts.Questions().size(), 1u);
    EXPECT_EQ(harness.profile.GetInt(kSectionBase, "StartAtLogin", -1), -1);
    EXPECT_FALSE(Exists(Entry()));
}

TEST_F(StartAtLoginOffer, NotAskedWhenAlreadyOn) {
    harness.doc->base.StartAtLogin = 1;
    OfferStartAtLogin(*harness.doc, prompts);
    EXPECT_TRUE(prompts.Questions().empty());
}

TEST_F(StartAtLoginOffer, AnEntryThatCannotBeWrittenIsToldAndTheSettingStaysOff) {
    WriteFile(dir / "config", "");  // the config home is a file
    prompts.QueueOkCancel(true);
    OfferStartAtLogin(*harness.doc, prompts);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Severities(), std::vector{Severity::Warning});
    EXPECT_EQ(harness.doc->base.StartAtLogin, 0);
    EXPECT_EQ(harness.profile.GetInt(kSectionBase, "StartAtLogin", -1), -1);
}

// ---- the checklist's states ----------------------------------------------------------------

struct StateCase {
    const char* name;
    MailSettings mail;
    NoticeSettings notice;
    bool entryHasTo, readable, notifying, before;
    std::array<bool, 4> expected;  // mail, recipient, schedule file, start
};

MailSettings Smtp(std::string from, std::string server) {
    MailSettings m;
    m.FromAddress = std::move(from);
    m.SmtpServer = std::move(server);
    return m;
}
NoticeSettings To(std::string to) {
    NoticeSettings n;
    n.ToAddress = std::move(to);
    return n;
}

TEST(SetupChecklist, EachStepFollowsItsOwnFacts) {
    const StateCase cases[] = {
        {"nothing", {}, {}, false, false, false, false, {false, false, false, false}},
        {"sender only",
         Smtp("me@x", ""),
         {},
         false,
         false,
         false,
         false,
         {false, false, false, false}},
        {"server only",
         Smtp("", "smtp.x"),
         {},
         false,
         false,
         false,
         false,
         {false, false, false, false}},
        {"account",
         Smtp("me@x", "smtp.x"),
         {},
         false,
         false,
         false,
         false,
         {true, false, false, false}},
        {"global To", {}, To("a@x"), false, false, false, false, {false, true, false, false}},
        {"entry's To", {}, {}, true, false, false, false, {false, true, false, false}},
        {"schedule file", {}, {}, false, true, false, false, {false, false, true, false}},
        {"running", {}, {}, false, false, true, false, {false, false, false, true}},
        {"done before", {}, {}, false, false, false, true, {false, false, false, true}},
        {"all",
         Smtp("me@x", "smtp.x"),
         To("a@x"),
         false,
         true,
         true,
         false,
         {true, true, true, true}},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SetupState state =
            EvaluateSetup({c.mail, c.notice, c.entryHasTo, c.readable, c.notifying, c.before});
        EXPECT_EQ(state.done, c.expected);
        EXPECT_EQ(state.Complete(), (c.expected == std::array{true, true, true, true}));
    }
}

// Without an SMTP server the local transport sends: the step is done only where there is one.
TEST(SetupChecklist, TheLocalTransportCountsOnlyWhereItIsThere) {
    TempFolder dir;
    const std::string sendmail = dir / "sendmail";
    MailSettings mail;
    mail.FromAddress = "me@x";
    mail.UseSmtpServer = 0;
    const NoticeSettings notice;
    const ScopedEnv env("SENDMAIL", sendmail);
    EXPECT_FALSE(EvaluateSetup({mail, notice}).Done(SetupStep::Mail));
    WriteFile(sendmail, "#!/bin/sh\nexit 0\n", 0700);
    EXPECT_TRUE(EvaluateSetup({mail, notice}).Done(SetupStep::Mail));
}

TEST(SetupChecklist, EachStepOpensTheCommandThatDoesIt) {
    EXPECT_EQ(StepCommand(SetupStep::Mail), CommandId::ComSettings);
    EXPECT_EQ(StepCommand(SetupStep::Recipient), CommandId::NoticeSettings);
    EXPECT_EQ(StepCommand(SetupStep::ScheduleFile), CommandId::BaseSettings);
    EXPECT_EQ(StepCommand(SetupStep::Start), CommandId::StartStop);
}

// The document's facts: the schedule file must open as a file, and the first complete set-up is
// noted once, in the profile, so that a later start sees it too.
TEST(SetupChecklist, TheFirstCompleteSetUpIsNotedOnce) {
    TempFolder dir;
    ScriptedPrompts prompts;
    ViewHarness harness;
    harness.profile.SetText(kSectionMail, "FromAddress", "me@x");
    harness.profile.SetText(kSectionMail, "SmtpServer", "smtp.x");
    harness.profile.SetText(kSectionNotice, "ToAddress", "a@x");
    harness.profile.SetText(kSectionBase, "ScheduleFile", dir / "plan.csv");
    harness.Open(dir.Path(), prompts);
    Document& doc = *harness.doc;
    doc.notifyRunning = 1;

    EXPECT_FALSE(CurrentSetup(doc).Done(SetupStep::ScheduleFile));  // missing
    mkdir((dir / "plan.csv").c_str(), 0700);
    EXPECT_FALSE(CurrentSetup(doc).Done(SetupStep::ScheduleFile));  // a folder
    EXPECT_FALSE(NoteFirstCompleteSetup(doc, CurrentSetup(doc)));
    rmdir((dir / "plan.csv").c_str());
    WriteFile(dir / "plan.csv", "");
    EXPECT_TRUE(CurrentSetup(doc).Complete());

    EXPECT_TRUE(NoteFirstCompleteSetup(doc, CurrentSetup(doc)));
    EXPECT_EQ(harness.profile.GetInt(kSectionControl, kControlSetupDone, 0), 1);
    EXPECT_FALSE(NoteFirstCompleteSetup(doc, CurrentSetup(doc)));
    // Stopped afterwards, or at a later start before notification runs: still complete.
    doc.notifyRunning = 0;
    EXPECT_TRUE(CurrentSetup(doc).Complete());
}

}  // namespace
}  // namespace zentrova::testing
